// An X client that watches and drives other programs from the outside, for the benchmarks: when a
// window maps and when its picture settles, how long a click takes to reach the clipboard, how long
// a clipboard change takes to show in a window, and how long a click takes to reach a file.
//
// Every time it prints is CLOCK_MONOTONIC in nanoseconds, the clock Python's time.monotonic_ns()
// reads, so the caller can line its own moments up with ours. Output is one JSON object per line.

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xproto.h>
#include <xcb/xtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Moments and deadlines come from here as plain 64-bit counts, so they can be subtracted from each
// other directly: 2 s and 5 ns give 2,000,000,005. The seconds are widened before the
// multiplication so that the product is computed in 64 bits.
std::int64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Puts the failure on stdout, where the caller already reads the results, and exits with 2 to set
// it apart from the 1 that main() returns for wrong usage. std::exit does not unwind the stack, so
// a Display in a calling function is not destroyed; the connection closes with the process.
[[noreturn]] void fail(const std::string &message)
{
    std::printf("{\"error\": \"%s\"}\n", message.c_str());
    std::fflush(stdout);
    std::exit(2);
}

// Command line: a subcommand followed by --name value pairs.
class Options
{
public:
    // Starts at 2 to skip the program and the subcommand. A last name without a value is ignored,
    // and a repeated name keeps its last value. The loop does not stop at a bare "--", so the
    // words of runCommand()'s command are paired up and stored too.
    Options(int argc, char **argv)
    {
        for (int i = 2; i + 1 < argc; i += 2)
            m_values[argv[i]] = argv[i + 1];
    }

    // An empty fallback marks the option as required: without it the program ends in fail(). The
    // map is searched first, so an option given with an empty value is accepted and returned as it
    // is.
    std::string text(const std::string &name, const std::string &fallback = {}) const
    {
        const auto found = m_values.find("--" + name);
        if (found != m_values.end())
            return found->second;
        if (fallback.empty())
            fail("missing option --" + name);
        return fallback;
    }

    // The fallback travels through text() as a string. It is never empty, even for 0, so a numeric
    // option is never reported as missing. std::stoi throws if the value does not begin with a
    // number.
    int number(const std::string &name, int fallback) const
    {
        return std::stoi(text(name, std::to_string(fallback)));
    }

    // Splits a required option at its commas: "10,20,300,40" gives four numbers. How many there
    // must be is left to the caller; offer() insists on four.
    std::vector<int> numbers(const std::string &name) const
    {
        std::vector<int> values;
        std::stringstream stream(text(name));
        std::string item;
        while (std::getline(stream, item, ','))
            values.push_back(std::stoi(item));
        return values;
    }

private:
    std::map<std::string, std::string> m_values;
};

// XCB hands out replies and events allocated with malloc and leaves freeing them to the caller, so
// unique_ptr needs free() here in place of its usual delete.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
// Holds events as well as replies. It is null when a request failed or no event was there, so test
// it before use.
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Owns one connection to the X server and wraps the requests the subcommands need. The destructor
// disconnects, which is why copying is ruled out. Queries wait for the server's answer, and a
// window that has vanished meanwhile shows up as an empty, zero or nullopt result rather than as
// an error.
class Display
{
public:
    Display()
    {
        // xcb_connect gives back a connection object even when it fails, so the error has to be
        // asked for separately. The null name selects the display in the DISPLAY variable.
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            fail("cannot open the display");
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // Both extensions expect a client to announce its version before it makes other requests
        // of them. The replies also serve as the test that the server has the extensions at all.
        Reply<xcb_damage_query_version_reply_t> damage(xcb_damage_query_version_reply(
            m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr));
        Reply<xcb_xfixes_query_version_reply_t> fixes(xcb_xfixes_query_version_reply(
            m_connection, xcb_xfixes_query_version(m_connection, 5, 0), nullptr));
        if (!damage || !fixes)
            fail("the X server lacks DAMAGE or XFIXES");
        // The server assigns extension event numbers at run time, so the base is kept here and
        // damageNotify() and selectionNotify() add the event's offset. XCB owns the data behind
        // these pointers, so it is not freed.
        m_damageEvent = xcb_get_extension_data(m_connection, &xcb_damage_id)->first_event;
        m_fixesEvent = xcb_get_extension_data(m_connection, &xcb_xfixes_id)->first_event;
    }
    ~Display() { xcb_disconnect(m_connection); }
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    xcb_connection_t *c() const { return m_connection; }
    xcb_window_t root() const { return m_root; }
    std::uint8_t damageNotify() const { return m_damageEvent + XCB_DAMAGE_NOTIFY; }
    std::uint8_t selectionNotify() const { return m_fixesEvent + XCB_XFIXES_SELECTION_NOTIFY; }

