// The private PulseAudio server with a null sink that the tests use, for the measuring
// scripts: prints "server=ADDRESS" and "pid=PID" (the server's own), then keeps it
// running until this tool is ended by SIGTERM, SIGINT or SIGHUP, and stops it.
#include "tests/support/harness.h"

#include <csignal>
#include <cstdio>

int main()
{
    e2e::Pulse pulse;
    if (!pulse.ok()) {
        std::fprintf(stderr, "cannot start a private sound server (pulseaudio)\n");
        return 1;
    }
    // Blocked only now: the server started above must not inherit the mask.
    sigset_t ending;
    sigemptyset(&ending);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&ending, s);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    std::printf("server=%s\npid=%d\n", pulse.server().c_str(), pulse.pid());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&ending, &signal);
    return 0;
}
