// Faults the program meets on a desktop: killed, its display gone, no sound, settings it
// cannot write, no home, a second start. It survives each, and loses nothing it had.
#include "tests/e2e/show_session.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using e2e::ShowSession;
using e2e::waitFor;

constexpr char kSetupTitle[] = "Zentrova Screen Saver Setup";

int visibleWindows(const e2e::Xvfb& x, int pid)
{
    const std::string out = x.query({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
    return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
}

// The title where the load puts it on a 640 x 480 screen.
bool titleShown(const QImage& shot)
{
    return e2e::showsAt(shot, QImage(QStringLiteral(":/pictures/ZentrovaPic.bmp")), 179, 33);
}

class Faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.ok()) << "Xvfb did not start";
        ASSERT_TRUE(e2e::picturesBuiltIn());
        x.xdotool({"mousemove", "320", "240"});
    }

    // Two movements end a show; true when it then ends cleanly.
    bool endShow(e2e::Process& show)
    {
        x.xdotool({"mousemove", "100", "400"});
        e2e::sleepMs(200);
        x.xdotool({"mousemove", "110", "400"});
        return show.waitExit(10000) && show.exitCode() == 0;
    }

    // Runs a test from the open setup dialog; true once the show's window is up.
    bool startTestRun(const e2e::Session& setup, const std::string& dialog)
    {
        return x.pressKeys(dialog, {"alt+t"}, 0)
            && waitFor([&] { return visibleWindows(x, setup.process.pid()) == 2; }, 10000);
    }

    // Ends the test run with a key; true once the dialog is the only window again.
    bool endTestRun(const e2e::Session& setup)
    {
        return x.xdotool({"key", "q"}) && waitFor([&] { return visibleWindows(x, setup.process.pid()) == 1; }, 10000);
    }

    // Records the sound server from now on; true once a song is heard within ms.
    static bool heardWithin(e2e::Pulse& pulse, int ms)
    {
        return pulse.startRecording() && pulse.waitUntilRecording()
            && waitFor([&] { return e2e::loudest(pulse.levels(), 0, 1e9) > e2e::kSound; }, ms);
    }

    e2e::Xvfb x{640, 480};
};

TEST_F(Faults, AKilledShowLeavesNoLockBehindAndStartsAgain)
{
    ShowSession show(x, "3");
    ASSERT_TRUE(show.start());
    ASSERT_FALSE(show.waitForWindow().empty()) << show.process.stderrText();
    show.process.kill(SIGKILL);
    ASSERT_TRUE(show.process.waitExit(5000));
    const auto showWindows = [&] { return x.query({"xdotool", "search", "--onlyvisible", "--classname", "zentrova"}); };
    ASSERT_TRUE(waitFor([&] { return showWindows().empty(); }, 5000)) << "the killed show's window is gone";
    EXPECT_TRUE(fs::exists(fs::path(show.home()) / "run" / "zentrova.lock")) << "the lock file stays, unheld";

    ASSERT_TRUE(show.start());
    ASSERT_FALSE(show.waitForWindow().empty()) << "the next show starts: " << show.process.stderrText();
    EXPECT_TRUE(waitFor([&] { return titleShown(show.screenshot()); }, 4000)) << "with its title";
    EXPECT_TRUE(endShow(show.process)) << show.process.stderrText();
}

