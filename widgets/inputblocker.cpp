#include "inputblocker.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

InputBlocker::InputBlocker(QWidget *window) : QObject(window), m_window(window) {}

void InputBlocker::setBlocked(bool blocked, QWidget *inCharge)
{
    m_inCharge = blocked ? inCharge : nullptr;
    if (blocked == m_blocked)
        return;
    m_blocked = blocked;
    if (blocked)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool InputBlocker::blocks(const QWidget *widget)
{
    const QWidget *window = widget ? widget->window() : nullptr;
    const auto *blocker =
        window ? window->findChild<InputBlocker *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return blocker && blocker->isBlocked();
}

void InputBlocker::bringInChargeForward()
{
    // Queued, so that the activation under way when this is called has finished first; a burst of
    // presses brings it forward once.
    if (m_bringingForward)
        return;
    m_bringingForward = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bringingForward = false;
            if (!m_blocked || !m_inCharge || !m_inCharge->isVisible() ||
                m_inCharge->isActiveWindow())
                return;
            m_inCharge->raise();
            m_inCharge->activateWindow();
            if (QGuiApplication::platformName() == u"wayland")
                QTimer::singleShot(activationGraceMs, this, &InputBlocker::remapIfRefused);
        },
        Qt::QueuedConnection);
}

void InputBlocker::remapIfRefused()
{
    // A Wayland compositor may take an activation request as a hint only (sway marks the window
    // urgent): the blocked window still has the keyboard and hides the window in charge. A window
    // shown anew comes up on top with the keyboard on every compositor.
    if (!m_blocked || !m_inCharge || !m_inCharge->isVisible() || m_inCharge->isActiveWindow() ||
        !m_window || !m_window->isActiveWindow())
        return;
    m_inCharge->hide();
    m_inCharge->show();
    m_inCharge->activateWindow();
}

bool InputBlocker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowActivate) {
        bringInChargeForward();
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave: {
        if (!m_window)
            return false;
        // Caught where it reaches the window first, input does not even move the focus, which Qt
        // does before it hands a press to the widget under the pointer.
        const auto *widget = qobject_cast<const QWidget *>(watched);
        const bool ours = watched == m_window->windowHandle() || widget == m_window ||
                          (widget && m_window->isAncestorOf(widget));
        if (ours && event->type() == QEvent::MouseButtonPress)
            bringInChargeForward();
        return ours;
    }
    default:
        return false;
    }
}
