#include "platform/mci.h"
#include "platform/process.h"
#include "tests/e2e/harness.h"
#include "tests/testsong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace mci = platform::mci;
using Clock = std::chrono::steady_clock;

unsigned send(const std::string& command)
{
    return mci::mciSendString(command.c_str(), nullptr, 0, nullptr);
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// A song heard through a private sound server: loud while it plays, gone right after
// "close", and not disturbed by a second open under its alias.
TEST(Sound, PlaysAudiblyAndStopsAtOnceOnClose)
{
    e2e::Pulse pulse;
    ASSERT_TRUE(pulse.ok());
    ::setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    mci::testing::restart();
    e2e::TempDir dir;
    const std::string song = dir.path() + "/tone.mid";
    const std::string other = dir.path() + "/other.mid";
    ASSERT_TRUE(testsong::write(song, testsong::note(6000, 19, 60)));
    ASSERT_TRUE(testsong::write(other, testsong::note(6000, 0, 40)));

    ASSERT_TRUE(pulse.startRecording());
    ASSERT_TRUE(pulse.waitUntilRecording());
    std::this_thread::sleep_for(std::chrono::milliseconds(400)); // quiet lead-in: the noise floor
    ASSERT_EQ(send("open " + song + " type sequencer alias song"), 0u);
    ASSERT_EQ(send("play song"), 0u);
    ASSERT_TRUE(mci::testing::waitUntilReady(30000));
    const auto started = Clock::now(); // the waiting song starts when the synthesizer is ready

    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(send("open " + other + " type sequencer alias song"), mci::AliasInUse);
    EXPECT_EQ(send("play song"), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const auto closing = Clock::now();
    ASSERT_EQ(send("close song"), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const std::vector<double> rms = pulse.stopRecording(10);
    ASSERT_GT(rms.size(), 150u);

    const std::vector<double> lead(rms.begin() + 5, rms.begin() + 30);
    const double noise = *std::max_element(lead.begin(), lead.end());
    const double threshold = std::max(0.01, 10 * noise);
    const auto first = std::find_if(rms.begin(), rms.end(), [&](double v) { return v > threshold; });
    ASSERT_NE(first, rms.end()) << "nothing was heard";
    const auto last = std::find_if(rms.rbegin(), rms.rend(), [&](double v) { return v > threshold; }).base() - 1;

    // Loud all the way from the start to the close, the refused open included.
    const double heardMs = 10.0 * static_cast<double>(last - first + 1);
    const double playedMs = ms(closing - started);
    EXPECT_GT(heardMs, playedMs - 100) << "the sound broke off before the close";
    for (auto it = first; it < last; ++it)
        EXPECT_GT(*it, threshold) << "a gap at " << 10 * (it - first) << " ms";
    const std::vector<double> loud(first, last);
    std::vector<double> sorted = loud;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_GT(sorted[sorted.size() / 2], 0.01) << "too quiet to be heard"; // -40 dB full scale
    EXPECT_GT(sorted[sorted.size() / 2], 50 * noise);

    // Silent within 100 ms of the close, and silent from then on.
    EXPECT_LT(heardMs, playedMs + 100) << "heard " << heardMs << " ms for " << playedMs << " ms of play";
    for (auto it = last + 1; it != rms.end(); ++it)
        EXPECT_LE(*it, threshold);
    EXPECT_GT(rms.end() - last, 30) << "the recording ended before the silence";
}

// When started as the child of the test below, this binary plays a song and ends
// the process at once, before any test runs.
const bool g_childRan = [] {
    const char* song = std::getenv("ZV_SOUND_CHILD_SONG");
    if (!song)
        return false;
    send(std::string("open ") + song + " type sequencer alias song");
    send("play song");
    mci::testing::waitUntilReady(30000);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    platform::process::endNow(0);
}();

TEST(Sound, EndingTheProcessSilencesTheSong)
{
    e2e::Pulse pulse;
    ASSERT_TRUE(pulse.ok());
    e2e::TempDir dir;
    const std::string song = dir.path() + "/tone.mid";
    ASSERT_TRUE(testsong::write(song, testsong::note(6000, 19, 60)));
    auto env = e2e::cleanEnvironment(dir.path(), {}, pulse.server());
    env["ZV_SOUND_CHILD_SONG"] = song;
    ASSERT_TRUE(pulse.startRecording());
    ASSERT_TRUE(pulse.waitUntilRecording());
    e2e::Process child;
    ASSERT_TRUE(child.start({"/proc/self/exe"}, env, {}, dir.path()));
    ASSERT_TRUE(child.waitExit(30000)) << "the process did not end";
    EXPECT_EQ(child.exitCode(), 0) << child.stderrText();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<double> rms = pulse.stopRecording(10);

    const auto first = std::find_if(rms.begin(), rms.end(), [](double v) { return v > 0.01; });
    ASSERT_NE(first, rms.end()) << "nothing was heard";
    const auto last = std::find_if(rms.rbegin(), rms.rend(), [](double v) { return v > 0.01; }).base() - 1;
    const double heardMs = 10.0 * static_cast<double>(last - first + 1);
    EXPECT_GT(heardMs, 700);
    EXPECT_LT(heardMs, 1000) << "the song went on after the end";
    for (auto it = last + 1; it != rms.end(); ++it)
        EXPECT_LE(*it, 0.01);
}

} // namespace
