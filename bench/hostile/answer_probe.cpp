// How long a program's window leaves a window manager's ping unanswered.
//
//   answer_probe [--seconds S] [--hover] PID
//
// Waits for a mapped top-level window whose _NET_WM_PID is PID (a window
// manager's frame around it is looked through), then sends it a _NET_WM_PING
// every 50 ms, as a window manager does, and watches the root window for the
// answers: the toolkit answers from its event loop on the window's thread by
// sending the message on to the root window, so a ping stays unanswered as
// long as that thread does not return to its loop. Runs until the process
// has ended or S seconds (default 25) have passed since the start, or until
// it is sent SIGTERM (a script that measures one stretch of work); a ping
// still unanswered then counts up to that moment. --hover moves the pointer
// over the window's middle to a new spot every two seconds and leaves it
// there, so that what shows on hovering (help texts, their pictures) shows.
//
// Prints one line of key=value figures:
//   window_ms    from the start until the window was mapped (-1: never)
//   longest_ms   the longest a ping stayed unanswered
//   pings, answered
//   slow         the pings answered after more than 500 ms, or never
// The exit status is 0 when a window was found, 1 when none was, 2 on a
// usage or connection error.
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// SIGTERM ends the watch: the figures so far are printed.
volatile sig_atomic_t g_stopped = 0;

constexpr int64_t kPingMs = 50;
// A ping answered later than this (or never) counts as a slow one.
constexpr int64_t kSlowMs = 500;
constexpr int64_t kHoverMs = 2000;

int64_t NowMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// False once the process is gone or only its exit status is left.
bool ProcessAlive(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return false;
    }
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> Take(T* reply)
{
    return Reply<T>(reply, &std::free);
}

xcb_atom_t Intern(xcb_connection_t* connection, const char* name)
{
    auto reply = Take(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

struct Atoms {
    xcb_atom_t pid;
    xcb_atom_t protocols;
    xcb_atom_t ping;
};

// A mapped window at most two levels below the root (a frame's client)
// whose _NET_WM_PID is the process's, or XCB_WINDOW_NONE.
xcb_window_t FindWindow(xcb_connection_t* connection, xcb_window_t root, const Atoms& atoms, long pid)
{
    std::vector<std::pair<xcb_window_t, int>> pending {{root, 0}};
    while (!pending.empty()) {
        const auto [window, depth] = pending.back();
        pending.pop_back();
        auto tree = Take(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree) {
            continue;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < count; ++i) {
            const xcb_window_t child = children[i];
            auto property = Take(xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, child, atoms.pid, XCB_ATOM_CARDINAL, 0, 1), nullptr));
            if (property && xcb_get_property_value_length(property.get()) == 4
                && *static_cast<const uint32_t*>(xcb_get_property_value(property.get())) == uint32_t(pid)) {
                auto attributes = Take(
                    xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, child), nullptr));
                if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
                    return child;
                }
            }
            if (depth < 1) {
                pending.emplace_back(child, depth + 1);
            }
        }
    }
    return XCB_WINDOW_NONE;
}

void SendPing(xcb_connection_t* connection, xcb_window_t window, const Atoms& atoms, uint32_t serial)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atoms.protocols;
    event.data.data32[0] = atoms.ping;
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = window;
    // The toolkit sends the message back whole: the serial tells which
    // ping an answer is.
    event.data.data32[3] = serial;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

// Moves the pointer to the next of nine spots over the window's middle.
void Hover(xcb_connection_t* connection, xcb_window_t window, int step)
{
    auto geometry = Take(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry) {
        return;
    }
    const int column = step % 3;
    const int row = (step / 3) % 3;
    const int x = geometry->width * (3 + column) / 9;
    const int y = geometry->height * (3 + row) / 9;
    xcb_warp_pointer(connection, XCB_WINDOW_NONE, window, 0, 0, 0, 0, int16_t(x), int16_t(y));
    xcb_flush(connection);
}

