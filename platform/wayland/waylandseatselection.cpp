/*
 * Follows and sets the seat's selection with a second data device on Qt's own connection. open()
 * finds the seat and the manager on a private event queue, then moves them to the default queue,
 * where the callbacks run as Qt dispatches. Input events leave their latest serial in m_serial,
 * which copy() spends on its request. Incoming offers gather their formats in m_offers until
 * selection() picks one and emits changed(), while copied texts wait in m_sources to be served
 * until the compositor cancels them.
 */
#include "waylandseatselection.h"

#include "pipetransfer.h"

#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The text formats offered with a copy, as other programs ask for them.
constexpr std::array<const char *, 5> textFormats{"text/plain;charset=utf-8", "text/plain",
                                                  "UTF8_STRING", "TEXT", "STRING"};

// Registry names as announced, with 0 standing for not found.
struct Globals
{
    uint32_t seat = 0;
    uint32_t manager = 0;
    uint32_t managerVersion = 0;
};

// Only notes names, and binds nothing: open() binds once it knows that both are there. The first
// seat listed is kept.
void global(void *data, wl_registry *, uint32_t name, const char *interface, uint32_t version)
{
    auto *globals = static_cast<Globals *>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == 0) {
        globals->seat = name;
    } else if (std::strcmp(interface, wl_data_device_manager_interface.name) == 0) {
        globals->manager = name;
        globals->managerVersion = version;
    }
}

void globalRemove(void *, wl_registry *, uint32_t) {}

// libwayland keeps the pointer to a listener, not a copy, so this one and those inside the methods
// have static storage.
constexpr wl_registry_listener registryListener{global, globalRemove};

// Null when the platform has no native interface or does not know the name.
void *qtResource(const char *name)
{
    auto *native = QGuiApplication::platformNativeInterface();
    return native ? native->nativeResourceForIntegration(name) : nullptr;
}

// The events of a data source that only drag and drop sends.
void sourceTarget(void *, wl_data_source *, const char *) {}
// libwayland aborts on an event whose listener entry is null, so events that can come but do not
// matter get empty handlers.
void sourceDropPerformed(void *, wl_data_source *) {}
void sourceFinished(void *, wl_data_source *) {}
void sourceAction(void *, wl_data_source *, uint32_t) {}
void offerActions(void *, wl_data_offer *, uint32_t) {}
void offerAction(void *, wl_data_offer *, uint32_t) {}
// A drag over the program's windows is reported to this device as well as to Qt's; it is left
// alone here.
void deviceEnter(void *, wl_data_device *, uint32_t, wl_surface *, wl_fixed_t, wl_fixed_t,
                 wl_data_offer *)
{}
void deviceLeave(void *, wl_data_device *) {}
void deviceMotion(void *, wl_data_device *, uint32_t, wl_fixed_t, wl_fixed_t) {}
void deviceDrop(void *, wl_data_device *) {}
// Each keymap event hands over a descriptor that is ours to close, or one would leak every time
// the keymap changes.
void keyboardKeymap(void *, wl_keyboard *, uint32_t, int fd, uint32_t)
{
    ::close(fd);
}
// The serials of leave and modifiers events are not kept; those of enter, key and button are.
void keyboardLeave(void *, wl_keyboard *, uint32_t, wl_surface *) {}
void keyboardModifiers(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void pointerLeave(void *, wl_pointer *, uint32_t, wl_surface *) {}
void pointerMotion(void *, wl_pointer *, uint32_t, wl_fixed_t, wl_fixed_t) {}
void pointerAxis(void *, wl_pointer *, uint32_t, uint32_t, wl_fixed_t) {}

} // namespace

