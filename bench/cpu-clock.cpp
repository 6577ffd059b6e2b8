// Prints the processor time of running processes in nanoseconds, one line per PID:
// every thread counted, those that have already ended included (summing
// /proc/PID/task/*/schedstat would drop the time of threads that come and go).
//   cpu-clock PID...
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/types.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: cpu-clock PID...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        clockid_t clock {};
        timespec t {};
        const auto pid = static_cast<pid_t>(std::strtol(argv[i], nullptr, 10));
        if (pid <= 0 || ::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &t) != 0) {
            std::printf("0\n");
            status = 1;
            continue;
        }
        std::printf("%lld\n", static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
    }
    return status;
}