    // The 0 asks the server to create the atom if no one has used the name yet, so NONE only means
    // that the request failed. Each call is a round trip, so look atoms up before a timed stretch
    // where possible.
    xcb_atom_t atom(const char *name) const
    {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::strlen(name), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The next event, or nullptr once timeoutMs has passed without one.
    Reply<xcb_generic_event_t> next(int timeoutMs) const
    {
        // XCB buffers requests. Without the flush the server might not have seen the request whose
        // event is being waited for.
        xcb_flush(m_connection);
        // Events may already sit in XCB's own queue, read from the socket while a reply was
        // awaited. poll() would not see those and would sleep through them, so the queue is
        // checked first.
        if (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            return Reply<xcb_generic_event_t>(event);
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        poll(&fd, 1, timeoutMs);
        // The socket can also wake for something that is not an event, so null may come before the
        // time is up. Callers therefore loop against a deadline of their own.
        return Reply<xcb_generic_event_t>(xcb_poll_for_event(m_connection));
    }

    // Gives the raw bytes of a property of whatever type. A missing property and a failed request
    // both give an empty string. The length is counted in 4-byte units, so 1 << 16 reads at most
    // 262,144 bytes.
    std::string property(xcb_window_t window, xcb_atom_t name) const
    {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
            nullptr));
        if (!reply)
            return {};
        return std::string(static_cast<const char *>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    }

    // Prefers the UTF-8 name that modern toolkits set and falls back to the older WM_NAME when
    // that is missing or empty.
    std::string title(xcb_window_t window) const
    {
        std::string name = property(window, atom("_NET_WM_NAME"));
        return name.empty() ? property(window, XCB_ATOM_WM_NAME) : name;
    }

    // XCB delivers 32-bit property values in this machine's byte order, so the first four bytes
    // can be copied as they are. The result is 0 when the window does not state its process.
    std::uint32_t pid(xcb_window_t window) const
    {
        const std::string value = property(window, atom("_NET_WM_PID"));
        std::uint32_t pid = 0;
        if (value.size() >= sizeof pid)
            std::memcpy(&pid, value.data(), sizeof pid);
        return pid;
    }

    struct Geometry
    {
        int x = 0, y = 0, width = 0, height = 0; // x, y on the root window
    };

    // A window's own geometry is relative to its parent, which is often a window manager's frame.
    // Translating its corner (0, 0) to the root gives the screen position: a window at (4, 24) in
    // a borderless frame at (100, 50) comes out at (104, 74).
    std::optional<Geometry> geometry(xcb_window_t window) const
    {
        Reply<xcb_get_geometry_reply_t> size(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
        Reply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
        if (!size || !place)
            return std::nullopt;
        return Geometry{place->dst_x, place->dst_y, size->width, size->height};
    }

    // Viewable is stricter than mapped: every ancestor must be mapped too. A window that no longer
    // exists counts as not viewable.
    bool viewable(xcb_window_t window) const
    {
        Reply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // A hash of what the rectangle of the window shows now; nullopt if it cannot be read.
    std::optional<std::uint64_t> picture(xcb_window_t window, int x, int y, int width,
                                         int height) const
    {
        // The coordinates are relative to the window. The server refuses the request if the window
        // is not viewable or the rectangle reaches beyond its edges, and this then ends in
        // nullopt.
        Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, std::int16_t(x),
                          std::int16_t(y), std::uint16_t(width), std::uint16_t(height), ~0u),
            nullptr));
        if (!reply)
            return std::nullopt;
        const std::uint8_t *data = xcb_get_image_data(reply.get());
        const int length = xcb_get_image_data_length(reply.get());
        // Each byte is mixed in by xor and then a multiplication, in unsigned arithmetic that
        // wraps by definition, so both the bytes and their order count. Callers only compare
        // hashes for equality within one run.
        std::uint64_t hash = 1469598103934665603ull;
        for (int i = 0; i < length; ++i)
            hash = (hash ^ data[i]) * 1099511628211ull;
        return hash;
    }

