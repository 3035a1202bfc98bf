/*
 * Follows and sets the clipboard through the compositor's data-control protocol, on Qt's own
 * Wayland connection. An offer and its formats gather in m_announced until the selection event
 * turns it into m_selection; read() then asks that offer for its data through a pipe and answers
 * with finished(). confirmCopy() waits until the compositor has caught up and, if the copy's
 * marker is missing from the selection, sets the text again through data-control. Registry
 * listings use short-lived queues of their own; the clipboard's events come on Qt's queue, so
 * callbacks and slots share the members without locks.
 */
#include "waylandclipboard.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QtGui/qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Not constexpr: a sanitizer build cannot fold the test of a static member's address.
const QByteArrayView hintFormat(ClipboardText::secretHintFormat);
// A copy is recognised by the name of an extra format that starts with this; the format has no
// content, and sourceSend() tells it by the prefix.
constexpr QByteArrayView markerPrefix = "application/x-slatewick-copy-";
// Text formats in the order asked for; the last two are X11's, bridged by XWayland.
constexpr std::array<QByteArrayView, 5> textFormats{"text/plain;charset=utf-8", "UTF8_STRING",
                                                    "text/plain", "STRING", "TEXT"};

// What one listing of the registry found. The numbers in manager and seat are the registry's names
// for the globals, needed to bind them; 0 means not found.
struct Globals
{
    wl_registry *registry = nullptr;
    uint32_t manager = 0;
    uint32_t seat = 0;
    // Whether the compositor can draw the title bars of windows (xdg-decoration).
    bool decorations = false;
};

// Runs once for each global during the roundtrip in listGlobals(). With several seats the first
// one announced is kept.
void global(void *data, wl_registry *, uint32_t name, const char *interface, uint32_t)
{
    auto *globals = static_cast<Globals *>(data);
    if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        globals->manager = name;
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == 0)
        globals->seat = name;
    else if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
        globals->decorations = true;
}

// The listener needs a handler for this event too. Removals can be ignored because the listing is
// a single snapshot.
void globalRemove(void *, wl_registry *, uint32_t) {}

constexpr wl_registry_listener registryListener{global, globalRemove};

// The globals of the compositor on display, listed on a queue of their own so that Qt's events
// are not dispatched here. The registry stays on that queue; the caller destroys both.
Globals listGlobals(wl_display *display, wl_event_queue *queue)
{
    Globals globals;
    // The wrapper puts the registry on the queue from its creation. Moving it there afterwards
    // would leave a moment in which its events could land on the default queue.
    auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), queue);
    globals.registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    // The listener gets the address of this local, so the queue must not be dispatched again after
    // the return; callers destroy the registry and the queue without doing so.
    wl_registry_add_listener(globals.registry, &registryListener, &globals);
    // A failed roundtrip counts as a compositor without data-control, so that nothing gets bound
    // from a partial list.
    if (wl_display_roundtrip_queue(display, queue) < 0)
        globals.manager = globals.seat = 0;
    return globals;
}

// Writes data to a pipe that another program reads, as far as it reads, and then closes it.
void writeAndClose(int fd, QByteArray data, QObject *context)
{
    // Without O_NONBLOCK a reader slower than the pipe would block the GUI thread in write().
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto writeSome = [fd](QByteArray &rest) {
        // A reader that went away is no fault of ours: no SIGPIPE for it.
        struct sigaction ignore = {}, previous = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &previous);
        while (!rest.isEmpty()) {
            const ssize_t written = ::write(fd, rest.constData(), size_t(rest.size()));
            if (written < 0 && errno == EINTR)
                continue;
            // A full pipe (EAGAIN) leaves the rest for later; on another error the rest is
            // dropped, which makes the result true and lets the caller close the pipe. With room
            // for 65536 bytes, a text of 100000 leaves 34464 here.
            if (written < 0) {
                if (errno != EAGAIN)
                    rest.clear();
                break;
            }
            rest.remove(0, written);
        }
        // The signal's disposition belongs to the whole process, so the previous one is put back
        // after each round of writing.
        sigaction(SIGPIPE, &previous, nullptr);
        return rest.isEmpty();
    };
    if (writeSome(data)) {
        ::close(fd);
        return;
    }
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Write, context);
    // The lambda owns the unwritten rest and shortens it each time the pipe has room again.
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, fd, writeSome, rest = std::move(data)]() mutable {
                         if (!writeSome(rest))
                             return;
                         // The notifier is switched off before its descriptor is closed, and
                         // deleted later because this code runs inside its own signal.
                         notifier->setEnabled(false);
                         ::close(fd);
                         notifier->deleteLater();
                     });
}

// Qt's own connection to the compositor; null where the program does not run on Wayland.
wl_display *qtDisplay()
{
    // The connection stays Qt's: callers may create queues and proxies on it but must not
    // disconnect it.
    if (QGuiApplication::platformName() != u"wayland")
        return nullptr;
    auto *native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"))
                  : nullptr;
}

} // namespace

// One receive of the selection: the read end of its pipe and what came so far.
struct WaylandClipboard::Transfer
{
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray format;
    QByteArray data;

