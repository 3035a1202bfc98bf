#include "clipboarddisplay.h"

#include "clipboard.h"

#include <QLabel>

ClipboardDisplay::ClipboardDisplay(Clipboard &clipboard, QLabel *label, QObject *parent)
    : QObject(parent), m_clipboard(clipboard), m_label(label)
{
    m_timer.setObjectName(QStringLiteral("Timer1"));
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ClipboardDisplay::tick);
    connect(&m_clipboard, &Clipboard::changed, this, [this] { m_mayHaveChanged = true; });
    m_timer.start();
}

void ClipboardDisplay::tick()
{
    if (!m_mayHaveChanged && m_clipboard.notifiesChanges())
        return;
    m_mayHaveChanged = false;
    const QString text = m_clipboard.text();
    m_label->setText(text.section(u'\n', 0, 0));
}
