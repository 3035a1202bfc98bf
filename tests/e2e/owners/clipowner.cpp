// A clipboard owner for the end-to-end tests that misbehaves on request. It reads its text from
// standard input, takes the CLIPBOARD selection, prints "owning" once it has it, and serves
// requests for TARGETS and UTF8_STRING until another program takes the selection.
//
//   --selection NAME     take the selection NAME (PRIMARY, say) in place of CLIPBOARD
//   --silent             never answer a request
//   --delay MS           answer each request MS milliseconds late
//   --text-delay MS      answer the requests for the text (not for TARGETS) MS milliseconds late
//   --chunk BYTES        send the text in the incremental (INCR) transfer, BYTES a piece
//   --chunk-delay MS     wait MS milliseconds before each piece
//   --vanish-after N     exit, without a word, once N pieces have gone out
//   --secret             offer x-kde-passwordManagerHint = secret beside the text
//   --hold-text N        hold back the text until another program has taken the selection: the
//                        answer to a request for it when N is 0, else the pieces of an incremental
//                        transfer after the first N; prints "holding WINDOW" when it starts to hold
//                        back, WINDOW being the requestor's window (in decimal)
//   --hold-targets       hold back the answer to TARGETS in the same way
//   --release-on-signal  send what is held back on SIGUSR1 rather than on the loss
//   --report-stall MS    print "stalled PIECES" once a transfer has waited MS milliseconds for
//                        the requestor to take its last piece, PIECES being how many it sent
//   --keep-serving       after losing the selection, answer the requests already made and finish
//                        the incremental transfers under way, then exit
//   --targets-as FORM    answer TARGETS with a list that says nothing: "empty" (no atoms) or
//                        "string" (the target names as text, of type STRING)
//   --duplicate-targets  send the answer to each request for TARGETS twice
//   --endless            never end an incremental transfer: after the text, send pieces of "x"
//                        for ever (with --chunk, and --keep-serving to go on after the loss)
//   --refuse-unfocused   refuse every request while no window has the keyboard focus (it is on
//                        the root window or nowhere), as XWayland under wlroots does while a
//                        Wayland client has it
//   --flip               take the selection anew, with a new window, with each answer with the
//                        text, before it goes out: whenever the requestor looks, the owner has
//                        changed since its request
//
// It prints "answered WINDOW" each time it has answered a request from the requestor's window
// WINDOW, "sent" each time an incremental
// transfer has ended, and "lost" when another program takes the selection. Like xclip, it ends
// with status 1 on an X error (for instance when a requestor destroys its window while an answer
// is on its way), after saying so on standard error.

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options
{
    bool silent = false;
    int delayMs = 0;
    int textDelayMs = 0;
    int holdText = -1;
    std::size_t chunk = 0;
    int chunkDelayMs = 0;
    int vanishAfter = 0;
    bool secret = false;
    bool keepServing = false;
    bool duplicateTargets = false;
    bool holdTargets = false;
    bool releaseOnSignal = false;
    int reportStallMs = 0;
    bool endless = false;
    bool flip = false;
    bool refuseUnfocused = false;
    std::string targetsAs;
    std::string selection = "CLIPBOARD";
};

struct Pending
{
    Clock::time_point due;
    xcb_selection_request_event_t request;
};

struct Transfer
{
    xcb_window_t requestor;
    xcb_atom_t property;
    std::size_t offset = 0;
    bool waiting = true; // for the requestor to delete the last piece
    Clock::time_point due;
    int pieces = 0;
    Clock::time_point waitingSince = Clock::now();
    bool stallReported = false;
};

// The due time of what is held back until the selection is lost (or the signal comes).
constexpr Clock::time_point held = Clock::time_point::max();

struct FreeDeleter
{
    void operator()(void *pointer) const { std::free(pointer); }
};

xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

class Owner
{
public:
    Owner(xcb_connection_t *c, const Options &options, std::string text)
        : m_c(c), m_options(options), m_text(std::move(text))
    {
        m_selection = intern(c, options.selection.c_str());
        m_targets = intern(c, "TARGETS");
        m_utf8 = intern(c, "UTF8_STRING");
        m_incr = intern(c, "INCR");
        m_hint = intern(c, "x-kde-passwordManagerHint");
    }

