#include "waylandclipboard.h"

#include "compositor.h"
#include "pipetransfer.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QRandomGenerator>

#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Not constexpr: a sanitizer build cannot fold the test of a static member's address.
const QByteArrayView hintFormat(ClipboardText::secretHintFormat);
constexpr QByteArrayView markerPrefix = "application/x-slatewick-copy-";
// Text formats in the order asked for; the last two are X11's, bridged by XWayland.
constexpr std::array<QByteArrayView, 5> textFormats{"text/plain;charset=utf-8", "UTF8_STRING",
                                                    "text/plain", "STRING", "TEXT"};

} // namespace

std::unique_ptr<WaylandClipboard> WaylandClipboard::open()
{
    wl_display *display = Compositor::qtDisplay();
    if (!display)
        return nullptr;

    wl_event_queue *queue = wl_display_create_queue(display);
    const Compositor::Globals globals = Compositor::listGlobals(display, queue);
    zwlr_data_control_manager_v1 *manager = nullptr;
    wl_seat *seat = nullptr;
    if (globals.dataControlManager != 0 && globals.seat != 0) {
        manager = static_cast<zwlr_data_control_manager_v1 *>(
            wl_registry_bind(globals.registry, globals.dataControlManager,
                             &zwlr_data_control_manager_v1_interface, 1));
        seat = static_cast<wl_seat *>(
            wl_registry_bind(globals.registry, globals.seat, &wl_seat_interface, 1));
        // From here on their events come on Qt's queue, which the GUI thread dispatches.
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(manager), nullptr);
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(seat), nullptr);
    }
    wl_registry_destroy(globals.registry);
    wl_event_queue_destroy(queue);
    return std::unique_ptr<WaylandClipboard>(new WaylandClipboard(display, manager, seat));
}

WaylandClipboard::WaylandClipboard(wl_display *display, zwlr_data_control_manager_v1 *manager,
                                   wl_seat *seat)
    : m_display(display), m_manager(manager), m_seat(seat)
{
    static constexpr zwlr_data_control_device_v1_listener deviceListener{
        dataOffer, selection, finishedDevice, primarySelection};
    static constexpr wl_callback_listener startListener{selectionKnown};
    if (m_manager) {
        m_device = zwlr_data_control_manager_v1_get_data_device(m_manager, m_seat);
        zwlr_data_control_device_v1_add_listener(m_device, &deviceListener, this);
        // The compositor tells a new device of the selection, if there is one, before it
        // answers this.
        m_startCheck = wl_display_sync(m_display);
        wl_callback_add_listener(m_startCheck, &startListener, this);
        wl_display_flush(m_display);
    }

    m_markerStem = markerPrefix.toByteArray() +
                   QByteArray::number(QRandomGenerator::global()->generate64(), 16) + '-';
    m_pasteRead.forPaste = true;
    for (Read *read : {&m_displayRead, &m_pasteRead}) {
        read->timeout.setSingleShot(true);
        read->timeout.setInterval(answerTimeoutMs);
        connect(&read->timeout, &QTimer::timeout, this, [this, read] { finish(*read, {}); });
    }
}

WaylandClipboard::~WaylandClipboard()
{
    // The transfers, children of this object, close their pipes as they go.
    if (m_startCheck)
        wl_callback_destroy(m_startCheck);
    if (m_copyCheck)
        wl_callback_destroy(m_copyCheck);
    for (const Source &source : std::as_const(m_sources))
        zwlr_data_control_source_v1_destroy(source.source);
    for (const Offer &offer : std::as_const(m_announced))
        zwlr_data_control_offer_v1_destroy(offer.offer);
    if (m_selection.offer)
        zwlr_data_control_offer_v1_destroy(m_selection.offer);
    if (m_device)
        zwlr_data_control_device_v1_destroy(m_device);
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_manager)
        zwlr_data_control_manager_v1_destroy(m_manager);
    wl_display_flush(m_display);
}

QString WaylandClipboard::nextCopyMarker()
{
    return QString::fromLatin1(m_markerStem + QByteArray::number(++m_copies));
}

void WaylandClipboard::offerFormat(void *data, zwlr_data_control_offer_v1 *offer,
                                   const char *format)
{
    auto *self = static_cast<WaylandClipboard *>(data);
    for (Offer &announced : self->m_announced) {
        if (announced.offer == offer) {
            announced.formats.append(QByteArray(format));
            return;
        }
    }
}

void WaylandClipboard::dataOffer(void *data, zwlr_data_control_device_v1 *,
                                 zwlr_data_control_offer_v1 *offer)
{
    static constexpr zwlr_data_control_offer_v1_listener offerListener{offerFormat};
    auto *self = static_cast<WaylandClipboard *>(data);
    zwlr_data_control_offer_v1_add_listener(offer, &offerListener, self);
    self->m_announced.append(Offer{offer, {}});
}

