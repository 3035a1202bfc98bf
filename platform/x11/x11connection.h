#pragma once

#include <QByteArray>
#include <QGuiApplication>
#include <QHash>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

// A reply (or an event or error) of xcb, which the caller frees.
struct XcbFree
{
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename Reply> using XcbReply = std::unique_ptr<Reply, XcbFree>;

// A connection of its own to the X server Qt talks to (the one its -display option names, else
// $DISPLAY), with the root window of its screen.
struct X11Connection
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
};

// Connects; nothing when there is no X server to reach.
std::optional<X11Connection> openX11Connection();

// Qt's own connection to the X server; null where the program does not run on X11. Other
// platforms, offscreen among them, may answer for X11 without a connection to a server.
inline xcb_connection_t *qtX11Connection()
{
    if (QGuiApplication::platformName() != u"xcb")
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The root window of the connection's first screen.
inline xcb_window_t x11RootOf(xcb_connection_t *connection)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : xcb_window_t{XCB_WINDOW_NONE};
}

// The atom of name on the connection's server; each name is asked for once a connection, as atoms
// belong to the X server and stay for as long as it runs. XCB_ATOM_NONE when the server does not
// answer.
inline xcb_atom_t x11Atom(xcb_connection_t *connection, const char *name)
{
    static QHash<std::pair<xcb_connection_t *, QByteArray>, xcb_atom_t> known;
    const std::pair<xcb_connection_t *, QByteArray> key(connection, QByteArray(name));
    if (const auto found = known.constFind(key); found != known.cend())
        return *found;
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr));
    if (!reply)
        return XCB_ATOM_NONE;
    known.insert(key, reply->atom);
    return reply->atom;
}
