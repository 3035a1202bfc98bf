#include "x11connection.h"

#include <X11/Xlib.h>

namespace {

// The name of the display Qt opened: Qt takes -display off the command line, so only its own
// connection knows it. Null where Qt has no Xlib display to ask (xcb_connect then reads $DISPLAY).
// Xlib's macro reads the name off the display itself: the program does not link Xlib.
const char *qtDisplayName()
{
    if (QGuiApplication::platformName() != u"xcb")
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *display = x11 ? x11->display() : nullptr;
    return display ? DisplayString(display) : nullptr;
}

} // namespace

std::optional<X11Connection> openX11Connection()
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(qtDisplayName(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return std::nullopt;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return std::nullopt;
    }
    return X11Connection{connection, screens.data->root};
}
