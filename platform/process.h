#pragma once
// Process services: the previous-instance flag, the argument text and ending at once.

#include <functional>
#include <string>

namespace platform::process {

// Keeps argv for argumentText(). Call once, first thing in main().
void setArguments(int argc, char** argv);

// argv[1..] joined with single blanks, bytes as given.
std::string argumentText();

// True while an earlier process of this program is alive. The first call takes
// a lock that lasts for the life of this process; later calls give the same answer.
// The lock file lives in the first folder of ours that will take it: $XDG_RUNTIME_DIR
// when it is private, else /run/user/<uid> when it is private, else a private folder in
// the temporary folder, else the settings folder. With none, the process runs unlocked
// and says so on standard error.
bool earlierInstanceRunning();

// Work that must happen even when the process ends at once (stopping audio).
void atEndNow(std::function<void()> cleanup);

// Ends the process at once: no further window events, no unload, no static destructors.
[[noreturn]] void endNow(int status = 0);

// Makes a fatal toolkit message (no display to connect to, display gone) one clear
// line on standard error and an exit status of 1 instead of an abort. A write to a
// closed connection (the display's, the sound server's) then fails with an error the
// toolkit reports, instead of killing the process with SIGPIPE.
void installFatalHandler();

} // namespace platform::process
