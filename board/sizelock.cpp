#include "sizelock.h"

#include <QEvent>
#include <QWidget>

SizeLock::SizeLock(QWidget *window) : QObject(window), m_window(window)
{
    m_window->installEventFilter(this);
}

void SizeLock::arm()
{
    m_armed = true;
    m_recordedClient = m_window->size();
}

bool SizeLock::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window &&
        (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange))
        notified();
    return false;
}

void SizeLock::notified()
{
    if (m_armed) {
        m_armed = false;
        return;
    }
    // Qt would carry out a resize of a minimized window; like a refused assignment it is skipped,
    // and the notification of the restore sets the size again.
    if (m_window->isMinimized())
        return;

    // The outer width, then the outer height: each the recorded client size with the present frame
    // around it, which is what resizing the client area to it asks for. An assignment may report a
    // resize at once, which comes back here, finds that size (or both) already set and sets nothing
    // new; setting a size the window already has sends no notification, so the routine comes to
    // rest. A window manager that holds the window at another size refuses the request; Qt reports
    // no change for a refused request, so nothing answers the refusal and it is left be.
    m_window->resize(m_recordedClient.width(), m_window->height());
    m_window->resize(m_window->width(), m_recordedClient.height());
}
