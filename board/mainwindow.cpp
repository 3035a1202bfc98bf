#include "mainwindow.h"

#include "aboutwindow.h"
#include "accessiblerole.h"
#include "captionbar.h"
#include "clipboard.h"
#include "clipboarddisplay.h"
#include "commandbutton.h"
#include "inputblocker.h"
#include "pictures.h"
#include "placement.h"
#include "sizelock.h"
#include "slotaccessibility.h"
#include "sloteditor.h"
#include "storethread.h"
#include "twips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace {

struct ButtonPlace
{
    int slot = 0; // -1 for the "?" button
    QRect geometry;
};

// In tab order, the "?" button first. Read row by row the slots are 1 2 3, 7 4 5, 6 8 and "?".
constexpr std::array<ButtonPlace, SlotStore::slotCount + 1> buttonPlaces{{
    {-1, Twips::rect(3000, 3720, 1455, 255)},
    {7, Twips::rect(1560, 3720, 1455, 255)},
    {6, Twips::rect(120, 3480, 1455, 255)},
    {5, Twips::rect(120, 3720, 1455, 255)},
    {4, Twips::rect(3000, 3480, 1455, 255)},
    {3, Twips::rect(1560, 3480, 1455, 255)},
    {2, Twips::rect(3000, 3240, 1455, 255)},
    {1, Twips::rect(1560, 3240, 1455, 255)},
    {0, Twips::rect(120, 3240, 1455, 255)},
}};

constexpr QSize clientSize = Twips::size(4500, 4140);

} // namespace

