/*
 * Types Shift+Insert through XTest and tells beforehand whether keys are held and which window
 * would get the input. open() makes a private connection that the sender then owns until its
 * destructor closes it. The queries and the key press each block for the server's replies, with no
 * event loop involved. focus() and pressShiftInsert() are separate round trips, so the focus can
 * move between them.
 */
#include "x11keysender.h"

#include "x11connection.h"
#include "x11keyboardmap.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>

namespace {

constexpr std::uint32_t keysymShiftL = 0xffe1;
constexpr std::uint32_t keysymShiftR = 0xffe2;
constexpr std::uint32_t keysymInsert = 0xff63;

void fakeKey(xcb_connection_t *connection, std::uint8_t type, std::uint8_t keycode)
{
    // This only queues the request, with no delay before the event; the connection has to be
    // flushed before the server sees it.
    xcb_test_fake_input(connection, type, keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

} // namespace

std::unique_ptr<X11KeySender> X11KeySender::open()
{
    const std::optional<X11Connection> x11 = openX11Connection();
    if (!x11)
        return nullptr;
    const XcbReply<xcb_test_get_version_reply_t> version(xcb_test_get_version_reply(
        x11->connection, xcb_test_get_version(x11->connection, 2, 2), nullptr));
    // A server without XTest gives no reply, so the version query doubles as the test for it. No
    // sender owns the connection yet, so it is closed here.
    if (!version) {
        xcb_disconnect(x11->connection);
        return nullptr;
    }
    return std::unique_ptr<X11KeySender>(new X11KeySender(x11->connection, x11->root));
}

bool X11KeySender::serverHasXTest()
{
    xcb_connection_t *connection = qtX11Connection();
    if (!connection)
        return false;
    // xcb keeps this data in its own cache, so it must not be freed and is not held in an
    // XcbReply.
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(connection, &xcb_test_id);
    return xtest && xtest->present;
}

X11KeySender::X11KeySender(xcb_connection_t *connection, std::uint32_t root)
    : m_connection(connection), m_root(root)
{}

X11KeySender::~X11KeySender()
{
    xcb_disconnect(m_connection);
}

bool X11KeySender::anyKeyDown()
{
    const XcbReply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr));
    if (!keymap)
        return false;
    // The keymap has one bit for each keycode: keycode 50 is bit 2 of byte 6. Modifiers count as
    // keys too.
    return std::any_of(std::begin(keymap->keys), std::end(keymap->keys),
                       [](std::uint8_t bits) { return bits != 0; });
}

X11KeySender::Focus X11KeySender::focus(const QList<std::uint32_t> &own)
{
    const XcbReply<xcb_get_input_focus_reply_t> input(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    if (!input || input->focus == XCB_INPUT_FOCUS_NONE)
        return Focus::Nowhere;
    xcb_window_t window = input->focus;
    // Neither value names a window that can be compared with own, so the root's child under the
    // pointer stands in, which is a top-level window or its frame.
    if (window == XCB_INPUT_FOCUS_POINTER_ROOT || window == m_root) {
        const XcbReply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(
            m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
        if (!pointer || pointer->child == XCB_WINDOW_NONE)
            return Focus::Nowhere;
        window = pointer->child;
    }
    // Up to the root: a window manager puts the program's window into a frame of its own, and a
    // program may give the focus to a window inside its top-level one.
    while (window != XCB_WINDOW_NONE && window != m_root) {
        if (own.contains(window))
            return Focus::Own;
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        // The window may be destroyed during the walk, as each level is a round trip of its own.
        if (!tree)
            return Focus::Nowhere;
        window = tree->parent;
    }
    return Focus::Other;
}

bool X11KeySender::pressShiftInsert()
{
    // Read anew for each press, so that a changed layout is followed.
    const KeyboardMap map = KeyboardMap::read(m_connection);
    QList<std::uint8_t> shift = map.keycodesOf(keysymShiftL);
    if (shift.isEmpty())
        shift = map.keycodesOf(keysymShiftR);
    const QList<std::uint8_t> insert = map.keycodesOf(keysymInsert);
    if (shift.isEmpty() || insert.isEmpty())
        return false;
    // Shift goes down first and comes up last, so that Insert is both pressed and released with
    // Shift in effect.
    fakeKey(m_connection, XCB_KEY_PRESS, shift.first());
    fakeKey(m_connection, XCB_KEY_PRESS, insert.first());
    fakeKey(m_connection, XCB_KEY_RELEASE, insert.first());
    fakeKey(m_connection, XCB_KEY_RELEASE, shift.first());
    // Once the server has taken them: the sync's answer comes after.
    const XcbReply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    // This tells only whether the connection held, not whether the focused window did anything
    // with the keys.
    return !xcb_connection_has_error(m_connection);
}
