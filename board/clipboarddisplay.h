#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class Clipboard;
class QLabel;
struct ClipboardText;

// Shows the clipboard's plain text in the label Label1: the first line, as plain text, cut where
// the label ends. The first read comes 100 ms after the display is made (the timer Timer1). Where
// the platform reports clipboard changes, a report starts a read and the timer runs only for the
// rest of the 100 ms after the last read when a change comes sooner, so that a program at rest
// wakes for nothing; elsewhere Timer1 ticks every 100 ms and every tick reads. A clipboard that
// keeps changing is read once in 100 ms: an owner that takes the clipboard anew whenever it is
// read would otherwise keep the program reading.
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
    void readNow();
    void show(const ClipboardText &text);

    Clipboard &m_clipboard;
    QLabel *m_label;
    QTimer m_timer{this};
    bool m_followsChanges = false;
    bool m_mayHaveChanged = true;
    QElapsedTimer m_lastRead;
};
