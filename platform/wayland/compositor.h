#pragma once

#include <cstdint>

struct wl_display;
struct wl_event_queue;
struct wl_registry;

// The Wayland compositor's globals, as far as the program asks about them: which of Qt's
// platforms to start on, and who draws the windows' title bars. The clipboard (waylandclipboard.*)
// binds the data-control globals listed here.
namespace Compositor {

// Chooses Qt's platform before the application starts, unless the user did: a Wayland session
// whose compositor offers no data-control runs the program through XWayland when it has one,
// where the selection is bridged to X11 programs whatever has the focus; every other Wayland
// session runs it natively.
void choosePlatform();

// Whether the windows get their title bars from the window system: always on X11 and on
// Wayland compositors that offer xdg-decoration. Elsewhere (weston, mutter's native clients)
// a client draws its own. Asked once, after the application has started.
bool drawsTitleBars();

// The globals the program uses, by their names in the registry (0 where the compositor has none).
struct Globals
{
    wl_registry *registry = nullptr;
    uint32_t dataControlManager = 0;
    uint32_t seat = 0;
    // Whether the compositor can draw the title bars of windows (xdg-decoration).
    bool decorations = false;
};

// The globals of the compositor on display, listed on a queue of their own so that Qt's events
// are not dispatched here. The registry stays on that queue; the caller destroys both.
Globals listGlobals(wl_display *display, wl_event_queue *queue);

// Qt's own connection to the compositor; null where the program does not run on Wayland.
wl_display *qtDisplay();

} // namespace Compositor
