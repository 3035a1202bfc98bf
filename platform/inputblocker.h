#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Keeps a window from taking mouse and keyboard input while another window of the program is in
// charge, without greying its controls out the way QWidget::setEnabled(false) does. The window can
// still be moved and closed through the window manager.
class InputBlocker : public QObject
{
    Q_OBJECT

public:
    explicit InputBlocker(QWidget *window);

    void setBlocked(bool blocked);
    bool isBlocked() const { return m_blocked; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    bool m_blocked = false;
};
