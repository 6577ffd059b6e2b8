#pragma once
// A compact loader for SoundFont 2 files. FluidSynth's own loader copies every sample
// into memory and keeps a full table of generators for every zone of every instrument,
// again for each preset that uses it: some 13 MB for a 6 MB font. This one leaves the
// samples in the file, mapped (only what sounds is ever read into memory), and keeps
// only the generators a zone sets. The voices it starts are set up as FluidSynth's
// loader sets them up, so the sound is the same.
//
// A file with anything this loader does not take as it stands (24-bit or compressed
// samples, linked or repeated modulators, generators out of their place...) is left to
// FluidSynth's own loader, which comes next.

#include <fluidsynth.h>

namespace platform::soundfont {

// Puts the compact loader in front of the synthesizer's own: every later
// fluid_synth_sfload() tries it first. The synthesizer owns it.
void addLoader(fluid_synth_t* synth);

// Lets go of the samples read in from the files of the synthesizer's compact fonts, so
// that memory holds only what the songs since sound. Always safe: a sample still
// sounding is read in again from the file.
void releaseSamples(fluid_synth_t* synth);

} // namespace platform::soundfont
