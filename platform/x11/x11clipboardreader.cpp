#include "x11clipboardreader.h"

#include "x11connection.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint32_t noAtom = XCB_ATOM_NONE;

// Events and replies taken in one go before the event loop runs again, so that owners that flood
// the connection never hold up the rest of the program.
constexpr int batchSize = 64;

// Whether sequence number a comes before b, across the wrap of the 32-bit counter.
bool before(std::uint32_t a, std::uint32_t b)
{
    return std::int32_t(a - b) < 0;
}

} // namespace

std::unique_ptr<X11ClipboardReader> X11ClipboardReader::open(Purpose purpose, const char *selection,
                                                             const Limits &limits)
{
    const std::optional<X11Connection> x11 = openX11Connection();
    if (!x11)
        return nullptr;
    xcb_connection_t *connection = x11->connection;

    // Once, when the reader opens: the server answers these itself.
    const std::array<const char *, 9> names{selection,
                                            "TARGETS",
                                            "INCR",
                                            "UTF8_STRING",
                                            "text/plain;charset=utf-8",
                                            "text/plain",
                                            "TEXT",
                                            ClipboardText::secretHintFormat,
                                            "SLATEWICK_CLIPBOARD_READ"};
    std::array<xcb_intern_atom_cookie_t, names.size()> cookies{};
    for (std::size_t i = 0; i < names.size(); ++i)
        cookies[i] = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(names[i])), names[i]);
    std::array<std::uint32_t, names.size()> values{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, cookies[i], nullptr));
        if (!reply) {
            xcb_disconnect(connection);
            return nullptr;
        }
        values[i] = reply->atom;
    }
    const Atoms atoms{values[0], values[1], values[2], values[3], values[4],
                      values[5], values[6], values[7], values[8]};
    return std::unique_ptr<X11ClipboardReader>(
        new X11ClipboardReader(connection, x11->root, atoms, purpose, limits));
}

X11ClipboardReader::X11ClipboardReader(xcb_connection_t *connection, std::uint32_t root,
                                       const Atoms &atoms, Purpose purpose, const Limits &limits)
    : m_connection(connection), m_root(root), m_atoms(atoms), m_purpose(purpose), m_limits(limits),
      m_notifier(std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection),
                                                   QSocketNotifier::Read)),
      m_pendingTransfers(std::make_unique<X11PendingTransfers>(
          connection, atoms.property, atoms.incr, limits.transfers,
          [this](std::uint32_t window) { takePiece(window, 0); }))
{
    connect(m_notifier.get(), &QSocketNotifier::activated, this,
            &X11ClipboardReader::processEvents);
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &X11ClipboardReader::timedOut);
    m_more.setSingleShot(true);
    m_more.setInterval(0);
    connect(&m_more, &QTimer::timeout, this, &X11ClipboardReader::processEvents);
    connect(m_pendingTransfers.get(), &X11PendingTransfers::expired, &m_more,
            qOverload<>(&QTimer::start));
}

X11ClipboardReader::~X11ClipboardReader()
{
    // The server destroys the windows of this connection with it.
    m_notifier.reset();
    xcb_disconnect(m_connection);
}

bool X11ClipboardReader::isUsable() const
{
    return xcb_connection_has_error(m_connection) == 0;
}

void X11ClipboardReader::setAnswerTimeout(std::chrono::milliseconds timeout)
{
    m_limits.answer = timeout;
}

void X11ClipboardReader::setTransferTimeout(std::chrono::milliseconds timeout)
{
    m_limits.transfers.transferTime = timeout;
}

void X11ClipboardReader::read()
{
    if (m_window != 0) {
        // The source changed, or the same text is asked for again: the read goes on, anew for
        // the new owner while it may.
        if (m_restarts >= maxRestarts)
            return;
        ++m_restarts;
        cancel();
        restart();
        return;
    }
    m_restarts = 0;
    m_timedOut = false;
    m_readEnd.setRemainingTime(2 * m_limits.answer);
    restart();
}

void X11ClipboardReader::restart()
{
    if (!isUsable())
        return;
    // A window of its own for each read: an owner still busy with a cancelled read writes to that
    // read's window, never into this one.
    m_window = xcb_generate_id(m_connection);
    const std::uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &eventMask);
    askOwner(Pending::Kind::OwnerAtStart);
    convert(Step::Targets, m_atoms.targets);
    m_more.start();
}

