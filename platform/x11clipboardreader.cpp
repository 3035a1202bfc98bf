#include "x11clipboardreader.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

struct FreeDeleter
{
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

constexpr std::uint32_t noAtom = XCB_ATOM_NONE;

struct PropertyShape
{
    std::uint32_t type = noAtom;
    std::uint32_t size = 0;
};

// The type and size of a property, without its value. The server answers this itself, so waiting
// for the reply never waits for the owner.
PropertyShape propertyShape(xcb_connection_t *connection, std::uint32_t window,
                            std::uint32_t property)
{
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
        nullptr));
    if (!reply)
        return {};
    return {reply->type, reply->bytes_after};
}

} // namespace

std::unique_ptr<X11ClipboardReader> X11ClipboardReader::open()
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return nullptr;
    }

    const std::array<const char *, 8> names{"CLIPBOARD",
                                            "TARGETS",
                                            "INCR",
                                            "UTF8_STRING",
                                            "text/plain;charset=utf-8",
                                            "TEXT",
                                            "x-kde-passwordManagerHint",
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
    const Atoms atoms{values[0], values[1], values[2], values[3],
                      values[4], values[5], values[6], values[7]};
    return std::unique_ptr<X11ClipboardReader>(
        new X11ClipboardReader(connection, screens.data->root, atoms));
}

X11ClipboardReader::X11ClipboardReader(xcb_connection_t *connection, std::uint32_t root,
                                       const Atoms &atoms)
    : m_connection(connection), m_root(root), m_atoms(atoms),
      m_notifier(std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection),
                                                   QSocketNotifier::Read))
{
    connect(m_notifier.get(), &QSocketNotifier::activated, this,
            &X11ClipboardReader::processEvents);
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(answerTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, &X11ClipboardReader::timedOut);
    m_retiredTimeout.setSingleShot(true);
    connect(&m_retiredTimeout, &QTimer::timeout, this, &X11ClipboardReader::destroySilentRetired);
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

void X11ClipboardReader::read()
{
    cancel();
    if (!isUsable())
        return;
    // A window of its own for each read: an owner still busy with a dropped read writes to that
    // read's window, never into this one.
    m_window = xcb_generate_id(m_connection);
    const std::uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &eventMask);
    convert(Step::Targets, m_atoms.targets);
    processEvents();
}

void X11ClipboardReader::cancel()
{
    if (m_window == 0)
        return;
    // The owner may be answering right now; the window stays until it is done.
    m_retired.append({m_window, m_incremental, QDeadlineTimer(retiredGraceMs)});
    if (m_retired.size() > maxRetiredWindows)
        destroyRetired(0);
    if (!m_retiredTimeout.isActive())
        m_retiredTimeout.start(retiredGraceMs);
    clearRead();
}

void X11ClipboardReader::timedOut()
{
    // An owner that keeps us waiting has no text for us. It may still answer, late, into the
    // window it was given, so the window is kept for it as for a dropped read.
    cancel();
    Q_EMIT finished({});
}

void X11ClipboardReader::finish(const ClipboardText &text)
{
    // The owner is done with the window: it has answered in full, or the connection is lost.
    xcb_destroy_window(m_connection, m_window);
    xcb_flush(m_connection);
    clearRead();
    Q_EMIT finished(text);
}

void X11ClipboardReader::clearRead()
{
    m_timeout.stop();
    m_window = 0;
    m_incremental = false;
    m_data.clear();
    m_textTargets.clear();
}

void X11ClipboardReader::convert(Step step, std::uint32_t target)
{
    m_step = step;
    m_target = target;
    m_incremental = false;
    m_type = noAtom;
    m_format = 0;
    m_data.clear();
    xcb_convert_selection(m_connection, m_window, m_atoms.clipboard, target, m_atoms.property,
                          XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    m_timeout.start();
}

void X11ClipboardReader::processEvents()
{
    while (xcb_generic_event_t *raw = xcb_poll_for_event(m_connection)) {
        XcbReply<xcb_generic_event_t> event(raw);
        switch (event->response_type & 0x7f) {
        case XCB_SELECTION_NOTIFY: {
            const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(raw);
            if (notify->requestor == m_window)
                selectionNotified(notify->property);
            else
                retiredSelectionNotified(notify->requestor, notify->property);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(raw);
            if (notify->atom != m_atoms.property || notify->state != XCB_PROPERTY_NEW_VALUE)
                break;
            if (notify->window == m_window)
                propertyNotified();
            else
                retiredPropertyNotified(notify->window);
            break;
        }
        default:
            // Nothing else is selected.
            break;
        }
    }
    if (!isUsable()) {
        m_notifier->setEnabled(false);
        m_retiredTimeout.stop();
        m_retired.clear();
        if (m_window != 0)
            finish({});
    }
}

void X11ClipboardReader::selectionNotified(std::uint32_t property)
{
    if (m_incremental)
        return;
    if (property == noAtom)
        stepRefused();
    else
        readProperty(true);
}

void X11ClipboardReader::propertyNotified()
{
    if (m_incremental)
        readProperty(false);
}

qsizetype X11ClipboardReader::sizeBound() const
{
    return m_step == Step::Targets ? maxTargetsBytes : maxTextBytes;
}

void X11ClipboardReader::readProperty(bool first)
{
    // The server answers this itself, so waiting for the reply never waits for the owner.
    const qsizetype room = sizeBound() - m_data.size();
    const auto longs = std::uint32_t((room + 3) / 4);
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(m_connection,
                               xcb_get_property(m_connection, 1, m_window, m_atoms.property,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, longs),
                               nullptr));
    if (!reply) {
        finish({});
        return;
    }
    // The server deletes the property only when it was read whole; deleting it is also what asks
    // the owner for the next piece of an incremental transfer.
    if (reply->bytes_after > 0)
        xcb_delete_property(m_connection, m_window, m_atoms.property);
    xcb_flush(m_connection);

    const auto *value = static_cast<const char *>(xcb_get_property_value(reply.get()));
    const qsizetype received = xcb_get_property_value_length(reply.get());
    const qsizetype length = qMin(received, room);
    if (first && reply->type == m_atoms.incr) {
        m_incremental = true;
        m_timeout.start();
        return;
    }
    if (!m_incremental) {
        m_type = reply->type;
        m_format = reply->format;
        m_data.append(value, length);
        stepDone();
        return;
    }
    // An empty piece ends the transfer; past the size bound the pieces are read as empty but still
    // have their length.
    if (received == 0 && reply->bytes_after == 0) {
        stepDone();
        return;
    }
    m_type = reply->type;
    m_format = reply->format;
    m_data.append(value, length);
    m_timeout.start();
}

