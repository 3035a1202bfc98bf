#include "taskbar.h"

#include <QWindow>

#ifdef SLATEWICK_X11
#include "x11connection.h"
#endif

namespace Taskbar {

void keepOut(QWindow *window)
{
#ifdef SLATEWICK_X11
    xcb_connection_t *connection = window ? qtX11Connection() : nullptr;
    if (!connection)
        return;
    const xcb_atom_t state = x11Atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = x11Atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;
    // Before the window is mapped the client owns the property; Qt keeps what it finds there when
    // it adds its own states on showing the window.
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1,
                        &skipTaskbar);
    xcb_flush(connection);
#else
    Q_UNUSED(window)
#endif
}

} // namespace Taskbar
