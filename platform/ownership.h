#pragma once
// What counts as ours, for every folder, link and file the settings or the lock are
// written into or through, and how our folders are made.

#include <sys/stat.h>

namespace platform::ownership {

// It belongs to the user we run as and, unless it is a link (whose mode means
// nothing), not everyone may write it.
bool ours(const struct stat& st);

// A folder of ours that no one else may even enter: fit for a runtime file.
bool privateFolder(const struct stat& st);

// Makes the folder name in dir as a private folder (0700 whatever the umask) and opens
// it; -1 otherwise, with errno (EEXIST when something is there already).
int makePrivateFolder(int dir, const char* name);

} // namespace platform::ownership
