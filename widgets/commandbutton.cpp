#include "commandbutton.h"

#include "buttonfont.h"
#include "plaintext.h"
#include "twips.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

using namespace Qt::Literals::StringLiterals;

namespace {

// More characters than a button of any width shows.
constexpr qsizetype maxMeasuredChars = 512;

} // namespace

CommandButton::CommandButton(QWidget *parent) : QPushButton(parent)
{
    setAutoDefault(false);
    setFont(ButtonFont::font());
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
    m_fittedValid = false;
}

void CommandButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_fittedValid = false;
}

void CommandButton::focusInEvent(QFocusEvent *event)
{
    QPushButton::focusInEvent(event);
    if (m_raised || !parentWidget())
        return;
    // Siblings are stacked in the order of the parent's children, the last one on top.
    const QObjectList &siblings = parentWidget()->children();
    m_stoodUnder = nullptr;
    for (qsizetype i = siblings.indexOf(this) + 1; i < siblings.size() && !m_stoodUnder; ++i) {
        if (siblings[i]->isWidgetType())
            m_stoodUnder = static_cast<QWidget *>(siblings[i]);
    }
    m_raised = true;
    raise();
}

void CommandButton::focusOutEvent(QFocusEvent *event)
{
    QPushButton::focusOutEvent(event);
    if (!m_raised)
        return;
    m_raised = false;
    if (m_stoodUnder)
        stackUnder(m_stoodUnder);
}

void CommandButton::paintEvent(QPaintEvent *)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    if (!m_fittedValid) {
        // Cut to the button when first drawn rather than when set: measuring text loads the
        // fonts, and the window should be on the screen before that. No button shows more than
        // a few dozen characters, so a huge caption is not measured whole.
        const QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        // One line fits the button: line breaks show as spaces.
        const QString line = PlainText::joinedLines(PlainText::head(m_caption, maxMeasuredChars));
        m_fitted = fontMetrics().elidedText(line, Qt::ElideRight, qMax(room.width(), 0));
        m_fitted.replace(u'&', u"&&"_s);
        m_fittedValid = true;
    }
    // The style draws the frame and the focus, the caption is drawn here: centred on the whole
    // height of the button and not cut to the style's room for it, which at 150 and 200 % on
    // Windows is less high than the font and cut the descenders off.
    option.text.clear();
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_PushButton, option);
    QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    room.setTop(rect().top());
    room.setBottom(rect().bottom());
    if (option.state & (QStyle::State_Sunken | QStyle::State_On))
        room.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    int flags = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextDontClip;
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this))
        flags |= Qt::TextHideMnemonic;
    painter.drawItemText(room, flags, option.palette, isEnabled(), m_fitted, QPalette::ButtonText);
}

void CommandButton::updateShownText()
{
    m_fittedValid = false;
    QString escaped = PlainText::joinedLines(m_caption);
    escaped.replace(u'&', u"&&"_s);
    setText(escaped);
}