void WaylandClipboard::selection(void *data, zwlr_data_control_device_v1 *,
                                 zwlr_data_control_offer_v1 *offer)
{
    auto *self = static_cast<WaylandClipboard *>(data);
    self->drop(self->m_displayRead);
    self->drop(self->m_pasteRead);
    if (self->m_selection.offer)
        zwlr_data_control_offer_v1_destroy(self->m_selection.offer);
    self->m_selection = {};
    // Offers announced and never made the selection are of no further use.
    for (const Offer &announced : std::as_const(self->m_announced)) {
        if (announced.offer == offer)
            self->m_selection = announced;
        else
            zwlr_data_control_offer_v1_destroy(announced.offer);
    }
    self->m_announced.clear();
    if (self->m_copyCheck && self->selectionMarked(self->m_checkedMarker))
        self->m_checkedTaken = true;
    if (!self->m_startCheck)
        Q_EMIT self->changed();
}

void WaylandClipboard::selectionKnown(void *data, wl_callback *callback, uint32_t)
{
    auto *self = static_cast<WaylandClipboard *>(data);
    wl_callback_destroy(callback);
    self->m_startCheck = nullptr;
    Q_EMIT self->changed();
}

void WaylandClipboard::finishedDevice(void *data, zwlr_data_control_device_v1 *)
{
    // The seat is gone: the selection is empty from now on.
    auto *self = static_cast<WaylandClipboard *>(data);
    zwlr_data_control_device_v1_destroy(self->m_device);
    self->m_device = nullptr;
    selection(data, nullptr, nullptr);
}

void WaylandClipboard::primarySelection(void *data, zwlr_data_control_device_v1 *,
                                        zwlr_data_control_offer_v1 *offer)
{
    // Only with version 2, which is not asked for; an offer that comes anyway is let go.
    auto *self = static_cast<WaylandClipboard *>(data);
    if (!offer)
        return;
    self->m_announced.removeIf([offer](const Offer &o) { return o.offer == offer; });
    zwlr_data_control_offer_v1_destroy(offer);
}

bool WaylandClipboard::selectionCarries(QByteArrayView format) const
{
    return m_selection.formats.contains(format);
}

bool WaylandClipboard::selectionMarked(const QString &marker) const
{
    return !marker.isEmpty() && selectionCarries(marker.toLatin1());
}

void WaylandClipboard::confirmCopy(const QString &marker, const QString &text)
{
    // The compositor answers a sync after it has handled the copy, and tells data-control of a
    // new selection before that answer.
    static constexpr wl_callback_listener checkListener{copyChecked};
    if (m_copyCheck)
        wl_callback_destroy(m_copyCheck);
    m_checkedMarker = marker;
    m_checkedText = text;
    m_checkedTaken = false;
    m_copyCheck = wl_display_sync(m_display);
    wl_callback_add_listener(m_copyCheck, &checkListener, this);
    wl_display_flush(m_display);
}

void WaylandClipboard::copyChecked(void *data, wl_callback *callback, uint32_t)
{
    auto *self = static_cast<WaylandClipboard *>(data);
    wl_callback_destroy(callback);
    self->m_copyCheck = nullptr;
    // Refused when the compositor never made it the selection; one it took may have given way
    // to another program's since, which stays.
    if (!self->followsSelection())
        Q_EMIT self->copyHandled();
    else if (!self->m_checkedTaken)
        self->setOwnSelection(self->m_checkedText);
}

void WaylandClipboard::setOwnSelection(const QString &text)
{
    // The compositor refused the copy (no fresh input serial, no focus): data-control needs
    // neither.
    static constexpr zwlr_data_control_source_v1_listener sourceListener{sourceSend,
                                                                         sourceCancelled};
    if (!m_device)
        return;
    // The selection set before stays until the compositor has put this one in its place, so
    // that the clipboard is never empty in between.
    zwlr_data_control_source_v1 *source =
        zwlr_data_control_manager_v1_create_data_source(m_manager);
    m_sources.append({source, text.toUtf8()});
    zwlr_data_control_source_v1_add_listener(source, &sourceListener, this);
    for (QByteArrayView format : textFormats)
        zwlr_data_control_source_v1_offer(source, format.toByteArray().constData());
    zwlr_data_control_source_v1_offer(source, m_checkedMarker.toLatin1().constData());
    zwlr_data_control_device_v1_set_selection(m_device, source);
    wl_display_flush(m_display);
}

