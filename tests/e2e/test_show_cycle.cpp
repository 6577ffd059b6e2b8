// The show's cycle as the binary runs it: what is heard and where the first craft flies.
#include "tests/e2e/show_session.h"

#include <chrono>

namespace {

using e2e::ShowSession;
using Clock = std::chrono::steady_clock;

using e2e::kSilence;
using e2e::kSound;
using e2e::loudest;

// Every test gets a fresh 640 by 480 server, with the pointer placed before the show starts.
class Cycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.ok());
        x.xdotool({"mousemove", "320", "240"});
    }
    e2e::Xvfb x{640, 480};
};

// Records while the show runs; slice i covers [i, i+1) x 50 ms after the window mapped.
std::vector<double> recordShow(const e2e::Xvfb& x, e2e::Pulse& pulse, const std::string& code, int seconds)
{
    // Recording starts before the process does, so the run's first sound is in the recording.
    ShowSession show(x, code, pulse.server());
    EXPECT_TRUE(pulse.startRecording());
    EXPECT_TRUE(pulse.waitUntilRecording());
    const auto recording = Clock::now();
    EXPECT_TRUE(show.start());
    EXPECT_FALSE(show.waitForWindow().empty()) << show.process.stderrText();
    const auto mapped = Clock::now();
    e2e::sleepMs(seconds * 1000);
    // The show must still be running: nothing ended it early during the wait.
    EXPECT_TRUE(show.process.running()) << show.process.stderrText();
    std::vector<double> slices = pulse.stopRecording(50);
    // Whole 50 ms slices between the start of recording and the window's mapping; with 1230 ms, 24
    // slices are dropped, so slice 0 begins within 50 ms of the mapping. min keeps a short
    // recording from being overrun.
    const auto skip = static_cast<std::size_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(mapped - recording).count() / 50);
    slices.erase(slices.begin(), slices.begin() + static_cast<std::ptrdiff_t>(std::min(skip, slices.size())));
    return slices;
}

TEST_F(Cycle, WithMusicTheTitleIsSilentAndTheIntroAudible)
{
    e2e::Pulse pulse;
    ASSERT_TRUE(pulse.ok());
    const std::vector<double> slices = recordShow(x, pulse, "1", 9);
    // Nine seconds at 20 slices a second would be 180; 170 allows for a few lost at the edges.
    ASSERT_GE(slices.size(), 170u) << "a recording as long as the run";
    EXPECT_LT(loudest(slices, 0.3, 4.6), kSilence) << "the title phase is silent";
    EXPECT_GT(loudest(slices, 5.5, 8.5), kSound) << "ZV1.mid plays from the intro on";
}

TEST_F(Cycle, WithMusicOffNothingIsHeard)
{
    e2e::Pulse pulse;
    ASSERT_TRUE(pulse.ok());
    const std::vector<double> slices = recordShow(x, pulse, "3", 14);
    // Fourteen seconds would give 280 slices; 270 leaves the same margin.
    ASSERT_GE(slices.size(), 270u) << "a recording as long as the run";
    EXPECT_LT(loudest(slices, 0, 14), kSilence);
}

TEST_F(Cycle, TheFirstCraftFliesItsPath)
{
    ASSERT_TRUE(e2e::picturesBuiltIn());
    ShowSession show(x, "3");
    ASSERT_TRUE(show.start());
    ASSERT_FALSE(show.waitForWindow().empty()) << show.process.stderrText();
    e2e::sleepMs(11500); // title and intro take 10 s; then about 100 ticks of the first flight

    bool seen = false;
    // Up to five screenshots, stopping at the first that shows the craft on its path.
    for (int attempt = 0; attempt < 5 && !seen; ++attempt) {
        const QImage shot = show.screenshot();
        ASSERT_FALSE(shot.isNull());
        seen = e2e::firstCraftOnItsPath(shot);
    }
    EXPECT_TRUE(seen) << "BrelvinPic on its way from the top right to the bottom left";
    EXPECT_TRUE(show.process.running());
}

} // namespace
