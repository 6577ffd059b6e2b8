#pragma once
// Text files under file numbers, with the drive paths our settings use.
//
// "c:\" is the folder ${XDG_CONFIG_HOME:-$HOME/.config}/zentrova/; backslashes are
// separators and the drive letter may be either case. No other drive exists.
// Every call reports failure by its result and never throws.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::textfile {

enum class Mode { Input, Output };

// The folder that stands for drive C, or nothing when neither XDG_CONFIG_HOME nor
// a home folder is known.
std::optional<std::filesystem::path> driveC();

// Opens drive C's folder (for openat and the like), making it when it is missing the
// way a write would; -1 when there is none, it cannot be made or it is not ours.
int openDriveC();

// Maps "c:\name" to a path on this system; nothing for other drives, relative
// paths or names that would climb out of the drive.
std::optional<std::filesystem::path> mapPath(const std::string& path);

// The lowest file number (1 to 255) that is not open, or 0 when all are.
int freeFile();

// Opens a file under a number that is not in use. Output replaces the file's
// content only when close() succeeds: until then the earlier file stands as it was.
// Output fails when the file cannot be written: a read-only file, a missing one in a
// folder we cannot write or make, a folder that is not ours or is reached through a link
// that is not ours, or a linked file unless the link, the file it leads to and that
// file's folder are all ours (platform/ownership.h says what is ours). Folders are made
// private, only on the way to drive C (within the home) and in it, only in folders of
// ours and never at the end of a link.
bool open(const std::string& path, Mode mode, int fileNumber);

// Reads one number: blanks and line ends before it are skipped, an optional sign
// and digits, ending at a blank, comma or line end. An item that is no number
// reads as 0. End of file, or a value outside -32768..32767, fails and leaves
// value as it was.
bool inputNumber(int fileNumber, std::int16_t& value);

// Prints a number the way a number goes to a text file: a blank or a minus sign,
// the digits, a blank, then CR LF.
bool printNumber(int fileNumber, long value);

// Closes the number. For output this is where the new content replaces the old,
// flushed to disk first; false when that failed (the old file is then intact). In a
// folder we cannot write, our file is rewritten where it stands instead, and a failure
// part way can leave it cut short.
bool close(int fileNumber);

} // namespace platform::textfile
