// The setup dialog of the built program under a private X server, driven by xdotool.
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Each test gets its own X server, a fresh temporary home and logs directory, and one process
// handle; members are destroyed in reverse order, so the process handle goes first, then the
// directories, then the X server.
class SetupE2e : public ::testing::Test {
protected:
    // A failed assertion here stops the test before its body runs, so no test drives a display
    // that never came up.
    void SetUp() override { ASSERT_TRUE(x_.ok()) << "no Xvfb"; }

    // The path inside the temporary home handed to the program by start(); tests seed it with
    // put() and read it back with stored().
    fs::path settings() const { return fs::path(home_.path()) / ".config" / "zentrova" / "Zentrova.ini"; }
    void put(const std::string& bytes) const
    {
        fs::create_directories(settings().parent_path());
        // Binary mode and truncation write the bytes exactly as given, with no newline translation
        // and no tail left from a longer earlier file; the directories are created first because a
        // new home has none.
        std::ofstream(settings(), std::ios::binary | std::ios::trunc) << bytes;
    }
    // Returns no value when the file is absent, so "no file" stays distinct from an empty file.
    std::optional<std::string> stored() const
    {
        if (!fs::exists(settings()))
            return std::nullopt;
        return e2e::readFile(settings());
    }

    // Starts the program with no argument.
    void start()
    {
        // An assertion in a void helper ends only the helper, so the calling test goes on and
        // fails at its next wait.
        ASSERT_TRUE(app_.start({ZENTROVA_EXE}, e2e::cleanEnvironment(home_.path(), x_.display()), home_.path(),
                               logs_.path()));
    }
    std::string x(const std::vector<std::string>& argv) const { return x_.query(argv); }
    // findWindow looks once and is used to check that a window has gone; window waits for the
    // title to appear.
    std::string findWindow(const std::string& title) const { return x_.findWindow(title); }
    std::string window(const std::string& title) const { return x_.waitForWindow(title); }
    void keys(const std::string& id, const std::vector<std::string>& names) const
    {
        ASSERT_TRUE(x_.pressKeys(id, names));
    }
    // The outcome of Ok: the process has ended at once with status 0.
    void expectEnded()
    {
        // The program must be gone within 5 s; its standard error is shown if the status is not 0.
        ASSERT_TRUE(app_.waitExit(5000)) << "still running";
        EXPECT_EQ(app_.exitCode(), 0) << app_.stderrText();
    }

    e2e::Xvfb x_;
    e2e::TempDir home_, logs_;
    e2e::Process app_;
};

TEST_F(SetupE2e, BackgroundThenOkStoresCodeTwoAndEnds)
{
    // A fresh home means no settings file yet; Ok must create it.
    ASSERT_FALSE(stored());
    start();
    const std::string id = window("Zentrova Screen Saver Setup");
    ASSERT_FALSE(id.empty()) << app_.stderrText();
    keys(id, {"alt+b", "alt+o"});
    expectEnded();
    EXPECT_EQ(stored(), std::string("\x20\x32\x20\x0D\x0A"));
}

TEST_F(SetupE2e, OkStoresTheChoiceAsItStands)
{
    struct Row {
        const char* what;
        std::optional<std::string> file; // the settings file before the start
        std::vector<std::string> keys;   // ending with Ok
        const char* expected;
    };
    // Codes combine two choices: code 1 is music on with no background, background adds 1 and
    // music off adds 2 (music off plus background gives 4). A bare "1" is written back padded, 0
    // reads as 1, and 5 or -1 leave the dialog's own choice, 2.
    const Row rows[] = {
        {"no file", std::nullopt, {"alt+o"}, " 1 \r\n"},
        {"code 1 as read", "1", {"alt+o"}, " 1 \r\n"},
        {"code 2 as read", "2", {"alt+o"}, " 2 \r\n"},
        {"code 3 as read", "3", {"alt+o"}, " 3 \r\n"},
        {"code 4 as read", "4", {"alt+o"}, " 4 \r\n"},
        {"code 0 reads as 1", " 0 \r\n", {"alt+o"}, " 1 \r\n"},
        {"code 5 keeps the layout's choice", " 5 \r\n", {"alt+o"}, " 2 \r\n"},
        {"code -1 keeps the layout's choice", "-1 \r\n", {"alt+o"}, " 2 \r\n"},
        {"music off", " 1 \r\n", {"alt+u", "alt+o"}, " 3 \r\n"},
        {"music off, background on", " 1 \r\n", {"alt+u", "alt+b", "alt+o"}, " 4 \r\n"},
        {"music on again", " 3 \r\n", {"alt+m", "alt+o"}, " 1 \r\n"},
        {"song box is not stored", " 2 \r\n", {"alt+s", "alt+o"}, " 2 \r\n"},
        // From the music group, Tab reaches Test, then Ok; Enter there clicks it.
        {"Enter on a focused Ok", "4", {"Tab", "Tab", "Return"}, " 4 \r\n"},
    };
    // All rows share one X server and home, so each row removes the file first; the error_code
    // overload keeps a missing file from throwing.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::error_code ec;
        fs::remove(settings(), ec);
        if (r.file)
            put(*r.file);
        start();
        const std::string id = window("Zentrova Screen Saver Setup");
        ASSERT_FALSE(id.empty()) << app_.stderrText();
        keys(id, r.keys);
        expectEnded();
        EXPECT_EQ(stored(), std::string(r.expected));
    }
}

