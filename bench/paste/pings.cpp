// How long a program's GUI thread takes to answer, seen from outside: sends the window a
// _NET_WM_PING every --interval milliseconds, as a window manager does to find a hung program, and
// times each answer. Qt answers a ping from the thread that handles the window's events, so a
// late answer is a GUI that cannot react for that long.
//
//   slatewick-pings --window ID [--interval MS] [--seconds S]
//
// Pings go out on schedule whether or not the earlier ones have been answered. At the end it
// prints one JSON object: "delays" (milliseconds, in the order the pings went out; an unanswered
// ping counts from its sending to the end), and "unanswered".

#include <xcb/xcb.h>

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::int64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

int main(int argc, char **argv)
{
    xcb_window_t window = 0;
    int intervalMs = 50;
    double seconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--window")
            window = xcb_window_t(std::strtoul(argv[i + 1], nullptr, 0));
        else if (name == "--interval")
            intervalMs = std::atoi(argv[i + 1]);
        else if (name == "--seconds")
            seconds = std::atof(argv[i + 1]);
    }
    if (window == 0 || intervalMs <= 0) {
        std::fprintf(stderr, "usage: %s --window ID [--interval MS] [--seconds S]\n", argv[0]);
        return 2;
    }

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t protocols = intern(c, "WM_PROTOCOLS");
    const xcb_atom_t ping = intern(c, "_NET_WM_PING");
    // Answers go to the root window, to whoever listens for its changes (Qt) or its children's.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    // Each ping carries its number where a window manager puts the time; the answer returns it.
    std::vector<std::int64_t> sent;
    std::map<std::uint32_t, std::int64_t> answered;
    const std::int64_t start = nowNs();
    const std::int64_t end = start + std::int64_t(seconds * 1e9);
    const std::int64_t interval = std::int64_t(intervalMs) * 1'000'000;
    while (nowNs() < end) {
        const std::int64_t due = start + std::int64_t(sent.size()) * interval;
        if (nowNs() >= due) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = protocols;
            event.data.data32[0] = ping;
            event.data.data32[1] = std::uint32_t(sent.size() + 1);
            event.data.data32[2] = window;
            xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char *>(&event));
            xcb_flush(c);
            sent.push_back(nowNs());
            continue;
        }
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&fd, 1, int(std::max<std::int64_t>((due - nowNs()) / 1'000'000, 1)));
        while (xcb_generic_event_t *raw = xcb_poll_for_event(c)) {
            const std::int64_t at = nowNs();
            if ((raw->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *answer = reinterpret_cast<xcb_client_message_event_t *>(raw);
                const std::uint32_t number = answer->data.data32[1];
                if (answer->type == protocols && answer->data.data32[0] == ping && number > 0 &&
                    number <= sent.size())
                    answered.emplace(number, at);
            }
            std::free(raw);
        }
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "lost the display\n");
            return 1;
        }
    }

    const std::int64_t stop = nowNs();
    std::string delays;
    int unanswered = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const auto found = answered.find(std::uint32_t(i + 1));
        if (found == answered.end())
            ++unanswered;
        const std::int64_t took = (found != answered.end() ? found->second : stop) - sent[i];
        char number[32];
        std::snprintf(number, sizeof number, "%s%.2f", delays.empty() ? "" : ", ", took / 1e6);
        delays += number;
    }
    std::printf("{\"delays\": [%s], \"unanswered\": %d}\n", delays.c_str(), unanswered);
    xcb_disconnect(c);
    return 0;
}