    ~Transfer()
    {
        // The notifier has to go before the descriptor is closed; left to the member's own
        // destruction it would go afterwards and watch a closed number.
        notifier.reset();
        if (fd >= 0)
            ::close(fd);
    }
};

// Must run before the QGuiApplication is constructed, which reads QT_QPA_PLATFORM. It therefore
// opens a connection of its own for the listing. A platform set by the user is left alone.
void WaylandClipboard::choosePlatform()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return;
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return;
    wl_event_queue *queue = wl_display_create_queue(display);
    Globals globals = listGlobals(display, queue);
    wl_registry_destroy(globals.registry);
    wl_event_queue_destroy(queue);
    wl_display_disconnect(display);

    // Qt tries the platforms in the order given. X11 goes first only when data-control is missing
    // and an X server is there to use.
    if (globals.manager == 0 && qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    else
        qputenv("QT_QPA_PLATFORM", "wayland;xcb");
}

bool WaylandClipboard::compositorDrawsTitleBars()
{
    // Asked once and kept for the life of the process, so the first call must come after the
    // QGuiApplication is up. Outside Wayland the answer is true.
    static const bool draws = [] {
        wl_display *display = qtDisplay();
        if (!display)
            return true;
        wl_event_queue *queue = wl_display_create_queue(display);
        const Globals globals = listGlobals(display, queue);
        wl_registry_destroy(globals.registry);
        wl_event_queue_destroy(queue);
        return globals.decorations;
    }();
    return draws;
}

// Null only where Qt has no Wayland connection. If the manager or the seat is missing, neither is
// bound, and the object exists without a device: its selection stays empty.
std::unique_ptr<WaylandClipboard> WaylandClipboard::open()
{
    wl_display *display = qtDisplay();
    if (!display)
        return nullptr;

    wl_event_queue *queue = wl_display_create_queue(display);
    const Globals globals = listGlobals(display, queue);
    zwlr_data_control_manager_v1 *manager = nullptr;
    wl_seat *seat = nullptr;
    if (globals.manager != 0 && globals.seat != 0) {
        manager = static_cast<zwlr_data_control_manager_v1 *>(wl_registry_bind(
            globals.registry, globals.manager, &zwlr_data_control_manager_v1_interface, 1));
        seat = static_cast<wl_seat *>(
            wl_registry_bind(globals.registry, globals.seat, &wl_seat_interface, 1));
        // From here on their events come on Qt's queue, which the GUI thread dispatches.
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(manager), nullptr);
        // Bound objects inherit the registry's queue, so both have to move before that queue is
        // destroyed below.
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
    if (m_manager) {
        m_device = zwlr_data_control_manager_v1_get_data_device(m_manager, m_seat);
        zwlr_data_control_device_v1_add_listener(m_device, &deviceListener, this);
        wl_display_flush(m_display);
    }

    // The random part tells this run's markers from those of another run. If it were 255, the stem
    // would end in "ff-" and the marker for count 3 in "ff-3".
    m_markerStem = markerPrefix.toByteArray() +
                   QByteArray::number(QRandomGenerator::global()->generate64(), 16) + '-';
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(answerTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] { finish({}); });
}

WaylandClipboard::~WaylandClipboard()
{
    // The proxies made from the manager and the seat go before these two. The display is Qt's and
    // is only flushed, so that the destroy requests go out.
    m_transfer.reset();
    if (m_copyCheck)
        wl_callback_destroy(m_copyCheck);
    if (m_source)
        zwlr_data_control_source_v1_destroy(m_source);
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
    // The formats follow right after this event, so the listener has to be in place before the
    // callback returns.
    zwlr_data_control_offer_v1_add_listener(offer, &offerListener, self);
    self->m_announced.append(Offer{offer, {}});
}

// Takes ownership of the new offer and destroys the old one. A read in progress is dropped without
// finished(); changed() is the only signal. A null offer matches nothing announced and so leaves
// the selection empty.
void WaylandClipboard::selection(void *data, zwlr_data_control_device_v1 *,
                                 zwlr_data_control_offer_v1 *offer)
{
    auto *self = static_cast<WaylandClipboard *>(data);
    self->m_transfer.reset();
    self->m_timeout.stop();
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
    // Taken off the list first, or selection() would destroy the same offer a second time.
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
    // Only the latest copy is checked; an earlier check still under way is replaced.
    if (m_copyCheck)
        wl_callback_destroy(m_copyCheck);
    m_checkedMarker = marker;
    m_checkedText = text;
    m_copyCheck = wl_display_sync(m_display);
    wl_callback_add_listener(m_copyCheck, &checkListener, this);
    wl_display_flush(m_display);
}

