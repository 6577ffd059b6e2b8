#include "platform/textfile.h"

#include "platform/ownership.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace platform::textfile {
namespace {

constexpr int kMaxFiles = 255;

// Temporaries are ".Zentrova-" and six letters or digits, the form mkstemp gives.
constexpr std::string_view kTempPrefix = ".Zentrova-";
constexpr std::size_t kTempLetters = 6;

struct Slot {
    bool used = false;
    Mode mode = Mode::Input;
    int fd = -1; // input: the file; output: the file itself when it is rewritten in place
    // Input: a small read buffer. Output: the bytes that close() writes.
    std::string buffer;
    std::size_t pos = 0;
    bool eof = false;
    int dirFd = -1; // output: the folder the file is written in, and its name there
    std::string name;
    mode_t perms = 0644;
};

std::array<Slot, kMaxFiles + 1> g_slots;

Slot* slotFor(int n)
{
    if (n < 1 || n > kMaxFiles || !g_slots[n].used)
        return nullptr;
    return &g_slots[n];
}

// A descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Drive C and the folders around it that decide which folders a write may make.
struct Drive {
    fs::path folder; // drive C itself
    fs::path config; // the configuration folder it lies in
    fs::path home;   // empty when unknown
};

// A path without "." and ".." parts or a trailing separator, for comparing.
fs::path clean(const fs::path& p)
{
    fs::path c = p.lexically_normal();
    if (!c.has_filename() && c.has_relative_path())
        c = c.parent_path();
    return c;
}

// True when p is top or lies below it.
bool within(const fs::path& p, const fs::path& top)
{
    return std::mismatch(top.begin(), top.end(), p.begin(), p.end()).first == top.end();
}

std::optional<Drive> drive()
{
    Drive d;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        d.home = home;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        d.home = pw->pw_dir;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        d.config = config;
    else if (!d.home.empty())
        d.config = d.home / ".config";
    else
        return std::nullopt;
    d.folder = d.config / "zentrova";
    return d;
}

// Folders a write may make: drive C and what lies in it, the configuration folder and
// the missing folders between it and the home. Anywhere else a missing folder means
// the settings do not belong there.
bool mayMake(const fs::path& path, const Drive& d)
{
    const fs::path dir = clean(path), config = clean(d.config);
    if (within(dir, clean(d.folder)) || dir == config)
        return true;
    const fs::path home = clean(d.home);
    return !d.home.empty() && dir != home && within(dir, home) && within(config, dir);
}

// Write permission as a user sees it: root passes every permission check, but a file or
// folder without any write bit is still read-only to us.
bool writableAt(int dir, const char* name)
{
    struct stat st {};
    return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_mode & 0222) != 0
        && ::faccessat(dir, name, W_OK, AT_SYMLINK_NOFOLLOW) == 0;
}

