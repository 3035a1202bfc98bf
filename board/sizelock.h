#pragma once

#include <QObject>
#include <QSize>

class QWidget;

// Holds a window at the outer size it had when it loaded. The first notification after arm(), the
// one of the first showing, is let through; every later one sets the outer width and then the outer
// height back to the recorded values. A notification is a resize or a change of the window state
// (minimized, restored); while the window is minimized nothing is set.
//
// The outer size is the client size plus the frame the window manager draws around it. At load
// the window has no frame yet (and without a window manager it never gets one), so the lock records
// the client size and takes the frame as the window manager reports it whenever it restores. A
// frameless size set back on a framed window would shrink the client area below what the window is
// drawn for.
class SizeLock : public QObject
{
    Q_OBJECT

public:
    explicit SizeLock(QWidget *window);

    // Records the window's present size and lets the next notification through.
    void arm();

    bool isArmed() const { return m_armed; }
    QSize recordedClientSize() const { return m_recordedClient; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void notified();

    QWidget *m_window;
    bool m_armed = false;
    QSize m_recordedClient;
};
