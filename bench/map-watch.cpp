// Starts a program and reports how long it took until its full-screen window was
// mapped on the X display in DISPLAY, then leaves it running.
//   map-watch [--any-size] COMMAND [ARGS...]
// prints "pid=N" and then "mapped_ms=T" (T = -1 after 10 s without one). --any-size
// takes the first top-level window of any size (a dialog).
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    const bool anySize = argc > 1 && std::strcmp(argv[1], "--any-size") == 0;
    char** command = argv + (anySize ? 2 : 1);
    if (!*command) {
        std::fprintf(stderr, "usage: map-watch [--any-size] COMMAND [ARGS...]\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "map-watch: cannot connect to the display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(command[0], command);
        ::_exit(127);
    }
    std::printf("pid=%d\n", pid);
    std::fflush(stdout);
    double mappedMs = -1;
    const auto deadline = start + std::chrono::seconds(10);
    while (mappedMs < 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&p, 1, 100);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto now = std::chrono::steady_clock::now();
                auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, m->window), nullptr);
                const bool whole = g && g->width == screen->width_in_pixels && g->height == screen->height_in_pixels;
                if (g && (whole || anySize) && mappedMs < 0)
                    mappedMs = std::chrono::duration<double, std::milli>(now - start).count();
                std::free(g);
            }
            std::free(e);
        }
        if (xcb_connection_has_error(c))
            break;
    }
    std::printf("mapped_ms=%.1f\n", mappedMs);
    xcb_disconnect(c);
    return mappedMs < 0 ? 1 : 0;
}