    // Lists direct children only, in stacking order from the bottom up. The ids are copied out
    // before the reply that holds them is freed. A failed query looks the same as a window without
    // children.
    std::vector<xcb_window_t> children(xcb_window_t window) const
    {
        Reply<xcb_query_tree_reply_t> reply(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        if (!reply)
            return {};
        const xcb_window_t *first = xcb_query_tree_children(reply.get());
        return {first, first + xcb_query_tree_children_length(reply.get())};
    }

    // A viewable window whose title contains the text, searched down to the frames' children.
    xcb_window_t findViewable(const std::string &pattern) const
    {
        // A window manager that adds frames puts the program's window one level below the root's
        // children, so each top-level window is tried first and then its direct children. Anything
        // nested deeper is not found, and of several matches the first one met is returned.
        for (xcb_window_t top : children(m_root)) {
            std::vector<xcb_window_t> candidates{top};
            for (xcb_window_t child : children(top))
                candidates.push_back(child);
            for (xcb_window_t window : candidates) {
                if (title(window).find(pattern) != std::string::npos && viewable(window))
                    return window;
            }
        }
        return XCB_WINDOW_NONE;
    }

    // The 0 makes the coordinates absolute on the root window rather than relative to the pointer.
    // The sync() means the server has handled the motion before the caller goes on.
    void movePointer(int x, int y) const
    {
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root,
                            std::int16_t(x), std::int16_t(y), 0);
        sync();
    }

    // The press or release lands wherever the pointer is, so call movePointer() first. Each press
    // needs its release, or the server keeps the button down.
    void button(int number, bool press) const
    {
        xcb_test_fake_input(m_connection, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE,
                            std::uint8_t(number), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

    // Takes a physical key, not a character; keycodeOf() finds it. Modifiers are keys too and have
    // to be held down by separate calls, as shortcut() does.
    void key(std::uint8_t keycode, bool press) const
    {
        xcb_test_fake_input(m_connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode,
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

    // The first keycode whose unshifted keysym is keysym; 0 if the keyboard has none.
    std::uint8_t keycodeOf(std::uint32_t keysym) const
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        // Both ends of the range are included, hence the + 1: keycodes 8 to 255 make 248.
        const auto count = std::uint8_t(setup->max_keycode - setup->min_keycode + 1);
        Reply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count),
            nullptr));
        if (!reply || reply->keysyms_per_keycode == 0)
            return 0;
        const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
        const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
        // The table holds a row of keysyms for each keycode, and stepping a whole row at a time
        // looks at the unshifted column alone. With a lowest keycode of 8 and rows of 7, a match
        // at i = 70 is keycode 8 + 10 = 18.
        for (int i = 0; i < length; i += reply->keysyms_per_keycode) {
            if (keysyms[i] == keysym)
                return std::uint8_t(setup->min_keycode + i / reply->keysyms_per_keycode);
        }
        return 0;
    }

