#include "sizelock.h"

#include "placement.h"

#include <QEvent>
#include <QScopedValueRollback>
#include <QWidget>
#include <QWindow>

namespace {

constexpr Qt::WindowStates forcedStates = Qt::WindowMaximized | Qt::WindowFullScreen;
// How long the window stays at a place before it counts as where the window rests.
constexpr int settleMs = 250;
// Requests to put the window back after one change; a window manager that refuses them keeps the
// window where it puts it.
constexpr int maxReturnRequests = 3;
// How long a window manager may take to take a state away before it counts as refusing to.
constexpr int refusalMs = 1000;

} // namespace

SizeLock::SizeLock(QWidget *window) : QObject(window), m_window(window)
{
    m_window->installEventFilter(this);
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &SizeLock::settled);
    m_refusal.setSingleShot(true);
    m_refusal.setInterval(refusalMs);
    connect(&m_refusal, &QTimer::timeout, this, &SizeLock::checkRefused);
}

void SizeLock::arm()
{
    m_armed = true;
    m_recordedClient = m_window->size();
}

bool SizeLock::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange)
            notified();
        // The platform window exists from the first showing on.
        if (event->type() == QEvent::Show && !m_watchingPlatform && m_window->windowHandle()) {
            m_watchingPlatform = true;
            m_window->windowHandle()->installEventFilter(this);
            // Where the window first rests, also when nothing moves it after it is mapped.
            m_settle.start();
        }
    } else if (m_window->windowHandle() && watched == m_window->windowHandle() &&
               (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        platformMoved();
    }
    return false;
}

void SizeLock::placedAt(QPoint outerTopLeft)
{
    m_resting = outerTopLeft;
    if (m_window->windowHandle())
        m_restingExtents = Placement::frameExtents(m_window->windowHandle());
    // The program's own request counts as the first one to put the window there: where the window
    // comes to rest shows whether the window manager took it as asked.
    m_returning = true;
    m_returnRequests = 1;
    m_settle.start();
}

void SizeLock::windowManagerStatesChanged(Qt::WindowStates states)
{
    if (!(states & forcedStates)) {
        m_clearingStates = false;
        m_remapped = false;
        m_refusal.stop();
        return;
    }
    // Before the first showing the window's own notification is still to come; and Qt mostly
    // reports the state itself, which has the lock ask for it to be taken away already.
    if (!m_armed && !m_clearingStates)
        notified();
}

bool SizeLock::atRest() const
{
    // At the recorded size and in no maximized, full-screen or minimized state: a forced state
    // moves the window on its way. While a window manager takes a forced state away it may also
    // report the window at its size before the frame is back; only the frame it rested in counts.
    const QWindow *window = m_window->windowHandle();
    return window && !m_restoring && window->size() == m_recordedClient &&
           !m_window->isMinimized() && !(window->windowStates() & Qt::WindowMinimized) &&
           !Placement::windowManagerStates(window) &&
           (!m_resting || Placement::frameExtents(window) == m_restingExtents);
}

void SizeLock::platformMoved()
{
    // The platform window reports where the window really is, also while the widget already
    // holds a size the lock has asked for.
    if (!atRest())
        return;
    QWindow *window = m_window->windowHandle();
    if (m_returning && m_returnRequests == 0 && Placement::outerTopLeft(window) != *m_resting) {
        // The change left the window elsewhere: a request moves it back.
        requestReturn(window);
        return;
    }
    // A window manager moves the window in steps on its way into a forced state; a place counts
    // once the window has stayed there for a moment. The first place counts at once.
    if (!m_resting)
        settled();
    else
        m_settle.start();
}

void SizeLock::settled()
{
    if (!atRest())
        return;
    QWindow *window = m_window->windowHandle();
    QMargins extents;
    const QPoint at = Placement::outerTopLeft(window, &extents);
    if (m_returning && m_returnRequests < maxReturnRequests && at != *m_resting) {
        // A window manager still on its way out of the forced state may have moved the window
        // once more after the first request; the place it comes to rest at shows that. Some put
        // the window off by a fixed amount from where a request asks for it (i3 puts the client
        // area where the frame was asked for): the next request asks that much further.
        if (m_returnRequests > 0)
            m_offset += *m_resting - at;
        requestReturn(window);
        return;
    }
    if (m_returning && at != *m_resting)
        m_offset = {}; // the requests did not tell where the window manager puts the window
    m_resting = at;
    m_restingExtents = extents;
    m_returning = false;
}

void SizeLock::checkRefused()
{
    QWindow *window = m_window->windowHandle();
    if (!window || !m_clearingStates || m_remapped || !m_resting || m_window->isMinimized() ||
        window->size() != m_recordedClient || !Placement::windowManagerStates(window))
        return;
    // Shown again, the window is mapped anew with the states Qt holds for it, which are none.
    m_remapped = true;
    const QScopedValueRollback restoring(m_restoring, true);
    m_window->hide();
    Placement::forgetWindowManagerStates(window);
    m_window->setWindowState(m_window->windowState() & ~forcedStates);
    window->setFramePosition(*m_resting + m_offset);
    m_window->show();
    m_returning = true;
    m_returnRequests = 1;
    m_settle.start();
}

void SizeLock::requestReturn(QWindow *window)
{
    ++m_returnRequests;
    window->setFramePosition(*m_resting + m_offset);
    m_settle.start();
}

void SizeLock::notified()
{
    if (m_armed) {
        m_armed = false;
        return;
    }
    // Qt would carry out a resize of a minimized window; like a refused assignment it is skipped,
    // and the notification of the restore sets the size again. The lock's own changes notify it
    // at once; the routine below finishes them.
    if (m_restoring || m_window->isMinimized())
        return;
    const QScopedValueRollback restoring(m_restoring, true);
    QWindow *window = m_window->windowHandle();

    // A maximized or full-screen window is held at the screen's size by the window manager, which
    // would refuse the size set below; taking the state away lets it through. Qt asks the window
    // manager through the window's state; where Qt missed the state, the request goes out directly.
    const bool knownToQt = m_window->windowState() & forcedStates;
    const bool forced = knownToQt || (window && Placement::windowManagerStates(window));
    m_clearingStates = forced;
    if (forced)
        m_refusal.start();
    if (knownToQt)
        m_window->setWindowState(m_window->windowState() & ~forcedStates);
    else if (forced)
        Placement::clearWindowManagerStates(window);
    const bool resized = window && window->size() != m_recordedClient;

    // The outer width, then the outer height: each the recorded client size with the present frame
    // around it, which is what resizing the client area to it asks for. Setting a size the window
    // already has sends no notification, so the routine comes to rest. A window manager that holds
    // the window at another size refuses the request; Qt reports no change for a refused request,
    // so nothing answers the refusal and it is left be.
    m_window->resize(m_recordedClient.width(), m_window->height());
    m_window->resize(m_window->width(), m_recordedClient.height());

    // The change may have moved the window too; once the window is back at its size it goes back
    // where it rested (see platformMoved()).
    if ((forced || resized) && m_resting) {
        m_settle.stop();
        m_returning = true;
        m_returnRequests = 0;
        m_restoring = false;
        platformMoved();
    }
}
