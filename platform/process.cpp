#include "platform/process.h"

#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::process {
namespace {

std::string g_arguments;
int g_lockFd = -1;
int g_earlier = -1; // -1 not asked yet

std::vector<std::function<void()>>& cleanups()
{
    static std::vector<std::function<void()>> list;
    return list;
}

// A folder of our own with mode 0700; a symlink or someone else's folder is refused.
bool ensurePrivateDir(const std::string& dir)
{
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0077) == 0;
}

} // namespace

void setArguments(int argc, char** argv)
{
    g_arguments.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            g_arguments += ' ';
        g_arguments += argv[i];
    }
}

std::string argumentText()
{
    return g_arguments;
}

std::string lockFilePath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        struct stat st {};
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
            return std::string(runtime) + "/zentrova.lock";
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
    std::string dir = base + "/zentrova-" + std::to_string(::getuid());
    if (!ensurePrivateDir(dir))
        return {};
    return dir + "/zentrova.lock";
}

bool earlierInstanceRunning()
{
    if (g_earlier >= 0)
        return g_earlier == 1;
    g_earlier = 0;
    const std::string path = lockFilePath();
    if (path.empty())
        return false; // no place for a lock: run rather than refuse to start
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            g_earlier = 1;
        ::close(fd);
        return g_earlier == 1;
    }
    g_lockFd = fd; // held until the process dies; the kernel drops it then
    return false;
}

void atEndNow(std::function<void()> cleanup)
{
    cleanups().push_back(std::move(cleanup));
}

void endNow(int status)
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto& list = cleanups();
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            (*it)();
    });
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

namespace {
void fatalHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtFatalMsg) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "zentrova: %s\n", qPrintable(message));
        return;
    }
    if (message.contains(QLatin1String("platform plugin")))
        std::fprintf(stderr, "zentrova: cannot connect to the display\n");
    else
        std::fprintf(stderr, "zentrova: %s\n", qPrintable(message.section(QLatin1Char('\n'), 0, 0)));
    endNow(1);
}
} // namespace

void installFatalHandler()
{
    qInstallMessageHandler(fatalHandler);
}

} // namespace platform::process