// Opens the folder that a link (held open with O_PATH, so that it is the very link
// that was checked) points into, relative to the link's folder, and gives the name the
// link points to there.
int openTargetFolder(int dir, int link, std::string& name)
{
    std::string text(4096, '\0');
    const ssize_t n = ::readlinkat(link, "", text.data(), text.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= text.size())
        return -1;
    text.resize(static_cast<std::size_t>(n));
    const fs::path target(text);
    name = target.filename();
    if (name.empty() || name == "." || name == "..")
        return -1;
    const fs::path folder = target.parent_path();
    return ::openat(dir, folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Follows the links at name in dir to what the last one names: dir and name then give
// where that is, and st what is there (st_mode 0 when nothing is). Every link must be
// ours, and with intoOurFolders every folder a link leads into: anyone else who owns a
// link on the way could choose where we write.
bool followOurLinks(Fd& dir, std::string& name, struct stat& st, int& hops, bool intoOurFolders)
{
    for (hops = 0;; ++hops) {
        if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            st.st_mode = 0;
            return errno == ENOENT;
        }
        if (!S_ISLNK(st.st_mode))
            return true;
        const Fd link(::openat(dir.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat own {};
        if (hops == 8 || !link || ::fstat(link.get(), &own) != 0 || !S_ISLNK(own.st_mode)
            || !ownership::ours(own))
            return false;
        Fd target(openTargetFolder(dir.get(), link.get(), name));
        struct stat folder {};
        if (!target || (intoOurFolders && (::fstat(target.get(), &folder) != 0 || !ownership::ours(folder))))
            return false;
        dir.reset(target.release());
    }
}

// Opens a folder of ours, one name at a time from the home (or from above the
// configuration folder when that lies elsewhere), making the missing ones where mayMake
// allows, private. Links on the way must be ours and are followed only to a folder
// that exists: nothing is made at a link's end.
int openFolder(const fs::path& path, const Drive& d)
{
    const fs::path dir = clean(path), config = clean(d.config), home = clean(d.home);
    const fs::path top = !d.home.empty() && config != home && within(config, home) ? home : config.parent_path();
    if (!within(dir, top))
        return -1;
    Fd folder(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    fs::path walked = top;
    for (const fs::path& part : dir.lexically_relative(top)) {
        if (!folder)
            return -1;
        walked /= part;
        std::string name = part;
        struct stat st {};
        int hops = 0;
        if (!followOurLinks(folder, name, st, hops, false))
            return -1;
        if (st.st_mode == 0) {
            // Made only in a folder of ours that we may write.
            struct stat parent {};
            if (hops > 0 || !mayMake(walked, d) || ::fstat(folder.get(), &parent) != 0
                || !ownership::ours(parent) || !writableAt(folder.get(), "."))
                return -1;
            Fd made(ownership::makePrivateFolder(folder.get(), name.c_str()));
            if (made) {
                folder.reset(made.release());
                continue;
            }
            if (errno != EEXIST)
                return -1;
        }
        folder.reset(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    }
    struct stat st {};
    if (!folder || ::fstat(folder.get(), &st) != 0 || !ownership::ours(st))
        return -1;
    return folder.release();
}

int readChar(Slot& s)
{
    if (s.pos >= s.buffer.size()) {
        if (s.eof)
            return -1;
        s.buffer.resize(4096);
        ssize_t got;
        do {
            got = ::read(s.fd, s.buffer.data(), s.buffer.size());
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            s.eof = true;
            s.buffer.clear();
            s.pos = 0;
            return -1;
        }
        s.buffer.resize(static_cast<std::size_t>(got));
        s.pos = 0;
    }
    return static_cast<unsigned char>(s.buffer[s.pos++]);
}

bool writeAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string numberLine(long value)
{
    std::string digits = std::to_string(value < 0 ? -value : value);
    return std::string(value < 0 ? "-" : " ") + digits + " \r\n";
}

bool isTemporaryName(std::string_view name)
{
    return name.size() == kTempPrefix.size() + kTempLetters && name.substr(0, kTempPrefix.size()) == kTempPrefix
        && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kTempPrefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::string temporaryName()
{
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 random{std::random_device{}()};
    std::string name(kTempPrefix);
    for (std::size_t i = 0; i < kTempLetters; ++i)
        name += kLetters[random() % kLetters.size()];
    return name;
}

// A write killed between making its temporary and renaming it leaves the temporary
// behind. Ours that no live write holds locked are removed before the next one.
void removeStaleTemporaries(int dir)
{
    const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* list = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!list) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(list))
        if (isTemporaryName(entry->d_name))
            found.emplace_back(entry->d_name);
    ::closedir(list);
    for (const std::string& name : found) {
        Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat st {};
        if (fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dir, name.c_str(), 0);
    }
}

// Locks the new file against removeStaleTemporaries, gives it its permissions and the
// data, and flushes it to disk.
bool fill(int fd, mode_t perms, const std::string& data)
{
    if (::flock(fd, LOCK_EX) != 0)
        return false;
    ::fchmod(fd, perms);
    return writeAll(fd, data) && ::fsync(fd) == 0;
}

// Writes data to a new file in dir and names it with a temporary name (in temp); the
// open file, still locked, is the result. Where the file system allows, the file has
// no name until it is whole, so a write killed before that leaves nothing behind.
int writeTemporary(int dir, mode_t perms, const std::string& data, std::string& temp)
{
    Fd fd(::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd) {
        if (!fill(fd.get(), perms, data))
            return -1;
        const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
        for (int tries = 0; tries < 100; ++tries) {
            temp = temporaryName();
            if (::linkat(AT_FDCWD, self.c_str(), dir, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return fd.release();
            if (errno != EEXIST)
                break;
        }
        fd.reset(); // no /proc to name it by: a named temporary after all
    }
    for (int tries = 0; !fd && tries < 100; ++tries) {
        temp = temporaryName();
        fd.reset(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd && errno != EEXIST)
            return -1;
    }
    if (!fd)
        return -1;
    if (!fill(fd.get(), perms, data)) {
        ::unlinkat(dir, temp.c_str(), 0);
        return -1;
    }
    return fd.release();
}

// The new content replaces the old in one rename, so the file is always whole.
bool replace(int dir, const std::string& name, mode_t perms, const std::string& data)
{
    removeStaleTemporaries(dir);
    std::string temp;
    const Fd fd(writeTemporary(dir, perms, data, temp)); // held locked until renamed
    if (!fd)
        return false;
    if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
        ::unlinkat(dir, temp.c_str(), 0);
        return false;
    }
    ::fsync(dir); // makes the rename itself durable
    return true;
}

// The file's own descriptor, from its first byte: the new content, then the old cut off.
bool rewriteInPlace(int fd, const std::string& data)
{
    return writeAll(fd, data) && ::ftruncate(fd, static_cast<off_t>(data.size())) == 0 && ::fsync(fd) == 0;
}

void release(Slot& s)
{
    if (s.fd >= 0)
        ::close(s.fd);
    if (s.dirFd >= 0)
        ::close(s.dirFd);
    s = Slot{};
}

bool openInput(Slot& s, const fs::path& p)
{
    // O_NONBLOCK so that a FIFO in the file's place cannot stall us; only regular
    // files are read.
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    s.fd = fd;
    return true;
}

// Finds where the output goes and whether it can be written there; writes nothing yet.
bool openOutput(Slot& s, const fs::path& p)
{
    const auto d = drive();
    if (!d)
        return false;
    Fd dir(openFolder(p.parent_path(), *d));
    if (!dir)
        return false;
    std::string name = p.filename();
    // A linked settings file stays linked: the write goes to the link's target, a file of
    // ours in a folder of ours.
    struct stat st {};
    int hops = 0;
    if (!followOurLinks(dir, name, st, hops, true))
        return false;
    const bool exists = st.st_mode != 0;
    const bool linkedToOthers = hops > 0 && !ownership::ours(st);
    if (exists && (!S_ISREG(st.st_mode) || linkedToOthers || !writableAt(dir.get(), name.c_str())))
        return false;
    if (!writableAt(dir.get(), ".")) {
        // No temporary can be made in this folder, so the file itself is rewritten at
        // close(): the atomic replace needs the folder. Only a file of ours without other
        // names, since those names could be anyone's files.
        if (!exists)
            return false;
        Fd fd(::openat(dir.get(), name.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat own {};
        if (!fd || ::fstat(fd.get(), &own) != 0 || !S_ISREG(own.st_mode) || !ownership::ours(own)
            || own.st_nlink != 1 || (own.st_mode & 0222) == 0)
            return false;
        s.fd = fd.release();
    }
    s.perms = exists ? (st.st_mode & 07777) : 0644; // an existing file keeps its permissions
    s.dirFd = dir.release();
    s.name = name;
    return true;
}

} // namespace

std::optional<fs::path> driveC()
{
    auto d = drive();
    if (!d)
        return std::nullopt;
    return d->folder;
}

int openDriveC()
{
    auto d = drive();
    return d ? openFolder(d->folder, *d) : -1;
}

std::optional<fs::path> mapPath(const std::string& path)
{
    if (path.size() < 3 || (path[0] != 'c' && path[0] != 'C') || path[1] != ':'
        || (path[2] != '\\' && path[2] != '/'))
        return std::nullopt;
    auto root = driveC();
    if (!root)
        return std::nullopt;
    fs::path result = *root;
    std::string part;
    auto flush = [&]() -> bool {
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            result /= part;
        part.clear();
        return true;
    };
    for (std::size_t i = 3; i < path.size(); ++i) {
        char c = path[i];
        if (c == '\0')
            return std::nullopt;
        if (c == '\\' || c == '/') {
            if (!flush())
                return std::nullopt;
        } else {
            part += c;
        }
    }
    if (!flush() || result == *root)
        return std::nullopt;
    return result;
}

int freeFile()
{
    for (int n = 1; n <= kMaxFiles; ++n)
        if (!g_slots[n].used)
            return n;
    return 0;
}

bool open(const std::string& path, Mode mode, int fileNumber)
{
    if (fileNumber < 1 || fileNumber > kMaxFiles || g_slots[fileNumber].used)
        return false;
    auto mapped = mapPath(path);
    if (!mapped)
        return false;
    Slot s;
    s.mode = mode;
    if (mode == Mode::Input ? !openInput(s, *mapped) : !openOutput(s, *mapped))
        return false;
    s.used = true;
    g_slots[fileNumber] = std::move(s);
    return true;
}

bool inputNumber(int fileNumber, std::int16_t& value)
{
    Slot* s = slotFor(fileNumber);
    if (!s || s->mode != Mode::Input)
        return false;
    int c = readChar(*s);
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        c = readChar(*s);
    if (c < 0)
        return false; // nothing but blanks: past the end of the file
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = (c == '-');
        c = readChar(*s);
    }
    long magnitude = 0;
    while (c >= '0' && c <= '9') {
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > 32768)
            return false; // cannot fit, however the item goes on
        c = readChar(*s);
    }
    const long v = negative ? -magnitude : magnitude;
    if (v > 32767 || v < -32768)
        return false;
    value = static_cast<std::int16_t>(v);
    return true;
}

bool printNumber(int fileNumber, long value)
{
    Slot* s = slotFor(fileNumber);
    if (!s || s->mode != Mode::Output)
        return false;
    s->buffer += numberLine(value);
    return true;
}

bool close(int fileNumber)
{
    Slot* s = slotFor(fileNumber);
    if (!s)
        return false;
    if (s->mode == Mode::Input) {
        release(*s);
        return true;
    }
    const bool ok =
        s->fd >= 0 ? rewriteInPlace(s->fd, s->buffer) : replace(s->dirFd, s->name, s->perms, s->buffer);
    release(*s);
    return ok;
}

} // namespace platform::textfile
