#pragma once
// A media control service driven by command strings, playing MIDI songs on a
// software synthesizer (platform/synth): this file keeps the aliases and the answers.
//   open FILE type sequencer alias NAME | play NAME | stop NAME | close NAME |
//   status NAME mode   (reply "playing" or "stopped")
// Keywords and aliases are case-insensitive; a file name with blanks goes in double
// quotes. Every call answers 0 or an error code and never blocks on sound start-up.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform::mci {

enum Error : unsigned {
    Ok = 0,
    UnrecognisedCommand = 261, // empty, overlong or malformed command
    UnknownDevice = 263,       // no song open under that alias, or a device type other than sequencer
    ReplyTooSmall = 268,       // the reply does not fit the caller's buffer
    AliasInUse = 289,          // the alias already holds a song; that song keeps it
    FileNotFound = 275,
    CannotLoad = 266,          // not a readable, playable MIDI file (or too large to be one)
    NoOutputDevice = 280,      // no soundfont or no audio output
};

// command: a NUL-terminated command string. reply/replyLength: where a reply goes
// (may be null/0). window: unused notification target, kept for the call's shape.
unsigned mciSendString(const char* command, char* reply, std::size_t replyLength, void* window);

// Starts loading the synthesizer in the background, so that the first song need not
// wait for it. Optional: the first "open" starts it too; no other command does. The
// audio output is open only while a song sounds, and for about a second after.
void prepare();

// Hooks for tests and measuring tools; the program itself never calls them.
namespace testing {

// Called after every command with the command text and the answer.
void setObserver(std::function<void(std::string_view command, unsigned result)> observer);

// Silences and forgets every song and the synthesizer. The next command or prepare()
// starts afresh with this soundfont file and audio driver (empty: the system's
// soundfont; the sound server, else the sound card; "none": a synthesizer with no
// audio output, whose songs never advance).
void restart(const std::string& soundfont = {}, const std::string& driver = {});

// Starts the synthesizer if need be and waits up to timeoutMs for it; true when it is ready.
bool waitUntilReady(int timeoutMs);

// Whether anything has started the synthesizer since the last restart.
bool started();

// Waits up to timeoutMs for the audio output to be open (or closed); true when it is.
bool waitForOutput(bool open, int timeoutMs);

// Closes every open song.
void closeAll();

// Whether the synthesizer is rendering sound at this moment.
bool rendering();

} // namespace testing

} // namespace platform::mci
