#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QMimeData;
class WaylandClipboard;
class X11ClipboardReader;

// What a read of the clipboard found: its plain text, or only that the text is a secret that a
// password manager asked not to be shown.
struct ClipboardText
{
    QString text;
    bool secret = false;

    friend bool operator==(const ClipboardText &, const ClipboardText &) = default;
};

// The system clipboard, plain text only. All clipboard access of the program goes through here.
//
// Reading never waits for another program: on X11 the text is fetched on a connection of our own
// and comes back through textRead() once its owner has answered. Text that this object put on the
// clipboard itself is answered from memory. Writing goes through Qt, so that other programs can
// paste it and a clipboard manager can take it over when the program ends.
class Clipboard : public QObject
{
    Q_OBJECT

public:
    explicit Clipboard(QObject *parent = nullptr);
    ~Clipboard() override;

    // Puts text on the clipboard as its plain-text content.
    void setText(const QString &text);

    // Starts a read of the clipboard's plain text; textRead() gives the result, at once or later.
    // A read still under way when the clipboard changes again is dropped without a result.
    void read();

    // Whether the platform tells us of every change, so that an unchanged clipboard need not be
    // read again.
    bool notifiesChanges() const;

    // Whether the offer carries a password manager's request not to show or keep its content.
    static bool carriesSecretHint(const QMimeData &data);

Q_SIGNALS:
    // The clipboard's content may have changed.
    void changed();
    // The result of read().
    void textRead(const ClipboardText &text);

private:
    void qtClipboardChanged();
    void copyHandled();
    ClipboardText readThroughQt() const;
    X11ClipboardReader *x11Reader();
    WaylandClipboard *waylandReader();

    std::unique_ptr<X11ClipboardReader> m_x11Reader;
    bool m_x11ReaderTried = false;
    std::unique_ptr<WaylandClipboard> m_waylandReader;
    bool m_waylandReaderTried = false;
    QString m_ownMarker;
    // A copy made on Wayland without data-control, until the compositor is known to have taken it.
    bool m_awaitingTakeover = false;
    QString m_ownText;
    bool m_holdsOwnText = false;
    bool m_settingText = false;
};
