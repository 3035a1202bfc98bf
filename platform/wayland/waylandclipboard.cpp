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
    return std::unique_ptr<WaylandClipboard>(new WaylandClipboard(display));
}

WaylandClipboard::WaylandClipboard(wl_display *qtDisplay) : m_qtDisplay(qtDisplay)
{
    m_markerStem = markerPrefix.toByteArray() +
                   QByteArray::number(QRandomGenerator::global()->generate64(), 16) + '-';
    m_pasteRead.forPaste = true;
    for (Read *read : {&m_displayRead, &m_pasteRead}) {
        read->timeout.setSingleShot(true);
        read->timeout.setInterval(answerTimeoutMs);
        connect(&read->timeout, &QTimer::timeout, this, [this, read] { finish(*read, {}); });
    }
    // Should the compositor refuse a new connection for a moment, the next try comes later.
    m_reconnect.setSingleShot(true);
    m_reconnect.setInterval(1000);
    connect(&m_reconnect, &QTimer::timeout, this, &WaylandClipboard::reconnect);
    m_dataControl = connectDataControl();
}

WaylandClipboard::~WaylandClipboard()
{
    // The transfers, children of this object, close their pipes as they go.
    disconnectDataControl();
    if (m_qtCopyCheck) {
        wl_callback_destroy(m_qtCopyCheck);
        wl_display_flush(m_qtDisplay);
    }
}

bool WaylandClipboard::connectDataControl()
{
    static constexpr zwlr_data_control_device_v1_listener deviceListener{
        dataOffer, selection, finishedDevice, primarySelection};
    static constexpr wl_callback_listener startListener{selectionKnown};
    // The compositor Qt is connected to, found as Qt found it (a WAYLAND_SOCKET given to the
    // program is Qt's alone: its connection took it out of the environment).
    m_display = wl_display_connect(nullptr);
    if (!m_display)
        return false;
    wl_event_queue *queue = wl_display_create_queue(m_display);
    const Compositor::Globals globals = Compositor::listGlobals(m_display, queue);
    if (globals.dataControlManager != 0 && globals.seat != 0) {
        m_manager = static_cast<zwlr_data_control_manager_v1 *>(
            wl_registry_bind(globals.registry, globals.dataControlManager,
                             &zwlr_data_control_manager_v1_interface, 1));
        m_seat = static_cast<wl_seat *>(
            wl_registry_bind(globals.registry, globals.seat, &wl_seat_interface, 1));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(m_manager), nullptr);
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(m_seat), nullptr);
    }
    wl_registry_destroy(globals.registry);
    wl_event_queue_destroy(queue);
    if (!m_manager) {
        disconnectDataControl();
        return false;
    }
    m_device = zwlr_data_control_manager_v1_get_data_device(m_manager, m_seat);
    zwlr_data_control_device_v1_add_listener(m_device, &deviceListener, this);
    // The compositor tells a new device of the selection, if there is one, before it answers
    // this.
    m_startCheck = wl_display_sync(m_display);
    wl_callback_add_listener(m_startCheck, &startListener, this);
    // A copy's check that was waiting here when the connection went is made again.
    if (m_checking && !m_qtCopyCheck)
        checkCopyHere();
    m_notifier =
        std::make_unique<QSocketNotifier>(wl_display_get_fd(m_display), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &WaylandClipboard::dispatch);
    flush();
    return true;
}

void WaylandClipboard::disconnectDataControl()
{
    m_notifier.reset();
    if (m_startCheck)
        wl_callback_destroy(std::exchange(m_startCheck, nullptr));
    if (m_copyCheck)
        wl_callback_destroy(std::exchange(m_copyCheck, nullptr));
    for (const Source &source : std::as_const(m_sources))
        zwlr_data_control_source_v1_destroy(source.source);
    m_sources.clear();
    for (const Offer &offer : std::as_const(m_announced))
        zwlr_data_control_offer_v1_destroy(offer.offer);
    m_announced.clear();
    if (m_selection.offer)
        zwlr_data_control_offer_v1_destroy(m_selection.offer);
    m_selection = {};
    if (m_device)
        zwlr_data_control_device_v1_destroy(std::exchange(m_device, nullptr));
    if (m_seat)
        wl_seat_destroy(std::exchange(m_seat, nullptr));
    if (m_manager)
        zwlr_data_control_manager_v1_destroy(std::exchange(m_manager, nullptr));
    if (m_display)
        wl_display_disconnect(std::exchange(m_display, nullptr));
}

void WaylandClipboard::dispatch()
{
    // The socket is readable: this reads what is there without waiting, and dispatches it.
    if (wl_display_dispatch(m_display) < 0)
        reconnect();
}

void WaylandClipboard::flush()
{
    // A full socket keeps the rest in the connection's buffer until the next flush; a broken
    // connection shows at the next dispatch.
    if (m_display)
        wl_display_flush(m_display);
}

void WaylandClipboard::reconnect()
{
    // The transfers under way go on: their pipes do not need the connection.
    disconnectDataControl();
    if (!connectDataControl())
        m_reconnect.start();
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
    if (self->m_checking && self->selectionMarked(self->m_checkedMarker))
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
    // The compositor answers a sync after it has handled the copy; it has told data-control of
    // a new selection by then, and that connection tells it before it answers a sync of its own.
    static constexpr wl_callback_listener checkListener{copySeenByQt};
    if (m_qtCopyCheck)
        wl_callback_destroy(m_qtCopyCheck);
    if (m_copyCheck)
        wl_callback_destroy(std::exchange(m_copyCheck, nullptr));
    m_checking = true;
    m_checkedMarker = marker;
    m_checkedText = text;
    m_checkedTaken = false;
    m_qtCopyCheck = wl_display_sync(m_qtDisplay);
    wl_callback_add_listener(m_qtCopyCheck, &checkListener, this);
    wl_display_flush(m_qtDisplay);
}

void WaylandClipboard::copySeenByQt(void *data, wl_callback *callback, uint32_t)
{
    auto *self = static_cast<WaylandClipboard *>(data);
    wl_callback_destroy(callback);
    self->m_qtCopyCheck = nullptr;
    if (!self->followsSelection()) {
        self->m_checking = false;
        Q_EMIT self->copyHandled();
    } else if (self->m_display) {
        self->checkCopyHere();
    }
    // Else the connection is being made again, and the check goes on once it is.
}

void WaylandClipboard::checkCopyHere()
{
    static constexpr wl_callback_listener checkListener{copyChecked};
    m_copyCheck = wl_display_sync(m_display);
    wl_callback_add_listener(m_copyCheck, &checkListener, this);
    flush();
}

void WaylandClipboard::copyChecked(void *data, wl_callback *callback, uint32_t)
{
    auto *self = static_cast<WaylandClipboard *>(data);
    wl_callback_destroy(callback);
    self->m_copyCheck = nullptr;
    self->m_checking = false;
    // Refused when the compositor never made it the selection; one it took may have given way
    // to another program's since, which stays.
    if (!self->m_checkedTaken)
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
    flush();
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
    // Until the compositor has told of the selection, at the start or on a connection made
    // again, the read waits for changed().
    if (m_startCheck || !m_display)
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
    flush();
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