void X11ClipboardReader::stepDone()
{
    m_incremental = false;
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
        for (std::uint32_t target : {m_atoms.utf8String, m_atoms.textPlainUtf8,
                                     std::uint32_t(XCB_ATOM_STRING), m_atoms.text}) {
            if (offered.contains(target))
                m_textTargets.append(target);
        }
        if (offered.contains(m_atoms.passwordManagerHint))
            convert(Step::Hint, m_atoms.passwordManagerHint);
        else
            nextTextTarget();
        break;
    }
    case Step::Hint:
        if (m_data == "secret")
            finish({QString(), true});
        else
            nextTextTarget();
        break;
    case Step::Text:
        // The size bound may cut a UTF-8 sequence at the end, which then decodes to one
        // replacement character. No character takes more than 3 bytes for each UTF-16 unit it
        // gives, so that comes after at least maxTextBytes / 3 = 1365 units: well past the 512
        // that the label shows at most. Latin-1 has one byte to a character.
        finish({m_type == XCB_ATOM_STRING ? QString::fromLatin1(m_data) : QString::fromUtf8(m_data),
                false});
        break;
    }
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
        finish({});
        return;
    }
    convert(Step::Text, m_textTargets.takeFirst());
}

// The windows of dropped reads take the owner's answer and throw it away: a plain answer ends it,
// an incremental one goes on until its empty piece, each piece taken off unread (which is what
// asks the owner for the next).

void X11ClipboardReader::retiredSelectionNotified(std::uint32_t window, std::uint32_t property)
{
    const qsizetype index = retiredIndex(window);
    if (index < 0 || m_retired[index].incremental)
        return;
    if (property == noAtom ||
        propertyShape(m_connection, window, m_atoms.property).type != m_atoms.incr) {
        destroyRetired(index);
        return;
    }
    xcb_delete_property(m_connection, window, m_atoms.property);
    xcb_flush(m_connection);
    m_retired[index].incremental = true;
    m_retired[index].silence.setRemainingTime(retiredGraceMs);
}

void X11ClipboardReader::retiredPropertyNotified(std::uint32_t window)
{
    const qsizetype index = retiredIndex(window);
    if (index < 0 || !m_retired[index].incremental)
        return;
    if (propertyShape(m_connection, window, m_atoms.property).size == 0) {
        destroyRetired(index);
        return;
    }
    xcb_delete_property(m_connection, window, m_atoms.property);
    xcb_flush(m_connection);
    m_retired[index].silence.setRemainingTime(retiredGraceMs);
}

qsizetype X11ClipboardReader::retiredIndex(std::uint32_t window) const
{
    for (qsizetype i = 0; i < m_retired.size(); ++i) {
        if (m_retired[i].window == window)
            return i;
    }
    return -1;
}

void X11ClipboardReader::destroyRetired(qsizetype index)
{
    xcb_destroy_window(m_connection, m_retired[index].window);
    xcb_flush(m_connection);
    m_retired.removeAt(index);
}

void X11ClipboardReader::destroySilentRetired()
{
    // An owner silent for the whole grace is taken to have given up on the window.
    qint64 next = retiredGraceMs;
    for (qsizetype i = m_retired.size() - 1; i >= 0; --i) {
        if (m_retired[i].silence.hasExpired())
            destroyRetired(i);
        else
            next = qMin(next, m_retired[i].silence.remainingTime());
    }
    if (!m_retired.isEmpty())
        m_retiredTimeout.start(int(qMax<qint64>(next, 1)));
}