    bool own()
    {
        takeAnew();
        std::unique_ptr<xcb_get_selection_owner_reply_t, FreeDeleter> reply(
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_selection), nullptr));
        return reply && reply->owner == m_window;
    }

    // Takes the selection with a new window; our earlier windows let it go without a word. No
    // reply is waited for, which would take in events that poll() then no longer sees.
    void takeAnew()
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(m_c, m_window, m_selection, XCB_CURRENT_TIME);
        xcb_flush(m_c);
    }

    int run(int signalFd)
    {
        for (;;) {
            while (xcb_generic_event_t *raw = xcb_poll_for_event(m_c)) {
                std::unique_ptr<xcb_generic_event_t, FreeDeleter> event(raw);
                if (!handle(raw))
                    return settle();
            }
            if (xcb_connection_has_error(m_c))
                return 1;
            serveDue();
            xcb_flush(m_c);
            if (m_lost && m_pending.empty() && m_transfers.empty())
                return settle();
            reportStalls();
            std::array<pollfd, 2> fds{
                {{xcb_get_file_descriptor(m_c), POLLIN, 0}, {signalFd, POLLIN, 0}}};
            poll(fds.data(), fds.size(), msToNext());
            if (fds[1].revents & POLLIN) {
                signalfd_siginfo info{};
                if (read(signalFd, &info, sizeof info) == ssize_t(sizeof info))
                    release();
            }
        }
    }