int Usage()
{
    std::fprintf(stderr, "usage: answer_probe [--seconds S] [--hover] PID\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    signal(SIGTERM, [](int) { g_stopped = 1; });
    double seconds = 25;
    bool hover = false;
    long pid = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--seconds" && i + 1 < argc) {
            // Read as written, whatever the locale says of decimal points.
            const std::string value = argv[++i];
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (error != std::errc() || end != value.data() + value.size() || !(seconds > 0)) {
                return Usage();
            }
        } else if (argument == "--hover") {
            hover = true;
        } else if (pid == 0 && argument.find_first_not_of("0123456789") == std::string::npos) {
            pid = std::atol(argument.c_str());
        } else {
            return Usage();
        }
    }
    if (pid <= 0 || seconds <= 0) {
        return Usage();
    }
    const int64_t start = NowMs();
    const int64_t end = start + int64_t(seconds * 1000);

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "answer_probe: cannot reach the display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const Atoms atoms {
        Intern(connection, "_NET_WM_PID"), Intern(connection, "WM_PROTOCOLS"), Intern(connection, "_NET_WM_PING")};
    // The answers go to the root window for its structure listeners (and
    // the window manager, which redirects its substructure): Qt sends them
    // with StructureNotify and SubstructureRedirect, others with
    // SubstructureNotify instead.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    xcb_window_t window = XCB_WINDOW_NONE;
    int64_t windowMs = -1;
    while (NowMs() < end && !g_stopped && ProcessAlive(pid)) {
        window = FindWindow(connection, root, atoms, pid);
        if (window != XCB_WINDOW_NONE) {
            windowMs = NowMs() - start;
            break;
        }
        poll(nullptr, 0, 20);
    }

    // Send times of the pings not yet answered, by serial; answers come in
    // the order the pings went.
    std::deque<std::pair<uint32_t, int64_t>> waiting;
    uint32_t serial = 0;
    uint32_t answered = 0;
    uint32_t slow = 0;
    int64_t longest = 0;
    const auto account = [&](int64_t waited) {
        longest = std::max(longest, waited);
        slow += waited > kSlowMs ? 1 : 0;
    };
    int64_t nextPing = NowMs();
    int64_t nextHover = nextPing;
    int hoverStep = 0;
    pollfd descriptor {xcb_get_file_descriptor(connection), POLLIN, 0};
    while (window != XCB_WINDOW_NONE) {
        const int64_t now = NowMs();
        if (now >= end || g_stopped || !ProcessAlive(pid) || xcb_connection_has_error(connection)) {
            break;
        }
        if (now >= nextPing) {
            SendPing(connection, window, atoms, ++serial);
            waiting.emplace_back(serial, now);
            nextPing += kPingMs;
            if (nextPing <= now) {
                nextPing = now + kPingMs;
            }
        }
        if (hover && now >= nextHover) {
            Hover(connection, window, hoverStep++);
            nextHover = now + kHoverMs;
        }
        bool lost = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if (event->response_type == 0) {
                // A ping to a window that is gone: the program may have made
                // its window anew.
                lost |= reinterpret_cast<const xcb_generic_error_t*>(event)->error_code == XCB_WINDOW;
            } else if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if (message->type == atoms.protocols && message->data.data32[0] == atoms.ping
                    && message->data.data32[2] == window) {
                    const uint32_t answer = message->data.data32[3];
                    const int64_t at = NowMs();
                    while (!waiting.empty() && waiting.front().first <= answer) {
                        account(at - waiting.front().second);
                        waiting.pop_front();
                        ++answered;
                    }
                }
            }
            std::free(event);
        }
        if (lost) {
            const xcb_window_t found = FindWindow(connection, root, atoms, pid);
            if (found == XCB_WINDOW_NONE) {
                poll(nullptr, 0, 20);
                continue;
            }
            if (found != window) {
                window = found;
                const int64_t at = NowMs();
                for (const auto& [lostSerial, sent] : waiting) {
                    account(at - sent);
                }
                waiting.clear();
            }
        }
        const int64_t wait = std::max<int64_t>(0, std::min(nextPing, end) - NowMs());
        poll(&descriptor, 1, int(std::min<int64_t>(wait, kPingMs)));
    }
    const int64_t stop = NowMs();
    for (const auto& [leftSerial, sent] : waiting) {
        account(stop - sent);
    }
    std::printf("window_ms=%lld longest_ms=%lld pings=%u answered=%u slow=%u\n", static_cast<long long>(windowMs),
        static_cast<long long>(window == XCB_WINDOW_NONE ? -1 : longest), serial, answered, slow);
    xcb_disconnect(connection);
    return window == XCB_WINDOW_NONE ? 1 : 0;
}