    // The server handles one connection's requests in order, so the answer to this cheap question
    // proves that everything sent earlier has been processed. The answer itself is thrown away.
    void sync() const
    {
        Reply<xcb_get_input_focus_reply_t>(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    // Makes a tiny window that is not mapped here. It exists because selections need a window,
    // both to own one and to receive its contents.
    xcb_window_t createWindow() const
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        return window;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    std::uint8_t m_damageEvent = 0;
    std::uint8_t m_fixesEvent = 0;
};

// The top bit marks events that another client sent with SendEvent, which is how a SelectionNotify
// from a clipboard owner arrives. Masking it off lets both sorts compare equal. An X error has
// type 0 and so matches none of the types tested here.
std::uint8_t kind(const xcb_generic_event_t *event)
{
    return event->response_type & 0x7f;
}

// Waits for the first window whose title contains --title to map, then follows its picture until it
// has been still for --quiet-ms (and at least --settle-ms after the map). Prints when the window
// was created, mapped, first drawn, and when it first showed the picture it settled on.
int watch(const Options &options)
{
    const Display display;
    xcb_connection_t *c = display.c();
    const std::string title = options.text("title");
    const int settleMs = options.number("settle-ms", 1000);
    const int quietMs = options.number("quiet-ms", 300);
    const int timeoutMs = options.number("timeout-ms", 20000);

    // Asks the root window to report its children being created and mapped. Unlike the redirect
    // mask, which a window manager holds alone, several clients may select this one.
    const std::uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, display.root(), XCB_CW_EVENT_MASK, &rootMask);
    display.sync();
    // The caller should start the program under test only after this line: the sync() above has
    // made sure that the server took the event mask, so the new window's creation cannot be
    // missed. The flush is needed because stdout into a pipe is buffered.
    std::printf("{\"ready\": %lld}\n", static_cast<long long>(nowNs()));
    std::fflush(stdout);

    // What is known of one top-level window. A time of 0 means that it has not happened yet.
    struct Window
    {
        std::int64_t created = 0;
        std::int64_t mapped = 0;
        // The moment and hash of each picture that differed from the one before it, oldest first.
        std::vector<std::pair<std::int64_t, std::uint64_t>> pictures;
        int width = 0, height = 0;
    };
    std::map<xcb_window_t, Window> windows;
    xcb_window_t target = XCB_WINDOW_NONE;
    std::int64_t lastChange = 0;
    const std::int64_t deadline = nowNs() + std::int64_t(timeoutMs) * 1'000'000;

    // Records a picture only if it differs from the last one, so A, A, B, A leaves three entries.
    // An unreadable picture changes nothing. lastChange is shared by all tracked windows, so a
    // change in another one also puts off the end of the wait.
    auto look = [&](xcb_window_t id, Window &window) {
        const std::optional<std::uint64_t> hash =
            display.picture(id, 0, 0, window.width, window.height);
        if (!hash)
            return;
        if (window.pictures.empty() || window.pictures.back().second != *hash) {
            window.pictures.emplace_back(nowNs(), *hash);
            lastChange = window.pictures.back().first;
        }
    };

    while (nowNs() < deadline) {
        if (target != XCB_WINDOW_NONE) {
            const std::int64_t now = nowNs();
            // Both waits must be over. With the defaults and a last change 900 ms after the map,
            // the settle time ends at 1000 ms but the quiet time only at 1200 ms, and the loop
            // stops just after that. If the deadline comes first, a target already found is still
            // reported.
            if (now - windows[target].mapped > std::int64_t(settleMs) * 1'000'000 &&
                now - lastChange > std::int64_t(quietMs) * 1'000'000)
                break;
        }
        // The short wait brings the loop back to the test for stillness even when no events
        // arrive, which is exactly the case it waits for.
        Reply<xcb_generic_event_t> event = display.next(5);
        if (!event)
            continue;
        const std::uint8_t type = kind(event.get());
        if (type == XCB_CREATE_NOTIFY) {
            auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event.get());
            // Override-redirect windows are ones the window manager leaves alone, such as menus
            // and tooltips, and are not followed.
            if (created->override_redirect || created->parent != display.root())
                continue;
            // A window manager may move the window into a frame, after which the root no longer
            // reports on it. Selecting events on the window itself keeps its map and size changes
            // coming.
            const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, created->window, XCB_CW_EVENT_MASK, &mask);
            // At this report level one event comes when the damaged area stops being empty, and
            // then none until it is emptied again. Creating it before the map lets the first
            // drawing be noticed.
            xcb_damage_create(c, xcb_generate_id(c), created->window,
                              XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            Window &window = windows[created->window];
            window.created = nowNs();
            window.width = created->width;
            window.height = created->height;
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            auto *configured = reinterpret_cast<xcb_configure_notify_event_t *>(event.get());
            const auto found = windows.find(configured->window);
            if (found != windows.end()) {
                // look() asks for the whole window, so the size must follow every resize: a size
                // larger than the real one would be refused by the server.
                found->second.width = configured->width;
                found->second.height = configured->height;
            }
        } else if (type == XCB_MAP_NOTIFY) {
            auto *mapped = reinterpret_cast<xcb_map_notify_event_t *>(event.get());
            const auto found = windows.find(mapped->window);
            // The map can be reported twice, through the root and through the window itself, and a
            // window may be mapped again later. Only the first report sets the time.
            if (found == windows.end() || found->second.mapped)
                continue;
            found->second.mapped = nowNs();
            // The title is read once, at the moment of the map, and the first match stays the
            // target.
            if (target == XCB_WINDOW_NONE &&
                display.title(mapped->window).find(title) != std::string::npos) {
                target = mapped->window;
                // Takes a picture right away, without waiting for damage, so that the record
                // starts with what the window showed on mapping.
                look(target, found->second);
            }
        } else if (type == display.damageNotify()) {
            auto *damaged = reinterpret_cast<xcb_damage_notify_event_t *>(event.get());
            // Empties the damaged area before the picture is taken. Anything drawn afterwards then
            // raises a new event; in the opposite order, a drawing between the two steps could go
            // unnoticed.
            xcb_damage_subtract(c, damaged->damage, XCB_NONE, XCB_NONE);
            const auto found = windows.find(damaged->drawable);
            if (found != windows.end() && found->second.mapped)
                look(found->first, found->second);
        }
    }
    if (target == XCB_WINDOW_NONE)
        fail("no window titled " + title + " mapped");

