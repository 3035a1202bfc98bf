#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QSet>

#include <cstdint>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

// Grabs Ctrl+Alt+1 to Ctrl+Alt+8 (and, when asked, Ctrl+Alt+Shift+1 to 8, which paste) on the
// root window of the X display, over a connection of this
// object's own, with every variant of the lock modifiers (Caps Lock, Num Lock) that the user may
// have on. A combination that another program holds already is left to it: its variants that we
// did get are given back, and it is reported once on standard error.
//
// Qt puts a text on the clipboard with the time of the last X event that its own connection saw.
// A press on this connection is not such an event, and a time older than another program's last
// copy would make the X server ignore ours. So each press first changes a property of a window of
// this object's own, whose changes Qt's connection is told of: the notice brings Qt the server's
// time, and the press is reported once Qt has handled it. The window is this process's alone, so
// no other program's notice is taken for ours, and it goes with the connection, property and all.
class X11ShortcutGrabber : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // A grabber on the display Qt talks to, or nullptr when that cannot be opened; with paste,
    // the combinations with Shift as well.
    static std::unique_ptr<X11ShortcutGrabber> open(int count, bool paste);
    ~X11ShortcutGrabber() override;

    // Grabs every combination that no other program holds.
    void grab();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void activated(int slot);
    void bound(int slot);
    void pasteActivated(int slot);
    void pasteBound(int slot);
    void pasteTaken(int slot);
    // Another program holds the combination of slot; told at every grab.
    void taken(int slot);

private:
    X11ShortcutGrabber(xcb_connection_t *connection, std::uint32_t root, int count, bool paste);

    void ungrabAll();
    void processEvents();
    void pressed(std::uint8_t keycode, bool paste);

    struct Grab
    {
        std::uint8_t keycode;
        std::uint16_t modifiers;
    };

    xcb_connection_t *m_connection;
    std::uint32_t m_root;
    int m_count;
    bool m_paste;
    std::uint32_t m_marker = 0;
    // Where the marker property changes.
    std::uint32_t m_window = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QList<QList<std::uint8_t>> m_keycodes; // per slot
    QList<Grab> m_grabs;
    // The combinations reported as held: slot indexes, then count more for the pastes.
    QSet<int> m_reported;
    struct Press
    {
        int slot;
        bool paste;
    };
    QQueue<Press> m_pending;
};
