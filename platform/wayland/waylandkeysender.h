#pragma once

#include <memory>

struct wl_display;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;
struct org_kde_kwin_fake_input;

// Presses keys for the user on a Wayland compositor that offers the virtual-keyboard protocol
// (sway and the other wlroots compositors), or KDE's fake-input protocol (KWin, to the programs
// whose desktop entry asks for it), over a Wayland connection of its own: the compositor hands
// them to the surface with the keyboard focus. A client cannot see which keys the user holds
// there; a virtual keyboard's own modifier state, not the user's, goes with its keys, while KWin
// adds fake keys to the seat's own keyboard.
class WaylandKeySender
{
public:
    // A sender on the compositor named by $WAYLAND_DISPLAY; nullptr where that cannot be reached
    // or offers neither protocol.
    static std::unique_ptr<WaylandKeySender> open();
    ~WaylandKeySender();

    WaylandKeySender(const WaylandKeySender &) = delete;
    WaylandKeySender &operator=(const WaylandKeySender &) = delete;

    // Presses Shift+Insert and lets go of it; false when the compositor has gone.
    bool pressShiftInsert();

private:
    WaylandKeySender() = default;
    bool start();

    wl_display *m_display = nullptr;
    wl_seat *m_seat = nullptr;
    zwp_virtual_keyboard_manager_v1 *m_manager = nullptr;
    zwp_virtual_keyboard_v1 *m_keyboard = nullptr;
    org_kde_kwin_fake_input *m_fakeInput = nullptr;
};
