#pragma once

#include <QByteArray>
#include <QGuiApplication>
#include <QHash>
#include <QVarLengthArray>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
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

namespace X11AtomCache {
using Key = std::pair<xcb_connection_t *, QByteArray>;
inline QHash<Key, xcb_atom_t> &known()
{
    static QHash<Key, xcb_atom_t> atoms;
    return atoms;
}
} // namespace X11AtomCache

// Asks the connection's server for the atoms of several names at once, one round trip for all of
// them, so that x11Atom() has them at hand. Names it knows already are not asked for again.
inline void x11Atoms(xcb_connection_t *connection, std::initializer_list<const char *> names)
{
    QHash<X11AtomCache::Key, xcb_atom_t> &known = X11AtomCache::known();
    QVarLengthArray<std::pair<X11AtomCache::Key, xcb_intern_atom_cookie_t>, 8> asked;
    for (const char *name : names) {
        X11AtomCache::Key key(connection, QByteArray(name));
        if (known.contains(key))
            continue;
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
        asked.append({std::move(key), cookie});
    }
    for (const auto &[key, cookie] : asked) {
        const XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, cookie, nullptr));
        if (reply)
            known.insert(key, reply->atom);
    }
}

// The atom of name on the connection's server; each name is asked for once a connection, as atoms
// belong to the X server and stay for as long as it runs. XCB_ATOM_NONE when the server does not
// answer.
inline xcb_atom_t x11Atom(xcb_connection_t *connection, const char *name)
{
    x11Atoms(connection, {name});
    return X11AtomCache::known().value({connection, QByteArray(name)}, XCB_ATOM_NONE);
}
