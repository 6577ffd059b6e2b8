#pragma once
// The process's one software synthesizer and the songs it plays. Loading the
// soundfont and opening the audio output happen on a worker thread of their own; the
// output is open only while a song sounds. No call here waits for a render: what
// changes the synthesizer while it renders is queued, and done as soon as it is free.

#include <memory>
#include <string>
#include <vector>

namespace platform::synth {

// Voices sounded at once. Each costs memory whether it sounds or not; our songs need
// at most 80, so none is ever cut short.
constexpr int kVoices = 96;

struct Track; // a song handed to the synthesizer

// Starts loading the synthesizer in the background if nothing has yet. False when it
// cannot sound: no readable soundfont, or no audio output could be had yet.
bool start();

// False once the soundfont has failed, and while no audio output could be had yet; in
// that case another output is tried in the background, so that a sound server that
// comes up later is used. An output lost once songs have played through one (the
// sound server restarts) is not a failure: the songs wait for the next.
bool usable();

// A song from the bytes of a checked MIDI file, stopped. Call after start().
std::shared_ptr<Track> add(std::vector<unsigned char> bytes);

// Starts or goes on playing, unless the song has already played to its end.
void play(const std::shared_ptr<Track>& track);
// Stops the song and its sound, keeping its place and channels for a later play.
void stop(const std::shared_ptr<Track>& track);
// Silences and forgets the song.
void remove(const std::shared_ptr<Track>& track);
// "play" given, not stopped since, and not yet at its end.
bool playing(const std::shared_ptr<Track>& track);

// Hooks for tests and measuring tools; the program itself never calls them.
namespace testing {
// Silences and forgets every song and the synthesizer; the next start() uses this
// soundfont and audio driver (see mci::testing::restart).
void restart(const std::string& soundfont, const std::string& driver);
bool waitUntilReady(int timeoutMs);
bool started();
bool waitForOutput(bool open, int timeoutMs);
// Whether the synthesizer is rendering sound at this moment.
bool rendering();
} // namespace testing

} // namespace platform::synth
