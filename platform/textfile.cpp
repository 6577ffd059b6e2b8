#include "platform/textfile.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform::textfile {
namespace {

constexpr int kMaxFiles = 255;

struct Slot {
    bool used = false;
    Mode mode = Mode::Input;
    int fd = -1;
    // Input: a small read buffer. Output: what close() will commit.
    std::string buffer;
    std::size_t pos = 0;
    bool eof = false;
    fs::path target;
    fs::path temp;
    bool failed = false;
};

std::array<Slot, kMaxFiles + 1> g_slots;

Slot* slotFor(int n)
{
    if (n < 1 || n > kMaxFiles || !g_slots[n].used)
        return nullptr;
    return &g_slots[n];
}

// Write permission as a user sees it: root passes access(), but a file or folder
// without any write bit is still read-only to us.
bool writable(const fs::path& p)
{
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return false;
    return ::access(p.c_str(), W_OK) == 0 && (st.st_mode & 0222) != 0;
}

// Creates dir and its missing parents, but only below a folder we may write to.
bool makeFolder(const fs::path& dir)
{
    std::error_code ec;
    fs::path existing = dir;
    while (!fs::exists(existing, ec) && existing.has_relative_path())
        existing = existing.parent_path();
    if (!fs::is_directory(existing, ec))
        return false;
    if (existing != dir && !writable(existing))
        return false;
    fs::create_directories(dir, ec);
    return !ec && fs::is_directory(dir, ec) && writable(dir);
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

void release(Slot& s)
{
    if (s.fd >= 0)
        ::close(s.fd);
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

bool openOutput(Slot& s, fs::path p)
{
    std::error_code ec;
    // Write through a symlink to where it points, so a linked settings file stays linked.
    for (int hops = 0; fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
        const fs::path target = fs::read_symlink(p, ec);
        if (ec || hops == 8)
            return false;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    const fs::path dir = p.parent_path();
    if (!makeFolder(dir))
        return false;
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || !writable(p))
            return false;
    } else if (errno != ENOENT) {
        return false;
    }
    std::string tmpl = (dir / ".Zentrova-XXXXXX").string();
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // Keep the permissions an existing file had.
    ::fchmod(fd, ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    s.fd = fd;
    s.target = p;
    s.temp = tmpl;
    return true;
}

} // namespace

std::optional<fs::path> driveC()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return fs::path(config) / "zentrova";
    const char* home = std::getenv("HOME");
    std::string h = (home && home[0] == '/') ? home : std::string();
    if (h.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
            h = pw->pw_dir;
    }
    if (h.empty())
        return std::nullopt;
    return fs::path(h) / ".config" / "zentrova";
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
    if (!(mode == Mode::Input ? openInput(s, *mapped) : openOutput(s, *mapped)))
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

std::string numberLine(long value)
{
    std::string digits = std::to_string(value < 0 ? -value : value);
    return std::string(value < 0 ? "-" : " ") + digits + " \r\n";
}

bool printNumber(int fileNumber, long value)
{
    Slot* s = slotFor(fileNumber);
    if (!s || s->mode != Mode::Output)
        return false;
    const std::string line = numberLine(value);
    if (!writeAll(s->fd, line)) {
        s->failed = true;
        return false;
    }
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
    bool ok = !s->failed && ::fsync(s->fd) == 0;
    ok = (::close(s->fd) == 0) && ok;
    s->fd = -1;
    if (ok)
        ok = ::rename(s->temp.c_str(), s->target.c_str()) == 0;
    if (!ok)
        ::unlink(s->temp.c_str());
    if (ok) {
        // Make the rename itself durable.
        int dfd = ::open(s->target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    release(*s);
    return ok;
}

} // namespace platform::textfile
