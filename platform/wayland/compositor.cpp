/*
 * Asks a Wayland compositor what it offers by listening to its registry for one round trip. Before
 * the application exists, the platform choice does this on a short-lived connection and leaves its
 * answer in the environment for Qt to read. Later the title-bar question goes over Qt's own
 * connection, which stays open.
 */
#include "compositor.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QGuiApplication>
#include <QtGui/qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace Compositor {
namespace {

void global(void *data, wl_registry *, uint32_t name, const char *interface, uint32_t)
{
    auto *globals = static_cast<Globals *>(data);
    // The first seat announced is kept: after names 5 and 9, seat stays 5.
    if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        globals->dataControlManager = name;
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == 0)
        globals->seat = name;
    else if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
        globals->decorations = true;
}

void globalRemove(void *, wl_registry *, uint32_t) {}

constexpr wl_registry_listener registryListener{global, globalRemove};

} // namespace

Globals listGlobals(wl_display *display, wl_event_queue *queue)
{
    Globals globals;
    // The registry inherits the wrapper's queue at creation, so none of its events can land on the
    // default queue first.
    auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), queue);
    globals.registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    // The listener holds the address of this local, so callers must not dispatch the queue again
    // after the return.
    wl_registry_add_listener(globals.registry, &registryListener, &globals);
    // If the round trip fails, names already heard are cleared, so callers testing for 0 bind
    // nothing.
    if (wl_display_roundtrip_queue(display, queue) < 0)
        globals.dataControlManager = globals.seat = 0;
    return globals;
}

wl_display *qtDisplay()
{
    if (QGuiApplication::platformName() != u"wayland")
        return nullptr;
    auto *native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"))
                  : nullptr;
}

void choosePlatform()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return;
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return;
    wl_event_queue *queue = wl_display_create_queue(display);
    Globals globals = listGlobals(display, queue);
    // Proxies go before their queue, and the queue before its connection.
    wl_registry_destroy(globals.registry);
    wl_event_queue_destroy(queue);
    wl_display_disconnect(display);

    // Qt tries the listed platforms in order, so the second is the fallback.
    if (globals.dataControlManager == 0 && qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    else
        qputenv("QT_QPA_PLATFORM", "wayland;xcb");
}

bool drawsTitleBars()
{
    // The first call fixes the answer for the whole run.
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

} // namespace Compositor
