#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class Clipboard;
class QTimer;
class WaylandKeySender;
class X11KeySender;

// Pastes a text into the program that has the keyboard focus, as its user would with a paste key,
// for a text that the caller has just put on the clipboard.
//
// On X11 the text goes on the primary selection as well, and Shift+Insert is pressed through XTest
// once the user holds no key, so that no key of the user's is doubled or left stuck. Shift+Insert
// pastes the clipboard in GTK, Qt and Tk, and the primary selection in xterm and the terminals that
// take Ctrl+V for a key of their own (VTE's, Konsole): with both selections carrying the text, one
// key does for every program, with no list of programs to keep. Slatewick's own windows are never
// sent a key. On Wayland compositors with the virtual-keyboard protocol (sway) Shift+Insert is
// pressed on a keyboard of Slatewick's own, at once, as no client can see the keys the user holds
// there. On Windows Shift+Insert goes through SendInput once the user holds no key, to the
// foreground window unless it is Slatewick's: Windows' edit controls and Qt's line edits paste on
// it. On KWin the keys go through its fake-input interface, which it grants to the programs whose
// desktop entry asks for it. On GNOME, where Slatewick runs through XWayland, the X11 way reaches
// the X programs only: a Wayland program with the keyboard is out of reach there (GNOME's
// RemoteDesktop portal could press keys, but shows no program which keys the user still holds,
// and adds its keys to them). Other desktops offer no way yet.
class Paste : public QObject
{
    Q_OBJECT

public:
    enum class Result
    {
        Pasted,
        Unsupported, // the desktop offers no way to press keys for the user
        OwnWindow,   // the keyboard is Slatewick's
        NoTarget,    // no window has the keyboard
        KeysHeld,    // the user held keys down for all of releaseTimeout
        NotCopied,   // the clipboard did not come to hold the text within copyTimeout
    };

    // How long a paste waits for the user to let go of the keys.
    static constexpr std::chrono::milliseconds releaseTimeout{10000};
    // How long a paste on Wayland waits for the compositor to take the copy.
    static constexpr std::chrono::milliseconds copyTimeout{2000};

    // clipboard is the one the caller copies through; on Wayland a paste waits until it holds the
    // text.
    explicit Paste(Clipboard *clipboard, QObject *parent = nullptr);
    ~Paste() override;

    // Whether this desktop has a way to paste at all.
    bool available();

    // What a paste would meet now: Pasted where it can go ahead.
    Result check();

    // Puts text on the primary selection, waits until no key is down, and presses the paste key
    // for the window that has the keyboard then; done(result) runs after. A paste asked for while
    // another waits takes its place: the earlier one's done never runs.
    void paste(const QString &text, std::function<void(Result)> done);

    // Runs then once the user holds no key (or has held them for all of releaseTimeout) and the
    // program with the keyboard has had focusSettleTime to report the focus that a desktop-wide
    // shortcut's key grab took from it and gave back; at once where keys cannot be seen. A wait
    // asked for while another runs takes its place.
    void afterKeysReleased(std::function<void()> then);
    static constexpr std::chrono::milliseconds focusSettleTime{150};

    // Why a paste did not happen, for a message that goes on with "the text is on the clipboard".
    static QString reason(Result result);

private:
    void poll();
    void pollRelease();
    void confirmCopy();
    void finish(Result result);
    Result checkWith(X11KeySender &sender);
    // The X11 sender, opened at the first use; null where it cannot be.
    X11KeySender *x11Sender();

    Clipboard *m_clipboard;
    bool m_followsClipboard = false;
    bool m_opened = false;
    bool m_windows = false;
    bool m_x11 = false;      // the X server has XTest
    bool m_xwayland = false; // that X server is a Wayland session's XWayland
    QString m_text;
    std::unique_ptr<X11KeySender> m_sender;
    std::unique_ptr<WaylandKeySender> m_waylandSender;
    std::unique_ptr<QTimer> m_poll;
    std::chrono::steady_clock::time_point m_waitingSince;
    std::function<void(Result)> m_done;
    std::unique_ptr<QTimer> m_releasePoll;
    std::unique_ptr<QTimer> m_settle;
    std::chrono::steady_clock::time_point m_releaseWaitingSince;
    std::function<void()> m_afterRelease;
};