    const Window &window = windows[target];
    const std::uint64_t settled = window.pictures.back().second;
    std::int64_t drawn = 0;
    // Looks for the earliest showing of the final picture, not its latest. With A at 10, B at 20,
    // C at 30 and B again at 40, the settled picture is B and the time printed is 20.
    for (const auto &[time, hash] : window.pictures) {
        if (hash == settled) {
            drawn = time;
            break;
        }
    }
    const std::optional<Display::Geometry> place = display.geometry(target);
    std::printf("{\"window\": %u, \"pid\": %u, \"created\": %lld, \"mapped\": %lld, "
                "\"first_picture\": %lld, \"drawn\": %lld, \"pictures\": %zu, \"x\": %d, "
                "\"y\": %d, \"width\": %d, \"height\": %d}\n",
                target, display.pid(target), static_cast<long long>(window.created),
                static_cast<long long>(window.mapped),
                static_cast<long long>(window.pictures.front().first),
                static_cast<long long>(drawn), window.pictures.size(), place ? place->x : 0,
                place ? place->y : 0, window.width, window.height);
    return 0;
}

// Prints the id and place of a viewable window whose title contains --title, waiting up to
// --timeout-ms; with --gone 1, waits instead until no such window is viewable.
int find(const Options &options)
{
    const Display display;
    const std::string title = options.text("title");
    // With --gone, a window that was never there counts as gone at once, so the caller must know
    // that it had appeared.
    const bool gone = options.number("gone", 0) != 0;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(options.number("timeout-ms", 5000));
    while (Clock::now() < deadline) {
        const xcb_window_t window = display.findViewable(title);
        if (gone && window == XCB_WINDOW_NONE) {
            std::printf("{\"gone\": true}\n");
            return 0;
        }
        if (!gone && window != XCB_WINDOW_NONE) {
            const std::optional<Display::Geometry> place = display.geometry(window);
            // The window can close between being found and being measured. The search then simply
            // goes on until the deadline.
            if (place) {
                std::printf("{\"window\": %u, \"pid\": %u, \"x\": %d, \"y\": %d, \"width\": %d, "
                            "\"height\": %d}\n",
                            window, display.pid(window), place->x, place->y, place->width,
                            place->height);
                return 0;
            }
        }
        sleepMs(2);
    }
    fail("timed out waiting for " + title);
}

// Reads the clipboard's text as another program would: UTF8_STRING, waiting up to timeoutMs.
std::optional<std::string> readClipboard(const Display &display, xcb_window_t window, int timeoutMs)
{
    xcb_connection_t *c = display.c();
    const xcb_atom_t clipboard = display.atom("CLIPBOARD");
    const xcb_atom_t property = display.atom("SLATEWICK_BENCH");
    // Asks the owner to write the text into a property on our window. The owner, or the server if
    // there is none, then answers with a SelectionNotify.
    xcb_convert_selection(c, window, clipboard, display.atom("UTF8_STRING"), property,
                          XCB_CURRENT_TIME);
    xcb_flush(c);
    const std::int64_t deadline = nowNs() + std::int64_t(timeoutMs) * 1'000'000;
    while (nowNs() < deadline) {
        Reply<xcb_generic_event_t> event = display.next(5);
        // Events of other kinds are taken off the queue and dropped while the answer is awaited.
        if (!event || kind(event.get()) != XCB_SELECTION_NOTIFY)
            continue;
        auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(event.get());
        // No property in the answer means that there is no owner or that it cannot supply
        // UTF8_STRING.
        if (notify->property == XCB_ATOM_NONE)
            return std::nullopt;
        return display.property(window, property);
    }
    return std::nullopt;
}

