// Feeds arbitrary bytes to the song file check; what it accepts must then load and
// start in the synthesizer's own player without harm.
#include "platform/midifile.h"

#include <fluidsynth.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!platform::midifile::isPlayable(data, size))
        return 0;
    static fluid_synth_t* synth = [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, nullptr, nullptr);
        fluid_settings_t* settings = new_fluid_settings();
        return new_fluid_synth(settings);
    }();
    fluid_player_t* player = new_fluid_player(synth);
    fluid_player_add_mem(player, data, size);
    fluid_player_play(player);
    float left[64], right[64];
    float* out[2] = {left, right};
    for (int block = 0; block < 4; ++block) {
        for (int i = 0; i < 64; ++i)
            left[i] = right[i] = 0;
        fluid_synth_process(synth, 64, 0, nullptr, 2, out);
    }
    fluid_player_stop(player);
    delete_fluid_player(player);
    return 0;
}