private:
    // Waits for the server to have handled everything sent, so that no X error goes unseen.
    int settle()
    {
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        while (xcb_generic_event_t *raw = xcb_poll_for_event(m_c)) {
            std::unique_ptr<xcb_generic_event_t, FreeDeleter> event(raw);
            if (raw->response_type == 0)
                handle(raw);
        }
        return 0;
    }

    bool handle(xcb_generic_event_t *raw)
    {
        switch (raw->response_type & 0x7f) {
        case 0: {
            const auto *error = reinterpret_cast<xcb_generic_error_t *>(raw);
            std::cerr << "X error " << int(error->error_code) << " on request "
                      << int(error->major_code) << '\n';
            std::exit(1);
        }
        case XCB_SELECTION_CLEAR:
            if (reinterpret_cast<xcb_selection_clear_event_t *>(raw)->owner != m_window)
                return true;
            m_lost = true;
            std::cout << "lost" << std::endl;
            if (!m_options.releaseOnSignal)
                release();
            return m_options.keepServing && !(m_pending.empty() && m_transfers.empty());
        case XCB_SELECTION_REQUEST:
            if (!m_options.silent) {
                const auto *request = reinterpret_cast<xcb_selection_request_event_t *>(raw);
                const bool hold = (request->target == m_utf8 && m_options.holdText == 0) ||
                                  (request->target == m_targets && m_options.holdTargets);
                if (hold && !m_released) {
                    m_pending.push_back({held, *request});
                    std::cout << "holding " << request->requestor << std::endl;
                } else {
                    m_pending.push_back({Clock::now() + delay(request->target), *request});
                }
            }
            return true;
        case XCB_PROPERTY_NOTIFY: {
            const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(raw);
            if (notify->state != XCB_PROPERTY_DELETE)
                return true;
            for (Transfer &transfer : m_transfers) {
                if (transfer.requestor == notify->window && transfer.property == notify->atom &&
                    transfer.waiting) {
                    transfer.waiting = false;
                    if (m_options.holdText > 0 && transfer.pieces >= m_options.holdText &&
                        !m_released) {
                        transfer.due = held;
                        std::cout << "holding " << transfer.requestor << std::endl;
                    } else {
                        transfer.due = Clock::now() + chunkDelay();
                    }
                }
            }
            return true;
        }
        default:
            return true;
        }
    }

    std::chrono::milliseconds delay(xcb_atom_t target) const
    {
        return std::chrono::milliseconds(m_options.delayMs +
                                         (target == m_utf8 ? m_options.textDelayMs : 0));
    }

    std::chrono::milliseconds chunkDelay() const
    {
        return std::chrono::milliseconds(m_options.chunkDelayMs);
    }

    // Sends, from now on, what was held back for the loss of the selection or the signal.
    void release()
    {
        m_released = true;
        for (Pending &pending : m_pending) {
            if (pending.due == held)
                pending.due = Clock::now() + delay(pending.request.target);
        }
        for (Transfer &transfer : m_transfers) {
            if (!transfer.waiting && transfer.due == held)
                transfer.due = Clock::now() + chunkDelay();
        }
    }

    void reportStalls()
    {
        if (m_options.reportStallMs <= 0)
            return;
        for (Transfer &transfer : m_transfers) {
            if (transfer.waiting && !transfer.stallReported &&
                Clock::now() - transfer.waitingSince >=
                    std::chrono::milliseconds(m_options.reportStallMs)) {
                transfer.stallReported = true;
                std::cout << "stalled " << transfer.pieces << std::endl;
            }
        }
    }

    int msToNext() const
    {
        auto next = Clock::time_point::max();
        for (const Transfer &transfer : m_transfers) {
            if (transfer.waiting && !transfer.stallReported && m_options.reportStallMs > 0)
                next = std::min(next, transfer.waitingSince +
                                          std::chrono::milliseconds(m_options.reportStallMs));
        }
        for (const Pending &pending : m_pending)
            next = std::min(next, pending.due);
        for (const Transfer &transfer : m_transfers) {
            if (!transfer.waiting)
                next = std::min(next, transfer.due);
        }
        if (next == Clock::time_point::max())
            return -1;
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        return int(std::max<long long>(ms, 0));
    }

    void serveDue()
    {
        const auto now = Clock::now();
        std::vector<Pending> due;
        auto split = std::stable_partition(m_pending.begin(), m_pending.end(),
                                           [now](const Pending &p) { return p.due > now; });
        std::move(split, m_pending.end(), std::back_inserter(due));
        m_pending.erase(split, m_pending.end());
        for (const Pending &pending : due)
            answer(pending.request);

        for (Transfer &transfer : m_transfers) {
            if (!transfer.waiting && transfer.due <= now)
                sendPiece(transfer);
        }
        std::erase_if(m_transfers, [](const Transfer &t) { return t.requestor == XCB_NONE; });
    }

    bool anyWindowFocused()
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        std::unique_ptr<xcb_get_input_focus_reply_t, FreeDeleter> focus(
            xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        return focus && focus->focus != XCB_NONE && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT &&
               focus->focus != screen->root;
    }

    void answer(const xcb_selection_request_event_t &request)
    {
        const xcb_atom_t property =
            request.property != XCB_NONE ? request.property : request.target;
        // Refused, as a compositor refuses another program while none of its windows has the
        // focus.
        bool served = !(m_options.refuseUnfocused && !anyWindowFocused());
        if (!served) {
            // Nothing is written: the notify below says so.
        } else if (request.target == m_targets) {
            std::vector<xcb_atom_t> targets{m_targets, m_utf8};
            if (m_options.secret)
                targets.push_back(m_hint);
            if (m_options.targetsAs == "empty") {
                xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                    XCB_ATOM_ATOM, 32, 0, nullptr);
            } else if (m_options.targetsAs == "string") {
                const std::string names = "TARGETS\nUTF8_STRING";
                xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                    XCB_ATOM_STRING, 8, std::uint32_t(names.size()), names.data());
            } else {
                xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                    XCB_ATOM_ATOM, 32, std::uint32_t(targets.size()),
                                    targets.data());
            }
        } else if (request.target == m_utf8 && m_options.chunk > 0) {
            const std::uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(m_c, request.requestor, XCB_CW_EVENT_MASK, &eventMask);
            const auto size = std::uint32_t(m_text.size());
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property, m_incr, 32,
                                1, &size);
            m_transfers.push_back({request.requestor, property, 0, true, Clock::now()});
        } else if (request.target == m_utf8) {
            if (m_options.flip && !m_lost)
                takeAnew();
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property, m_utf8, 8,
                                std::uint32_t(m_text.size()), m_text.data());
        } else if (request.target == m_hint && m_options.secret) {
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, request.requestor, property, m_hint, 8,
                                6, "secret");
        } else {
            served = false;
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = served ? property : XCB_NONE;
        xcb_send_event(m_c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&notify));
        if (request.target == m_targets && m_options.duplicateTargets)
            xcb_send_event(m_c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char *>(&notify));
        xcb_flush(m_c);
        std::cout << "answered " << request.requestor << std::endl;
    }

    void sendPiece(Transfer &transfer)
    {
        if (m_options.endless && transfer.offset >= m_text.size()) {
            const std::string filler(m_options.chunk, 'x');
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property,
                                m_utf8, 8, std::uint32_t(filler.size()), filler.data());
            transfer.waiting = true;
            transfer.waitingSince = Clock::now();
            ++transfer.pieces;
            return;
        }
        const std::size_t length = std::min(m_options.chunk, m_text.size() - transfer.offset);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property,
                            m_utf8, 8, std::uint32_t(length), m_text.data() + transfer.offset);
        transfer.offset += length;
        transfer.waiting = true;
        ++transfer.pieces;
        if (length == 0) {
            transfer.requestor = XCB_NONE; // the empty piece ends it
            std::cout << "sent" << std::endl;
            return;
        }
        if (m_options.vanishAfter > 0 && ++m_piecesSent >= m_options.vanishAfter) {
            xcb_flush(m_c);
            _exit(0);
        }
    }

    xcb_connection_t *m_c;
    Options m_options;
    std::string m_text;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_selection, m_targets, m_utf8, m_incr, m_hint;
    std::vector<Pending> m_pending;
    std::vector<Transfer> m_transfers;
    int m_piecesSent = 0;
    bool m_lost = false;
    bool m_released = false;
};

} // namespace

