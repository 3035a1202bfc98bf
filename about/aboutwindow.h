#pragma once

#include <QList>
#include <QPixmap>
#include <QWidget>

class CommandButton;
class QLabel;

// The about window: a borderless panel with the usage notes, drawn over a picture. It stays out of
// the task bar and opens centred on the screen. OK, Enter or Esc closes it; the window deletes
// itself when it closes.
class AboutWindow : public QWidget
{
    Q_OBJECT

public:
    explicit AboutWindow(QWidget *owner = nullptr);

    // The pixel size of the labels' font: the largest, up to the size of the window's font, at
    // which every text fits its label without running into the next one.
    int labelPixelSize() const { return m_labelPixelSize; }

Q_SIGNALS:
    // The window is going away, however it was closed.
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fitLabelFont();

    QList<QLabel *> m_labels;
    CommandButton *m_okButton = nullptr;
    QPixmap m_background;
    int m_labelPixelSize = 0;
};