// If the marker is in the selection, the copy arrived and nothing is left to do. Where the
// selection cannot be followed there is nothing to compare, and copyHandled() is emitted instead.
void WaylandClipboard::copyChecked(void *data, wl_callback *callback, uint32_t)
{
    auto *self = static_cast<WaylandClipboard *>(data);
    wl_callback_destroy(callback);
    self->m_copyCheck = nullptr;
    if (!self->followsSelection())
        Q_EMIT self->copyHandled();
    else if (!self->selectionMarked(self->m_checkedMarker))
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
    if (m_source)
        zwlr_data_control_source_v1_destroy(m_source);
    m_source = zwlr_data_control_manager_v1_create_data_source(m_manager);
    m_sourceText = text.toUtf8();
    zwlr_data_control_source_v1_add_listener(m_source, &sourceListener, this);
    for (QByteArrayView format : textFormats)
        zwlr_data_control_source_v1_offer(m_source, format.toByteArray().constData());
    // The marker goes along with the text formats, so that read() knows this selection as the
    // program's own too. Formats have to be offered before set_selection.
    zwlr_data_control_source_v1_offer(m_source, m_checkedMarker.toLatin1().constData());
    zwlr_data_control_device_v1_set_selection(m_device, m_source);
    wl_display_flush(m_display);
}

// The descriptor is ours to close on every path. STRING is Latin-1 by X11's convention: "é" goes
// out as one byte there, as two in UTF-8.
void WaylandClipboard::sourceSend(void *data, zwlr_data_control_source_v1 *, const char *format,
                                  int fd)
{
    auto *self = static_cast<WaylandClipboard *>(data);
    if (std::strcmp(format, "STRING") == 0)
        writeAndClose(fd, QString::fromUtf8(self->m_sourceText).toLatin1(), self);
    else if (QByteArrayView(format).startsWith(markerPrefix))
        ::close(fd);
    else
        writeAndClose(fd, self->m_sourceText, self);
}

void WaylandClipboard::sourceCancelled(void *data, zwlr_data_control_source_v1 *source)
{
    auto *self = static_cast<WaylandClipboard *>(data);
    zwlr_data_control_source_v1_destroy(source);
    if (self->m_source == source)
        self->m_source = nullptr;
}

// The answer may come before this returns, as for an empty selection or the program's own text, so
// finished() must be connected beforehand. A secret hint is fetched before any text; received()
// then decides whether to go on.
void WaylandClipboard::read(const QString &ownMarker, const QString &ownText)
{
    cancel();
    if (!m_selection.offer) {
        Q_EMIT finished({});
        return;
    }
    if (selectionMarked(ownMarker)) {
        Q_EMIT finished({ownText, false});
        return;
    }
    if (selectionCarries(hintFormat)) {
        receive(hintFormat.toByteArray());
        return;
    }
    if (!receiveText())
        Q_EMIT finished({});
}

// True means that an answer is on its way or was already given by receive(), so the caller must
// not emit another.
bool WaylandClipboard::receiveText()
{
    for (QByteArrayView format : textFormats) {
        if (selectionCarries(format)) {
            receive(format.toByteArray());
            return true;
        }
    }
    return false;
}

void WaylandClipboard::receive(const QByteArray &format)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        finish({});
        return;
    }
    zwlr_data_control_offer_v1_receive(m_selection.offer, format.constData(), fds[1]);
    // The request must be sent for the owner to get the write end. Our copy of it is closed next,
    // as the read end would otherwise never report the end of the data.
    wl_display_flush(m_display);
    ::close(fds[1]);
    m_transfer = std::make_unique<Transfer>();
    m_transfer->fd = fds[0];
    m_transfer->format = format;
    m_transfer->notifier = std::make_unique<QSocketNotifier>(fds[0], QSocketNotifier::Read);
    connect(m_transfer->notifier.get(), &QSocketNotifier::activated, this,
            &WaylandClipboard::received);
    // The time covers the whole transfer and is not extended as data arrives; a hint and the text
    // after it get the full time each.
    m_timeout.start();
}

void WaylandClipboard::received()
{
    Transfer &transfer = *m_transfer;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(transfer.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return;
        if (got <= 0)
            break;
        // The rest is read and thrown away, so that the owner is not left waiting.
        const qsizetype kept = std::min<qsizetype>(got, maxTextBytes - transfer.data.size());
        // With a limit of 10000 bytes and full reads of 4096, the third read keeps 1808 bytes and
        // later ones none.
        if (kept > 0)
            transfer.data.append(buffer, kept);
    }

    // Copied out because the reset below destroys what transfer refers to, and receiveText() may
    // start a new transfer.
    const QByteArray text = transfer.data;
    const QByteArray format = transfer.format;
    m_transfer.reset();
    m_timeout.stop();
    if (format == hintFormat) {
        if (text == "secret")
            finish({QString(), true});
        else if (!receiveText())
            finish({});
        return;
    }
    finish({format == "STRING" ? QString::fromLatin1(text) : QString::fromUtf8(text), false});
}

void WaylandClipboard::finish(const ClipboardText &text)
{
    // Cleared before the signal, so that a slot may call read() again without its new transfer
    // being dropped here.
    m_transfer.reset();
    m_timeout.stop();
    Q_EMIT finished(text);
}

// Ends a read silently: finished() is not emitted for it.
void WaylandClipboard::cancel()
{
    m_transfer.reset();
    m_timeout.stop();
}