// Clicks the left button at the options' x and y as a user would, hovering and holding a
// moment; gives the moment of the release.
std::int64_t clickAt(const Display &display, const Options &options)
{
    display.movePointer(options.number("x", 0), options.number("y", 0));
    // Gives the program under the pointer time to notice it and react to the hover before the
    // button goes down.
    sleepMs(options.number("hover-ms", 30));
    display.button(1, true);
    sleepMs(options.number("hold-ms", 10));
    // Read before the release is sent, since button() returns only after a round trip to the
    // server. That trip is therefore part of the measured latency.
    const std::int64_t released = nowNs();
    display.button(1, false);
    return released;
}

// A window of the probe's own that XFIXES tells of every new clipboard owner; the server has
// taken the watch when it returns, so that no change can come before it.
xcb_window_t watchClipboard(const Display &display)
{
    const xcb_window_t window = display.createWindow();
    xcb_xfixes_select_selection_input(display.c(), window, display.atom("CLIPBOARD"),
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    display.sync();
    return window;
}

// Waits, on the window of watchClipboard(), until the clipboard holds expected; the time since
// since (ns), or -1 when --timeout-ms has passed first.
std::int64_t clipboardHolds(const Display &display, xcb_window_t window,
                            const std::string &expected, std::int64_t since, const Options &options)
{
    // The limit counts from the action being measured, not from this call, so time already spent
    // comes off it.
    const std::int64_t deadline =
        since + std::int64_t(options.number("timeout-ms", 3000)) * 1'000'000;
    while (nowNs() < deadline) {
        Reply<xcb_generic_event_t> event = display.next(5);
        // The clipboard is read only after a notice of a new owner, so text that was there
        // beforehand does not count. For the same reason watchClipboard() has to run before the
        // action that is measured.
        if (!event || kind(event.get()) != display.selectionNotify())
            continue;
        const std::optional<std::string> text = readClipboard(display, window, 2000);
        // Other text, or a refused read, is not a failure: the loop waits for the next owner. The
        // latency includes the time taken to fetch the text.
        if (text && *text == expected)
            return nowNs() - since;
    }
    return -1;
}

// clipboardHolds(), printed; ends the probe's work.
int reportClipboardHolds(const Display &display, xcb_window_t window, const std::string &expected,
                         std::int64_t since, const Options &options)
{
    const std::int64_t latency = clipboardHolds(display, window, expected, since, options);
    if (latency < 0)
        fail("the clipboard never held the expected text");
    std::printf("{\"latency\": %lld}\n", static_cast<long long>(latency));
    return 0;
}

// Clicks at (--x, --y) on the screen and waits until the clipboard, read by this program, holds
// --expect. Prints the time from the button's release to that read.
int press(const Options &options)
{
    const Display display;
    const std::string expected = options.text("expect");
    // The watch must be in place before the click, or a fast program could take the clipboard
    // unnoticed.
    const xcb_window_t window = watchClipboard(display);
    const std::int64_t released = clickAt(display, options);
    return reportClipboardHolds(display, window, expected, released, options);
}

// Presses Ctrl+Alt+--digit through XTEST, as a user at another program would, and waits until the
// clipboard, read by this program, holds --expect. Prints the time from the digit's press (the
// moment a desktop-wide shortcut fires) to that read.
int shortcut(const Options &options)
{
    const Display display;
    const std::string expected = options.text("expect");
    const std::uint8_t control = display.keycodeOf(0xffe3); // Control_L
    const std::uint8_t alt = display.keycodeOf(0xffe9);     // Alt_L
    // The keysyms of the digits equal their ASCII codes, so --digit 3 gives 0x30 + 3 = 0x33. The
    // option is meant to be 0 to 9.
    const std::uint8_t digit = display.keycodeOf(0x30 + std::uint32_t(options.number("digit", 1)));
    if (!control || !alt || !digit)
        fail("the keyboard lacks Control_L, Alt_L or the digit");
    const xcb_window_t window = watchClipboard(display);
    display.key(control, true);
    display.key(alt, true);
    sleepMs(options.number("hold-ms", 10));
    // Taken before the digit goes down but after the modifiers are held, so their hold time is not
    // counted.
    const std::int64_t pressed = nowNs();
    display.key(digit, true);
    display.key(digit, false);
    // Every key pressed is released again, the modifiers last. The server would otherwise treat
    // them as held for every program on the desktop.
    display.key(alt, false);
    display.key(control, false);
    return reportClipboardHolds(display, window, expected, pressed, options);
}

// Takes the clipboard with --text, serving it to whoever asks, and waits until the rectangle --rect
// (x,y,width,height) of window --window shows something else than before. Prints the time from
// taking the clipboard to that change.
int offer(const Options &options)
{
    const Display display;
    xcb_connection_t *c = display.c();
    const std::string text = options.text("text");
    // The id in decimal, as find() and watch() print it.
    const auto target = xcb_window_t(std::stoul(options.text("window")));
    const std::vector<int> rect = options.numbers("rect");
    if (rect.size() != 4)
        fail("--rect takes x,y,width,height");
    const xcb_window_t window = display.createWindow();
    const xcb_atom_t clipboard = display.atom("CLIPBOARD");
    const xcb_atom_t targets = display.atom("TARGETS");
    // One list serves both to announce the formats on offer and to recognise a request for one of
    // them.
    const std::vector<xcb_atom_t> textTargets{
        display.atom("UTF8_STRING"), XCB_ATOM_STRING, display.atom("TEXT"),
        display.atom("text/plain;charset=utf-8"), display.atom("text/plain")};

    // Damage is watched before the reference picture is taken, so that no drawing after that
    // picture goes unreported.
    xcb_damage_create(c, xcb_generate_id(c), target, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    const std::optional<std::uint64_t> before =
        display.picture(target, rect[0], rect[1], rect[2], rect[3]);
    if (!before)
        fail("cannot read the window's picture");

    const std::int64_t taken = nowNs();
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    xcb_flush(c);
    const std::int64_t deadline =
        taken + std::int64_t(options.number("timeout-ms", 3000)) * 1'000'000;
    // Stays 0 until the change is seen. From then on the loop's end moves from the deadline to 200
    // ms after the change.
    std::int64_t changed = 0;
    // Keep serving for a moment after the change, so that a slow reader is not left without an
    // owner.
    while (nowNs() < (changed ? changed + 200'000'000 : deadline)) {
        Reply<xcb_generic_event_t> event = display.next(5);
        if (!event)
            continue;
        const std::uint8_t type = kind(event.get());
        if (type == XCB_SELECTION_REQUEST) {
            auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event.get());
            // Older clients may leave the property out of their request; by convention the
            // target's name is then used as the property.
            xcb_atom_t property = request->property ? request->property : request->target;
            if (request->target == targets) {
                std::vector<xcb_atom_t> offered{targets};
                offered.insert(offered.end(), textTargets.begin(), textTargets.end());
                // With format 32 the length counts atoms, not bytes. TARGETS itself belongs in the
                // list.
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property,
                                    XCB_ATOM_ATOM, 32, offered.size(), offered.data());
            } else if (std::find(textTargets.begin(), textTargets.end(), request->target) !=
                       textTargets.end()) {
                // Every text format gets the same bytes, labelled with the type that was asked
                // for.
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property,
                                    request->target, 8, text.size(), text.data());
            } else {
                // An answer without a property tells the requestor that this format is not
                // available. It must still be sent, or the requestor would wait in vain.
                property = XCB_ATOM_NONE;
            }
            xcb_selection_notify_event_t reply{};
            reply.response_type = XCB_SELECTION_NOTIFY;
            reply.time = request->time;
            reply.requestor = request->requestor;
            reply.selection = request->selection;
            reply.target = request->target;
            reply.property = property;
            // Sent after the property is written, so the data is there when the requestor hears of
            // it. With an empty event mask, the event goes to the client that created the
            // requesting window.
            xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char *>(&reply));
            xcb_flush(c);
        } else if (type == display.damageNotify()) {
            auto *damaged = reinterpret_cast<xcb_damage_notify_event_t *>(event.get());
            xcb_damage_subtract(c, damaged->damage, XCB_NONE, XCB_NONE);
            // Only the first change is timed, but the damage is still emptied and requests are
            // still served until the loop ends.
            if (changed)
                continue;
            const std::optional<std::uint64_t> now =
                display.picture(target, rect[0], rect[1], rect[2], rect[3]);
            // Damage may lie outside the rectangle or repaint the same picture, so only a
            // different hash counts as the change.
            if (now && *now != *before)
                changed = nowNs();
        }
    }
    if (!changed)
        fail("the window never changed");
    std::printf("{\"latency\": %lld}\n", static_cast<long long>(changed - taken));
    return 0;
}

