#pragma once
// A structural check of Standard MIDI Files, so that only well-formed songs
// reach the synthesizer's own reader.

#include <cstddef>

namespace platform::midifile {

// True when the bytes are a complete format 0 or 1 Standard MIDI File with
// ticks-per-quarter timing whose every track chunk parses to its end.
bool isPlayable(const unsigned char* data, std::size_t size);

} // namespace platform::midifile
