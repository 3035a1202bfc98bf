#include "commandbutton.h"

#include "twips.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionButton>

using namespace Qt::Literals::StringLiterals;

CommandButton::CommandButton(QWidget *parent) : QPushButton(parent)
{
    setAutoDefault(false);
    setFont(Twips::font());
}

CommandButton::CommandButton(const QString &caption, QWidget *parent) : CommandButton(parent)
{
    setCaption(caption);
}

void CommandButton::setCaption(const QString &caption)
{
    m_caption = caption;
    updateShownText();
    // Two long captions may be cut to the same shown text; a screen reader still hears the change.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void CommandButton::keyPressEvent(QKeyEvent *event)
{
    // The keypad's Enter comes with the keypad modifier; it presses the button all the same.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    // The context-menu key and Shift+F10 stand in for the right mouse button.
    if ((event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier) ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        event->accept();
        Q_EMIT rightPressed();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void CommandButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        Q_EMIT rightPressed();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void CommandButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    updateShownText();
}

void CommandButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateShownText();
}

void CommandButton::updateShownText()
{
    // One line fits the button: line breaks show as spaces.
    QString line = m_caption;
    line.replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ').replace(u'\r', u' ');

    QStyleOptionButton option;
    initStyleOption(&option);
    const int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
    const QString shown = fontMetrics().elidedText(line, Qt::ElideRight, qMax(room, 0));
    QString escaped = shown;
    escaped.replace(u'&', u"&&"_s);
    setText(escaped);
}