int main(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> long {
            if (i + 1 >= argc) {
                std::cerr << arg << " needs a value\n";
                std::exit(2);
            }
            return std::strtol(argv[++i], nullptr, 10);
        };
        if (arg == "--silent")
            options.silent = true;
        else if (arg == "--delay")
            options.delayMs = int(value());
        else if (arg == "--text-delay")
            options.textDelayMs = int(value());
        else if (arg == "--chunk")
            options.chunk = std::size_t(value());
        else if (arg == "--chunk-delay")
            options.chunkDelayMs = int(value());
        else if (arg == "--vanish-after")
            options.vanishAfter = int(value());
        else if (arg == "--secret")
            options.secret = true;
        else if (arg == "--hold-text")
            options.holdText = int(value());
        else if (arg == "--keep-serving")
            options.keepServing = true;
        else if (arg == "--duplicate-targets")
            options.duplicateTargets = true;
        else if (arg == "--hold-targets")
            options.holdTargets = true;
        else if (arg == "--release-on-signal")
            options.releaseOnSignal = true;
        else if (arg == "--report-stall")
            options.reportStallMs = int(value());
        else if (arg == "--endless")
            options.endless = true;
        else if (arg == "--flip")
            options.flip = true;
        else if (arg == "--refuse-unfocused")
            options.refuseUnfocused = true;
        else if (arg == "--targets-as" && i + 1 < argc)
            options.targetsAs = argv[++i];
        else if (arg == "--selection" && i + 1 < argc)
            options.selection = argv[++i];
        else {
            std::cerr << "unknown option " << arg << '\n';
            return 2;
        }
    }
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);

    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::cerr << "cannot open the display\n";
        return 1;
    }
    Owner owner(connection, options, std::move(text));
    if (!owner.own()) {
        std::cerr << "could not take the clipboard\n";
        return 1;
    }
    std::cout << "owning" << std::endl;
    const int code = owner.run(signalFd);
    xcb_disconnect(connection);
    return code;
}
