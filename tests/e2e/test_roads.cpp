// The two roads through the program, each in one process, as a user meets them: what is
// seen, what is heard, what the keys and the mouse do, and what is left on disk.
#include "tests/e2e/show_session.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <csignal>

namespace {

using Clock = std::chrono::steady_clock;
using e2e::kSilence;
using e2e::kSound;
using e2e::loudest;
using e2e::waitFor;

constexpr char kSetupTitle[] = "Zentrova Screen Saver Setup";

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The number of visible windows of a process.
int visibleWindows(const e2e::Xvfb& x, int pid)
{
    const std::string out = x.query({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
    return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
}

// Takes screenshots until one satisfies seen, up to ms; the last one taken.
QImage screenUntil(const e2e::Session& session, const std::function<bool(const QImage&)>& seen, int ms)
{
    QImage shot;
    waitFor([&] { return seen(shot = session.screenshot()); }, ms);
    return shot;
}

// True when the first flight's background shows at its place: the top left corner.
bool firstBackgroundShown(const QImage& shot)
{
    return e2e::showsAt(shot, QImage(QStringLiteral(":/pictures/Star01Pic.bmp")), 0, 0);
}

// A window's top left corner on the screen, from xwininfo.
QPoint windowCorner(const e2e::Xvfb& x, const std::string& id)
{
    const std::string info = x.query({"xwininfo", "-id", id});
    auto number = [&](const std::string& label) {
        const auto at = info.find(label);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + label.size());
    };
    return {number("Absolute upper-left X:"), number("Absolute upper-left Y:")};
}

TEST(Roads, AShowFromTitleToTheMovementThatEndsIt)
{
    ASSERT_TRUE(e2e::picturesBuiltIn());
    e2e::Xvfb x(1024, 768);
    ASSERT_TRUE(x.ok());
    e2e::Pulse pulse;
    ASSERT_TRUE(pulse.ok());
    x.xdotool({"mousemove", "512", "384"});
    e2e::ShowSession show(x, "2", pulse.server()); // music and backgrounds on

    ASSERT_TRUE(pulse.startRecording());
    ASSERT_TRUE(pulse.waitUntilRecording());
    const auto recording = Clock::now();
    ASSERT_TRUE(show.start("/s"));
    ASSERT_FALSE(show.waitForWindow().empty()) << show.process.stderrText();
    const double mapped = secondsSince(recording);

    // The title alone, centred across and an eleventh of the way down.
    const QImage title(QStringLiteral(":/pictures/ZentrovaPic.bmp"));
    const QPoint titleAt(371, 59); // (15360 - 4230) / 2 and (11520 - 1800) / 11 twips
    const auto titleShown = [&](const QImage& s) { return e2e::showsAt(s, title, titleAt.x(), titleAt.y()); };
    const QImage first = screenUntil(show, titleShown, 4000);
    ASSERT_EQ(first.size(), QSize(1024, 768));
    EXPECT_TRUE(titleShown(first));
    int lit = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x0 = 0; x0 < first.width(); ++x0)
            if (!QRect(titleAt, title.size()).contains(x0, y) && (first.pixel(x0, y) & 0xffffff) != 0)
                ++lit;
    EXPECT_EQ(lit, 0) << "black everywhere but the title";

    // 10 s after the load the first flight starts over its background.
    e2e::sleepMs(static_cast<int>((mapped + 10.2 - secondsSince(recording)) * 1000));
    const QImage flight = screenUntil(
        show, [](const QImage& s) { return firstBackgroundShown(s) && e2e::firstCraftOnItsPath(s); }, 6000);
    EXPECT_TRUE(firstBackgroundShown(flight)) << "Star01Pic in the top left corner";
    EXPECT_TRUE(e2e::firstCraftOnItsPath(flight)) << "BrelvinPic on its way";

    x.xdotool({"mousemove", "100", "400"});
    EXPECT_FALSE(show.endsWithin(700)) << "the first movement is absorbed";
    const double beforeEnd = secondsSince(recording);
    x.xdotool({"mousemove", "110", "400"});
    const auto moved = Clock::now();
    ASSERT_TRUE(show.endsWithin(10000)) << "the second movement ends the show";
    const double endedAfter = secondsSince(moved);
    const double ended = secondsSince(recording);
    EXPECT_LT(endedAfter, 1.0) << "the process is gone within a second";
    EXPECT_EQ(show.process.exitCode(), 0) << show.process.stderrText();
    EXPECT_EQ(show.process.stderrText(), "");
    e2e::sleepMs(700);

    const std::vector<double> slices = pulse.stopRecording(50);
    ASSERT_GE(static_cast<double>(slices.size()), (ended + 0.5) * 20) << "a recording past the end";
    EXPECT_LT(loudest(slices, mapped + 0.3, mapped + 4.5), kSilence) << "the title phase is silent";
    EXPECT_GT(loudest(slices, mapped + 5.5, mapped + 10), kSound) << "ZV1.mid from the intro on";
    EXPECT_GT(loudest(slices, beforeEnd - 1, beforeEnd), kSound) << "still playing at the end";
    EXPECT_LT(loudest(slices, ended + 0.25, ended + 10), kSilence) << "the sound stops with the show";
}

TEST(Roads, ASetupWithATestRunThenOk)
{
    ASSERT_TRUE(e2e::picturesBuiltIn());
    e2e::Xvfb x(1024, 768);
    ASSERT_TRUE(x.ok());
    e2e::Pulse pulse;
    ASSERT_TRUE(pulse.ok());
    x.xdotool({"mousemove", "1000", "700"}); // away from the dialog: nothing drawn hovered
    e2e::Session setup(x, pulse.server());
    ASSERT_FALSE(setup.stored()) << "no settings file";

    ASSERT_TRUE(pulse.startRecording());
    ASSERT_TRUE(pulse.waitUntilRecording());
    const auto recording = Clock::now();
    ASSERT_TRUE(setup.start({}));
    const std::string dialog = x.waitForWindow(kSetupTitle);
    ASSERT_FALSE(dialog.empty()) << setup.process.stderrText();
    const double shown = secondsSince(recording);
    EXPECT_TRUE(waitFor([&] { return loudest(pulse.levels(), shown, 1e9) > kSound; }, 30000))
        << "the setup song is heard";

    // The song box as it looks checked, before any key.
    const QRect songBox(windowCorner(x, dialog) + QPoint(152, 304), QSize(129, 33));
    const QImage before = setup.screenshot().copy(songBox);
    ASSERT_FALSE(before.isNull());

    ASSERT_TRUE(x.pressKeys(dialog, {"alt+u", "alt+b"})); // music off, background on
    ASSERT_TRUE(x.pressKeys(dialog, {"alt+t"}, 0));
    ASSERT_TRUE(waitFor([&] { return visibleWindows(x, setup.process.pid()) >= 2; }, 10000)) << "the show runs";
    const double showing = secondsSince(recording);
    EXPECT_EQ(setup.stored(), std::string(" 4 \r\n")) << "stored before the show";

    // The first flight starts 10 s after the show's load: its background is shown.
    e2e::sleepMs(static_cast<int>((showing + 10.2 - secondsSince(recording)) * 1000));
    EXPECT_TRUE(firstBackgroundShown(screenUntil(setup, firstBackgroundShown, 6000)));

    ASSERT_TRUE(x.xdotool({"key", "q"}));
    ASSERT_TRUE(waitFor([&] { return visibleWindows(x, setup.process.pid()) == 1; }, 10000)) << "the show ended";
    EXPECT_EQ(x.findWindow(kSetupTitle), dialog) << "the dialog is back";
    EXPECT_TRUE(setup.process.running());
    // Repainted as it was: the song box still checked.
    EXPECT_TRUE(waitFor([&] { return setup.screenshot().copy(songBox) == before; }, 5000))
        << "\"&Setup Music on\" still checked";

    ASSERT_TRUE(x.pressKeys(dialog, {"alt+v"}));
    const std::string version = x.waitForWindow("Version-Info");
    ASSERT_FALSE(version.empty()) << "Version opens";
    ASSERT_TRUE(x.pressKeys(version, {"Return"}));
    EXPECT_TRUE(waitFor([&] { return x.findWindow("Version-Info").empty(); }, 5000)) << "and closes";

    ASSERT_TRUE(x.pressKeys(dialog, {"alt+o"}, 0));
    ASSERT_TRUE(setup.process.waitExit(10000)) << "Ok ends the process";
    EXPECT_EQ(setup.process.exitCode(), 0);
    EXPECT_EQ(setup.process.stderrText(), "");
    EXPECT_EQ(setup.stored(), std::string("\x20\x34\x20\x0D\x0A"));

    const std::vector<double> slices = pulse.stopRecording(50);
    // Test closed the song before the show's window came up.
    EXPECT_LT(loudest(slices, showing + 0.2, 1e9), kSilence) << "silent from Test on: show, dialog and Version";
}

} // namespace