MainWindow::MainWindow(SlotStore &slotStore, Clipboard &clipboard, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_slotStore(slotStore), m_clipboard(clipboard)
{
    setObjectName(u"Form1"_s);
    AccessibleRole::declare(this, QAccessible::Window);
    setWindowTitle(u"Slatewick"_s);
    setFixedSize(clientSize);
    m_background = Pictures::load(u"form1"_s, devicePixelRatio());
    m_mark = Pictures::load(u"form1-mark"_s, devicePixelRatio());
    m_storeThread = new StoreThread(m_slotStore, this);
    createControls();
    m_captionHeight = CaptionBar::install(this);

    // Load: arm the size lock first, then fill the slot buttons from the stored copy.
    m_sizeLock->arm();
    const SlotStore::Texts texts = m_slotStore.load();
    for (int slot = 0; slot < SlotStore::slotCount; ++slot)
        m_slotButtons[slot]->setCaption(texts[slot]);

    Placement::centreOnScreen(this);
    Placement::followWindowManager(
        this, [this](QPoint at) { m_sizeLock->placedAt(at); },
        [this](Qt::WindowStates states) { m_sizeLock->windowManagerStatesChanged(states); });
}

MainWindow::~MainWindow() = default;

void MainWindow::createControls()
{
    m_inputBlocker = new InputBlocker(this);
    m_sizeLock = new SizeLock(this);

    auto *clipboardLabel = new QLabel(this);
    clipboardLabel->setObjectName(u"Label1"_s);
    clipboardLabel->setGeometry(Twips::rect(2400, 360, 1935, 255));
    clipboardLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *display = new ClipboardDisplay(m_clipboard, clipboardLabel, this);
    m_notice = AccessibleRole::createNotice(this);
    connect(display, &ClipboardDisplay::shown, this, [this](const QString &line) {
        // Only the user's own copy is announced, not what other programs put there meanwhile.
        if (std::exchange(m_announceCopy, false))
            announce(SlotAccessibility::clipboardLabelName(line));
    });

    QWidget *previous = nullptr;
    for (const ButtonPlace &place : buttonPlaces) {
        auto *button = new CommandButton(this);
        button->setGeometry(place.geometry);
        if (place.slot < 0) {
            m_aboutButton = button;
            button->setObjectName(u"Command1"_s);
            button->setCaption(u"?"_s);
            button->setAccessibleName(tr("About Slatewick"));
            connect(button, &QPushButton::clicked, this, &MainWindow::openAbout);
        } else {
            const int slot = place.slot;
            m_slotButtons[slot] = button;
            button->setObjectName(u"Command2_%1"_s.arg(slot));
            connect(button, &QPushButton::clicked, this, [this, slot] { slotClicked(slot); });
            connect(button, &CommandButton::rightPressed, this,
                    [this, slot] { slotRightPressed(slot); });
        }
        if (previous)
            setTabOrder(previous, button);
        previous = button;
    }
    m_aboutButton->setFocus(Qt::OtherFocusReason);
}

QString MainWindow::slotText(int slot) const
{
    return m_slotButtons.at(slot)->caption();
}

bool MainWindow::takesInput() const
{
    return !m_inputBlocker->isBlocked();
}

void MainWindow::setTakesInput(bool takesInput, QWidget *modalWindow)
{
    m_inputBlocker->setBlocked(!takesInput, modalWindow);
}

void MainWindow::slotClicked(int slot)
{
    // The copy of a request from outside, which is Busy for presses that reach us other than as
    // input events (a screen reader's) while the window takes no input; an empty slot asks for a
    // text.
    if (copySlotText(slot) == CopyResult::Empty)
        openEditor(slot);
}

MainWindow::CopyResult MainWindow::copySlotText(int slot, Announce announce)
{
    if (!takesInput())
        return CopyResult::Busy;
    // An empty slot asks for a text when it is clicked; a request from outside opens no editor.
    if (m_slotButtons.at(slot)->caption().isEmpty())
        return CopyResult::Empty;
    m_announceCopy = announce == Announce::Copy;
    m_clipboard.setText(m_slotButtons[slot]->caption());
    return CopyResult::Copied;
}

void MainWindow::announcePaste(int slot, bool pasted)
{
    const QString text = slotText(slot);
    announce(pasted ? SlotAccessibility::pastedMessage(text)
                    : SlotAccessibility::notPastedMessage(text));
}

void MainWindow::announceEmptySlot(int slot)
{
    announce(SlotAccessibility::emptySlotMessage(slot));
}

void MainWindow::holdAnnouncements()
{
    m_announcementsHeld = true;
}

void MainWindow::releaseAnnouncements()
{
    m_announcementsHeld = false;
    if (!m_heldAnnouncement.isEmpty())
        AccessibleRole::announce(m_notice, std::exchange(m_heldAnnouncement, QString()));
}

void MainWindow::announce(const QString &message)
{
    if (m_announcementsHeld)
        m_heldAnnouncement = message;
    else
        AccessibleRole::announce(m_notice, message);
}

void MainWindow::setShortcutHint(int slot, const QString &shortcut)
{
    m_copyHints[slot] = tr("Shortcut: %1").arg(shortcut);
    showShortcutHints(slot);
}

void MainWindow::setPasteShortcutHint(int slot, const QString &shortcut)
{
    m_pasteHints[slot] = tr("Paste: %1").arg(shortcut);
    showShortcutHints(slot);
}

void MainWindow::showShortcutHints(int slot)
{
    QStringList hints{m_copyHints[slot], m_pasteHints[slot]};
    hints.removeAll(QString());
    CommandButton *button = m_slotButtons[slot];
    button->setToolTip(hints.join(u'\n'));
    button->setAccessibleDescription(hints.join(u"; "_s).replace(u'\n', u' '));
}

void MainWindow::setShortcutTaken(int slot, const QString &shortcut, GlobalShortcuts::Holder holder)
{
    // A line for each part, so that the tooltip stays narrow; one sentence after the other for a
    // screen reader.
    const QString hint =
        holder == GlobalShortcuts::Holder::KeyboardLayout
            ? tr("Shortcut %1 types a character on this keyboard, so it stays the keyboard's; "
                 "%2 copies this button")
                  .arg(shortcut, u"slatewick --copy %1"_s.arg(slot + 1))
            : tr("%1 is taken by another program.\nTo copy this button from anywhere, "
                 "bind a key to the command:\nslatewick --copy %2")
                  .arg(shortcut)
                  .arg(slot + 1);
    m_copyHints[slot] = hint;
    showShortcutHints(slot);
}

void MainWindow::setPasteShortcutTaken(int slot, const QString &shortcut,
                                       GlobalShortcuts::Holder holder)
{
    const QString hint =
        holder == GlobalShortcuts::Holder::KeyboardLayout
            ? tr("%1 types a character on this keyboard, so it stays the keyboard's.\nTo paste "
                 "this button from anywhere, bind a key to the command:\nslatewick --paste %2")
            : tr("%1 is taken by another program.\nTo paste this button from anywhere, "
                 "bind a key to the command:\nslatewick --paste %2");
    m_pasteHints[slot] = hint.arg(shortcut).arg(slot + 1);
    showShortcutHints(slot);
}

void MainWindow::slotRightPressed(int slot)
{
    if (!takesInput())
        return;
    const QString &text = m_slotButtons[slot]->caption();
    if (text.isEmpty()) {
        announceEmptySlot(slot);
        return;
    }
    openEditor(slot)->setText(text);
}

SlotEditor *MainWindow::openEditor(int slot)
{
    // Off the GUI thread: a write may wait seconds for another program's lock.
    auto confirm = [this, slot](const QString &text, SlotEditor::Answer answer) {
        m_storeThread->store(
            slot, text, [this, slot, text, answer = std::move(answer)](const WriteResult &result) {
                if (result.ok())
                    m_slotButtons[slot]->setCaption(text);
                answer(result);
            });
    };
    auto *editor = new SlotEditor(slot, std::move(confirm), this);
    connect(editor, &SlotEditor::closed, this, [this] { setTakesInput(true); });
    editor->setClipboard(&m_clipboard);
    setTakesInput(false, editor);
    editor->show();
    // The keyboard goes to the editor, even where no window manager hands it to a new window.
    editor->activateWindow();
    return editor;
}

void MainWindow::openAbout()
{
    if (!takesInput())
        return;
    auto *about = new AboutWindow(this);
    connect(about, &AboutWindow::closed, this, [this] { setTakesInput(true); });
    about->show();
    setTakesInput(false, about);
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_background.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Pictures::draw(painter, QPoint(0, m_captionHeight), m_background);
    Pictures::draw(painter, Pictures::boardMarkPlace + QPoint(0, m_captionHeight), m_mark);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Enter and Space act on the focused button only, so the focus shows from the start, as it
    // does once the user has pressed Tab. Qt resets this when the window is shown.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closing the main window ends the program at once, whatever else is open. A text on its way to
    // the store is still written (or refused) as a whole before the program exits.
    event->accept();
    QCoreApplication::quit();
}
