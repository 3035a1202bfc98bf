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
    m_recorded = m_window->size();
}

bool SizeLock::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        if (m_armed)
            m_armed = false;
        else if (m_window->size() != m_recorded)
            m_window->resize(m_recorded);
    }
    return false;
}