// Clicks at (--x, --y) and waits until the file --file holds the line --expect. Prints the time
// from the button's release until the line could be read from the file.
int okdisk(const Options &options)
{
    const std::string path = options.text("file");
    const std::string expected = options.text("expect");
    // The folder is watched rather than the file, because a program may save by renaming a new
    // file over the old one, which a watch on the old file would not follow. For /tmp/a/b.conf
    // this is /tmp/a.
    const std::string folder = path.substr(0, path.rfind('/'));
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watcher < 0 || inotify_add_watch(watcher, folder.c_str(),
                                         IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY) < 0)
        fail("cannot watch " + folder);
    // Opens the file anew each time, so that a replaced file is read and not its predecessor. A
    // file that does not exist simply does not hold the line. The whole line must match.
    auto holds = [&] {
        std::ifstream file(path);
        std::string line;
        while (std::getline(file, line)) {
            if (line == expected)
                return true;
        }
        return false;
    };
    // A line that is already there would end the wait at once and make the latency meaningless.
    if (holds())
        fail("the file holds the line already");

    const Display display;
    const std::int64_t released = clickAt(display, options);
    const std::int64_t deadline =
        released + std::int64_t(options.number("timeout-ms", 3000)) * 1'000'000;
    char buffer[4096];
    while (nowNs() < deadline) {
        pollfd fd{watcher, POLLIN, 0};
        // A change in the folder ends this wait early, but the file is checked after at most about
        // 1 ms in either case, so the result does not depend on which events arrive.
        poll(&fd, 1, 1);
        // Empties the queue, since unread events would make the next poll() return immediately.
        // The watcher is non-blocking, so read() fails once nothing is left and ends the loop. The
        // events' contents do not matter.
        while (read(watcher, buffer, sizeof buffer) > 0) {
        }
        if (holds()) {
            std::printf("{\"latency\": %lld}\n", static_cast<long long>(nowNs() - released));
            return 0;
        }
    }
    fail("the file never held the line");
}

