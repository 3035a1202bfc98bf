#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QTimer>

#include <optional>

class QWidget;
class QWindow;

// Holds a window at the outer size it had when it loaded. The first notification after arm(), the
// one of the first showing, is let through; every later one sets the outer width and then the outer
// height back to the recorded values. A notification is a resize or a change of the window state
// (minimized, maximized, full screen, restored); while the window is minimized nothing is set.
//
// The outer size is the client size plus the frame the window manager draws around it. At load
// the window has no frame yet (and without a window manager it never gets one), so the lock records
// the client size and takes the frame as the window manager reports it whenever it restores. A
// frameless size set back on a framed window would shrink the client area below what the window is
// drawn for.
//
// A window manager may put the window into a maximized or full-screen state that overrides the
// size it asks for; the lock takes that state away before it sets the size. It also remembers
// where the window rests (its outer top-left corner while it has the recorded size and no such
// state) and, when it restores the size, puts the window back there: a forced state moves the
// window too, often to the corner with its frame off the screen. Where a window manager puts the
// window off from where a request asks for it, by the same amount each time, later requests make
// up for it, so that the place the window rests at does not creep with every return. A window
// manager that keeps a maximized state it is asked to take away, at the recorded size (awesome
// does, for any window), also keeps the window where the state put it and refuses moves; it drops
// the states of a window that it no longer manages, so the lock withdraws the window and shows it
// again, without the state, where it rested.
class SizeLock : public QObject
{
    Q_OBJECT

public:
    explicit SizeLock(QWidget *window);

    // Records the window's present size and lets the next notification through.
    void arm();

    // The program itself has asked for the window's outer top-left corner to go there: that is
    // where it rests from now on.
    void placedAt(QPoint outerTopLeft);

    // The window manager has changed the window's states; these are its maximized and full-screen
    // ones. Such a state counts as a notification, unless the lock has asked for the
    // states to be taken away since it last saw none: a window resized to the screen before the
    // state showed gets no other one, and a window manager that refuses gets one request only.
    void windowManagerStatesChanged(Qt::WindowStates states);

    bool isArmed() const { return m_armed; }
    QSize recordedClientSize() const { return m_recordedClient; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void notified();
    bool atRest() const;
    void platformMoved();
    void settled();
    // Asks for the window to be put back where it rested.
    void requestReturn(QWindow *window);
    // A while after the lock asked for a maximized or full-screen state to be taken away.
    void checkRefused();

    QWidget *m_window;
    bool m_armed = false;
    bool m_restoring = false;
    bool m_returning = false;
    bool m_clearingStates = false;
    int m_returnRequests = 0;
    QTimer m_settle{this};
    QTimer m_refusal{this};
    // The window was withdrawn and shown again to leave a state the window manager kept.
    bool m_remapped = false;
    bool m_watchingPlatform = false;
    QSize m_recordedClient;
    std::optional<QPoint> m_resting;
    // How far from where a request asks for the outer corner the window manager puts it, the
    // other way round: added to every request.
    QPoint m_offset;
    QMargins m_restingExtents;
};
