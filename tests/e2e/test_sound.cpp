#include "platform/mci.h"
#include "platform/process.h"
#include "tests/support/harness.h"
#include "tests/support/testsong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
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
// "close", and not disturbed by a second open under its alias. Played again soon after
// the close, with the output still open, it is heard at once: nothing queued before
// the play stands in front of it.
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
    std::this_thread::sleep_for(std::chrono::milliseconds(400)); // the output stays open a second
    const auto replaying = Clock::now();
    ASSERT_EQ(send("open " + song + " type sequencer alias song"), 0u);
    ASSERT_EQ(send("play song"), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(send("close song"), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const std::vector<double> rms = pulse.stopRecording(10);
    ASSERT_GT(rms.size(), 200u);

    const std::vector<double> lead(rms.begin() + 5, rms.begin() + 30);
    const double noise = *std::max_element(lead.begin(), lead.end());
    const double threshold = std::max(0.01, 10 * noise);
    const auto first = std::find_if(rms.begin(), rms.end(), [&](double v) { return v > threshold; });
    ASSERT_NE(first, rms.end()) << "nothing was heard";
    // The first playing ends where 200 ms of silence begin; the second starts after it.
    auto last = first;
    while (last + 21 < rms.end() && std::any_of(last + 1, last + 21, [&](double v) { return v > threshold; }))
        ++last;
    while (*last <= threshold)
        --last;
    const auto again = std::find_if(last + 1, rms.end(), [&](double v) { return v > threshold; });
    ASSERT_NE(again, rms.end()) << "the song played again was not heard";
    const auto lastAgain = std::find_if(rms.rbegin(), rms.rend(), [&](double v) { return v > threshold; }).base() - 1;

    // Loud all the way from the start to the close, the refused open included.
    const double heardMs = 10.0 * static_cast<double>(last - first + 1);
    const double playedMs = ms(closing - started);
    // A play and a close both drop what is queued, so the song is heard from its play
    // to its close, less the sound server's own latency at the start.
    EXPECT_GT(heardMs, playedMs - 120) << "the sound broke off before the close";
    // Judged over 50 ms: a loaded machine may drop one audio period, a stopped song
    // leaves far more than that silent.
    for (auto it = first; it + 5 <= last; it += 5) {
        const double window = std::accumulate(it, it + 5, 0.0) / 5;
        EXPECT_GT(window, threshold) << "a gap at " << 10 * (it - first) << " ms";
    }
    const std::vector<double> loud(first, last);
    std::vector<double> sorted = loud;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_GT(sorted[sorted.size() / 2], 0.01) << "too quiet to be heard"; // -40 dB full scale
    EXPECT_GT(sorted[sorted.size() / 2], 50 * noise);

    // Silent within 50 ms of the close, and silent from then on until the next play.
    EXPECT_LT(heardMs, playedMs + 50) << "heard " << heardMs << " ms for " << playedMs << " ms of play";

    // The silence lasts from the close (heard to its slice) to the next play, plus the
    // time that play takes to be heard.
    const double heardAfterPlayMs = 10.0 * static_cast<double>(again - last) - ms(replaying - closing);
    EXPECT_LT(heardAfterPlayMs, 120) << "the song played again was heard only after " << heardAfterPlayMs << " ms";
    for (auto it = lastAgain + 1; it != rms.end(); ++it)
        EXPECT_LE(*it, threshold);
    EXPECT_GT(rms.end() - lastAgain, 30) << "the recording ended before the silence";
}

// The output closes once nothing sounds, however the song went quiet, and opens again
// for the next sound: heard as a sound, a silence, and the next sound at length.
TEST(Sound, OutputClosesWhenQuietAndOpensAgainForTheNextSong)
{
    e2e::TempDir dir;
    const std::string shortSong = dir.path() + "/short.mid";
    const std::string longSong = dir.path() + "/long.mid";
    ASSERT_TRUE(testsong::write(shortSong, testsong::note(300, 19, 60)));
    // New notes every eighth, so that a stopped song sounds again soon after its play.
    ASSERT_TRUE(testsong::write(longSong, testsong::dense(6)));
    const auto open = [](const std::string& file) { return "open " + file + " type sequencer alias song"; };
    struct Row {
        const char* quiet;
        std::string first;
        std::vector<std::string> toQuiet, again;
    };
    const Row rows[] = {
        {"played to its end", shortSong, {}, {"close song", open(longSong), "play song"}},
        {"stopped", longSong, {"stop song"}, {"play song"}},
        {"closed", longSong, {"close song"}, {open(longSong), "play song"}},
    };
    mci::testing::restart();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.quiet);
        // A sound server of its own for each case: one recording per null sink is dependable.
        e2e::Pulse pulse;
        ASSERT_TRUE(pulse.ok());
        ::setenv("PULSE_SERVER", pulse.server().c_str(), 1);
        ASSERT_TRUE(pulse.startRecording());
        ASSERT_TRUE(pulse.waitUntilRecording());
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the noise floor
        ASSERT_EQ(send(open(r.first)), 0u);
        ASSERT_EQ(send("play song"), 0u);
        ASSERT_TRUE(mci::testing::waitUntilReady(30000));
        EXPECT_TRUE(mci::testing::waitForOutput(true, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const auto& command : r.toQuiet)
            EXPECT_EQ(send(command), 0u) << command;
        ASSERT_TRUE(mci::testing::waitForOutput(false, 8000)) << "the output stayed open";
        for (const auto& command : r.again)
            EXPECT_EQ(send(command), 0u) << command;
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        send("close song");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::vector<double> rms = pulse.stopRecording(10);
        ASSERT_GT(rms.size(), 150u);

        // Runs of sound; a gap under 300 ms (a busy machine's sound server) stays inside
        // a run, the output only closes after a second of silence.
        const double noise = *std::max_element(rms.begin() + 5, rms.begin() + 25);
        const double threshold = std::max(0.01, 10 * noise);
        std::vector<std::pair<std::size_t, std::size_t>> runs; // first and last slice
        for (std::size_t i = 0; i < rms.size(); ++i) {
            if (rms[i] <= threshold)
                continue;
            if (!runs.empty() && i - runs.back().second <= 30)
                runs.back().second = i;
            else
                runs.emplace_back(i, i);
        }
        ASSERT_GE(runs.size(), 2u) << "no sound after the output closed";
        const auto& [from, to] = runs.back();
        const std::size_t silence = from - runs[runs.size() - 2].second;
        EXPECT_GT(silence, 50u) << "silent for only " << 10 * silence << " ms";
        EXPECT_GT(to - from, 40u) << "heard again for only " << 10 * (to - from) << " ms of 800 ms";
        ASSERT_TRUE(mci::testing::waitForOutput(false, 8000)) << "the output stayed open";
    }
}