void X11ClipboardReader::cancel()
{
    if (m_window == 0)
        return;
    m_more.start();
    // The owner may be answering right now; the window stays until it is done.
    X11PendingTransfers::Transfer transfer{m_window,        X11PendingTransfers::Stage::Answer,
                                           m_target,        m_transferEnd,
                                           m_transferBytes, m_transferPieces};
    switch (m_awaiting) {
    case Awaiting::Answer:
        break;
    case Awaiting::Value:
        transfer.stage = X11PendingTransfers::Stage::Shape;
        break;
    case Awaiting::Pieces:
        transfer.stage = X11PendingTransfers::Stage::Incremental;
        break;
    case Awaiting::OwnerCheck:
        if (m_unfinished) {
            transfer.stage = X11PendingTransfers::Stage::Incremental;
            break;
        }
        // The answer is complete: the owner is done with the window.
        dropWindow();
        return;
    }
    m_pendingTransfers->add(transfer);
    clearRead();
}

void X11ClipboardReader::timedOut()
{
    // A busy machine can hold the event loop up past the timeout with the answer already in:
    // what has arrived counts first, and a read that moved on runs on its own timeout again.
    processEvents();
    if (m_window == 0 || m_timeout.isActive())
        return;
    // An owner that keeps us waiting has no text for us. It may still answer, late, into the
    // window it was given, so its window stays, as a pending transfer, as for a cancelled read.
    m_timedOut = true;
    giveUp();
}

void X11ClipboardReader::giveUp()
{
    cancel();
    Q_EMIT finished({});
}

void X11ClipboardReader::finish(const ClipboardText &text, bool drainRest)
{
    if (drainRest) {
        // The start of the text is all the display needs; the owner still sends the rest.
        cancel();
    } else {
        // The owner is done with the window: it has answered in full, or the connection is lost.
        dropWindow();
    }
    Q_EMIT finished(text);
}

void X11ClipboardReader::dropWindow()
{
    xcb_destroy_window(m_connection, m_window);
    xcb_flush(m_connection);
    clearRead();
}

void X11ClipboardReader::clearRead()
{
    m_timeout.stop();
    m_window = 0;
    m_awaiting = Awaiting::Answer;
    m_data.clear();
    m_textTargets.clear();
    m_secret = false;
    m_ownerKnown = false;
    m_unfinished = false;
    m_transferBytes = 0;
    m_transferPieces = 0;
    m_result = {};
}

void X11ClipboardReader::restartTimeout()
{
    const qint64 left = m_readEnd.remainingTime();
    m_timeout.start(int(qBound<qint64>(1, left, qint64(m_limits.answer.count()))));
}

void X11ClipboardReader::convert(Step step, std::uint32_t target)
{
    m_step = step;
    m_target = target;
    m_awaiting = Awaiting::Answer;
    m_type = noAtom;
    m_format = 0;
    m_data.clear();
    m_transferEnd.setRemainingTime(m_limits.transfers.transferTime);
    m_transferBytes = 0;
    m_transferPieces = 0;
    xcb_convert_selection(m_connection, m_window, m_atoms.selection, target, m_atoms.property,
                          XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    restartTimeout();
}

void X11ClipboardReader::askOwner(Pending::Kind kind)
{
    const xcb_get_selection_owner_cookie_t cookie =
        xcb_get_selection_owner(m_connection, m_atoms.selection);
    m_pending.push_back({cookie.sequence, kind, m_window});
    xcb_flush(m_connection);
}

void X11ClipboardReader::takePiece(std::uint32_t window, qsizetype room)
{
    // Read and delete in one go: the deletion is what asks the owner for the next piece of an
    // incremental transfer, and it need not wait for the reply.
    const auto longs = std::uint32_t((room + 3) / 4);
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        m_connection, 0, window, m_atoms.property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs);
    xcb_delete_property(m_connection, window, m_atoms.property);
    xcb_flush(m_connection);
    m_pending.push_back({cookie.sequence, Pending::Kind::Property, window});
}

void X11ClipboardReader::processEvents()
{
    // Events and replies in the order the server sent them: an event carries the sequence number
    // of the last request the server had handled, so replies up to that one came before it.
    xcb_generic_event_t *held = nullptr;
    int handled = 0;
    for (; handled < batchSize && isUsable(); ++handled) {
        if (!held)
            held = xcb_poll_for_event(m_connection);
        const bool eventFirst =
            held && (m_pending.empty() || before(held->full_sequence, m_pending.front().sequence));
        if (!eventFirst && takeReply())
            continue;
        if (!held)
            break;
        XcbReply<xcb_generic_event_t> event(held);
        held = nullptr;
        handleEvent(event.get());
    }
    if (held) {
        // Taken off the queue already, so it goes now; the rest waits for the next batch.
        XcbReply<xcb_generic_event_t> event(held);
        handleEvent(event.get());
    }
    if (handled >= batchSize)
        m_more.start();

    if (!isUsable()) {
        m_notifier->setEnabled(false);
        m_more.stop();
        m_pendingTransfers->clear();
        m_pending.clear();
        if (m_window != 0)
            finish({}, false);
    }
}

