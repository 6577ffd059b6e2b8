// A form on a real X server draws through the server's own copies: what the screen
// shows must be what the pictures say, through moves, hides and a window passing over.
#include "platform/forms.h"
#include "platform/forms_clock.h"
#include "platform/gui.h"
#include "tests/support/harness.h"

#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

namespace forms = platform::forms;
constexpr float kTwips = 15;

// Every pixel different from its neighbours, so a misplaced copy shows.
QImage pattern(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7 + seed) & 0xff, (y * 5 + seed * 3) & 0xff, (x ^ y) & 0xff));
    return img;
}

// The pattern inside a black frame, as the show's pictures have one.
QImage framed(int w, int h, int seed, int frame)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter(&img).drawImage(frame, frame, pattern(w - 2 * frame, h - 2 * frame, seed));
    return img;
}

class Scene : public forms::Form {
public:
    Scene()
        : Form(forms::FormStyle{.borderless = true, .showInTaskbar = false, .left = 0, .top = 0,
                                .width = 640 * kTwips, .height = 480 * kTwips})
    {
        // Bottom first; "wide" is wider than the pieces repaints were once composed in.
        wide.attach(*this, "wide", pattern(600, 300, 1), true, true);
        craft.attach(*this, "craft", pattern(160, 120, 2), true, true);
        hidden.attach(*this, "hidden", pattern(90, 90, 3), false, true);
        edge.attach(*this, "edge", pattern(100, 80, 4), true, true);
        wide.Move(13 * kTwips, 150 * kTwips);
        craft.Move(-40 * kTwips, 200 * kTwips);
        hidden.Move(300 * kTwips, 20 * kTwips);
        edge.Move(580 * kTwips, -30 * kTwips); // partly off the window
    }
    forms::Picture wide, craft, hidden, edge;
};

// What the pictures say the window shows.
QImage expected(const Scene& s)
{
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    for (const forms::Picture* pic : s.pictures())
        if (pic->Visible())
            p.drawImage(pic->pixelRect().topLeft(), pic->bitmap());
    return img;
}

class ServerDrawing : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        x_ = std::make_unique<e2e::Xvfb>(1024, 768);
        ASSERT_TRUE(x_->ok());
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("DISPLAY", x_->display().c_str(), 1);
        platform::gui::application();
        forms::clock::useManual();
    }
    static void TearDownTestSuite() { x_.reset(); }

    // The window's pixels once every requested repaint has been drawn.
    static QImage onScreen(Scene& s)
    {
        QTest::qWait(50);
        return s.window()->screen()->grabWindow(s.window()->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    static std::unique_ptr<e2e::Xvfb> x_;
};
std::unique_ptr<e2e::Xvfb> ServerDrawing::x_;

std::string firstDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return "first difference at " + std::to_string(x) + "," + std::to_string(y);
    return {};
}

TEST_F(ServerDrawing, TheScreenShowsThePicturesThroughMovesHidesAndExposure)
{
    Scene s;
    s.Load();
    s.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.window()));
    ASSERT_TRUE(s.window()->testAttribute(Qt::WA_PaintOnScreen)) << "this server should take the server-side drawing";
    EXPECT_EQ(firstDifference(onScreen(s), expected(s)), "") << "first paint";

    // A craft flying under and over the wide picture in small steps, as a flight does.
    for (int step = 0; step < 40; ++step)
        s.craft.Move(s.craft.Left() + 11.7f * kTwips, s.craft.Top() + 1.3f * kTwips);
    EXPECT_EQ(firstDifference(onScreen(s), expected(s)), "") << "after the moves";

    s.wide.setVisible(false);
    s.hidden.setVisible(true);
    s.edge.Move(-50 * kTwips, 440 * kTwips);
    EXPECT_EQ(firstDifference(onScreen(s), expected(s)), "") << "after hiding, showing and a jump";

    // Another window over part of the form, then gone: the uncovered part is drawn again.
    QWidget cover;
    cover.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    cover.setStyleSheet("background: white");
    cover.setGeometry(100, 100, 300, 250);
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    QTest::qWait(50);
    cover.hide();
    EXPECT_EQ(firstDifference(onScreen(s), expected(s)), "") << "after a window passed over";

    s.Unload();
}

TEST_F(ServerDrawing, EachTickIsOnTheScreenAsItsHandlersLeftIt)
{
    Scene s;
    s.hidden.Move(150 * kTwips, 230 * kTwips); // in the craft's way, above it
    forms::Timer timer(s, "flight", 1, true);
    int ticks = 0;
    timer.onTimer = [&] {
        ++ticks;
        // As a flight does: a background shown at every tick (and here hidden now and then),
        // the craft moved, and once a jump of another picture.
        s.hidden.setVisible(ticks % 10 < 6);
        s.craft.Move(s.craft.Left() + 11.7f * kTwips, s.craft.Top() + 1.3f * kTwips);
        if (ticks == 25)
            s.edge.Move(-50 * kTwips, 440 * kTwips);
    };
    s.Load();
    s.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.window()));
    EXPECT_EQ(firstDifference(onScreen(s), expected(s)), "") << "first paint";
    for (int i = 0; i < 40; ++i) {
        forms::clock::advance(1);
        // No event handled in between: the tick is drawn by the time it ends.
        const QImage now =
            s.window()->screen()->grabWindow(s.window()->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(firstDifference(now, expected(s)), "") << "after tick " << ticks;
    }
    s.Unload();
}

// Pictures with black frames, as the show's: a move alone redraws what the frames hold;
// near another picture, all of both places.
TEST_F(ServerDrawing, FramedPicturesFlyAloneAndPastEachOther)
{
    class Framed : public forms::Form {
    public:
        Framed()
            : Form(forms::FormStyle{.borderless = true, .showInTaskbar = false, .left = 0, .top = 0,
                                    .width = 640 * kTwips, .height = 480 * kTwips})
        {
            star.attach(*this, "star", framed(200, 150, 6, 30), false, true);
            craft.attach(*this, "craft", framed(160, 120, 5, 17), true, true); // its frame hides the star
            dark.attach(*this, "dark", framed(50, 50, 7, 25), true, true);     // all black
            craft.Move(-100 * kTwips, 20 * kTwips);
            star.Move(260 * kTwips, 180 * kTwips);
            dark.Move(500 * kTwips, 20 * kTwips);
        }
        forms::Picture craft, star, dark;
    } s;
    forms::Timer timer(s, "flight", 1, true);
    int ticks = 0;
    timer.onTimer = [&] {
        ++ticks;
        s.star.setVisible(ticks % 30 < 20);
        s.dark.setVisible(ticks % 7 < 4);
        s.craft.Move(s.craft.Left() + 9.4f * kTwips, s.craft.Top() + 5.1f * kTwips);
        if (ticks == 60) // a jump back over its own path
            s.craft.Move(s.craft.Left() - 300 * kTwips, s.craft.Top() - 200 * kTwips);
    };
    s.Load();
    s.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.window()));
    QTest::qWait(50);
    for (int i = 0; i < 90; ++i) {
        forms::clock::advance(1);
        QImage want(640, 480, QImage::Format_RGB32);
        want.fill(Qt::black);
        QPainter p(&want);
        for (const forms::Picture* pic : s.pictures())
            if (pic->Visible())
                p.drawImage(pic->pixelRect().topLeft(), pic->bitmap());
        p.end();
        const QImage now =
            s.window()->screen()->grabWindow(s.window()->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(firstDifference(now, want), "") << "after tick " << ticks;
    }
    s.Unload();
}

} // namespace
