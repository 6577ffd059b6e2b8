#pragma once
// A media control service driven by command strings, playing MIDI songs on a
// software synthesizer:
//   open FILE type sequencer alias NAME | play NAME | stop NAME | close NAME |
//   status NAME mode   (reply "playing" or "stopped")
// Keywords are case-insensitive. Every call answers 0 or an error code and never blocks
// on sound start-up.

#include <cstddef>

namespace platform::mci {

enum Error : unsigned {
    Ok = 0,
    UnrecognisedCommand = 261,
    UnknownDevice = 263,
    AliasInUse = 289,
    FileNotFound = 275,
    CannotLoad = 266,
    NoOutputDevice = 280,
};

// command: a NUL-terminated command string. reply/replyLength: where a reply goes
// (may be null/0). window: unused notification target, kept for the call's shape.
unsigned mciSendString(const char* command, char* reply, std::size_t replyLength, void* window);

} // namespace platform::mci