bool X11ClipboardReader::takeReply()
{
    if (m_pending.empty())
        return false;
    void *reply = nullptr;
    xcb_generic_error_t *error = nullptr;
    if (!xcb_poll_for_reply(m_connection, m_pending.front().sequence, &reply, &error))
        return false;
    std::free(error);
    const Pending pending = m_pending.front();
    m_pending.pop_front();
    XcbReply<void> owned(reply);
    handleReply(pending, reply);
    return true;
}

void X11ClipboardReader::handleEvent(const void *raw)
{
    const auto *event = static_cast<const xcb_generic_event_t *>(raw);
    switch (event->response_type & 0x7f) {
    case XCB_SELECTION_NOTIFY: {
        const auto *notify = static_cast<const xcb_selection_notify_event_t *>(raw);
        if (notify->selection != m_atoms.selection)
            break;
        if (notify->requestor == m_window && m_window != 0)
            selectionNotified(notify->target, notify->property);
        else
            m_pendingTransfers->selectionNotified(notify->requestor, notify->target,
                                                  notify->property);
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto *notify = static_cast<const xcb_property_notify_event_t *>(raw);
        if (notify->atom != m_atoms.property || notify->state != XCB_PROPERTY_NEW_VALUE)
            break;
        if (notify->window == m_window && m_window != 0) {
            if (m_awaiting == Awaiting::Pieces || m_unfinished)
                takePiece(m_window, qMax<qsizetype>(keepBound() - m_data.size(), 0));
        } else {
            m_pendingTransfers->propertyNotified(notify->window);
        }
        break;
    }
    default:
        // Nothing else is selected; errors of requests without replies tell nothing more.
        break;
    }
}

void X11ClipboardReader::handleReply(const Pending &pending, void *raw)
{
    if (pending.kind != Pending::Kind::Property) {
        if (pending.window != m_window || m_window == 0)
            return;
        const auto *reply = static_cast<const xcb_get_selection_owner_reply_t *>(raw);
        ownerRead(pending.kind, reply ? reply->owner : noAtom);
        return;
    }
    const auto *reply = static_cast<const xcb_get_property_reply_t *>(raw);
    const std::uint32_t type = reply ? reply->type : noAtom;
    const qsizetype received =
        reply ? xcb_get_property_value_length(const_cast<xcb_get_property_reply_t *>(reply)) : 0;
    const qsizetype size = reply ? received + qsizetype(reply->bytes_after) : 0;
    if (pending.window != m_window || m_window == 0) {
        m_pendingTransfers->propertyRead(pending.window, type, size);
        return;
    }
    if (!reply) {
        finish({}, false);
        return;
    }
    const auto *value = static_cast<const char *>(
        xcb_get_property_value(const_cast<xcb_get_property_reply_t *>(reply)));
    valueRead(type, reply->format, value, received, size);
}

void X11ClipboardReader::selectionNotified(std::uint32_t target, std::uint32_t property)
{
    // Only the answer to the request under way counts: an owner may answer twice, or answer an
    // earlier request late.
    if (m_awaiting != Awaiting::Answer || target != m_target)
        return;
    if (property == noAtom) {
        stepRefused();
        return;
    }
    m_awaiting = Awaiting::Value;
    takePiece(m_window, keepBound());
}

qsizetype X11ClipboardReader::keepBound() const
{
    switch (m_step) {
    case Step::Targets:
        return maxTargetsBytes;
    case Step::Hint:
        return maxTextBytes;
    case Step::Text:
        break;
    }
    if (m_purpose == Purpose::Paste)
        return maxPasteBytes;
    // Of a secret, only whether it is empty is kept.
    return m_secret ? 1 : maxTextBytes;
}

