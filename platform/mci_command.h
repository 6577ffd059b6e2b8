#pragma once
// The media service's command strings: words, quoting and the five command shapes.
//   open FILE type sequencer alias NAME | play NAME | stop NAME | close NAME | status NAME mode
// Keywords are case-insensitive; a file name with blanks goes in double quotes.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::mci {

// Longer than any path plus the keywords; anything longer is not a command of ours.
constexpr std::size_t kMaxCommand = 8192;

enum class Verb { Open, Play, Stop, Close, Status };

struct Command {
    Verb verb{};
    std::string file;  // open
    std::string alias; // every verb
};

// Ok, UnrecognisedCommand, or UnknownDevice for a device type other than sequencer.
unsigned parse(std::string_view text, Command& command);

// Case-insensitive in ASCII only, as aliases and keywords are compared.
bool sameWord(std::string_view a, std::string_view b);

} // namespace platform::mci