TEST_F(Faults, TheXServerKilledWhileASongPlaysEndsTheProcessAndTheSound)
{
    e2e::Pulse pulse;
    ASSERT_TRUE(pulse.ok());
    ShowSession show(x, "1", pulse.server());
    ASSERT_TRUE(pulse.startRecording());
    ASSERT_TRUE(pulse.waitUntilRecording());
    const auto recording = Clock::now();
    ASSERT_TRUE(show.start());
    ASSERT_FALSE(show.waitForWindow().empty()) << show.process.stderrText();
    ASSERT_TRUE(waitFor([&] { return e2e::loudest(pulse.levels(), 0, 1e9) > e2e::kSound; }, 30000))
        << "the intro's song plays";

    const auto killed = Clock::now();
    x.kill();
    ASSERT_TRUE(show.endsWithin(10000)) << "no hang";
    const double endedAfter = std::chrono::duration<double>(Clock::now() - killed).count();
    const double ended = std::chrono::duration<double>(Clock::now() - recording).count();
    EXPECT_LT(endedAfter, 2.0) << "ended within 2 s of the X server";
    // Status 1 from the program itself: no signal ended it, so no core was dumped.
    EXPECT_EQ(show.process.exitCode(), 1);
    // The toolkit says so (and a paint or the X library cut off by the loss may add a line).
    const std::string err = show.process.stderrText();
    EXPECT_NE(err.find("zentrova: The X11 connection broke"), std::string::npos) << err;
    e2e::sleepMs(500);
    const std::vector<double> slices = pulse.stopRecording(50);
    EXPECT_LT(e2e::loudest(slices, ended + 0.25, 1e9), e2e::kSilence) << "the song ends with it";
}

// No sound server to reach and no sound card configured.
void withoutSound(std::map<std::string, std::string>& env, const std::string& home)
{
    env["PULSE_SERVER"] = "unix:" + home + "/no-sound-server";
    const std::string noCards = home + "/no-sound-cards.conf";
    std::ofstream(noCards) << "";
    env["ALSA_CONFIG_PATH"] = noCards;
}

TEST_F(Faults, WithoutSoundTheShowRunsSilentThroughItsFirstFlight)
{
    ShowSession show(x, "1"); // music on
    withoutSound(show.env(), show.home());
    ASSERT_TRUE(show.start());
    ASSERT_FALSE(show.waitForWindow().empty()) << show.process.stderrText();
    const auto mapped = Clock::now();
    EXPECT_TRUE(waitFor([&] { return titleShown(show.screenshot()); }, 4000));
    e2e::sleepMs(static_cast<int>(10200 - std::chrono::duration<double, std::milli>(Clock::now() - mapped).count()));
    EXPECT_TRUE(waitFor([&] { return e2e::firstCraftOnItsPath(show.screenshot()); }, 6000))
        << "past the intro and its song, the first craft flies";
    EXPECT_TRUE(endShow(show.process)) << show.process.stderrText();
    EXPECT_EQ(show.process.stderrText(), "") << "nothing to say about the sound";
}

TEST_F(Faults, WithoutSoundTheDialogRunsSilentAndStores)
{
    e2e::Session setup(x);
    withoutSound(setup.env(), setup.home());
    ASSERT_TRUE(setup.start({}));
    const std::string dialog = x.waitForWindow(kSetupTitle);
    ASSERT_FALSE(dialog.empty()) << setup.process.stderrText();
    ASSERT_TRUE(x.pressKeys(dialog, {"alt+s", "alt+s"})) << "the song box off and on";
    ASSERT_TRUE(startTestRun(setup, dialog));
    e2e::sleepMs(6000); // past the show's first song
    EXPECT_TRUE(setup.process.running());
    ASSERT_TRUE(endTestRun(setup));
    ASSERT_TRUE(x.pressKeys(dialog, {"alt+b", "alt+o"}, 0));
    ASSERT_TRUE(setup.process.waitExit(10000));
    EXPECT_EQ(setup.process.exitCode(), 0);
    EXPECT_EQ(setup.process.stderrText(), "") << "nothing to say about the sound";
    EXPECT_EQ(setup.stored(), std::string(" 2 \r\n"));
}

// A sound server that restarts (a crash, an upgrade) carries the show's song again
// once it is back, with nothing said on standard error.
TEST_F(Faults, TheSoundServerRestartedWhileASongPlaysCarriesItAgain)
{
    e2e::Pulse pulse;
    ASSERT_TRUE(pulse.ok());
    ShowSession show(x, "1", pulse.server());
    ASSERT_TRUE(pulse.startRecording());
    ASSERT_TRUE(pulse.waitUntilRecording());
    ASSERT_TRUE(show.start());
    ASSERT_FALSE(show.waitForWindow().empty()) << show.process.stderrText();
    ASSERT_TRUE(waitFor([&] { return e2e::loudest(pulse.levels(), 0, 1e9) > e2e::kSound; }, 30000))
        << "the intro's song plays";

    pulse.kill();
    e2e::sleepMs(3000);
    ASSERT_TRUE(pulse.start()) << "the sound server starts again at the same address";
    EXPECT_TRUE(heardWithin(pulse, 10000)) << "the song is heard again within 10 s";
    EXPECT_TRUE(endShow(show.process)) << show.process.stderrText();
    EXPECT_EQ(show.process.stderrText(), "");
}