std::unique_ptr<WaylandSeatSelection> WaylandSeatSelection::open()
{
    // An exact match: any other platform name gives nullptr before the native interface is asked.
    if (QGuiApplication::platformName() != u"wayland")
        return nullptr;
    auto *display = static_cast<wl_display *>(qtResource("wl_display"));
    if (!display)
        return nullptr;
    // Listed on a queue of its own, so that none of Qt's events are dispatched here.
    wl_event_queue *queue = wl_display_create_queue(display);
    // The queue is set on a wrapper, as setting it on the display itself would move Qt's events
    // too. The registry inherits it from the wrapper at creation, so none of its events can land
    // on the default queue.
    auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), queue);
    wl_registry *registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    Globals globals;
    wl_registry_add_listener(registry, &registryListener, &globals);
    const bool listed = wl_display_roundtrip_queue(display, queue) >= 0;
    std::unique_ptr<WaylandSeatSelection> made;
    if (listed && globals.seat != 0 && globals.manager != 0) {
        // Objects bound through the registry start on its private queue, which is destroyed below.
        // They have to leave it first, and nullptr means the default queue.
        auto *seat =
            static_cast<wl_seat *>(wl_registry_bind(registry, globals.seat, &wl_seat_interface, 1));
        // Bound at 3 at most, the last version the listeners cover: a compositor offering 4 gets
        // 3, one offering 2 gets 2.
        auto *manager = static_cast<wl_data_device_manager *>(
            wl_registry_bind(registry, globals.manager, &wl_data_device_manager_interface,
                             std::min<uint32_t>(globals.managerVersion, 3)));
        // Their events come on Qt's queue, which Qt dispatches on this thread.
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(seat), nullptr);
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(manager), nullptr);
        made.reset(new WaylandSeatSelection(display, seat, manager));
    }
    wl_registry_destroy(registry);
    wl_event_queue_destroy(queue);
    return made;
}

WaylandSeatSelection::WaylandSeatSelection(wl_display *display, wl_seat *seat,
                                           wl_data_device_manager *manager)
    : m_display(display), m_seat(seat), m_manager(manager)
{
    static constexpr wl_data_device_listener deviceListener{dataOffer,    deviceEnter, deviceLeave,
                                                            deviceMotion, deviceDrop,  selection};
    // Bound at version 1: the later events never come.
    static constexpr wl_seat_listener seatListener{capabilities, nullptr};
    // The device takes its queue and version from the manager, which is why the manager was moved
    // to the default queue before this.
    m_device = wl_data_device_manager_get_data_device(m_manager, m_seat);
    wl_data_device_add_listener(m_device, &deviceListener, this);
    // A selection is asked for with the serial of an input event; Qt keeps its own to itself.
    wl_seat_add_listener(m_seat, &seatListener, this);
    // Sends the requests now instead of waiting for Qt's next flush, so the first events can come
    // sooner.
    wl_display_flush(m_display);
}

WaylandSeatSelection::~WaylandSeatSelection()
{
    // Offers still in m_offers and the one in m_selection are never the same object, so none is
    // destroyed twice.
    for (const Offer &offer : std::as_const(m_offers))
        wl_data_offer_destroy(offer.offer);
    if (m_selection.offer)
        wl_data_offer_destroy(m_selection.offer);
    for (const Source &source : std::as_const(m_sources))
        wl_data_source_destroy(source.source);
    if (m_keyboard)
        wl_keyboard_destroy(m_keyboard);
    if (m_pointer)
        wl_pointer_destroy(m_pointer);
    // The release request exists from version 2 on. Below that only the client's side can be
    // dropped.
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy *>(m_device)) >= 2)
        wl_data_device_release(m_device);
    else
        wl_data_device_destroy(m_device);
    wl_data_device_manager_destroy(m_manager);
    wl_seat_destroy(m_seat);
    wl_display_flush(m_display);
}

// Puts a new source beside any earlier one. An older source may still be asked for its text until
// the compositor cancels it, so each keeps its own text and marker.
void WaylandSeatSelection::copy(const QString &text, const QByteArray &marker)
{
    static constexpr wl_data_source_listener sourceListener{sourceTarget,    sourceSend,
                                                            sourceCancelled, sourceDropPerformed,
                                                            sourceFinished,  sourceAction};
    wl_data_source *source = wl_data_device_manager_create_data_source(m_manager);
    wl_data_source_add_listener(source, &sourceListener, this);
    for (const char *format : textFormats)
        wl_data_source_offer(source, format);
    // All formats have to be offered before the source becomes the selection. The marker's name
    // alone identifies the copy to selectionCarries().
    wl_data_source_offer(source, marker.constData());
    m_sources.append(Source{source, text.toUtf8(), marker});
    // The serial is 0 if no input event has come yet. Nothing is returned here: acceptance shows
    // only in a later selection event.
    wl_data_device_set_selection(m_device, source, m_serial);
    wl_display_flush(m_display);
}

void WaylandSeatSelection::capabilities(void *data, wl_seat *seat, uint32_t capabilities)
{
    static constexpr wl_keyboard_listener keyboardListener{
        keyboardKeymap, keyboardEnter, keyboardLeave, keyboardKey, keyboardModifiers, nullptr};
    static constexpr wl_pointer_listener pointerListener{
        pointerEnter, pointerLeave, pointerMotion, pointerButton, pointerAxis,
        nullptr,      nullptr,      nullptr,       nullptr,       nullptr};
    // Version 1 of the seat: the events after those given here never come.
    auto *self = static_cast<WaylandSeatSelection *>(data);
    // The event may come again when devices change; the null check keeps one keyboard, and one
    // pointer below, so that no proxy is overwritten.
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !self->m_keyboard) {
        self->m_keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(self->m_keyboard, &keyboardListener, self);
    }
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !self->m_pointer) {
        self->m_pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(self->m_pointer, &pointerListener, self);
    }
}

