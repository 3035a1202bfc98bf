#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Keeps a window from taking mouse and keyboard input while another window of the program is in
// charge, without greying its controls out the way QWidget::setEnabled(false) does. The window can
// still be moved and closed through the window manager. As with a disabled window whose dialog is
// open, a press on the blocked window, or its activation, brings the window in charge to the front
// and gives it the keyboard, so that typing is not lost on a window that ignores it.
class InputBlocker : public QObject
{
    Q_OBJECT

public:
    explicit InputBlocker(QWidget *window);

    void setBlocked(bool blocked, QWidget *inCharge = nullptr);
    bool isBlocked() const { return m_blocked; }

    // Whether the window of widget is blocked now; for input that does not come as events, such
    // as the actions of a screen reader.
    static bool blocks(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // How long a Wayland compositor may take to act on an activation request.
    static constexpr int activationGraceMs = 250;

    void bringInChargeForward();
    void remapIfRefused();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_inCharge;
    bool m_blocked = false;
    bool m_bringingForward = false;
};