// The show starts while no sound server answers (and no sound card is there); the
// server comes up while the intro's song should sound, and the song is heard.
TEST_F(Faults, ASoundServerThatComesUpAfterTheShowStartedIsUsed)
{
    e2e::Pulse pulse(false);
    ShowSession show(x, "1", pulse.server());
    const std::string noCards = show.home() + "/no-sound-cards.conf";
    std::ofstream(noCards) << "";
    show.env()["ALSA_CONFIG_PATH"] = noCards;
    ASSERT_TRUE(show.start());
    ASSERT_FALSE(show.waitForWindow().empty()) << show.process.stderrText();
    e2e::sleepMs(7000); // past the title: the intro's song is asked for, with nothing to play it
    ASSERT_TRUE(pulse.start());
    EXPECT_TRUE(heardWithin(pulse, 10000)) << "the song is heard within 10 s of the server";
    EXPECT_TRUE(endShow(show.process)) << show.process.stderrText();
    EXPECT_EQ(show.process.stderrText(), "");
}

TEST_F(Faults, SettingsThatCannotBeWrittenStayAsTheyWere)
{
    struct Row {
        const char* what;
        std::function<void(e2e::Session&)> prepare;
        std::vector<std::string> wrapper; // runs the program
        std::string stored = " 2 \r\n";  // the earlier file intact
    };
    const std::string limit = "trap '' XFSZ; exec prlimit --fsize=\"$1\" -- \"$0\"";
    const auto readOnlyFolder = [](e2e::Session& s) {
        fs::permissions(s.settings().parent_path(), fs::perms::owner_read | fs::perms::owner_exec,
                        fs::perm_options::replace);
    };
    const auto readOnlyFile = [](e2e::Session& s) {
        fs::permissions(s.settings(), fs::perms::owner_read, fs::perm_options::replace);
    };
    const Row rows[] = {
        // The file itself can be written, so it is, where it stands.
        {"read-only folder", readOnlyFolder, {}, " 4 \r\n"},
        {"read-only folder and file",
         [&](e2e::Session& s) {
             readOnlyFile(s);
             readOnlyFolder(s);
         },
         {}},
        {"read-only file", readOnlyFile, {}},
        // A full disk as the program meets it: a write that fails, nothing written or
        // part of the line. The signal is ignored, so the write reports the failure.
        {"disk full", [](e2e::Session&) {}, {"/bin/sh", "-c", limit, ZENTROVA_EXE, "0"}},
        {"disk full mid-line", [](e2e::Session&) {}, {"/bin/sh", "-c", limit, ZENTROVA_EXE, "3"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        e2e::Session setup(x);
        setup.put(" 2 \r\n");
        r.prepare(setup);
        if (r.wrapper.empty())
            ASSERT_TRUE(setup.start({}));
        else
            ASSERT_TRUE(setup.process.start(r.wrapper, setup.env(), setup.home(), setup.logs()));
        const std::string dialog = x.waitForWindow(kSetupTitle);
        ASSERT_FALSE(dialog.empty()) << setup.process.stderrText();
        ASSERT_TRUE(x.pressKeys(dialog, {"alt+u", "alt+o"}, 0)); // would store 4
        ASSERT_TRUE(setup.process.waitExit(10000)) << "Ok ends the process";
        EXPECT_EQ(setup.process.exitCode(), 0) << setup.process.stderrText();
        EXPECT_EQ(setup.stored(), r.stored);
        EXPECT_EQ(e2e::namesIn(setup.settings().parent_path()), std::vector<std::string>{"Zentrova.ini"})
            << "nothing left beside it";
    }
}

// With neither HOME nor any XDG_* variable, settings belong to the home folder the user
// database gives the account, and the single-instance lock to a private folder in the
// temporary folder. Run as an account whose home does not exist ("nobody"), so that
// no real home is touched: the defaults apply, Ok stores nothing and ends the program.
TEST_F(Faults, WithoutHomeOrXdgTheAccountsHomeIsUsedAndAMissingOneStoresNothing)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root, to run the program as an account without a home";
    constexpr uid_t kNobody = 65534;
    e2e::TempDir tmp;
    ASSERT_EQ(::chown(tmp.path().c_str(), kNobody, kNobody), 0);
    ASSERT_FALSE(fs::exists("/nonexistent"));
    std::map<std::string, std::string> env{{"PATH", "/usr/local/bin:/usr/bin:/bin"},
                                           {"LANG", "C.UTF-8"},
                                           {"DISPLAY", x.display()},
                                           {"QT_QPA_PLATFORM", "xcb"},
                                           {"TMPDIR", tmp.path()},
                                           {"PULSE_SERVER", "unix:" + tmp.path() + "/no-sound-server"}};
    auto start = [&](e2e::Process& p, const std::vector<std::string>& args) {
        std::vector<std::string> argv{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                      ZENTROVA_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        return p.start(argv, env, tmp.path(), tmp.path());
    };

    e2e::Process setup;
    ASSERT_TRUE(start(setup, {}));
    const std::string dialog = x.waitForWindow(kSetupTitle);
    ASSERT_FALSE(dialog.empty()) << setup.stderrText();
    EXPECT_TRUE(fs::exists(tmp.path() + "/zentrova-65534/zentrova.lock")) << "the lock in the temporary folder";
    ASSERT_TRUE(x.pressKeys(dialog, {"alt+o"}, 0));
    ASSERT_TRUE(setup.waitExit(10000)) << "Ok ends the program";
    EXPECT_EQ(setup.exitCode(), 0);
    // The toolkit says where its runtime folder went instead; nothing else is said.
    const std::string notice =
        "zentrova: QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '" + tmp.path() + "/runtime-nobody'\n";
    EXPECT_EQ(setup.stderrText(), notice);
    EXPECT_FALSE(fs::exists("/nonexistent")) << "nothing stored";

    e2e::Process show;
    ASSERT_TRUE(start(show, {"/s"}));
    const std::string png = tmp.path() + "/shot.png";
    EXPECT_TRUE(waitFor([&] { return x.screenshot(png) && titleShown(QImage(QString::fromStdString(png))); }, 10000))
        << "the show runs";
    EXPECT_TRUE(endShow(show)) << show.stderrText();
    EXPECT_EQ(show.stderrText(), notice);
}

TEST_F(Faults, ASecondStartDuringATestRunEndsAtOnceAndTheRunGoesOn)
{
    e2e::Session setup(x);
    ASSERT_TRUE(setup.start({}));
    const std::string dialog = x.waitForWindow(kSetupTitle);
    ASSERT_FALSE(dialog.empty()) << setup.process.stderrText();
    ASSERT_TRUE(startTestRun(setup, dialog));

    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"/s"}, {"/c"}}) {
        SCOPED_TRACE(args.empty() ? "no argument" : args[0]);
        e2e::Process second;
        std::vector<std::string> argv{ZENTROVA_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_TRUE(second.start(argv, setup.env(), setup.home(), setup.logs()));
        ASSERT_TRUE(second.waitExit(10000)) << "the second start ends";
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(second.stderrText(), "");
    }
    EXPECT_EQ(visibleWindows(x, setup.process.pid()), 2) << "the test run goes on";
    ASSERT_TRUE(endTestRun(setup));
    ASSERT_TRUE(x.pressKeys(dialog, {"alt+o"}, 0));
    ASSERT_TRUE(setup.process.waitExit(10000));
    EXPECT_EQ(setup.process.exitCode(), 0);
    EXPECT_EQ(setup.stored(), std::string(" 1 \r\n"));
}

} // namespace