// Starts the command that follows "--" (such as `slatewick --copy 3`) and waits until the
// clipboard, read by this program, holds --expect. Prints the time from starting the command to
// that read, and the command's exit status.
int runCommand(int argc, char **argv, const Options &options)
{
    std::vector<char *> args;
    // Takes everything after the first bare "--" in its original order, which the map in Options
    // does not keep.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            args.assign(argv + i + 1, argv + argc);
            break;
        }
    }
    if (args.empty())
        fail("no command after --");
    // posix_spawn finds the end of the argument list by a null pointer.
    args.push_back(nullptr);

    const Display display;
    const std::string expected = options.text("expect");
    const xcb_window_t window = watchClipboard(display);
    const std::int64_t started = nowNs();
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the command must be given as a path. It returns an
    // error number, 0 for success, and the child inherits this program's environment.
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        fail("cannot start the command");
    const std::int64_t latency = clipboardHolds(display, window, expected, started, options);
    int status = 0;
    // Comes after the latency is fixed, so a command slow to exit does not lengthen it. It waits
    // for the command to end even if the clipboard never held the text.
    waitpid(pid, &status, 0);
    if (latency < 0)
        fail("the clipboard never held the expected text");
    // A command ended by a signal has no exit status of its own and is reported as -1.
    std::printf("{\"latency\": %lld, \"exit\": %d}\n", static_cast<long long>(latency),
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}

} // namespace

// Picks the subcommand by its name and returns its result: 0 for a measurement made, 1 for wrong
// usage. Failures inside a subcommand leave through fail() with 2 instead.
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(
            stderr, "usage: %s watch|find|press|offer|okdisk|command|shortcut --option value ...\n",
            argv[0]);
        return 1;
    }
    const std::string command = argv[1];
    const Options options(argc, argv);
    if (command == "watch")
        return watch(options);
    if (command == "find")
        return find(options);
    if (command == "press")
        return press(options);
    if (command == "offer")
        return offer(options);
    if (command == "shortcut")
        return shortcut(options);
    if (command == "okdisk")
        return okdisk(options);
    // The one subcommand that also needs the raw arguments, to find the command to start.
    if (command == "command")
        return runCommand(argc, argv, options);
    std::fprintf(stderr, "unknown command %s\n", command.c_str());
    return 1;
}
