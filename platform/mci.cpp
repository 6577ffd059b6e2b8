/*
 * Carries out parsed media commands against one process-wide table of songs, each an alias bound
 * to a synthesizer track. mciSendString clears the reply, parses the text, runs the command under
 * the table's mutex, then reports the text and result to the observer. Opening reads the file with
 * the lock released and checks the alias again afterwards. The testing functions work on the same
 * table under the same mutex.
 */
#include "platform/mci.h"

#include "platform/mci_command.h"
#include "platform/songfile.h"
#include "platform/synth.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::mci {
namespace {

struct Song {
    std::string alias;
    std::shared_ptr<synth::Track> track;
};

struct Aliases {
    std::mutex mutex; // the songs and the observer
    std::vector<Song> songs;
    std::function<void(std::string_view, unsigned)> observer;
};

// Never destroyed: commands may still come while the process exits.
Aliases& aliases()
{
    static Aliases* a = new Aliases;
    return *a;
}

// Lookup is case-insensitive through sameWord, so "Song" and "song" find the same entry; the
// pointer goes into songs and holds only until the vector next changes.
Song* find(Aliases& a, const std::string& alias)
{
    for (auto& song : a.songs) {
        if (sameWord(song.alias, alias))
            return &song;
    }
    return nullptr;
}

// A null buffer or zero length means the caller wants no reply, which counts as success. The text
// and its terminating NUL must both fit, so "playing" needs a buffer of at least 8.
unsigned putReply(const char* text, char* reply, std::size_t replyLength)
{
    if (!reply || !replyLength)
        return Ok;
    const std::size_t n = std::strlen(text);
    if (n >= replyLength)
        return ReplyTooSmall;
    std::memcpy(reply, text, n + 1);
    return Ok;
}

unsigned open(Aliases& a, const Command& command)
{
    std::unique_lock lock(a.mutex);
    if (find(a, command.alias))
        return AliasInUse;
    if (!synth::usable())
        return NoOutputDevice;
    lock.unlock(); // the file is read without holding up other commands
    std::vector<unsigned char> bytes;
    if (const unsigned error = songfile::read(command.file, bytes))
        return error;
    lock.lock();
    // Checked again because another thread may have opened the same alias while the lock was
    // released; the first to get here keeps it.
    if (find(a, command.alias))
        return AliasInUse;
    if (!synth::start()) // only a song to play is worth a synthesizer
        return NoOutputDevice;
    a.songs.push_back({command.alias, synth::add(std::move(bytes))});
    return Ok;
}

unsigned execute(const Command& command, char* reply, std::size_t replyLength)
{
    Aliases& a = aliases();
    if (command.verb == Verb::Open)
        return open(a, command);
    std::lock_guard lock(a.mutex);
    Song* song = find(a, command.alias);
    if (!song)
        return UnknownDevice;
    switch (command.verb) {
    case Verb::Play:
        if (!synth::usable())
            return NoOutputDevice;
        synth::play(song->track);
        return Ok;
    case Verb::Stop:
        synth::stop(song->track);
        return Ok;
    case Verb::Close: {
        const auto track = song->track;
        // The index comes from the pointer's offset in the vector; the track was copied out first
        // because erasing destroys the Song holding it.
        a.songs.erase(a.songs.begin() + (song - a.songs.data()));
        synth::remove(track);
        return Ok;
    }
    case Verb::Status:
        return putReply(synth::playing(song->track) ? "playing" : "stopped", reply, replyLength);
    case Verb::Open:
        break;
    }
    // Only Verb::Open comes here, and it is handled before the lock is taken.
    return UnrecognisedCommand;
}

} // namespace

unsigned mciSendString(const char* command, char* reply, std::size_t replyLength, void*)
{
    if (reply && replyLength)
        reply[0] = '\0';
    // strnlen stops after kMaxCommand + 1 characters, so a longer command is read no further and
    // parse rejects it; a null command becomes empty text, which fails parsing.
    const std::string_view text = command ? std::string_view(command, ::strnlen(command, kMaxCommand + 1)) : std::string_view();
    Command parsed;
    unsigned result = parse(text, parsed);
    if (result == Ok)
        result = execute(parsed, reply, replyLength);
    // The observer is copied under the lock and called after the lock is released, so an observer
    // that sends commands itself does not wait on the mutex it would hold.
    std::function<void(std::string_view, unsigned)> observer;
    {
        std::lock_guard lock(aliases().mutex);
        observer = aliases().observer;
    }
    if (observer)
        observer(text, result);
    return result;
}

void prepare()
{
    synth::start();
}

namespace testing {

void setObserver(std::function<void(std::string_view, unsigned)> observer)
{
    std::lock_guard lock(aliases().mutex);
    aliases().observer = std::move(observer);
}

void restart(const std::string& soundfont, const std::string& driver)
{
    Aliases& a = aliases();
    std::lock_guard lock(a.mutex);
    // Songs are dropped before the synthesizer restarts, so no alias is left naming a track of the
    // old one.
    a.songs.clear();
    synth::testing::restart(soundfont, driver);
}

bool started() { return synth::testing::started(); }

bool waitForOutput(bool open, int timeoutMs) { return synth::testing::waitForOutput(open, timeoutMs); }

bool waitUntilReady(int timeoutMs) { return synth::testing::waitUntilReady(timeoutMs); }

bool rendering() { return synth::testing::rendering(); }

void closeAll()
{
    Aliases& a = aliases();
    std::lock_guard lock(a.mutex);
    while (!a.songs.empty()) {
        // Songs go last first; each track is removed from the synthesizer only after its song has
        // left the table.
        const auto track = a.songs.back().track;
        a.songs.pop_back();
        synth::remove(track);
    }
}

} // namespace testing

} // namespace platform::mci
