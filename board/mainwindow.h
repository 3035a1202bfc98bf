#pragma once

#include "globalshortcuts.h"
#include "slotstore.h"

#include <QPixmap>
#include <QWidget>

#include <array>

class Clipboard;
class CommandButton;
class SlotEditor;
class InputBlocker;
class SizeLock;
class StoreThread;

// The main window: eight slot buttons, the "?" button and the clipboard display. A slot button
// with a text puts it on the clipboard; an empty one, or a right-button press on a filled one,
// opens the slot editor. Closing the window ends the program.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    MainWindow(SlotStore &slotStore, Clipboard &clipboard, QWidget *parent = nullptr);
    ~MainWindow() override;

    CommandButton *slotButton(int slot) const { return m_slotButtons.at(slot); }
    // The text of a slot (index 0 to 7), empty for an empty one.
    QString slotText(int slot) const;

    // Whether the window takes input; it does not while the editor or the about window is open.
    bool takesInput() const;

    enum class CopyResult
    {
        Copied,
        Empty,
        Busy
    };
    // Puts a slot's text on the clipboard as a click on its button would, for a request that comes
    // from outside the window; nothing happens while a modal window is open. A copy for a
    // paste is announced by announcePaste() instead, once the paste is over.
    enum class Announce
    {
        Copy,
        Later
    };
    CopyResult copySlotText(int slot, Announce announce = Announce::Copy);

    // Tells a screen-reader user that the slot's text went into another program ("Pasted: ..."),
    // or, where it did not, that it is on the clipboard only.
    void announcePaste(int slot, bool pasted);

    // Tells a screen-reader user that a slot holds no text, for a press that does nothing else
    // there (its desktop-wide shortcut, the menu key), as a copy is announced.
    void announceEmptySlot(int slot);

    // Keeps what would be announced from now on until releaseAnnouncements(), which says the last
    // of it: for a press of a desktop-wide shortcut, whose key grab takes the focus from the
    // focused program until the keys go up, and a screen reader that reads that program again
    // then would cut off what it was saying.
    void holdAnnouncements();
    void releaseAnnouncements();

    // Names the desktop-wide shortcut of a slot (index 0 to 7) in its button's tooltip and
    // accessible description.
    void setShortcutHint(int slot, const QString &shortcut);
    // The same for the shortcut that pastes the slot, named after the one that copies it.
    void setPasteShortcutHint(int slot, const QString &shortcut);
    // Another program (or, on Windows, the keyboard layout) holds the slot's shortcut: the slot
    // says so in its tooltip and accessible description, and names the command that copies it.
    void setShortcutTaken(int slot, const QString &shortcut, GlobalShortcuts::Holder holder);
    // The same for the paste shortcut, and the command that pastes it.
    void setPasteShortcutTaken(int slot, const QString &shortcut, GlobalShortcuts::Holder holder);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void slotClicked(int slot);
    void slotRightPressed(int slot);
    void showShortcutHints(int slot);
    void announce(const QString &message);
    SlotEditor *openEditor(int slot);
    void openAbout();
    // While the window takes no input, modalWindow is the window that does.
    void setTakesInput(bool takesInput, QWidget *modalWindow = nullptr);

    SlotStore &m_slotStore;
    StoreThread *m_storeThread = nullptr;
    Clipboard &m_clipboard;
    std::array<CommandButton *, SlotStore::slotCount> m_slotButtons{};
    CommandButton *m_aboutButton = nullptr;
    InputBlocker *m_inputBlocker = nullptr;
    SizeLock *m_sizeLock = nullptr;
    QWidget *m_notice = nullptr;
    bool m_announceCopy = false;
    bool m_announcementsHeld = false;
    QString m_heldAnnouncement;
    // Per slot, the hints of setShortcutHint() and setPasteShortcutHint().
    std::array<QString, SlotStore::slotCount> m_copyHints;
    std::array<QString, SlotStore::slotCount> m_pasteHints;
    QPixmap m_background;
    QPixmap m_mark;
    // The height of the program's own title strip above the controls, where it draws one.
    int m_captionHeight = 0;
};
