#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class Clipboard;
class QLabel;
struct ClipboardText;

// Shows the clipboard's plain text in the label Label1: the first line, as plain text, cut where
// the label ends. The timer Timer1 ticks every 100 ms for as long as the display exists. Where the
// platform reports clipboard changes, a report starts a read at once and a tick reads nothing;
// elsewhere every tick reads. A clipboard that keeps changing is read once a tick: an owner that
// takes the clipboard anew whenever it is read would otherwise keep the program reading.
class ClipboardDisplay : public QObject
{
    Q_OBJECT

public:
    static constexpr int intervalMs = 100;
    // Shown in place of a text that a password manager marked as secret.
    static constexpr QStringView secretMask = u"\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

    // Sets up the label's font and text format and starts the timer.
    ClipboardDisplay(Clipboard &clipboard, QLabel *label, QObject *parent = nullptr);

    Clipboard &clipboard() const { return m_clipboard; }

    // What the label shows for a read of the clipboard.
    static QString shownText(const ClipboardText &text);

Q_SIGNALS:
    // The label shows line after a read of the clipboard, whether or not it changed.
    void shown(const QString &line);

private:
    void tick();
    void clipboardChanged();
    void show(const ClipboardText &text);

    Clipboard &m_clipboard;
    QLabel *m_label;
    QTimer m_timer{this};
    bool m_mayHaveChanged = true;
    QElapsedTimer m_lastRead;
};
