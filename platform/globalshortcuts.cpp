/*
 * Starts one platform backend for the desktop-wide shortcuts and passes what it reports on as this
 * object's own signals. Control runs from start() to begin(), either directly or, while a shown
 * window is still undrawn, through the event filter or a timer, whichever comes first. begin()
 * makes the backend, connects it and only then sets it going. The Windows and X11 backends report
 * bare slot indexes, to which the text helpers here add the name of the combination.
 */
#include "globalshortcuts.h"

#ifdef SLATEWICK_DESKTOP_SHORTCUTS
#include "portalshortcuts.h"
#include "x11shortcutgrabber.h"
#else
// Never made here; complete only so that the members' destructors compile.
class X11ShortcutGrabber
{
};
class PortalShortcuts
{
};
#endif

#ifdef Q_OS_WIN
#include "winhotkeys.h"
#else
class WinHotkeys
{
};
#endif

#include <QEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QTimer>
#include <QWindow>

#include <utility>

using namespace Qt::Literals::StringLiterals;

GlobalShortcuts::GlobalShortcuts(QObject *parent) : QObject(parent) {}

// Defaulted here rather than in the header, which only forward-declares the backends: unique_ptr
// needs their complete types to delete them.
GlobalShortcuts::~GlobalShortcuts() = default;

void GlobalShortcuts::start()
{
    // The grab's round trips and the portal's calls come after the window's first picture.
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // Visible but not exposed means shown but not yet on screen. The first such window is
        // enough to wait for.
        if (window->isVisible() && !window->isExposed()) {
            m_waitingFor = window;
            window->installEventFilter(this);
            // A window the desktop does not show yet (another workspace) is drawn later.
            QTimer::singleShot(500, this, &GlobalShortcuts::begin);
            return;
        }
    }
    begin();
}

bool GlobalShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    // An expose event also comes when a window stops being exposed, so the state is checked too.
    if (event->type() == QEvent::Expose && watched == m_waitingFor && m_waitingFor->isExposed()) {
        m_waitingFor->removeEventFilter(this);
        // Queued: the window draws itself on this very event.
        QMetaObject::invokeMethod(this, &GlobalShortcuts::begin, Qt::QueuedConnection);
    }
    // The event is not consumed, so the window still gets it and can draw.
    return QObject::eventFilter(watched, event);
}

void GlobalShortcuts::begin()
{
    // The timer is not cancelled when the expose event comes first, so this can run twice; the
    // second call must not make a second backend.
    if (std::exchange(m_begun, true))
        return;
    // After a timeout the filter is still installed. The QPointer is null if the window has been
    // destroyed meanwhile.
    if (m_waitingFor)
        m_waitingFor->removeEventFilter(this);
#ifdef Q_OS_WIN
    // m_paste is read here and for X11 below, so setting it after this point changes nothing.
    m_windows = std::make_unique<WinHotkeys>(count, m_paste);
    WinHotkeys *hotkeys = m_windows.get();
    connect(hotkeys, &WinHotkeys::activated, this, &GlobalShortcuts::activated);
    connect(hotkeys, &WinHotkeys::bound, this,
            [this](int slot) { Q_EMIT bound(slot, shortcutText(slot)); });
    connect(hotkeys, &WinHotkeys::heldElsewhere, this,
            [this](int slot) { Q_EMIT taken(slot, shortcutText(slot), Holder::OtherProgram); });
    connect(hotkeys, &WinHotkeys::leftToKeyboard, this,
            [this](int slot) { Q_EMIT taken(slot, shortcutText(slot), Holder::KeyboardLayout); });
    connect(hotkeys, &WinHotkeys::pasteActivated, this, &GlobalShortcuts::pasteActivated);
    connect(hotkeys, &WinHotkeys::pasteBound, this,
            [this](int slot) { Q_EMIT pasteBound(slot, pasteShortcutText(slot)); });
    connect(hotkeys, &WinHotkeys::pasteHeldElsewhere, this, [this](int slot) {
        Q_EMIT pasteTaken(slot, pasteShortcutText(slot), Holder::OtherProgram);
    });
    connect(hotkeys, &WinHotkeys::pasteLeftToKeyboard, this, [this](int slot) {
        Q_EMIT pasteTaken(slot, pasteShortcutText(slot), Holder::KeyboardLayout);
    });
    // Comes after the connections, so that no result reported during registration is lost.
    hotkeys->registerAll();
#endif
#ifdef SLATEWICK_DESKTOP_SHORTCUTS
    const QString platform = QGuiApplication::platformName();
    if (platform == u"xcb") {
        m_x11 = X11ShortcutGrabber::open(count, m_paste);
        if (!m_x11)
            return;
        connect(m_x11.get(), &X11ShortcutGrabber::activated, this, &GlobalShortcuts::activated);
        connect(m_x11.get(), &X11ShortcutGrabber::bound, this,
                [this](int slot) { Q_EMIT bound(slot, shortcutText(slot)); });
        connect(m_x11.get(), &X11ShortcutGrabber::pasteActivated, this,
                &GlobalShortcuts::pasteActivated);
        connect(m_x11.get(), &X11ShortcutGrabber::pasteBound, this,
                [this](int slot) { Q_EMIT pasteBound(slot, pasteShortcutText(slot)); });
        connect(m_x11.get(), &X11ShortcutGrabber::pasteTaken, this, [this](int slot) {
            Q_EMIT pasteTaken(slot, pasteShortcutText(slot), Holder::OtherProgram);
        });
        connect(m_x11.get(), &X11ShortcutGrabber::taken, this,
                [this](int slot) { Q_EMIT taken(slot, shortcutText(slot), Holder::OtherProgram); });
        m_x11->grab();
    } else if (platform == u"wayland") {
        // The portal is not told of m_paste, and its bound signal brings its own shortcut text.
        m_portal = std::make_unique<PortalShortcuts>(count);
        connect(m_portal.get(), &PortalShortcuts::activated, this, &GlobalShortcuts::activated);
        connect(m_portal.get(), &PortalShortcuts::bound, this, &GlobalShortcuts::bound);
        m_portal->start();
    }
#endif
}

QString GlobalShortcuts::shortcutText(int slot)
{
    // The digit keys have consecutive codes: slot 2 gives Key_1 + 2, which is Key_3. Slots 0 to 7
    // give 1 to 8.
    const QKeySequence sequence(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_1 + slot));
    return sequence.toString(QKeySequence::NativeText);
}

QString GlobalShortcuts::pasteShortcutText(int slot)
{
    const QKeySequence sequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key(Qt::Key_1 + slot));
    return sequence.toString(QKeySequence::NativeText);
}
