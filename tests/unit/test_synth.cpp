/*
 * Tests the synthesizer behind the MCI service. One test plays each song through a bare FluidSynth
 * synth with dynamic sample loading and checks that the peak voice count fits the service's
 * kVoices. The other starts the service with a soundfont built to render slowly, inside a
 * PulseAudio instance from the test harness. It then checks that stop, play and close commands are
 * answered while a render is still running.
 */
#include "platform/mci.h"
#include "platform/synth.h"
#include "tests/support/harness.h"
#include "tests/support/testfont.h"
#include "tests/support/testsong.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

namespace mci = platform::mci;

unsigned send(const std::string& command)
{
    // Sends the command with no return buffer and no window, and returns only the numeric result.
    return mci::mciSendString(command.c_str(), nullptr, 0, nullptr);
}

// The service sounds fewer voices than FluidSynth's default: none of our songs may need more.
TEST(Synth, OurSongsNeverRunOutOfVoices)
{
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
        fluid_set_log_function(level, nullptr, nullptr);
    for (const char* song : {"ZV1.mid", "ZV2.mid", "ZV3.mid", "ZV4.mid", "ZV5.mid"}) {
        SCOPED_TRACE(song);
        fluid_settings_t* settings = new_fluid_settings();
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        // Dynamic sample loading is turned on to match the service, so the voice count is measured
        // under the same loading.
        fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
        fluid_synth_t* synth = new_fluid_synth(settings);
        ASSERT_NE(fluid_synth_sfload(synth, "/usr/share/sounds/sf2/default-GM.sf2", 1), FLUID_FAILED);
        fluid_player_t* player = new_fluid_player(synth);
        fluid_player_add(player, (std::string(ZV_RUNTIME_DIR) + "/" + song).c_str());
        fluid_player_play(player);
        float left[1024], right[1024];
        float* out[2] = {left, right};
        float* effects[4] = {left, right, left, right};
        int peak = 0;
        // At most 600 seconds, in blocks of 1024 frames at 44100 Hz, ending early once the player
        // stops.
        for (int block = 0; block < 600 * 44100 / 1024 && fluid_player_get_status(player) == FLUID_PLAYER_PLAYING; ++block) {
            fluid_synth_process(synth, 1024, 4, effects, 2, out);
            peak = std::max(peak, fluid_synth_get_active_voice_count(synth));
        }
        EXPECT_GT(peak, 0);
        EXPECT_LE(peak, platform::synth::kVoices);
        delete_fluid_player(player);
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
}

// A soundfont may make the synthesizer crawl: stopping or closing a song must not wait for its render, or the
// end of the show would.
TEST(Synth, StopAndCloseNeverWaitForASlowRender)
{
    e2e::Pulse pulse;
    ASSERT_TRUE(pulse.ok());
    ::setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    e2e::TempDir dir;
    ASSERT_TRUE(testfont::write(dir.path() + "/slow.sf2", testfont::crawling()));
    ASSERT_TRUE(testsong::write(dir.path() + "/tune.mid", testsong::note(500, 0)));

    // Restarts the service with the slow font; it must report ready before any command is sent.
    mci::testing::restart(dir.path() + "/slow.sf2");
    ASSERT_TRUE(mci::testing::waitUntilReady(30000));
    ASSERT_EQ(send("open " + dir.path() + "/tune.mid type sequencer alias song"), 0u);
    ASSERT_EQ(send("play song"), 0u);
    bool slow = false;
    // Polls every 5 ms, up to 1000 times, until the service reports a render in progress.
    for (int i = 0; i < 1000 && !slow; ++i) {
        slow = mci::testing::rendering();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(slow) << "the song never started rendering";

    // Each answer comes while the render it would otherwise wait for still runs.
    EXPECT_EQ(send("stop song"), 0u);
    // The stop was answered while that render was still running, so the answer did not wait for
    // it.
    EXPECT_TRUE(mci::testing::rendering());
    EXPECT_EQ(send("play song"), 0u);
    EXPECT_EQ(send("close song"), 0u);
    EXPECT_TRUE(mci::testing::rendering());
    // Called with no argument, restart leaves the slow font behind so later tests do not inherit
    // it.
    mci::testing::restart();
}

} // namespace
