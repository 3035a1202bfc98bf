#include "x11pendingtransfers.h"

#include <xcb/xcb.h>

X11KeptWindows::X11KeptWindows(xcb_connection_t *connection, std::uint32_t property,
                               std::uint32_t incr, const Limits &limits,
                               std::function<void(std::uint32_t)> takePiece)
    : m_connection(connection), m_property(property), m_incr(incr), m_limits(limits),
      m_takePiece(std::move(takePiece))
{
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &X11KeptWindows::expire);
}

void X11KeptWindows::keep(Transfer transfer)
{
    Kept kept{transfer, false, QDeadlineTimer(m_limits.grace)};
    m_kept.append(kept);
    if (pastBounds(m_limits, transfer.bytes, transfer.pieces) || transfer.end.hasExpired())
        abandon(m_kept.last());
    if (m_kept.size() > m_limits.maxWindows)
        destroy(0);
    scheduleExpiry();
}

bool X11KeptWindows::pastBounds(const Limits &limits, qsizetype bytes, qsizetype pieces)
{
    return bytes > limits.transferBytes || pieces > limits.maxPieces ||
           pieces > limits.freePieces + bytes / limits.minPieceBytes;
}

qsizetype X11KeptWindows::indexOf(std::uint32_t window) const
{
    for (qsizetype i = 0; i < m_kept.size(); ++i) {
        if (m_kept[i].transfer.window == window)
            return i;
    }
    return -1;
}

void X11KeptWindows::selectionNotified(std::uint32_t window, std::uint32_t target,
                                       std::uint32_t property)
{
    const qsizetype index = indexOf(window);
    if (index < 0)
        return;
    Kept &kept = m_kept[index];
    // An answer to another request of the read, or a repeated one, says nothing of this one.
    if (kept.abandoned || kept.transfer.stage != Stage::Answer || kept.transfer.target != target)
        return;
    if (property == XCB_ATOM_NONE) {
        destroy(index);
        return;
    }
    kept.transfer.stage = Stage::Shape;
    heard(kept);
    m_takePiece(window);
}

void X11KeptWindows::propertyNotified(std::uint32_t window)
{
    const qsizetype index = indexOf(window);
    if (index < 0)
        return;
    Kept &kept = m_kept[index];
    if (kept.abandoned || kept.transfer.stage != Stage::Incremental)
        return;
    heard(kept);
    m_takePiece(window);
}

void X11KeptWindows::propertyRead(std::uint32_t window, std::uint32_t type, qsizetype size)
{
    const qsizetype index = indexOf(window);
    if (index < 0)
        return;
    Kept &kept = m_kept[index];
    if (kept.abandoned)
        return;
    switch (kept.transfer.stage) {
    case Stage::Answer:
        break;
    case Stage::Shape:
        // A plain answer is all there is; an incremental one goes on now that its property is
        // gone.
        if (type != m_incr) {
            destroy(index);
            return;
        }
        kept.transfer.stage = Stage::Incremental;
        break;
    case Stage::Incremental:
        // The empty piece ends the transfer.
        if (size == 0) {
            destroy(index);
            return;
        }
        kept.transfer.bytes += size;
        ++kept.transfer.pieces;
        if (pastBounds(m_limits, kept.transfer.bytes, kept.transfer.pieces))
            abandon(kept);
        break;
    }
    scheduleExpiry();
}

void X11KeptWindows::heard(Kept &kept)
{
    kept.silence.setRemainingTime(m_limits.grace);
}

void X11KeptWindows::abandon(Kept &kept)
{
    // No more events from the window: an owner that keeps sending costs nothing. It stays for the
    // grace, for an owner still busy with its last piece.
    const std::uint32_t noEvents = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(m_connection, kept.transfer.window, XCB_CW_EVENT_MASK, &noEvents);
    xcb_flush(m_connection);
    kept.abandoned = true;
    heard(kept);
}

void X11KeptWindows::destroy(qsizetype index)
{
    xcb_destroy_window(m_connection, m_kept[index].transfer.window);
    xcb_flush(m_connection);
    m_kept.removeAt(index);
}

void X11KeptWindows::expire()
{
    for (qsizetype i = m_kept.size() - 1; i >= 0; --i) {
        Kept &kept = m_kept[i];
        if (kept.silence.hasExpired())
            destroy(i);
        else if (!kept.abandoned && kept.transfer.end.hasExpired())
            abandon(kept);
    }
    scheduleExpiry();
    Q_EMIT expired();
}

void X11KeptWindows::scheduleExpiry()
{
    if (m_kept.isEmpty()) {
        m_expiry.stop();
        return;
    }
    qint64 next = m_limits.grace.count();
    for (const Kept &kept : std::as_const(m_kept)) {
        next = qMin(next, kept.silence.remainingTime());
        if (!kept.abandoned)
            next = qMin(next, kept.transfer.end.remainingTime());
    }
    m_expiry.start(int(qMax<qint64>(next, 1)));
}

void X11KeptWindows::clear()
{
    m_expiry.stop();
    m_kept.clear();
}
