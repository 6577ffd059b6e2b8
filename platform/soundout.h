#pragma once
// Sound output for the synthesizer: a stream to the sound server when one answers,
// else the sound card through FluidSynth's own audio driver. Either calls back for
// sound on a thread of its own.

#include <fluidsynth.h>

#include <memory>
#include <string>

namespace platform::soundout {

constexpr int kSampleRate = 44100;

// Fills both channels with frames of sound; called on the output's own thread.
using Render = void (*)(float* left, float* right, int frames);
// Told, on the output's own thread, that the output can play no more.
using Lost = void (*)();

// An open output; destroying it stops its thread, after the callback in progress.
class Output {
public:
    virtual ~Output() = default;
    // Drops what is queued but not yet heard. Returns at once: never waits for a render.
    virtual void flush() {}
    // True once the output can play no more: its sound server went away or refused the stream.
    virtual bool lost() const { return false; }
    // Whether the sound goes to the sound server.
    virtual bool toServer() const { return false; }
};

// The sound server when driverName is empty and one answers, else the sound card
// (unless serverOnly); or the named FluidSynth driver. Null when none opens.
std::unique_ptr<Output> open(fluid_settings_t* settings, Render render, Lost lost, const std::string& driverName,
                             bool serverOnly);

} // namespace platform::soundout
