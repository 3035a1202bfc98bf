/*
 * Types Shift+Insert over a Wayland connection opened just for that. open() makes the object and
 * start() does the work that can fail: it lists the globals, prefers the virtual keyboard over
 * fake input, and sends the keymap or the introduction that has to come before keys. After a
 * successful start, a null m_keyboard is what sends pressShiftInsert() down the fake-input path.
 * Setup and key presses end in a roundtrip, so a broken connection shows as false.
 */
#include "waylandkeysender.h"

#include "kde-fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <utility>

namespace {

// evdev's codes, which a Wayland keymap counts from 8 up, as X11's do.
constexpr uint32_t keyLeftShift = 42;
// These have to agree with the keymap below, which adds the 8: 42 + 8 gives LFSH = 50, and 110 + 8
// gives INS = 118.
constexpr uint32_t keyInsert = 110;
constexpr uint32_t shiftMask = 1; // the first modifier of the keymap below

// The keyboard's keymap: a Shift key and an Insert key, and the usual types and rules.
constexpr char keymap[] = R"(xkb_keymap {
xkb_keycodes "slatewick" { minimum = 8; maximum = 255; <LFSH> = 50; <INS> = 118; };
xkb_types "slatewick" { include "complete" };
xkb_compat "slatewick" { include "complete" };
xkb_symbols "slatewick" {
    key <LFSH> { [ Shift_L ] };
    key <INS> { [ Insert ] };
    modifier_map Shift { <LFSH> };
};
};
)";

// The first version of fake-input with keys.
constexpr uint32_t fakeInputKeys = 4;

// Filled by global() during the first roundtrip; what the compositor does not list, or lists too
// old, stays null.
struct Found
{
    wl_seat *seat = nullptr;
    zwp_virtual_keyboard_manager_v1 *manager = nullptr;
    org_kde_kwin_fake_input *fakeInput = nullptr;
};

// Called for each global listed. The null checks keep the first of a kind, so a second seat is
// passed over. Fake input listed at version 3 is skipped; at version 6 it is bound at 4.
void global(void *data, wl_registry *registry, uint32_t name, const char *interface,
            uint32_t version)
{
    auto *found = static_cast<Found *>(data);
    if (!found->seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
        found->seat =
            static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (!found->manager &&
               std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        found->manager = static_cast<zwp_virtual_keyboard_manager_v1 *>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    } else if (!found->fakeInput && version >= fakeInputKeys &&
               std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
        found->fakeInput = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, fakeInputKeys));
    }
}

void globalRemove(void *, wl_registry *, uint32_t) {}

constexpr wl_registry_listener registryListener{global, globalRemove};

// Cut to 32 bits, so it wraps about every 49.7 days; the protocol's timestamps have no fixed
// starting point.
uint32_t now()
{
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace

std::unique_ptr<WaylandKeySender> WaylandKeySender::open()
{
    // Owned before start() runs, so a start that fails half way is cleaned up by the destructor.
    std::unique_ptr<WaylandKeySender> sender(new WaylandKeySender);
    if (!sender->start())
        return nullptr;
    return sender;
}

bool WaylandKeySender::start()
{
    m_display = wl_display_connect(nullptr);
    if (!m_display)
        return false;
    Found found;
    wl_registry *registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(registry, &registryListener, &found);
    // global() runs inside this call and writes to found, which lives on the stack; the registry
    // holding its address is destroyed right after.
    const bool listed = wl_display_roundtrip(m_display) >= 0;
    wl_registry_destroy(registry);
    // Stored before listed is tested, so that the destructor releases them on failure too.
    m_seat = found.seat;
    m_manager = found.manager;
    m_fakeInput = found.fakeInput;
    if (!listed)
        return false;
    // Fake input is not tied to a seat, so none is required here. The roundtrip shows that the
    // connection still stands, not that the compositor granted the request.
    if (!m_manager && m_fakeInput) {
        org_kde_kwin_fake_input_authenticate(m_fakeInput, "Slatewick",
                                             "to paste a button's text where you type");
        return wl_display_roundtrip(m_display) >= 0;
    }
    if (!m_seat || !m_manager)
        return false;
    m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_manager, m_seat);

    const int fd = memfd_create("slatewick-keymap", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    // sizeof counts the closing NUL, so it is part of both the file and the size announced. A
    // short write counts as failure, and no keymap is sent.
    const bool written = write(fd, keymap, sizeof keymap) == static_cast<ssize_t>(sizeof keymap);
    if (written)
        zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       sizeof keymap);
    // libwayland duplicates a descriptor as it queues the request, so this one can go before the
    // roundtrip sends it.
    close(fd);
    // A compositor that refuses the keyboard ends the connection with an error.
    return written && wl_display_roundtrip(m_display) >= 0;
}

WaylandKeySender::~WaylandKeySender()
{
    // Each pointer may be null after a failed start. The connection closes last, since destroying
    // the others still uses it.
    if (m_keyboard)
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
    if (m_manager)
        zwp_virtual_keyboard_manager_v1_destroy(m_manager);
    // Version 4 has no destructor request: the proxy goes, the compositor's object with the
    // connection.
    if (m_fakeInput)
        wl_proxy_destroy(reinterpret_cast<wl_proxy *>(m_fakeInput));
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_display)
        wl_display_disconnect(m_display);
}

bool WaylandKeySender::pressShiftInsert()
{
    if (!m_keyboard) {
        for (const auto &[key, state] : {std::pair{keyLeftShift, WL_KEYBOARD_KEY_STATE_PRESSED},
                                         {keyInsert, WL_KEYBOARD_KEY_STATE_PRESSED},
                                         {keyInsert, WL_KEYBOARD_KEY_STATE_RELEASED},
                                         {keyLeftShift, WL_KEYBOARD_KEY_STATE_RELEASED}})
            org_kde_kwin_fake_input_keyboard_key(m_fakeInput, key, state);
        return wl_display_roundtrip(m_display) >= 0;
    }
    const uint32_t time = now();
    zwp_virtual_keyboard_v1_key(m_keyboard, time, keyLeftShift, WL_KEYBOARD_KEY_STATE_PRESSED);
    // A virtual keyboard states its modifiers in a request of its own; without this, Insert could
    // arrive as a plain key.
    zwp_virtual_keyboard_v1_modifiers(m_keyboard, shiftMask, 0, 0, 0);
    zwp_virtual_keyboard_v1_key(m_keyboard, time, keyInsert, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(m_keyboard, time + 1, keyInsert, WL_KEYBOARD_KEY_STATE_RELEASED);
    zwp_virtual_keyboard_v1_key(m_keyboard, time + 1, keyLeftShift, WL_KEYBOARD_KEY_STATE_RELEASED);
    // Clears the mask again, so that Shift does not stay in force for later keys.
    zwp_virtual_keyboard_v1_modifiers(m_keyboard, 0, 0, 0, 0);
    return wl_display_roundtrip(m_display) >= 0;
}
