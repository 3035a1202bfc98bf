#pragma once

#include "clipboardtext.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QMimeData;
class WaylandClipboard;
class WaylandSeatSelection;
class X11ClipboardReader;

// The system clipboard, plain text only. All clipboard access of the program goes through here.
//
// Reading never waits for another program: on X11 the text is fetched on a connection of our own
// and comes back through textRead(), or to the paste that asked for it, once its owner has
// answered. Text that this object put on the clipboard itself is answered from memory. Writing goes
// through Qt, so that other programs can paste it and a clipboard manager can take it over when the
// program ends.
class Clipboard : public QObject
{
    Q_OBJECT

public:
    // Where a paste takes its text from: the clipboard, or, where the system has one, the text
    // selected last (X11's PRIMARY selection), which a middle-click pastes.
    enum class Source
    {
        Clipboard,
        Selection,
    };

    explicit Clipboard(QObject *parent = nullptr);
    ~Clipboard() override;

    // Puts text on the clipboard as its plain-text content.
    void setText(const QString &text);

    // Starts a read of the clipboard's plain text; textRead() gives the result, at once or later.
    // A read still under way when the clipboard changes again is dropped without a result.
    void read();

    // Reads the clipboard's whole text for a paste; done(text) runs once the read is over, unless
    // context is gone by then: with the text, or with an empty one when there is none, or none
    // in time. Of a text longer than ClipboardText::maxPasteLength it may give only the start,
    // longer than that. A paste asked for while another from the same source is under way takes
    // its place; one under way when its source changes reads the new content, within the bounds
    // of the first read: a source that keeps changing gives the last answer.
    void readForPaste(QObject *context, std::function<void(const QString &text)> done,
                      Source source = Source::Clipboard);

    // Whether the system has a selection to paste from (X11 has, Windows has not).
    static bool hasSelection();

    // How long an owner may take for each answer before a read gives up on it (5 s), and for a
    // whole transfer before it is abandoned (30 s).
    void setAnswerTimeout(std::chrono::milliseconds timeout);
    void setTransferTimeout(std::chrono::milliseconds timeout);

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
    struct Paste
    {
        QPointer<QObject> context;
        std::function<void(const QString &)> done;
    };

    void qtClipboardChanged();
    void copyHandled();
    void waylandSelectionChanged();
    static ClipboardText readThroughQt(bool forPaste, Source source = Source::Clipboard);
    // A reader on an X connection of its own, for the label or for a paste from source; its
    // results go to result. Null without X11.
    std::unique_ptr<X11ClipboardReader>
    openX11Reader(bool forPaste, Source source, void (Clipboard::*result)(const ClipboardText &));
    X11ClipboardReader *x11Reader();
    X11ClipboardReader *x11PasteReader();
    X11ClipboardReader *x11SelectionReader();
    // The X11 readers opened so far.
    QList<X11ClipboardReader *> openX11Readers() const;
    WaylandClipboard *waylandReader();
    WaylandSeatSelection *seatSelection();
    // Once the compositor has told of the selection, through Qt or the seat's own data device.
    void seatSelectionChanged();
    void startPaste();
    void pasteRead(const ClipboardText &text);
    void startSelectionPaste();
    void selectionPasteRead(const ClipboardText &text);
    static void deliver(Paste &paste, const ClipboardText &text);

    std::unique_ptr<X11ClipboardReader> m_x11Reader;
    bool m_x11ReaderTried = false;
    // The last read of the X11 reader gave no text, in time: under XWayland that may be a refusal.
    bool m_x11ReadEmpty = false;
    std::unique_ptr<X11ClipboardReader> m_x11PasteReader;
    bool m_x11PasteReaderTried = false;
    std::unique_ptr<X11ClipboardReader> m_x11SelectionReader;
    bool m_x11SelectionReaderTried = false;
    std::unique_ptr<WaylandClipboard> m_waylandReader;
    bool m_waylandReaderTried = false;
    QString m_ownMarker;
    // A copy made on Wayland without data-control, until the compositor is known to have taken it.
    bool m_awaitingTakeover = false;
    // The same while the program has no keyboard focus: the copy went through the seat's own data
    // device, and its format of its own tells whether the compositor took it, once it tells the
    // program of the selection. Empty when there is no such copy; ownSeatMarker is the format of
    // the last one the compositor took.
    std::unique_ptr<WaylandSeatSelection> m_seatSelection;
    bool m_seatSelectionTried = false;
    QByteArray m_pendingSeatMarker;
    QByteArray m_ownSeatMarker;
    bool m_seatCheckQueued = false;
    std::chrono::milliseconds m_answerTimeout{5000};
    std::chrono::milliseconds m_transferTimeout{30000};
    // The pastes under way from the clipboard and from the selection; done is empty when there is
    // none.
    Paste m_paste;
    Paste m_selectionPaste;
    QString m_ownText;
    bool m_holdsOwnText = false;
    bool m_settingText = false;
};
