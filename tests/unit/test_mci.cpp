#include "platform/mci.h"
#include "tests/support/harness.h"
#include "tests/support/testsong.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

namespace mci = platform::mci;

unsigned send(const std::string& command)
{
    return mci::mciSendString(command.c_str(), nullptr, 0, nullptr);
}

std::string mode(const std::string& alias)
{
    char reply[32] = "unset";
    const unsigned r = mci::mciSendString(("status " + alias + " mode").c_str(), reply, sizeof reply, nullptr);
    return r == 0 ? std::string(reply) : "error " + std::to_string(r);
}

// Commands and files against the real synthesizer without audio output: its songs
// open and close, but never advance.
class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        mci::testing::restart({}, "none");
        ASSERT_TRUE(mci::testing::waitUntilReady(30000));
        ASSERT_TRUE(testsong::write(path("tune.mid"), testsong::note(2000)));
    }
    void TearDown() override { mci::testing::closeAll(); }
    std::string path(const std::string& name) const { return dir_.path() + "/" + name; }

    e2e::TempDir dir_;
};

TEST_F(Commands, AnswersEveryCommandShapeWithItsCode)
{
    const std::string tune = path("tune.mid");
    struct Row {
        std::string command;
        unsigned expected;
    };
    const Row rows[] = {
        {"", mci::UnrecognisedCommand},
        {" \t ", mci::UnrecognisedCommand},
        {"open", mci::UnrecognisedCommand},
        {"open " + tune, mci::UnrecognisedCommand},
        {"open " + tune + " type sequencer", mci::UnrecognisedCommand},
        {"open " + tune + " alias a", mci::UnrecognisedCommand},
        {"open " + tune + " type sequencer alias", mci::UnrecognisedCommand},
        {"open " + tune + " type sequencer alias a b", mci::UnrecognisedCommand},
        {"open " + tune + " type sequencer alias a alias b", mci::UnrecognisedCommand},
        {"open " + tune + " type sequencer type sequencer alias a", mci::UnrecognisedCommand},
        {"open " + tune + " tipe sequencer alias a", mci::UnrecognisedCommand},
        {"open " + tune + " type waveaudio alias a", mci::UnknownDevice},
        {"open \"" + tune + " type sequencer alias a", mci::UnrecognisedCommand},
        {"open \"\" type sequencer alias a", mci::UnrecognisedCommand},
        {"play", mci::UnrecognisedCommand},
        {"play a b", mci::UnrecognisedCommand},
        {"play nothing", mci::UnknownDevice},
        {"stop nothing", mci::UnknownDevice},
        {"close nothing", mci::UnknownDevice},
        {"status nothing mode", mci::UnknownDevice},
        {"status nothing", mci::UnrecognisedCommand},
        {"status nothing position", mci::UnrecognisedCommand},
        {"fly song", mci::UnrecognisedCommand},
        {"play " + std::string(10000, 'a'), mci::UnrecognisedCommand},
        {"open " + std::string(10000, 'a') + " type sequencer alias a", mci::UnrecognisedCommand},
        {"OPEN " + tune + " TYPE Sequencer ALIAS Tune", mci::Ok},
        {"Play tUNE", mci::Ok},
        {"open " + tune + " type sequencer alias TUNE", mci::AliasInUse},
        {"stop tune", mci::Ok},
        {"CLOSE tune", mci::Ok},
        {"close tune", mci::UnknownDevice},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command.substr(0, 80));
        EXPECT_EQ(send(r.command), r.expected);
    }
    EXPECT_EQ(mci::mciSendString(nullptr, nullptr, 0, nullptr), mci::UnrecognisedCommand);
}

TEST_F(Commands, StatusRepliesOnlyIntoABufferLargeEnough)
{
    ASSERT_EQ(send("open " + path("tune.mid") + " type sequencer alias song"), 0u);
    EXPECT_EQ(mode("song"), "stopped");
    char small[7] = "xxxxxx";
    EXPECT_EQ(mci::mciSendString("status song mode", small, sizeof small, nullptr), mci::ReplyTooSmall);
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(mci::mciSendString("status song mode", nullptr, 0, nullptr), 0u);
}

