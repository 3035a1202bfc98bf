#pragma once

#include <QObject>
#include <QTimer>

class Clipboard;
class QLabel;

// Shows the clipboard's plain text in a label, refreshed every 100 ms by the timer Timer1. Where the
// platform reports clipboard changes, a tick reads the clipboard only after such a report.
class ClipboardDisplay : public QObject
{
    Q_OBJECT

public:
    static constexpr int intervalMs = 100;

    ClipboardDisplay(Clipboard &clipboard, QLabel *label, QObject *parent = nullptr);

    void tick();

private:
    Clipboard &m_clipboard;
    QLabel *m_label;
    QTimer m_timer;
    bool m_mayHaveChanged = true;
};