void WaylandClipboard::sourceSend(void *data, zwlr_data_control_source_v1 *source,
                                  const char *format, int fd)
{
    auto *self = static_cast<WaylandClipboard *>(data);
    const auto found = std::find_if(self->m_sources.cbegin(), self->m_sources.cend(),
                                    [source](const Source &s) { return s.source == source; });
    // The marker carries nothing.
    if (found == self->m_sources.cend() || QByteArrayView(format).startsWith(markerPrefix)) {
        ::close(fd);
        return;
    }
    PipeWriter::sendText(fd, format, found->text, self);
}

void WaylandClipboard::sourceCancelled(void *data, zwlr_data_control_source_v1 *source)
{
    auto *self = static_cast<WaylandClipboard *>(data);
    zwlr_data_control_source_v1_destroy(source);
    self->m_sources.removeIf([source](const Source &s) { return s.source == source; });
}

void WaylandClipboard::read(const QString &ownMarker, const QString &ownText)
{
    start(m_displayRead, ownMarker, ownText);
}

void WaylandClipboard::readForPaste(const QString &ownMarker, const QString &ownText)
{
    start(m_pasteRead, ownMarker, ownText);
}

void WaylandClipboard::cancel()
{
    drop(m_displayRead);
}

void WaylandClipboard::start(Read &read, const QString &ownMarker, const QString &ownText)
{
    drop(read);
    if (m_startCheck)
        return;
    if (!m_selection.offer) {
        finish(read, {});
        return;
    }
    if (selectionMarked(ownMarker)) {
        finish(read, {ownText, false});
        return;
    }
    // A paste is the user's own act and takes a secret too.
    if (!read.forPaste && selectionCarries(hintFormat)) {
        receive(read, hintFormat.toByteArray(), ClipboardText::maxShownBytes);
        return;
    }
    if (!receiveText(read))
        finish(read, {});
}

bool WaylandClipboard::receiveText(Read &read)
{
    // Of a secret, only whether it is empty is kept; of a longer text, a paste keeps the start.
    const qsizetype kept = read.forPaste ? ClipboardText::maxPasteBytes
                           : read.secret ? 1
                                         : ClipboardText::maxShownBytes;
    for (QByteArrayView format : textFormats) {
        if (selectionCarries(format)) {
            receive(read, format.toByteArray(), kept);
            return true;
        }
    }
    return false;
}

void WaylandClipboard::receive(Read &read, const QByteArray &format, qsizetype kept)
{
    const PipeReader::Ends ends = PipeReader::openPipe();
    if (ends.read < 0) {
        finish(read, {});
        return;
    }
    zwlr_data_control_offer_v1_receive(m_selection.offer, format.constData(), ends.write);
    wl_display_flush(m_display);
    ::close(ends.write);
    auto *pipe = new PipeReader(ends.read, kept, {}, this);
    read.pipe = pipe;
    read.format = format;
    connect(pipe, &PipeReader::received, this,
            [this, &read](const QByteArray &data) { received(read, data); });
    connect(pipe, &PipeReader::ended, this, [this, &read, pipe] {
        m_drained.removeOne(pipe);
        pipe->deleteLater();
        // Over before the text was in: the pipe failed, or the owner sent too much.
        if (read.pipe == pipe) {
            read.pipe = nullptr;
            finish(read, {});
        }
    });
    if (!read.timeout.isActive())
        read.timeout.start();
}

void WaylandClipboard::received(Read &read, const QByteArray &data)
{
    const QByteArray format = read.format;
    letGo(read);
    if (format == hintFormat) {
        read.secret = data == "secret";
        if (!receiveText(read))
            finish(read, {});
        return;
    }
    if (read.secret) {
        // An empty text hides nothing.
        finish(read, {QString(), !data.isEmpty()});
        return;
    }
    // The size bound may cut a UTF-8 sequence at the end, which then decodes to one replacement
    // character, well past what the label shows.
    finish(read, {format == "STRING" ? QString::fromLatin1(data) : QString::fromUtf8(data), false});
}

void WaylandClipboard::finish(Read &read, const ClipboardText &text)
{
    drop(read);
    if (read.forPaste)
        Q_EMIT pasted(text);
    else
        Q_EMIT finished(text);
}

void WaylandClipboard::drop(Read &read)
{
    letGo(read);
    read.timeout.stop();
    read.secret = false;
}

void WaylandClipboard::letGo(Read &read)
{
    read.format.clear();
    PipeReader *pipe = std::exchange(read.pipe, nullptr);
    if (!pipe)
        return;
    // The owner may still be sending: the pipe is read to its end, and only then closed.
    disconnect(pipe, &PipeReader::received, this, nullptr);
    if (pipe->hasEnded())
        return;
    m_drained.append(pipe);
    if (m_drained.size() > maxDrained)
        m_drained.takeFirst()->deleteLater();
}
