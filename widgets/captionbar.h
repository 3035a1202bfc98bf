#pragma once

#include <QWidget>

class QToolButton;

// The title strip of a window on Wayland compositors that leave title bars to their clients
// (weston, cage, mutter's native clients). Qt's own strip there centres the caption between
// minimize and maximize buttons, so that a narrow window's caption is cut, and those buttons do
// nothing to a window of fixed size or hide it with no task bar to bring it back. This strip
// shows the whole caption and a close button; dragging it moves the window.
class CaptionBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int barHeight = 24;

    // Where the compositor draws no title bars, makes window frameless, puts a strip of ours
    // above its controls and grows its fixed size by the strip; elsewhere leaves it as it is.
    // Call once its controls exist and before it is shown. Returns how far the controls moved
    // down: the strip's height, or 0.
    static int install(QWidget *window);
    // Puts the strip on window whatever the compositor: a window laid out by a layout keeps it
    // clear through its top margin, one of fixed size grows by the strip.
    static CaptionBar *attach(QWidget *window);

    // The caption as the strip shows it.
    QString shownCaption() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    explicit CaptionBar(QWidget *window);
    void layOut();

    QToolButton *m_close;
    QRect m_textRect;
    QString m_shown;
};
