// Another program that holds a desktop-wide key combination, for the shortcut tests. It grabs the
// key with the given keycode under Ctrl+Alt (Ctrl+Alt+Shift with "shift") on the root window,
// prints "grabbed" once the X server has granted it (or "refused" and exits 1), then "pressed" for
// each press it receives, until the X connection ends or it is killed.
//
//   slatewick-grabowner KEYCODE [shift]

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char *argv[])
{
    const bool shift = argc == 3 && std::strcmp(argv[2], "shift") == 0;
    if (argc != 2 && !shift) {
        std::fprintf(stderr, "usage: %s KEYCODE [shift]\n", argv[0]);
        return 2;
    }
    const auto keycode = static_cast<xcb_keycode_t>(std::atoi(argv[1]));
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    const xcb_void_cookie_t cookie = xcb_grab_key_checked(
        connection, 1, root,
        XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | (shift ? XCB_MOD_MASK_SHIFT : 0), keycode,
        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
        std::printf("refused %d\n", error->error_code);
        std::free(error);
        return 1;
    }
    std::printf("grabbed\n");
    std::fflush(stdout);

    while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            std::printf("pressed\n");
            std::fflush(stdout);
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
