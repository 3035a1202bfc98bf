#include "inputblocker.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

InputBlocker::InputBlocker(QWidget *window) : QObject(window), m_window(window) {}

void InputBlocker::setBlocked(bool blocked, QWidget *modalWindow)
{
    m_modalWindow = blocked ? modalWindow : nullptr;
    if (blocked == m_blocked)
        return;
    m_blocked = blocked;
    if (blocked)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool InputBlocker::isWindowBlocked(const QWidget *widget)
{
    const QWidget *window = widget ? widget->window() : nullptr;
    const auto *blocker =
        window ? window->findChild<InputBlocker *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return blocker && blocker->isBlocked();
}

void InputBlocker::activateModalWindow()
{
    // Queued, so that the activation under way when this is called has finished first; a burst of
    // presses brings it forward once.
    if (m_activationQueued)
        return;
    m_activationQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_activationQueued = false;
            if (!m_blocked || !m_modalWindow || !m_modalWindow->isVisible() ||
                m_modalWindow->isActiveWindow())
                return;
            m_modalWindow->raise();
            m_modalWindow->activateWindow();
            if (QGuiApplication::platformName() == u"wayland")
                QTimer::singleShot(activationGraceMs, this, &InputBlocker::remapIfRefused);
        },
        Qt::QueuedConnection);
}

void InputBlocker::remapIfRefused()
{
    // A Wayland compositor may take an activation request as a hint only (sway marks the window
    // urgent): the blocked window still has the keyboard and hides the modal window. A window
    // shown anew comes up on top with the keyboard on every compositor.
    if (!m_blocked || !m_modalWindow || !m_modalWindow->isVisible() ||
        m_modalWindow->isActiveWindow() || !m_window || !m_window->isActiveWindow())
        return;
    m_modalWindow->hide();
    m_modalWindow->show();
    m_modalWindow->activateWindow();
}

bool InputBlocker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowActivate) {
        activateModalWindow();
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
            activateModalWindow();
        return ours;
    }
    default:
        return false;
    }
}
