#pragma once

#include <QObject>
#include <QSize>

class QWidget;

// Holds a window at the size it had when it loaded: the first resize notification, the one of the
// first showing, is let through; after it, every notification sets the recorded size again.
class SizeLock : public QObject
{
    Q_OBJECT

public:
    explicit SizeLock(QWidget *window);

    // Records the window's present size and lets the next notification through.
    void arm();

    QSize recorded() const { return m_recorded; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    bool m_armed = false;
    QSize m_recorded;
};
