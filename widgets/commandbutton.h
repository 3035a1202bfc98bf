#pragma once

#include <QPointer>
#include <QPushButton>
#include <QString>

// A push button that shows its caption exactly as given (an '&' is a character, not a keyboard
// shortcut; a caption too long for the button is cut with an ellipsis), that is pressed by Space,
// Enter or Return while it has the focus, and that reports a press of the right mouse button, or
// of the context-menu key or Shift+F10 while it has the focus. While it has the focus it stands
// above the buttons beside it, which may overlap its edges, so that its focus frame shows whole;
// it goes back to its place among them when it loses the focus.
class CommandButton : public QPushButton
{
    Q_OBJECT

public:
    explicit CommandButton(QWidget *parent = nullptr);
    explicit CommandButton(const QString &caption, QWidget *parent = nullptr);

    const QString &caption() const { return m_caption; }
    void setCaption(const QString &caption);

Q_SIGNALS:
    void rightPressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateShownText();

    QString m_caption;
    QString m_fitted; // the caption as drawn, cut to the button
    bool m_fittedValid = false;
    // While raised: the sibling it stood under before.
    QPointer<QWidget> m_stoodUnder;
    bool m_raised = false;
};
