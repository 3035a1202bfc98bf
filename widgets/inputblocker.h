#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Blocks a window's mouse and keyboard input while a modal window of the program is open, without
// greying its controls out the way QWidget::setEnabled(false) does. The window can still be moved
// and closed through the window manager. As with a window blocked by a modal dialog, a press on the
// blocked window, or its activation, raises and activates the modal window, so that typing is not
// lost on a window that ignores it.
class InputBlocker : public QObject
{
    Q_OBJECT

public:
    explicit InputBlocker(QWidget *window);

    void setBlocked(bool blocked, QWidget *modalWindow = nullptr);
    bool isBlocked() const { return m_blocked; }

    // Whether the window of widget is blocked now; for input that does not come as events, such
    // as the actions of a screen reader.
    static bool isWindowBlocked(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // How long a Wayland compositor may take to act on an activation request.
    static constexpr int activationGraceMs = 250;

    void activateModalWindow();
    void remapIfRefused();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_modalWindow;
    bool m_blocked = false;
    bool m_activationQueued = false;
};
