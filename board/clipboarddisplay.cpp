#include "clipboarddisplay.h"

#include "clipboard.h"
#include "plaintext.h"

#include <QFont>
#include <QLabel>
#include <QPalette>

using namespace Qt::Literals::StringLiterals;

namespace {

// More characters than the one-line label can show in any font; the label clips the rest, and a
// huge text never reaches the label's layout.
constexpr qsizetype maxShownChars = 512;

} // namespace

ClipboardDisplay::ClipboardDisplay(Clipboard &clipboard, QLabel *label, QObject *parent)
    : QObject(parent), m_clipboard(clipboard), m_label(label)
{
    // Westminster is rarely installed; a plain sans-serif of the same size stands in for it.
    QFont font;
    font.setFamilies({u"Westminster"_s, u"DejaVu Sans"_s});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    font.setWeight(QFont::Medium);
    m_label->setFont(font);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(false);
    m_label->setAutoFillBackground(false);
    // The label stands on the light box of the window's picture: its text keeps the picture's dark
    // ink under any colour scheme, where the desktop's text colour may be as light as the box.
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Qt::black); // in every colour group
    m_label->setPalette(palette);
    m_label->clear();

    m_timer.setObjectName(u"Timer1"_s);
    m_timer.setInterval(intervalMs);
    m_followsChanges = m_clipboard.notifiesChanges();
    // Where changes are reported, the timer only delays a read; the first one comes after a whole
    // interval all the same.
    m_timer.setSingleShot(m_followsChanges);
    connect(&m_timer, &QTimer::timeout, this, &ClipboardDisplay::tick);
    connect(&m_clipboard, &Clipboard::changed, this, &ClipboardDisplay::clipboardChanged);
    connect(&m_clipboard, &Clipboard::textRead, this, &ClipboardDisplay::show);
    m_timer.start();
}

void ClipboardDisplay::tick()
{
    if (m_followsChanges && !m_mayHaveChanged)
        return;
    readNow();
}

void ClipboardDisplay::readNow()
{
    m_mayHaveChanged = false;
    m_lastRead.start();
    m_clipboard.read();
}

void ClipboardDisplay::clipboardChanged()
{
    m_mayHaveChanged = true;
    const qint64 sinceRead = m_lastRead.isValid() ? m_lastRead.elapsed() : intervalMs;
    if (sinceRead >= intervalMs)
        readNow();
    else if (m_followsChanges && !m_timer.isActive())
        m_timer.start(int(intervalMs - sinceRead));
}

void ClipboardDisplay::show(const ClipboardText &text)
{
    m_label->setText(shownText(text));
    Q_EMIT shown(m_label->text());
}

QString ClipboardDisplay::shownText(const ClipboardText &text)
{
    if (text.secret)
        return secretMask.toString();
    return PlainText::head(PlainText::firstLine(text.text), maxShownChars).toString();
}