TEST_F(SetupE2e, TestRunShowsTheShowAndGivesTheKeyboardBackToTheDialog)
{
    start();
    const std::string id = window("Zentrova Screen Saver Setup");
    ASSERT_FALSE(id.empty()) << app_.stderrText();
    auto windows = [&] {
        // xdotool prints one window id per line, so the newline count is the number of visible
        // windows of this process.
        std::string out = x({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(app_.pid())});
        return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
    };
    keys(id, {"alt+t"});
    bool shown = false;
    // Polls every 25 ms for up to 5 s; the assignment in the condition keeps the last answer for
    // the check below.
    for (int i = 0; i < 200 && !(shown = windows() >= 2); ++i)
        e2e::sleepMs(25);
    ASSERT_TRUE(shown) << "the show's window";
    // Sent without a window id, the key goes to whichever window has the focus, here the show's.
    ASSERT_TRUE(x_.xdotool({"key", "q"})); // a character key ends the show
    for (int i = 0; i < 200 && windows() > 1; ++i)
        e2e::sleepMs(25);
    EXPECT_EQ(windows(), 1) << "the dialog is back";
    // Test wrote the file before the show ran: no file read as code 1.
    EXPECT_EQ(stored(), std::string(" 1 \r\n")) << "Test stored the choice";
    // Straight back to the dialog's keys, without clicking it first.
    ASSERT_TRUE(x_.xdotool({"key", "alt+b"}));
    e2e::sleepMs(300);
    // Neither key names a window, so the stored code 2 shows that the dialog had the focus again
    // after the show.
    ASSERT_TRUE(x_.xdotool({"key", "alt+o"}));
    expectEnded();
    EXPECT_EQ(stored(), std::string(" 2 \r\n"));
}

// xprop's value of one property of a window.
std::string property(const std::string& props, const std::string& name)
{
    // Returns the first whole line that starts with name, or an empty string if none does; rfind
    // at position 0 is a prefix test, so "_NET_WM_WINDOW_TYPE" also matches the line with its type
    // suffix.
    std::istringstream in(props);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name, 0) == 0)
            return line;
    return {};
}

TEST_F(SetupE2e, BothDialogsShowAtTheirPlacesAndSizes)
{
    start();
    const std::string setup = window("Zentrova Screen Saver Setup");
    ASSERT_FALSE(setup.empty()) << app_.stderrText();
    e2e::sleepMs(300); // first paint
    const std::string shots = std::string(ZV_BINARY_DIR) + "/screenshots";
    fs::create_directories(shots);
    EXPECT_TRUE(x_.screenshot(shots + "/setup-dialog.png"));

    // Without a window manager the client area sits where the frame would.
    const std::string setupInfo = x({"xwininfo", "-id", setup});
    // These are plain string matches on xwininfo output, so its padding (two spaces before the
    // coordinates) is part of what is checked.
    EXPECT_NE(setupInfo.find("Absolute upper-left X:  162\n"), std::string::npos) << setupInfo;
    EXPECT_NE(setupInfo.find("Absolute upper-left Y:  106\n"), std::string::npos) << setupInfo;
    EXPECT_NE(setupInfo.find("Width: 313\n"), std::string::npos) << setupInfo;
    EXPECT_NE(setupInfo.find("Height: 400\n"), std::string::npos) << setupInfo;
    const std::string setupProps = x({"xprop", "-id", setup});
    EXPECT_NE(property(setupProps, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_NORMAL"), std::string::npos);
    EXPECT_EQ(property(setupProps, "WM_TRANSIENT_FOR"), "") << "a task-bar button of its own";
    EXPECT_NE(property(setupProps, "_NET_WM_ICON(CARDINAL)"), "") << "the window icon";
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_NE(setupProps.find("program specified minimum size: 313 by 400"), std::string::npos) << setupProps;
    EXPECT_NE(setupProps.find("program specified maximum size: 313 by 400"), std::string::npos) << setupProps;

    keys(setup, {"alt+v"});
    const std::string version = window("Version-Info");
    ASSERT_FALSE(version.empty());
    e2e::sleepMs(300);
    EXPECT_TRUE(x_.screenshot(shots + "/version-dialog.png"));
    const std::string versionInfo = x({"xwininfo", "-id", version});
    EXPECT_NE(versionInfo.find("Absolute upper-left X:  171\n"), std::string::npos) << versionInfo;
    EXPECT_NE(versionInfo.find("Absolute upper-left Y:  128\n"), std::string::npos) << versionInfo;
    EXPECT_NE(versionInfo.find("Width: 292\n"), std::string::npos) << versionInfo;
    EXPECT_NE(versionInfo.find("Height: 328\n"), std::string::npos) << versionInfo;
    const std::string versionProps = x({"xprop", "-id", version});
    EXPECT_NE(property(versionProps, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos);
    EXPECT_NE(property(versionProps, "WM_TRANSIENT_FOR"), "") << "owned by the setup dialog";
    EXPECT_NE(versionProps.find("program specified minimum size: 292 by 328"), std::string::npos) << versionProps;
    EXPECT_NE(versionProps.find("program specified maximum size: 292 by 328"), std::string::npos) << versionProps;

    // Enter on the focused OK closes it; then Ok ends the program.
    keys(version, {"Return"});
    // Polls every 20 ms for up to 2 s for the Version window to go away.
    for (int i = 0; i < 100 && !findWindow("Version-Info").empty(); ++i)
        e2e::sleepMs(20);
    EXPECT_EQ(findWindow("Version-Info"), "");
    keys(setup, {"alt+o"});
    expectEnded();
}

} // namespace
