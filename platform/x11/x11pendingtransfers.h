#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>

struct xcb_connection_t;

// The transfers of the X11 clipboard reader's cancelled reads that the selection owner may still be
// sending: their requestor windows stay until the owner is done with them. An owner that writes to
// a window that is gone meets an X error, and some (xclip) end on it and take their clipboard
// content with them; so a window is destroyed only once its owner has answered in full or has been
// silent for the grace. Whatever the owner still sends is thrown away: a plain
// answer ends it, an incremental one goes on until its empty piece, each piece taken off unread
// (which is what asks the owner for the next).
//
// A transfer is bounded in time, in bytes and in pieces. Past any bound it is abandoned: the window
// stops taking the owner's events and pieces, which costs nothing more, and goes after the grace;
// an owner that keeps to the protocol waits for the next deletion and never writes to it again.
class X11PendingTransfers : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        // How long a pending transfer waits for its owner to go on, and how many are pending at
        // most; beyond that the oldest window is destroyed.
        std::chrono::milliseconds grace{60000};
        qsizetype maxWindows = 16;
        // Bounds of one transfer, counted from its request, whether the reader still wants it or
        // not.
        std::chrono::milliseconds transferTime{30000};
        qsizetype transferBytes = qsizetype(256) * 1024 * 1024;
        // Each piece costs about as much as any other, whatever its size: a round trip, an event
        // and a reply. Pieces far smaller than any owner's (the toolkits send 4000 bytes to 256 KiB
        // a piece) would keep the program busy for the whole of transferTime, so past the first
        // few a transfer must bring minPieceBytes a piece on average, and no more than maxPieces
        // pieces in all.
        qsizetype maxPieces = 65536;
        qsizetype minPieceBytes = 1024;
        qsizetype freePieces = 64;
    };

    // Where the owner is in its answer when the read is cancelled.
    enum class Stage
    {
        // It has not answered the request for target yet.
        Answer,
        // It has answered; whether in pieces is still to be read.
        Shape,
        // It sends its answer in pieces.
        Incremental,
    };

    struct Transfer
    {
        std::uint32_t window = 0;
        Stage stage = Stage::Answer;
        std::uint32_t target = 0;
        // Since the request was made, and what has come so far.
        QDeadlineTimer end;
        qsizetype bytes = 0;
        qsizetype pieces = 0;
    };

    // Whether a transfer that has brought bytes in pieces is past the bounds in bytes or pieces.
    static bool pastBounds(const Limits &limits, qsizetype bytes, qsizetype pieces);

    // takePiece(window) asks the server for the property's type and size and deletes it; the
    // answer comes back through propertyRead().
    X11PendingTransfers(xcb_connection_t *connection, std::uint32_t property, std::uint32_t incr,
                        const Limits &limits, std::function<void(std::uint32_t window)> takePiece);

    // Adds the transfer of a cancelled read; transfer.end is when its time is up.
    void add(Transfer transfer);

    void selectionNotified(std::uint32_t window, std::uint32_t target, std::uint32_t property);
    void propertyNotified(std::uint32_t window);
    // The type and size of the property, read after a notification; type 0 when it could not be
    // read.
    void propertyRead(std::uint32_t window, std::uint32_t type, qsizetype size);

    // Forgets every window without destroying it, once the connection is lost.
    void clear();

Q_SIGNALS:
    // Requests went out when their time was up.
    void expired();

private:
    struct Entry
    {
        Transfer transfer;
        bool abandoned = false;
        // When the window goes unless its owner goes on.
        QDeadlineTimer silence;
    };

    qsizetype indexOf(std::uint32_t window) const;
    void destroy(qsizetype index);
    void abandon(Entry &entry);
    void restartGrace(Entry &entry);
    void expire();
    void scheduleExpiry();

    xcb_connection_t *m_connection;
    std::uint32_t m_property;
    std::uint32_t m_incr;
    Limits m_limits;
    std::function<void(std::uint32_t)> m_takePiece;
    // Oldest first.
    QList<Entry> m_transfers;
    QTimer m_expiry;
};
