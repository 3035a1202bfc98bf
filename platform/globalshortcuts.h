#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QWindow;
class X11ShortcutGrabber;
class PortalShortcuts;
class WinHotkeys;

// The desktop-wide key combinations Ctrl+Alt+1 to Ctrl+Alt+8, one for each slot, pressed whichever
// program has the keyboard focus; where pasting is asked for, Ctrl+Alt+Shift+1 to 8 as well.
//
// On X11 they are grabbed on the root window over an X connection of this object's own. A
// combination that another program holds already is left to it and reported once on standard
// error. On Wayland they are asked of the desktop through the GlobalShortcuts interface of
// xdg-desktop-portal, where the session's portal offers it; the desktop confirms them with the user
// the first time. On Windows they are registered as hotkeys, except where the keyboard layout
// types a character with them (AltGr reads as Ctrl+Alt there). Elsewhere there are none.
class GlobalShortcuts : public QObject
{
    Q_OBJECT

public:
    static constexpr int count = 8;

    // Who has a combination that is not ours.
    enum class Holder
    {
        OtherProgram,
        // The keyboard layout types a character with it.
        KeyboardLayout,
    };

    explicit GlobalShortcuts(QObject *parent = nullptr);
    ~GlobalShortcuts() override;

    // Whether start() takes the paste combinations too (X11 and Windows); off unless set.
    void setPasteShortcuts(bool paste) { m_paste = paste; }

    // Grabs the combinations, or asks the portal for them, once the window shown meanwhile has
    // been drawn (the user sees it first), or half a second on where it is not drawn. Does nothing
    // on a platform with neither.
    void start();

    // "Ctrl+Alt+3" for slot index 2, in the words of the user's language.
    static QString shortcutText(int slot);
    // "Ctrl+Alt+Shift+3" for slot index 2.
    static QString pasteShortcutText(int slot);

Q_SIGNALS:
    // The combination of slot index slot (0 to 7) was pressed. On X11 it arrives once Qt's own
    // connection has seen a time later than the press, so that the clipboard can be taken at once.
    void activated(int slot);
    // The combination of slot index slot is ours; shortcut names it as the user presses it.
    void bound(int slot, const QString &shortcut);
    // The same for the paste combinations.
    void pasteActivated(int slot);
    void pasteBound(int slot, const QString &shortcut);
    void pasteTaken(int slot, const QString &shortcut, GlobalShortcuts::Holder holder);
    // The combination of slot index slot, named by shortcut, is not ours: holder has it, and the
    // slot has none.
    void taken(int slot, const QString &shortcut, GlobalShortcuts::Holder holder);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void begin();

    QPointer<QWindow> m_waitingFor;
    bool m_begun = false;
    std::unique_ptr<X11ShortcutGrabber> m_x11;
    std::unique_ptr<PortalShortcuts> m_portal;
    bool m_paste = false;
    std::unique_ptr<WinHotkeys> m_windows;
};
