#include "platform/songfile.h"

#include "platform/mci.h"
#include "platform/midifile.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::songfile {
namespace {

// MIDI songs are kilobytes; reading and checking a larger file would stall the caller.
constexpr std::size_t kMaxSongBytes = std::size_t{1} << 20;

std::string executableFolder()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::optional<std::string> locate(const std::string& name)
{
    struct stat st {};
    if (name.find('/') != std::string::npos)
        return ::stat(name.c_str(), &st) == 0 ? std::optional(name) : std::nullopt;
    static const std::string exeFolder = executableFolder();
    std::vector<std::string> candidates{name};
    if (!exeFolder.empty())
        candidates.push_back(exeFolder + "/" + name);
    candidates.push_back(std::string(ZENTROVA_DATADIR) + "/" + name);
    for (const auto& path : candidates) {
        if (::stat(path.c_str(), &st) == 0)
            return path;
    }
    return std::nullopt;
}

} // namespace

// Only a regular file is ever opened, so a name can never reach a device or a pipe.
unsigned read(const std::string& name, std::vector<unsigned char>& bytes)
{
    using namespace platform::mci;
    const auto path = locate(name);
    if (!path)
        return FileNotFound;
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kMaxSongBytes)
        return CannotLoad;
    const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return CannotLoad;
    // Sized by the file, one byte over to notice a file that grows while read.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kMaxSongBytes;
    bytes.assign(ok ? static_cast<std::size_t>(st.st_size) + 1 : 0, 0);
    std::size_t got = 0;
    while (ok && got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    if (!ok || got != static_cast<std::size_t>(st.st_size) || !midifile::isPlayable(bytes.data(), bytes.size()))
        return CannotLoad;
    return Ok;
}

} // namespace platform::songfile