TEST_F(Commands, FileNamesAreLookedUpAndBlanksNeedQuotes)
{
    ASSERT_TRUE(testsong::write(path("my song.mid"), testsong::note(500)));
    EXPECT_EQ(send("open \"" + path("my song.mid") + "\" type sequencer alias a"), 0u);
    EXPECT_EQ(send("open " + path("my song.mid") + " type sequencer alias b"), mci::UnrecognisedCommand);

    // A bare name is found in the current folder.
    const fs::path before = fs::current_path();
    fs::current_path(dir_.path());
    EXPECT_EQ(send("open tune.mid type sequencer alias c"), 0u);
    EXPECT_EQ(send("open nowhere.mid type sequencer alias d"), mci::FileNotFound);
    // A name with a folder is used as it stands, never looked up elsewhere.
    EXPECT_EQ(send("open ./sub/tune.mid type sequencer alias e"), mci::FileNotFound);
    fs::current_path(before);
}

TEST_F(Commands, RefusesEveryFileThatIsNotAPlayableSong)
{
    const std::string good = testsong::note(500);
    std::string noEnd = good;
    noEnd.resize(noEnd.size() - 3); // no end-of-track event, lengths fixed below
    noEnd[21] = static_cast<char>(noEnd[21] - 3);
    std::string smpte = good;
    smpte[12] = static_cast<char>(0xE7);
    std::string format2 = good;
    format2[9] = 2;
    std::string runningFirst = good;
    runningFirst[23] = 0x40; // a data byte where the first status byte belongs

    struct Row {
        const char* name;
        std::function<void(const std::string&)> make;
        unsigned expected;
    };
    const auto bytes = [](std::string b) { return [b](const std::string& p) { testsong::write(p, b); }; };
    const Row rows[] = {
        {"good.mid", bytes(good), mci::Ok},
        {"missing.mid", [](const std::string&) {}, mci::FileNotFound},
        {"empty.mid", bytes(""), mci::CannotLoad},
        {"truncated.mid", bytes(good.substr(0, good.size() - 5)), mci::CannotLoad},
        {"header-only.mid", bytes(good.substr(0, 14)), mci::CannotLoad},
        {"garbage.mid", bytes(std::string(3000, '\x93')), mci::CannotLoad},
        {"text.mid", bytes("MThd is not enough\n"), mci::CannotLoad},
        {"no-end.mid", bytes(noEnd), mci::CannotLoad},
        {"smpte.mid", bytes(smpte), mci::CannotLoad},
        {"format2.mid", bytes(format2), mci::CannotLoad},
        {"running.mid", bytes(runningFirst), mci::CannotLoad},
        {"folder.mid", [](const std::string& p) { fs::create_directory(p); }, mci::CannotLoad},
        {"huge.mid",
         [&](const std::string& p) {
             testsong::write(p, good);
             fs::resize_file(p, std::uintmax_t{3} << 30); // sparse: no disk used
         },
         mci::CannotLoad},
        {"fifo.mid", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, mci::CannotLoad},
        {"device.mid", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, mci::CannotLoad},
        {"dangling.mid", [](const std::string& p) { fs::create_symlink("/nonexistent/x.mid", p); }, mci::FileNotFound},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string p = path(r.name);
        r.make(p);
        EXPECT_EQ(send("open " + p + " type sequencer alias song"), r.expected);
        // A failed open leaves the alias closed.
        EXPECT_EQ(mode("song"), r.expected == 0 ? "stopped" : "error " + std::to_string(mci::UnknownDevice));
        send("close song");
    }
}