// As the child of the test below: a song asked for with neither a sound server nor a
// sound card, or with a soundfont that does not load. Exits 0 when every answer was
// right, 3 when this machine can play.
const bool g_noDeviceChildRan = [] {
    const char* song = std::getenv("ZV_SOUND_CHILD_NO_DEVICE");
    if (!song)
        return false;
    if (const char* soundfont = std::getenv("ZV_SOUND_CHILD_SOUNDFONT"))
        mci::testing::restart(soundfont);
    int status = 0;
    if (send(std::string("open ") + song + " type sequencer alias song") != 0 || send("play song") != 0)
        status = 1;
    if (mci::testing::waitUntilReady(30000))
        platform::process::endNow(3);
    if (send(std::string("open ") + song + " type sequencer alias other") != mci::NoOutputDevice)
        status = 1;
    if (send("play song") != mci::NoOutputDevice || send("close song") != 0)
        status = 1;
    platform::process::endNow(status);
}();

TEST(Sound, NoSoundDeviceAnswersWithoutWritingToStandardError)
{
    e2e::TempDir dir;
    const std::string song = dir.path() + "/tone.mid";
    ASSERT_TRUE(testsong::write(song, testsong::note(500)));
    const std::string garbage = dir.path() + "/garbage.sf2";
    ASSERT_TRUE(testsong::write(garbage, std::string(5000, 'x')));
    struct Row {
        const char* what;
        std::string soundfont; // empty: the system's
    };
    const Row rows[] = {
        {"no sound server or card", {}},
        // Its loader's library has its own say about a file it cannot read.
        {"a soundfont that does not load", garbage},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto env = e2e::cleanEnvironment(dir.path(), {}, "unix:" + dir.path() + "/no-sound-server");
        env["ZV_SOUND_CHILD_NO_DEVICE"] = song;
        if (!r.soundfont.empty())
            env["ZV_SOUND_CHILD_SOUNDFONT"] = r.soundfont;
        e2e::Process child;
        ASSERT_TRUE(child.start({"/proc/self/exe"}, env, dir.path(), dir.path()));
        ASSERT_TRUE(child.waitExit(30000)) << "the process did not end";
        if (child.exitCode() == 3)
            GTEST_SKIP() << "this machine has a sound card";
        EXPECT_EQ(child.exitCode(), 0) << "a wrong answer";
        EXPECT_EQ(child.stderrText(), "");
    }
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
    // 800 ms played, less the sound server's latency at the start.
    EXPECT_GT(heardMs, 700);
    EXPECT_LT(heardMs, 1000) << "the song went on after the end";
    for (auto it = last + 1; it != rms.end(); ++it)
        EXPECT_LE(*it, 0.01);
}

} // namespace
