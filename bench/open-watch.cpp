// Reports every open of a file in a folder, so that a running program's steps can be
// timed from outside it (the show opens a song file at each song point).
//   open-watch FOLDER   ->   "SECONDS NAME" per open, SECONDS on the clock of /proc/uptime,
//                            one line at a time, until it is ended by a signal
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: open-watch FOLDER\n");
        return 2;
    }
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0 || ::inotify_add_watch(fd, argv[1], IN_OPEN | IN_ONLYDIR) < 0) {
        std::perror("open-watch");
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return n == 0 ? 0 : 1;
        timespec now {};
        ::clock_gettime(CLOCK_BOOTTIME, &now);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((e->mask & IN_OPEN) && e->len > 0)
                std::printf("%ld.%06ld %s\n", static_cast<long>(now.tv_sec), now.tv_nsec / 1000, e->name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
}
