#include "platform/process.h"

#include "platform/ownership.h"
#include "platform/textfile.h"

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

// The folder when it passes the test; -1 (and the folder closed) otherwise.
int keepIf(int fd, bool (*test)(const struct stat&))
{
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && test(st))
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// The folder at path, if it is what a runtime folder should be: ours, and no one else's to enter.
int privateFolderAt(const char* path)
{
    return keepIf(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC), ownership::privateFolder);
}

int runtimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return -1;
    return privateFolderAt(runtime);
}

// The runtime folder the system makes for the user's sessions, for a start that has lost
// its XDG_RUNTIME_DIR: so that it still finds the lock of the rest of the session.
int sessionRuntimeFolder()
{
    return privateFolderAt(("/run/user/" + std::to_string(::getuid())).c_str());
}

// A private folder of ours in the temporary folder; a link or someone else's folder is refused.
int privateTempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
    const std::string name = "zentrova-" + std::to_string(::getuid());
    const int parent = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return -1;
    int dir = ownership::makePrivateFolder(parent, name.c_str());
    if (dir < 0 && errno == EEXIST)
        dir = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    ::close(parent);
    return keepIf(dir, ownership::privateFolder);
}

// The settings folder, which is only ever given when it is ours. Our group may write
// there (a private group does where the umask is 002): a file of theirs is refused below.
int settingsFolder()
{
    return platform::textfile::openDriveC();
}

enum class Lock { Taken, Held, Unusable };

// Takes the lock in a folder (closing the folder). A lock file that is not ours proves
// nothing: whoever put it there could hold it for ever.
Lock lockIn(int dir)
{
    if (dir < 0)
        return Lock::Unusable;
    const int fd = ::openat(dir, "zentrova.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                            0600);
    ::close(dir);
    struct stat st {};
    if (fd < 0)
        return Lock::Unusable;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ownership::ours(st)) {
        ::close(fd);
        return Lock::Unusable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Lock::Held : Lock::Unusable;
    }
    g_lockFd = fd; // held until the process dies; the kernel drops it then
    return Lock::Taken;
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

bool earlierInstanceRunning()
{
    if (g_earlier >= 0)
        return g_earlier == 1;
    g_earlier = 0;
    // The first place of ours that takes a lock file; the settings folder only when no
    // private folder can be had, rather than run unlocked.
    for (int (*place)() : {runtimeFolder, sessionRuntimeFolder, privateTempFolder, settingsFolder}) {
        switch (lockIn(place())) {
        case Lock::Taken:
            return false;
        case Lock::Held:
            g_earlier = 1;
            return true;
        case Lock::Unusable:
            break;
        }
    }
    // Nowhere of ours to lock: run rather than never start, but say so, since a second
    // copy would now go unnoticed.
    std::fprintf(stderr, "zentrova: no folder of ours to keep the lock in; another copy may run beside this one\n");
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
    std::signal(SIGPIPE, SIG_IGN);
    qInstallMessageHandler(fatalHandler);
}

} // namespace platform::process
