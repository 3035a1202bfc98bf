#include "application.h"

#include "activation.h"
#include "clipboard.h"
#include "commandline.h"
#include "globalshortcuts.h"
#include "mainwindow.h"
#include "paste.h"
#include "pictures.h"
#include "slotaccessibility.h"
#include "slotstore.h"
#include "version.h"
#ifdef Q_OS_WIN
#include "registrystore.h"
#else
#include "settingsstore.h"
#endif

#include <QApplication>

using namespace Qt::Literals::StringLiterals;

namespace {

InstanceAnswer answerFor(MainWindow::CopyResult copy)
{
    switch (copy) {
    case MainWindow::CopyResult::Copied:
        break;
    case MainWindow::CopyResult::Empty:
        return {InstanceAnswer::Result::Empty, {}};
    case MainWindow::CopyResult::Busy:
        return {InstanceAnswer::Result::Busy, {}};
    }
    return {};
}

} // namespace

// Declared in the order they are built: each part is given the ones before it.
struct Application::Parts
{
    // The texts are kept under the store's own name, whatever the program is called.
#ifdef Q_OS_WIN
    RegistryStore settings{RegistryStore::userKeyPath(u"Quorrin"_s),
                           RegistryStore::userKeyPath(u"Slatewick"_s)};
#else
    SettingsStore settings{SettingsStore::userFilePath(u"Quorrin"_s)};
#endif
    SlotStore slotStore{settings};
    Clipboard clipboard;
    MainWindow board{slotStore, clipboard};
    GlobalShortcuts shortcuts;
    Paste paste{&clipboard};
};

Application::Application(SingleInstance &instance)
{
    // The desktop entry and the icon installed with the program go by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(SLATEWICK_APP_ID));
    QApplication::setWindowIcon(Pictures::windowIcon());
    SlotAccessibility::install();

    m_parts = std::make_unique<Parts>();
    QObject::connect(&m_parts->shortcuts, &GlobalShortcuts::bound, &m_parts->board,
                     &MainWindow::setShortcutHint);
    QObject::connect(&m_parts->shortcuts, &GlobalShortcuts::taken, &m_parts->board,
                     &MainWindow::setShortcutTaken);
    QObject::connect(&m_parts->shortcuts, &GlobalShortcuts::activated, &m_parts->board,
                     [this](int slot) { copyShortcutPressed(slot); });
    QObject::connect(&m_parts->shortcuts, &GlobalShortcuts::pasteBound, &m_parts->board,
                     &MainWindow::setPasteShortcutHint);
    QObject::connect(&m_parts->shortcuts, &GlobalShortcuts::pasteTaken, &m_parts->board,
                     &MainWindow::setPasteShortcutTaken);
    QObject::connect(&m_parts->shortcuts, &GlobalShortcuts::pasteActivated, &m_parts->board,
                     [this](int slot) { pasteShortcutPressed(slot); });
    instance.setHandler([this](const InstanceRequest &request) { return handleRequest(request); });
}

Application::~Application() = default;

void Application::start(const InstanceRequest &request)
{
    m_parts->board.show();
    if (request.kind == InstanceRequest::Kind::Copy)
        CommandLine::finish(
            CommandLine::outcomeOf(answerFor(m_parts->board.copySlotText(request.slot)), request));
    if (request.kind == InstanceRequest::Kind::Paste)
        CommandLine::finish(CommandLine::outcomeOf(pasteForRequest(request.slot), request));
    // Once the window is on its way: the shortcuts' round trips need not delay it. The paste
    // combinations are taken on X11 and Windows where keys can be pressed for the user.
    QMetaObject::invokeMethod(
        &m_parts->shortcuts,
        [this] {
            const QString platform = QGuiApplication::platformName();
            m_parts->shortcuts.setPasteShortcuts((platform == u"xcb" || platform == u"windows") &&
                                                 m_parts->paste.available());
            m_parts->shortcuts.start();
        },
        Qt::QueuedConnection);
}

InstanceAnswer Application::handleRequest(const InstanceRequest &request)
{
    MainWindow &board = m_parts->board;
    if (request.kind == InstanceRequest::Kind::Copy) {
        // A Wayland compositor takes the clipboard only from the window with the keyboard; the
        // launcher's token lets this one have it for the copy.
        if (Activation::onWayland() && !request.activationToken.isEmpty() &&
            !board.isActiveWindow())
            Activation::bringForward(&board, request.activationToken, {});
        Activation::endStartupNotification(request.startupId);
        return answerFor(board.copySlotText(request.slot));
    }
    if (request.kind == InstanceRequest::Kind::Paste) {
        // Where no key can be pressed for the user, the copy is all there is, made as --copy's.
        if (Activation::onWayland() && !m_parts->paste.available() &&
            !request.activationToken.isEmpty() && !board.isActiveWindow())
            Activation::bringForward(&board, request.activationToken, {});
        Activation::endStartupNotification(request.startupId);
        return pasteForRequest(request.slot);
    }
    Activation::bringForward(&board, request.activationToken, request.startupId);
    return InstanceAnswer{};
}

void Application::copyShortcutPressed(int slot)
{
    // A refused press is heard, as a click on a disabled window would be; a screen reader speaks
    // no beep, so it is told why where the slot is empty.
    // What is said waits for the keys to go up, after the focused program has been read again.
    MainWindow &board = m_parts->board;
    board.holdAnnouncements();
    const MainWindow::CopyResult copy = board.copySlotText(slot);
    if (copy == MainWindow::CopyResult::Empty)
        board.announceEmptySlot(slot);
    if (copy != MainWindow::CopyResult::Copied)
        QApplication::beep();
    m_parts->paste.afterKeysReleased([&board] { board.releaseAnnouncements(); });
}

void Application::pasteShortcutPressed(int slot)
{
    // Refused as a copy is; a paste that could not be made is heard too, once its keys are let go.
    MainWindow &board = m_parts->board;
    const MainWindow::CopyResult copy = board.copySlotText(slot, MainWindow::Announce::Later);
    if (copy == MainWindow::CopyResult::Empty)
        board.announceEmptySlot(slot);
    if (copy != MainWindow::CopyResult::Copied) {
        QApplication::beep();
        return;
    }
    m_parts->paste.paste(board.slotText(slot), [&board, slot](Paste::Result result) {
        const bool pasted = result == Paste::Result::Pasted;
        board.announcePaste(slot, pasted);
        if (!pasted)
            QApplication::beep();
    });
}

InstanceAnswer Application::pasteForRequest(int slot)
{
    MainWindow &board = m_parts->board;
    const MainWindow::CopyResult copy = board.copySlotText(slot, MainWindow::Announce::Later);
    if (copy != MainWindow::CopyResult::Copied)
        return answerFor(copy);
    // What can be told at once is told to the command; the keys wait for the user's to go up.
    const Paste::Result ready = m_parts->paste.check();
    if (ready != Paste::Result::Pasted) {
        board.announcePaste(slot, false);
        return {InstanceAnswer::Result::Failed,
                QCoreApplication::translate("main",
                                            "button %1 is on the clipboard but was not pasted: %2")
                    .arg(slot + 1)
                    .arg(Paste::reason(ready))};
    }
    m_parts->paste.paste(board.slotText(slot), [&board, slot](Paste::Result result) {
        board.announcePaste(slot, result == Paste::Result::Pasted);
    });
    return {};
}
