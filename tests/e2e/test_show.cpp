// The show as the binary runs it on a private X server, driven by xdotool.
#include "tests/e2e/show_session.h"

#include <csignal>

namespace {

using e2e::ShowSession;

class Show : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.ok()) << "Xvfb did not start";
        // The pointer starts away from every place the tests move it to.
        x.xdotool({"mousemove", "320", "240"});
    }
    e2e::Xvfb x{640, 480};
};

TEST_F(Show, CoversTheScreenWithTheTitleAndEndsOnTheSecondMovement)
{
    ShowSession show(x, "3");
    ASSERT_TRUE(show.start());
    const std::string id = show.waitForWindow();
    ASSERT_FALSE(id.empty()) << show.process.stderrText();

    const std::string info = show.windowInfo(id);
    EXPECT_NE(info.find("Absolute upper-left X:  0\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left Y:  0\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Width: 640\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 480\n"), std::string::npos) << info;
    // Unmanaged: no frame, no task-bar entry, nothing stacked above it by a window manager.
    EXPECT_NE(info.find("Override Redirect State: yes"), std::string::npos) << info;

    ASSERT_TRUE(e2e::picturesBuiltIn());
    e2e::sleepMs(300);
    const QImage shot = show.screenshot();
    ASSERT_FALSE(shot.isNull());
    // (9600 - 4230) / 2 = 2685 twips = 179 px; (7200 - 1800) / 11 = 490.9 twips, drawn at 33 px.
    const QImage title(QStringLiteral(":/pictures/ZentrovaPic.bmp"));
    EXPECT_TRUE(e2e::showsAt(shot, title, 179, 33));
    const QRect titleRect(179, 33, 282, 120);
    int lit = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x0 = 0; x0 < shot.width(); ++x0)
            if (!titleRect.contains(x0, y) && (shot.pixel(x0, y) & 0xffffff) != 0)
                ++lit;
    EXPECT_EQ(lit, 0) << "black everywhere but the title";

    x.xdotool({"mousemove", "100", "400"});
    EXPECT_FALSE(show.endsWithin(700)) << "the first movement is absorbed";
    x.xdotool({"mousemove", "110", "400"});
    ASSERT_TRUE(show.endsWithin(5000)) << "the second movement ends the show";
    EXPECT_EQ(show.process.exitCode(), 0);
    EXPECT_EQ(show.process.stderrText().find("zentrova:"), std::string::npos) << show.process.stderrText();
}

TEST_F(Show, KeysWithoutACharacterAndAButtonReleaseLeaveItRunningACharacterEndsIt)
{
    ShowSession show(x, "3");
    x.xdotool({"mousedown", "1"}); // held since before the show: only its release reaches it
    ASSERT_TRUE(show.start());
    ASSERT_FALSE(show.waitForWindow().empty()) << show.process.stderrText();
    e2e::sleepMs(200);
    x.xdotool({"mouseup", "1"});
    x.xdotool({"key", "Left"});
    x.xdotool({"key", "shift"});
    x.xdotool({"key", "F5"});
    EXPECT_FALSE(show.endsWithin(700));
    x.xdotool({"key", "q"});
    ASSERT_TRUE(show.endsWithin(5000)) << "a character key ends the show";
    EXPECT_EQ(show.process.exitCode(), 0);
}

TEST_F(Show, AClickEndsItAtOnce)
{
    ShowSession show(x, "3");
    ASSERT_TRUE(show.start());
    ASSERT_FALSE(show.waitForWindow().empty()) << show.process.stderrText();
    x.xdotool({"click", "3"});
    ASSERT_TRUE(show.endsWithin(5000));
    EXPECT_EQ(show.process.exitCode(), 0);
}

TEST_F(Show, TheDisplayGoingAwayEndsTheProcess)
{
    ShowSession show(x, "3");
    ASSERT_TRUE(show.start());
    ASSERT_FALSE(show.waitForWindow().empty()) << show.process.stderrText();
    x.kill();
    ASSERT_TRUE(show.endsWithin(10000)) << "no hang";
    EXPECT_EQ(show.process.exitCode(), 1);
    // The toolkit says so (and a paint or the X library cut off by the loss may add a line).
    const std::string err = show.process.stderrText();
    EXPECT_NE(err.find("zentrova: The X11 connection broke"), std::string::npos) << err;
}

TEST(ShowWithoutDisplay, SaysSoOnOneLineAndEndsWithStatusOne)
{
    e2e::TempDir home, logs;
    auto env = e2e::cleanEnvironment(home.path());
    env["QT_QPA_PLATFORM"] = "xcb";
    e2e::Process p;
    ASSERT_TRUE(p.start({ZENTROVA_EXE, "/s"}, env, home.path(), logs.path()));
    ASSERT_TRUE(p.waitExit(10000));
    EXPECT_EQ(p.exitCode(), 1);
    const std::string err = p.stderrText();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("display"), std::string::npos) << err;
}

} // namespace