void WaylandSeatSelection::keyboardEnter(void *data, wl_keyboard *, uint32_t serial, wl_surface *,
                                         wl_array *)
{
    sawSerial(static_cast<WaylandSeatSelection *>(data), serial);
}

void WaylandSeatSelection::keyboardKey(void *data, wl_keyboard *, uint32_t serial, uint32_t,
                                       uint32_t, uint32_t)
{
    sawSerial(static_cast<WaylandSeatSelection *>(data), serial);
}

void WaylandSeatSelection::pointerEnter(void *data, wl_pointer *, uint32_t serial, wl_surface *,
                                        wl_fixed_t, wl_fixed_t)
{
    sawSerial(static_cast<WaylandSeatSelection *>(data), serial);
}

void WaylandSeatSelection::pointerButton(void *data, wl_pointer *, uint32_t serial, uint32_t,
                                         uint32_t, uint32_t)
{
    sawSerial(static_cast<WaylandSeatSelection *>(data), serial);
}

// False for an empty name, and when there is no selection, since the set of formats is then empty.
bool WaylandSeatSelection::selectionCarries(const QByteArray &format) const
{
    return !format.isEmpty() && m_selection.formats.contains(format);
}

// Comes once per format, after dataOffer() has listed the offer and before selection() takes it,
// so searching m_offers is enough.
void WaylandSeatSelection::offerFormat(void *data, wl_data_offer *offer, const char *format)
{
    auto *self = static_cast<WaylandSeatSelection *>(data);
    for (Offer &known : self->m_offers) {
        if (known.offer == offer)
            known.formats.insert(QByteArray(format));
    }
}

// The listener has to be added here, as the offer's formats follow directly after this event.
void WaylandSeatSelection::dataOffer(void *data, wl_data_device *, wl_data_offer *offer)
{
    static constexpr wl_data_offer_listener offerListener{offerFormat, offerActions, offerAction};
    auto *self = static_cast<WaylandSeatSelection *>(data);
    wl_data_offer_add_listener(offer, &offerListener, self);
    self->m_offers.append(Offer{offer, {}});
}

// Makes offer the selection and takes ownership of it; a null offer means that the selection is
// empty. With A and B announced and B chosen, A is destroyed and B moves to m_selection with the
// formats gathered for it. With null, both are destroyed.
void WaylandSeatSelection::selection(void *data, wl_data_device *, wl_data_offer *offer)
{
    auto *self = static_cast<WaylandSeatSelection *>(data);
    if (self->m_selection.offer)
        wl_data_offer_destroy(self->m_selection.offer);
    self->m_selection = {nullptr, {}};
    // Offers announced for drag and drop go with this one: only the selection is followed.
    for (const Offer &known : std::as_const(self->m_offers)) {
        if (known.offer == offer)
            self->m_selection = known;
        else
            wl_data_offer_destroy(known.offer);
    }
    // Clearing the list frees only the entries, not the Wayland objects, which were destroyed or
    // moved above. It comes before the signal, so a slot that calls selectionCarries() sees the
    // finished state.
    self->m_offers.clear();
    Q_EMIT self->changed();
}

// Another program, or this one, asks for the text in one format. Closing fd unwritten gives the
// reader an immediate end of file, which is the answer for the marker and for an unknown source.
void WaylandSeatSelection::sourceSend(void *data, wl_data_source *source, const char *format,
                                      int fd)
{
    auto *self = static_cast<WaylandSeatSelection *>(data);
    const auto found = std::find_if(self->m_sources.cbegin(), self->m_sources.cend(),
                                    [source](const Source &s) { return s.source == source; });
    // The marker carries nothing.
    if (found == self->m_sources.cend() || found->marker == format) {
        ::close(fd);
        return;
    }
    PipeWriter::sendText(fd, format, found->text, self);
}

// The source has been replaced or dropped. Its entry goes along with the object, or the destructor
// would destroy it a second time.
void WaylandSeatSelection::sourceCancelled(void *data, wl_data_source *source)
{
    auto *self = static_cast<WaylandSeatSelection *>(data);
    self->m_sources.removeIf([source](const Source &s) { return s.source == source; });
    wl_data_source_destroy(source);
}
