#pragma once

#include <QObject>
#include <QString>

// The system clipboard, plain text only. All clipboard access of the program goes through here.
class Clipboard : public QObject
{
    Q_OBJECT

public:
    explicit Clipboard(QObject *parent = nullptr);

    // Puts text on the clipboard as its plain-text content.
    void setText(const QString &text);

    // The clipboard's plain text; empty when it holds no text.
    QString text() const;

    // Whether the platform tells us of every change, so that an unchanged clipboard need not be
    // read again.
    bool notifiesChanges() const;

Q_SIGNALS:
    // The clipboard's content may have changed.
    void changed();
};
