/*
 * Turns a command string into a Command: split breaks it into words, with double-quoted words that
 * may hold blanks, and parse matches the verb and its arguments case-insensitively. parse returns
 * an Error code and sets only the fields its verb uses; after a failure command may hold part of a
 * parse.
 */
#include "platform/mci_command.h"

#include "platform/mci.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace platform::mci {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Words separated by blanks; a word in double quotes may hold blanks.
std::optional<std::vector<std::string>> split(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        if (text[i] == '"') {
            const std::size_t close = text.find('"', i + 1);
            // An unclosed quote or an empty pair "" rejects the whole command.
            if (close == std::string_view::npos || close == i + 1)
                return std::nullopt;
            words.emplace_back(text.substr(i + 1, close - i - 1));
            i = close + 1;
            // A closing quote must be followed by a blank or the end, so "a"b fails.
            if (i < text.size() && !isBlank(text[i]))
                return std::nullopt;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && !isBlank(text[i]) && text[i] != '"')
            ++i;
        // A quote inside a bare word, as in ab"c, rejects the command.
        if (i < text.size() && text[i] == '"')
            return std::nullopt;
        words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

} // namespace

bool sameWord(std::string_view a, std::string_view b)
{
    // Only ASCII A to Z are folded; the sizes must match and every other byte compares as it is.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

unsigned parse(std::string_view text, Command& command)
{
    if (text.size() > kMaxCommand)
        return UnrecognisedCommand;
    const auto words = split(text);
    // Every command has a verb and at least one argument, so a lone word fails.
    if (!words || words->size() < 2)
        return UnrecognisedCommand;
    const auto& w = *words;
    if (sameWord(w[0], "open")) {
        command.verb = Verb::Open;
        command.file = w[1];
        std::optional<std::string> type, alias;
        // Options come as keyword and value pairs in any order: "open x.mid alias a type
        // sequencer" parses. An unknown keyword, a repeated one or a keyword without a value
        // fails.
        for (std::size_t i = 2; i < w.size(); i += 2) {
            std::optional<std::string>* slot = sameWord(w[i], "type") ? &type : sameWord(w[i], "alias") ? &alias : nullptr;
            if (!slot || *slot || i + 1 >= w.size())
                return UnrecognisedCommand;
            *slot = w[i + 1];
        }
        if (!type || !alias)
            return UnrecognisedCommand;
        // A well-formed open of another device type answers UnknownDevice rather than
        // UnrecognisedCommand.
        if (!sameWord(*type, "sequencer"))
            return UnknownDevice;
        command.alias = *alias;
        return Ok;
    }
    const struct {
        const char* word;
        Verb verb;
    } simple[] = {{"play", Verb::Play}, {"stop", Verb::Stop}, {"close", Verb::Close}};
    for (const auto& s : simple) {
        if (sameWord(w[0], s.word)) {
            if (w.size() != 2)
                return UnrecognisedCommand;
            command.verb = s.verb;
            command.alias = w[1];
            return Ok;
        }
    }
    // status takes exactly the alias and then the word mode.
    if (sameWord(w[0], "status") && w.size() == 3 && sameWord(w[2], "mode")) {
        command.verb = Verb::Status;
        command.alias = w[1];
        return Ok;
    }
    return UnrecognisedCommand;
}

} // namespace platform::mci
