/*
 * Plays out, for each window left by a cancelled read, the requestor's side of the selection
 * protocol until the owner has finished or gone silent. Notifications move an entry from Answer to
 * Shape and, for an incremental answer, to Incremental; each asks for the property through the
 * callback, whose result returns to propertyRead(). A single timer serves every entry, set for the
 * nearest deadline. An entry past its bounds is first abandoned, its window kept for one more
 * grace, and then destroyed.
 */
#include "x11pendingtransfers.h"

#include <xcb/xcb.h>

X11PendingTransfers::X11PendingTransfers(xcb_connection_t *connection, std::uint32_t property,
                                         std::uint32_t incr, const Limits &limits,
                                         std::function<void(std::uint32_t)> takePiece)
    : m_connection(connection), m_property(property), m_incr(incr), m_limits(limits),
      m_takePiece(std::move(takePiece))
{
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &X11PendingTransfers::expire);
}

void X11PendingTransfers::add(Transfer transfer)
{
    // The grace starts now, while transfer.end still counts from the original request.
    Entry entry{transfer, false, QDeadlineTimer(m_limits.grace)};
    m_transfers.append(entry);
    if (pastBounds(m_limits, transfer.bytes, transfer.pieces) || transfer.end.hasExpired())
        abandon(m_transfers.last());
    // Entries come in one at a time, so dropping the oldest is enough to get back to the limit.
    if (m_transfers.size() > m_limits.maxWindows)
        destroy(0);
    scheduleExpiry();
}

bool X11PendingTransfers::pastBounds(const Limits &limits, qsizetype bytes, qsizetype pieces)
{
    // With the default limits, 100 pieces need 36 * 1024 = 36864 bytes: one byte less gives 64 +
    // 35 = 99, and the transfer is past its bounds.
    return bytes > limits.transferBytes || pieces > limits.maxPieces ||
           pieces > limits.freePieces + bytes / limits.minPieceBytes;
}

qsizetype X11PendingTransfers::indexOf(std::uint32_t window) const
{
    for (qsizetype i = 0; i < m_transfers.size(); ++i) {
        if (m_transfers[i].transfer.window == window)
            return i;
    }
    return -1;
}

void X11PendingTransfers::selectionNotified(std::uint32_t window, std::uint32_t target,
                                            std::uint32_t property)
{
    const qsizetype index = indexOf(window);
    if (index < 0)
        return;
    Entry &entry = m_transfers[index];
    // An answer to another request of the read, or a repeated one, says nothing of this one.
    if (entry.abandoned || entry.transfer.stage != Stage::Answer || entry.transfer.target != target)
        return;
    // The owner refused the conversion and will not write to the window.
    if (property == XCB_ATOM_NONE) {
        destroy(index);
        return;
    }
    // The stage moves on before the property is asked for, because propertyRead() judges the
    // result by it.
    entry.transfer.stage = Stage::Shape;
    restartGrace(entry);
    m_takePiece(window);
}

void X11PendingTransfers::propertyNotified(std::uint32_t window)
{
    const qsizetype index = indexOf(window);
    if (index < 0)
        return;
    Entry &entry = m_transfers[index];
    // Before Incremental, the owner's first write also raises a notification, but that property is
    // taken after the selection's own notification, so no second read is started here.
    if (entry.abandoned || entry.transfer.stage != Stage::Incremental)
        return;
    restartGrace(entry);
    m_takePiece(window);
}

void X11PendingTransfers::propertyRead(std::uint32_t window, std::uint32_t type, qsizetype size)
{
    const qsizetype index = indexOf(window);
    if (index < 0)
        return;
    Entry &entry = m_transfers[index];
    if (entry.abandoned)
        return;
    switch (entry.transfer.stage) {
    case Stage::Answer:
        break;
    case Stage::Shape:
        // A plain answer is all there is; an incremental one goes on now that its property is
        // gone.
        if (type != m_incr) {
            destroy(index);
            return;
        }
        entry.transfer.stage = Stage::Incremental;
        break;
    case Stage::Incremental:
        // The empty piece ends the transfer.
        if (size == 0) {
            destroy(index);
            return;
        }
        entry.transfer.bytes += size;
        ++entry.transfer.pieces;
        if (pastBounds(m_limits, entry.transfer.bytes, entry.transfer.pieces))
            abandon(entry);
        break;
    }
    scheduleExpiry();
}

void X11PendingTransfers::restartGrace(Entry &entry)
{
    // The timer is left alone: a later deadline only makes it go off early, and expire() then sets
    // it again.
    entry.silence.setRemainingTime(m_limits.grace);
}

void X11PendingTransfers::abandon(Entry &entry)
{
    // No more events from the window: an owner that keeps sending costs nothing. It stays for the
    // grace, for an owner still busy with its last piece.
    const std::uint32_t noEvents = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(m_connection, entry.transfer.window, XCB_CW_EVENT_MASK, &noEvents);
    xcb_flush(m_connection);
    entry.abandoned = true;
    restartGrace(entry);
}

void X11PendingTransfers::destroy(qsizetype index)
{
    xcb_destroy_window(m_connection, m_transfers[index].transfer.window);
    xcb_flush(m_connection);
    m_transfers.removeAt(index);
}

void X11PendingTransfers::expire()
{
    // Backwards, because destroy() removes the entry and shifts those after it, which have been
    // visited already. Its reference to the entry is invalid from then on.
    for (qsizetype i = m_transfers.size() - 1; i >= 0; --i) {
        Entry &entry = m_transfers[i];
        if (entry.silence.hasExpired())
            destroy(i);
        else if (!entry.abandoned && entry.transfer.end.hasExpired())
            abandon(entry);
    }
    scheduleExpiry();
    // Sent on every expiry, even when no window was changed or destroyed.
    Q_EMIT expired();
}

void X11PendingTransfers::scheduleExpiry()
{
    if (m_transfers.isEmpty()) {
        m_expiry.stop();
        return;
    }
    qint64 next = m_limits.grace.count();
    for (const Entry &entry : std::as_const(m_transfers)) {
        next = qMin(next, entry.silence.remainingTime());
        // An abandoned entry's end may have passed already; counting it would set the timer off
        // again and again until the grace ran out.
        if (!entry.abandoned)
            next = qMin(next, entry.transfer.end.remainingTime());
    }
    // The nearest deadline wins: with 42000 ms of silence left and 10000 ms to the transfer's end,
    // the timer runs for 10000 ms. A deadline already past gives 1 ms.
    m_expiry.start(int(qMax<qint64>(next, 1)));
}

void X11PendingTransfers::clear()
{
    m_expiry.stop();
    m_transfers.clear();
}