TEST_F(Commands, UnreadableFileCannotLoad)
{
    const std::string p = path("locked.mid");
    ASSERT_TRUE(testsong::write(p, testsong::note(500)));
    fs::permissions(p, fs::perms::none);
    const std::string command = "open " + p + " type sequencer alias song";
    if (::geteuid() != 0) {
        EXPECT_EQ(send(command), mci::CannotLoad);
        return;
    }
    // Root reads every file: ask as an ordinary user, who may reach the folder but not the file.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::others_exec);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        ::_exit(send(command) == mci::CannotLoad ? 0 : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A program with music off sends only "close song": no command but an open that
// finds its song may load a soundfont or open an audio output.
TEST(Start, OnlyAnOpenOfASongStartsTheSynthesizer)
{
    e2e::TempDir dir;
    const std::string song = dir.path() + "/tune.mid";
    ASSERT_TRUE(testsong::write(song, testsong::note(500)));
    ASSERT_TRUE(testsong::write(dir.path() + "/garbage.mid", std::string(100, 'x')));
    mci::testing::restart({}, "none");
    struct Row {
        std::string command;
        unsigned expected;
    };
    const Row refused[] = {
        {"close song", mci::UnknownDevice},
        {"stop song", mci::UnknownDevice},
        {"play song", mci::UnknownDevice},
        {"status song mode", mci::UnknownDevice},
        {"open song", mci::UnrecognisedCommand},
        {"open " + dir.path() + "/absent.mid type sequencer alias song", mci::FileNotFound},
        {"open " + dir.path() + "/garbage.mid type sequencer alias song", mci::CannotLoad},
    };
    for (const Row& r : refused) {
        SCOPED_TRACE(r.command);
        EXPECT_EQ(send(r.command), r.expected);
        EXPECT_FALSE(mci::testing::started());
    }
    EXPECT_EQ(send("open " + song + " type sequencer alias song"), 0u);
    EXPECT_TRUE(mci::testing::started());
    mci::testing::restart();
}

TEST(NoSound, WithoutSoundfontEveryOpenFails)
{
    e2e::TempDir dir;
    const std::string song = dir.path() + "/tune.mid";
    ASSERT_TRUE(testsong::write(song, testsong::note(500)));
    const std::string garbage = dir.path() + "/garbage.sf2";
    ASSERT_TRUE(testsong::write(garbage, std::string(5000, 'x')));
    for (const std::string& soundfont : {dir.path() + "/missing.sf2", garbage, dir.path()}) {
        SCOPED_TRACE(soundfont);
        mci::testing::restart(soundfont, "none");
        mci::prepare();
        EXPECT_FALSE(mci::testing::waitUntilReady(30000));
        EXPECT_EQ(send("open " + song + " type sequencer alias song"), mci::NoOutputDevice);
        EXPECT_EQ(send("play song"), mci::UnknownDevice);
        EXPECT_EQ(send("close song"), mci::UnknownDevice);
    }
}

TEST(NoSound, WithoutSoundServerOrDeviceEveryOpenFails)
{
    e2e::TempDir dir;
    ::setenv("PULSE_SERVER", ("unix:" + dir.path() + "/no-server").c_str(), 1);
    mci::testing::restart();
    mci::prepare();
    if (mci::testing::waitUntilReady(30000))
        GTEST_SKIP() << "this machine has a sound card";
    const std::string song = dir.path() + "/tune.mid";
    ASSERT_TRUE(testsong::write(song, testsong::note(500)));
    EXPECT_EQ(send("open " + song + " type sequencer alias song"), mci::NoOutputDevice);
    EXPECT_EQ(send("close song"), mci::UnknownDevice);
}

// Refused for want of an output, an open asks for another try at one: a sound server
// that comes up later is used from a later open on.
TEST(NoSound, ASoundServerThatComesUpLaterIsUsedByALaterOpen)
{
    e2e::TempDir dir;
    e2e::Pulse pulse(false);
    ::setenv("PULSE_SERVER", pulse.server().c_str(), 1);
    mci::testing::restart();
    mci::prepare();
    if (mci::testing::waitUntilReady(30000))
        GTEST_SKIP() << "this machine has a sound card";
    const std::string song = dir.path() + "/tune.mid";
    ASSERT_TRUE(testsong::write(song, testsong::note(2000)));
    const std::string open = "open " + song + " type sequencer alias song";
    ASSERT_EQ(send(open), mci::NoOutputDevice);
    ASSERT_TRUE(pulse.start());
    unsigned answer = mci::NoOutputDevice;
    for (int waited = 0; waited < 10000 && answer == mci::NoOutputDevice; waited += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        answer = send(open);
    }
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(send("play song"), 0u);
    EXPECT_EQ(mode("song"), "playing");
    EXPECT_TRUE(mci::testing::waitForOutput(true, 5000));
    mci::testing::restart();
}

// The life of an alias, on the real synthesizer playing into a private sound server.
class Alias : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pulse_.ok());
        ::setenv("PULSE_SERVER", pulse_.server().c_str(), 1);
        mci::testing::restart();
        ASSERT_TRUE(testsong::write(path("long.mid"), testsong::note(8000)));
        ASSERT_TRUE(testsong::write(path("short.mid"), testsong::note(300)));
    }
    void TearDown() override { mci::testing::restart(); }
    std::string path(const std::string& name) const { return dir_.path() + "/" + name; }
    std::string open(const std::string& name) const { return "open " + path(name) + " type sequencer alias song"; }

    // Waits until the song has played to its end.
    static bool waitForEnd(int ms)
    {
        for (int waited = 0; waited < ms; waited += 20) {
            if (mode("song") == "stopped")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    e2e::Pulse pulse_;
    e2e::TempDir dir_;
};

TEST_F(Alias, FollowsTheStateTable)
{
    const std::string unknown = "error " + std::to_string(mci::UnknownDevice);
    // Closed: close is an error and changes nothing; a failed open leaves it closed.
    EXPECT_EQ(send("close song"), mci::UnknownDevice);
    EXPECT_EQ(send(open("absent.mid")), mci::FileNotFound);
    EXPECT_EQ(mode("song"), unknown);

    // Open before the synthesizer is ready: answered at once, played once it is.
    EXPECT_EQ(send(open("long.mid")), 0u);
    EXPECT_EQ(mode("song"), "stopped");
    EXPECT_EQ(send("play song"), 0u);
    EXPECT_EQ(mode("song"), "playing");
    ASSERT_TRUE(mci::testing::waitUntilReady(30000));
    EXPECT_EQ(mode("song"), "playing");

    // Open under the alias in use is refused; the first song keeps it and the play goes to it.
    EXPECT_EQ(send(open("short.mid")), mci::AliasInUse);
    EXPECT_EQ(send("play song"), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(600)); // longer than the short song
    EXPECT_EQ(mode("song"), "playing");

    EXPECT_EQ(send("stop song"), 0u);
    EXPECT_EQ(mode("song"), "stopped");
    EXPECT_EQ(send("play song"), 0u);
    EXPECT_EQ(mode("song"), "playing");

    // Close frees the alias at once.
    EXPECT_EQ(send("close song"), 0u);
    EXPECT_EQ(mode("song"), unknown);
    EXPECT_EQ(send("close song"), mci::UnknownDevice);

    // A song at its end stays open and silent, and a play does not start it again.
    EXPECT_EQ(send(open("short.mid")), 0u);
    EXPECT_EQ(send("play song"), 0u);
    ASSERT_TRUE(waitForEnd(5000));
    EXPECT_EQ(send(open("long.mid")), mci::AliasInUse);
    EXPECT_EQ(send("play song"), 0u);
    EXPECT_EQ(mode("song"), "stopped");
    EXPECT_EQ(send("close song"), 0u);
    EXPECT_EQ(send(open("long.mid")), 0u);
}

} // namespace
