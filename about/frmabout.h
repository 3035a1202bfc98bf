#pragma once

#include <QWidget>

class CommandButton;

// The about window: a borderless panel with the usage notes. Its OK button, Enter or Esc close it.
// The window deletes itself when it closes.
class frmAbout : public QWidget
{
    Q_OBJECT

public:
    explicit frmAbout(QWidget *parent = nullptr);

Q_SIGNALS:
    // The window is going away, however it was closed.
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    CommandButton *m_okButton = nullptr;
};