void X11ClipboardReader::valueRead(std::uint32_t type, std::uint8_t format, const char *value,
                                   qsizetype received, qsizetype size)
{
    const qsizetype room = qMax<qsizetype>(keepBound() - m_data.size(), 0);
    if (m_awaiting == Awaiting::Value) {
        if (type == m_atoms.incr) {
            m_awaiting = Awaiting::Pieces;
            restartTimeout();
            return;
        }
        m_type = type;
        m_format = format;
        m_transferBytes = size;
        m_data.append(value, qMin(received, room));
        stepDone();
        return;
    }
    if (m_unfinished) {
        // The rest of a text whose start is in, until the owner check is done.
        m_transferBytes += size;
        ++m_transferPieces;
        m_unfinished = size > 0;
        return;
    }
    if (m_awaiting != Awaiting::Pieces)
        return;
    // The empty piece ends the transfer.
    if (size == 0) {
        stepDone();
        return;
    }
    m_type = type;
    m_format = format;
    m_transferBytes += size;
    ++m_transferPieces;
    const qsizetype kept = qMin(received, room);
    m_data.append(value, kept);
    if (X11PendingTransfers::pastBounds(m_limits.transfers, m_transferBytes, m_transferPieces)) {
        giveUp();
        return;
    }
    // The display shows the first line alone, so once a line break is in, the start is.
    const bool firstLineIn = m_purpose == Purpose::Display && !m_secret && kept > 0 &&
                             std::memchr(value, '\n', std::size_t(kept));
    if (m_step == Step::Text && (m_data.size() >= keepBound() || firstLineIn)) {
        // The start is all the display or the paste needs; the rest is drained.
        m_unfinished = true;
        stepDone();
        return;
    }
    restartTimeout();
}

void X11ClipboardReader::stepDone()
{
    switch (m_step) {
    case Step::Targets: {
        if (m_type != XCB_ATOM_ATOM || m_format != 32 ||
            m_data.size() < qsizetype(sizeof(std::uint32_t))) {
            // An empty list, or one in a form we do not know, tells nothing: ask for the text as
            // from an owner that cannot list its targets.
            stepRefused();
            break;
        }
        QList<std::uint32_t> offered;
        const qsizetype count = m_data.size() / qsizetype(sizeof(std::uint32_t));
        for (qsizetype i = 0; i < count; ++i) {
            std::uint32_t atom = 0;
            std::memcpy(&atom, m_data.constData() + i * qsizetype(sizeof atom), sizeof atom);
            offered.append(atom);
        }
        for (std::uint32_t target : {m_atoms.utf8String, m_atoms.textPlainUtf8, m_atoms.textPlain,
                                     std::uint32_t(XCB_ATOM_STRING), m_atoms.text}) {
            if (offered.contains(target))
                m_textTargets.append(target);
        }
        if (m_purpose == Purpose::Display && offered.contains(m_atoms.passwordManagerHint))
            convert(Step::Hint, m_atoms.passwordManagerHint);
        else
            nextTextTarget();
        break;
    }
    case Step::Hint:
        // Of a secret, only whether it is empty is read.
        m_secret = m_data == "secret";
        nextTextTarget();
        break;
    case Step::Text:
        if (m_secret) {
            checkOwner({QString(), !m_data.isEmpty()});
            break;
        }
        // The size bound may cut a UTF-8 sequence at the end, which then decodes to one
        // replacement character. No character takes more than 3 bytes for each UTF-16 unit it
        // gives, so that comes after at least maxTextBytes / 3 = 1365 units, well past the 512
        // that the label shows at most, and after maxPasteBytes / 3 - 1 = maxPasteLength for a
        // paste. Latin-1 has one byte to a character; text/plain is read as UTF-8, as Qt and GTK
        // read it.
        checkOwner(
            {m_type == XCB_ATOM_STRING ? QString::fromLatin1(m_data) : QString::fromUtf8(m_data),
             false});
        break;
    }
}

void X11ClipboardReader::checkOwner(const ClipboardText &text)
{
    m_awaiting = Awaiting::OwnerCheck;
    m_result = text;
    m_data.clear();
    askOwner(Pending::Kind::OwnerCheck);
}

void X11ClipboardReader::ownerRead(Pending::Kind kind, std::uint32_t owner)
{
    if (kind == Pending::Kind::OwnerAtStart) {
        m_owner = owner;
        m_ownerKnown = true;
        return;
    }
    if (m_awaiting != Awaiting::OwnerCheck)
        return;
    // Asked after the last answer came: when another program owns the clipboard by now, the
    // answer may be the old owner's, and the new owner has the say.
    if ((!m_ownerKnown || owner != m_owner) && m_restarts < maxRestarts) {
        read();
        return;
    }
    const ClipboardText result = m_result;
    finish(result, m_unfinished);
}

void X11ClipboardReader::stepRefused()
{
    if (m_step == Step::Targets) {
        // No owner, or one that cannot list its targets: ask for the text straight away.
        m_textTargets = {m_atoms.utf8String, std::uint32_t(XCB_ATOM_STRING)};
    }
    nextTextTarget();
}

void X11ClipboardReader::nextTextTarget()
{
    if (m_textTargets.isEmpty()) {
        checkOwner({});
        return;
    }
    convert(Step::Text, m_textTargets.takeFirst());
}
