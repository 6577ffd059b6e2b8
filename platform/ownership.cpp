#include "platform/ownership.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform::ownership {

bool ours(const struct stat& st)
{
    return st.st_uid == ::geteuid() && (S_ISLNK(st.st_mode) || (st.st_mode & S_IWOTH) == 0);
}

bool privateFolder(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && ours(st) && (st.st_mode & 0077) == 0;
}

int makePrivateFolder(int dir, const char* name)
{
    if (::mkdirat(dir, name, 0700) != 0)
        return -1;
    // The umask may have taken bits of ours too. The mode is set through the folder's
    // own descriptor, so that nothing put in its place meanwhile is changed instead.
    const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && ::fchmod(fd, 0700) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    errno = EACCES;
    return -1;
}

} // namespace platform::ownership
