#pragma once

#include <QList>

#include <cstdint>
#include <memory>

struct xcb_connection_t;

// Presses keys for the user, through the XTest extension, over an X connection of its own: what it
// sends reaches the window with the keyboard focus as if typed, whichever program it belongs to.
class X11KeySender
{
public:
    // A sender on the display named by $DISPLAY; nullptr when that cannot be opened or the X server
    // has no XTest.
    static std::unique_ptr<X11KeySender> open();
    // Whether the X server Qt talks to has XTest, asked over Qt's own connection: no connection of
    // our own is opened for it.
    static bool serverHasXTest();
    ~X11KeySender();

    X11KeySender(const X11KeySender &) = delete;
    X11KeySender &operator=(const X11KeySender &) = delete;

    // Whether any key of the keyboard is down.
    bool anyKeyDown();

    enum class Focus
    {
        Other,   // another program's window
        Own,     // one of the windows given
        Nowhere, // no window has the keyboard
    };
    // Where typed keys go now: the window with the focus, or, where the focus follows the pointer,
    // the window under it. A window counts as one of own when it or a window it is in is.
    Focus focus(const QList<std::uint32_t> &own);

    // Presses Shift+Insert and lets go of it; false when the keyboard has no key for either.
    bool pressShiftInsert();

private:
    X11KeySender(xcb_connection_t *connection, std::uint32_t root);

    xcb_connection_t *m_connection;
    std::uint32_t m_root;
};
