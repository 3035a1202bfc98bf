#pragma once

#include "clipboardtext.h"
#include "x11pendingtransfers.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

struct X11ClipboardLimits
{
    // How long the owner may take for each answer, and for each piece of an incremental transfer;
    // a whole read, all its answers together, may take twice as long.
    std::chrono::milliseconds answer{5000};
    X11PendingTransfers::Limits transfers;
};

// Reads an X11 selection (CLIPBOARD, or PRIMARY: the text selected last, which a middle-click
// pastes) without waiting for its owner, nor for the X server. The conversion runs on an X
// connection of this object's own, driven by the event loop: every request goes out at once and
// its reply is taken when it has come, so that a slow, silent, vanishing or endless owner costs
// the program nothing but a late or empty result. The text target is asked for as UTF8_STRING
// first, then text/plain;charset=utf-8, text/plain, STRING and TEXT, as offered; large texts come
// in the incremental (INCR) transfer.
//
// Each read asks on a window of its own; answers count only for the request they answer. The
// window of a cancelled read, or of one that gave up waiting, stays, as a pending transfer, until
// its owner is done with it (X11PendingTransfers). A result is given only if the owner that
// answered still owns the clipboard; otherwise the read starts again for the new owner, a few times
// at most: past that, the clipboard keeps changing, and the last answer is as recent as any the
// read could wait for.
class X11ClipboardReader : public QObject
{
    Q_OBJECT

public:
    using Limits = X11ClipboardLimits;

    enum class Purpose
    {
        // What the clipboard display shows: the start of the text, or that it is a secret. The
        // result comes as soon as the start is in; the rest of the transfer is drained.
        Display,
        // A paste: the whole text, or the start of a longer one (maxPasteBytes, which decode to
        // more than ClipboardText::maxPasteLength units); the rest of the transfer is drained.
        Paste,
    };

    static constexpr qsizetype maxTextBytes = ClipboardText::maxShownBytes;
    // How often a read starts again for a new owner.
    static constexpr int maxRestarts = 3;
    static constexpr qsizetype maxPasteBytes = ClipboardText::maxPasteBytes;
    // A list of targets is kept up to this size, far more than any owner offers.
    static constexpr qsizetype maxTargetsBytes = 64 * 1024;

    // A reader of the selection named selection ("CLIPBOARD", "PRIMARY") on the display named by
    // $DISPLAY, or nullptr when that cannot be opened.
    static std::unique_ptr<X11ClipboardReader> open(Purpose purpose, const char *selection,
                                                    const Limits &limits = {});
    ~X11ClipboardReader() override;

    // False once the connection to the X server is lost.
    bool isUsable() const;

    // Apply to the reads started from now on.
    void setAnswerTimeout(std::chrono::milliseconds timeout);
    void setTransferTimeout(std::chrono::milliseconds timeout);

    // Starts a read; finished() gives the result. Asked for while a read is under way, it goes on
    // with that read's bounds: its time, and its number of new starts (maxRestarts), past which
    // the request under way is answered as it stands.
    void read();
    // Drops the read under way, if any, without a result.
    void cancel();

    // Whether the last result came empty because the owner kept the read waiting past its time.
    bool lastReadTimedOut() const { return m_timedOut; }

Q_SIGNALS:
    void finished(const ClipboardText &text);

private:
    enum class Step
    {
        Targets,
        Hint,
        Text
    };

    // What the read under way waits for.
    enum class Awaiting
    {
        Answer,
        // The reply to the first read of the answer's property.
        Value,
        // The pieces of an incremental transfer.
        Pieces,
        // The owner of the clipboard, to know the answer came from it.
        OwnerCheck,
    };

    struct Atoms
    {
        std::uint32_t selection = 0;
        std::uint32_t targets = 0;
        std::uint32_t incr = 0;
        std::uint32_t utf8String = 0;
        std::uint32_t textPlainUtf8 = 0;
        std::uint32_t textPlain = 0;
        std::uint32_t text = 0;
        std::uint32_t passwordManagerHint = 0;
        std::uint32_t property = 0;
    };

    // A request whose reply is still to be taken.
    struct Pending
    {
        enum class Kind
        {
            Property,
            OwnerAtStart,
            OwnerCheck,
        };
        unsigned sequence = 0;
        Kind kind = Kind::Property;
        std::uint32_t window = 0;
    };

    X11ClipboardReader(xcb_connection_t *connection, std::uint32_t root, const Atoms &atoms,
                       Purpose purpose, const Limits &limits);

    // Sends the read's requests, on a window of its own, within the read's bounds.
    void restart();
    void processEvents();
    bool takeReply();
    void handleEvent(const void *event);
    void handleReply(const Pending &pending, void *reply);
    void takePiece(std::uint32_t window, qsizetype room);
    void askOwner(Pending::Kind kind);

    void selectionNotified(std::uint32_t target, std::uint32_t property);
    void valueRead(std::uint32_t type, std::uint8_t format, const char *value, qsizetype received,
                   qsizetype size);
    void ownerRead(Pending::Kind kind, std::uint32_t owner);
    qsizetype keepBound() const;
    void restartTimeout();
    void timedOut();
    void convert(Step step, std::uint32_t target);
    void stepDone();
    void stepRefused();
    void nextTextTarget();
    void checkOwner(const ClipboardText &text);
    void giveUp();
    void finish(const ClipboardText &text, bool drainRest);
    // Ends the read under way with its window, which no owner writes to any more.
    void dropWindow();
    void clearRead();

    xcb_connection_t *m_connection;
    std::uint32_t m_root;
    Atoms m_atoms;
    Purpose m_purpose;
    Limits m_limits;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_timeout;
    // Goes off when events or replies may be waiting that the socket no longer tells of: those left
    // after a batch, and those that xcb took in while it wrote requests outside processEvents().
    QTimer m_more;
    std::deque<Pending> m_pending;

    // The read under way; m_window is 0 when there is none.
    std::uint32_t m_window = 0;
    Step m_step = Step::Targets;
    Awaiting m_awaiting = Awaiting::Answer;
    std::uint32_t m_target = 0;
    std::uint32_t m_type = 0;
    std::uint8_t m_format = 0;
    QByteArray m_data;
    QList<std::uint32_t> m_textTargets;
    bool m_secret = false;
    QDeadlineTimer m_readEnd;
    int m_restarts = 0;
    bool m_timedOut = false;
    // The transfer of the current step: since its request, and how much has come.
    QDeadlineTimer m_transferEnd;
    qsizetype m_transferBytes = 0;
    qsizetype m_transferPieces = 0;
    // The owner the read's requests went to, once known.
    std::uint32_t m_owner = 0;
    bool m_ownerKnown = false;
    // The text's start is in, and its transfer goes on.
    bool m_unfinished = false;
    ClipboardText m_result;

    std::unique_ptr<X11PendingTransfers> m_pendingTransfers;
};
