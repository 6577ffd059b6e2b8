// Forms as real widgets: input routing over pictures, drawing, modal show, unload.
#include "platform/cursor.h"
#include "platform/forms.h"
#include "platform/forms_clock.h"
#include "show/InputWatch.h"
#include "show/Show.h"
#include "tests/support/show_fixture.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

namespace forms = platform::forms;

// Fills the whole image with one colour, so a single screenshot pixel shows which picture is drawn
// there.
QImage solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// One handler call as TestForm records it; key events carry zero coordinates, and the defaulted
// equality lets a test compare a whole sequence at once.
struct Event {
    std::string kind;
    int code;
    float x, y;
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e)
{
    return os << e.kind << " " << e.code << " (" << e.x << ", " << e.y << ")";
}

// A borderless form of 200 by 100 pixels (sizes in twips, 15 to the pixel) with four solid
// pictures in a row: "disabled" red at 0, "hidden" green at 40, "enabled" yellow at 80 and the
// 40-pixel blue "under" at 150. The tests treat "hidden" as not shown and "disabled" as letting
// input through.
class TestForm : public forms::Form {
public:
    TestForm()
        : Form(forms::FormStyle{.borderless = true, .showInTaskbar = false, .left = 0, .top = 0, .width = 200 * 15,
                                .height = 100 * 15})
    {
        // Attached bottom first.
        under.attach(*this, "under", solid(40, 40, Qt::blue), true, true);
        disabled.attach(*this, "disabled", solid(20, 20, Qt::red), true, false);
        hidden.attach(*this, "hidden", solid(20, 20, Qt::green), false, true);
        enabled.attach(*this, "enabled", solid(20, 20, Qt::yellow), true, true);
        // Positions are in twips, so 150 * 15 puts "under" at pixel 150, clear of the others until
        // a test moves it.
        under.Move(150 * 15, 0);
        disabled.Move(0, 0);
        hidden.Move(40 * 15, 0);
        enabled.Move(80 * 15, 0);
    }
    forms::Picture under, disabled, hidden, enabled;
    std::vector<Event> events;
    // Runs after a move has been recorded, so a test can act from inside a handler.
    std::function<void()> onMove;

protected:
    void Form_KeyPress(int key) override { events.push_back({"key", key, 0, 0}); }
    // The tests expect button code 1 for the left button and 2 for the right.
    void Form_MouseDown(int button, int, float x, float y) override { events.push_back({"down", button, x, y}); }
    void Form_MouseMove(int button, int, float x, float y) override
    {
        events.push_back({"move", button, x, y});
        if (onMove)
            onMove();
    }
};

class Forms : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::ensureApplication();
        // With the manual clock, form timers fire only on clock::advance, never on their own.
        forms::clock::useManual();
    }
    void showPlain(TestForm& f)
    {
        f.Load();
        f.window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window()));
    }
};

TEST_F(Forms, InputOverAnEnabledVisiblePictureIsDroppedAndOtherwiseReachesTheForm)
{
    TestForm f;
    // "under" now spans pixels 90 to 130 and "enabled" spans 80 to 100, so (95, 5) is over both
    // and (105, 30) is over "under" alone.
    f.under.Move(90 * 15, 0); // below "enabled", partly out from under it
    showPlain(f);
    const struct {
        QPoint at;
        bool formSees;
        const char* over;
    } cases[] = {
        {{5, 5}, true, "a disabled picture"},
        {{45, 5}, true, "a hidden picture"},
        {{85, 5}, false, "an enabled picture"},
        {{95, 5}, false, "the upper of two enabled pictures"},
        {{105, 30}, false, "the lower enabled picture where it shows"},
        {{60, 60}, true, "the bare form"},
    };
    for (const auto& c : cases) {
        f.events.clear();
        QTest::mouseMove(f.window(), c.at);
        // Only a move and a down are expected because TestForm records no release. At (5, 5) that
        // gives move 0 and down 2, both at (75, 75) twips.
        QTest::mousePress(f.window(), Qt::RightButton, {}, c.at);
        QTest::mouseRelease(f.window(), Qt::RightButton, {}, c.at);
        if (c.formSees) {
            const float x = static_cast<float>(c.at.x() * 15), y = static_cast<float>(c.at.y() * 15);
            const std::vector<Event> expected{{"move", 0, x, y}, {"down", 2, x, y}};
            EXPECT_EQ(f.events, expected) << c.over;
        } else {
            EXPECT_TRUE(f.events.empty()) << c.over;
        }
    }
    // Once hidden, the picture lets the input through.
    f.enabled.setVisible(false);
    f.events.clear();
    // No mouseMove is sent here, so the expected record holds only the left-button down, at (1275,
    // 75) twips.
    QTest::mousePress(f.window(), Qt::LeftButton, {}, QPoint(85, 5));
    EXPECT_EQ(f.events, (std::vector<Event>{{"down", 1, 85 * 15.0f, 5 * 15.0f}}));
    f.Unload();
}

TEST_F(Forms, OnlyKeysThatProduceACharacterRaiseKeyPress)
{
    TestForm f;
    showPlain(f);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        // Escape and Return arrive as character codes 27 and 13; arrows, F1, modifiers and Delete
        // make no character and so no event.
        int expected; // 0: no event
    } cases[] = {
        {Qt::Key_A, {}, 'a'},     {Qt::Key_1, {}, '1'}, {Qt::Key_Space, {}, ' '},
        {Qt::Key_Escape, {}, 27}, {Qt::Key_Return, {}, 13},             {Qt::Key_Left, {}, 0},
        {Qt::Key_F1, {}, 0},      {Qt::Key_Shift, {}, 0},               {Qt::Key_Control, {}, 0},
        {Qt::Key_Delete, {}, 0},
    };
    for (const auto& c : cases) {
        f.events.clear();
        QTest::keyClick(f.window(), c.key, c.mods);
        if (c.expected)
            EXPECT_EQ(f.events, (std::vector<Event>{{"key", c.expected, 0, 0}})) << c.key;
        else
            EXPECT_TRUE(f.events.empty()) << c.key;
    }
    f.Unload();
}

TEST_F(Forms, DrawsInStackingOrderAndRepaintsOnlyWhatChanged)
{
    TestForm f;
    // "under" covers x 90..130 and y 10..50. At (95, 15) the yellow "enabled" lies on top; at
    // (115, 15), past its right edge at 100, blue shows.
    f.under.Move(90 * 15, 10 * 15);
    showPlain(f);
    QImage shot = f.window()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(45, 5), QColor(Qt::black)) << "hidden";
    EXPECT_EQ(shot.pixelColor(95, 15), QColor(Qt::yellow)) << "the upper picture covers the lower";
    EXPECT_EQ(shot.pixelColor(115, 15), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(150, 80), QColor(Qt::black));

    std::vector<QRegion> painted;
    f.paintObserverForTest = [&](const QRegion& r) { painted.push_back(r); };
    // A move within the same pixel keeps the exact place and repaints nothing.
    f.disabled.Move(0.4f, 7.3f);
    EXPECT_EQ(f.disabled.Left(), 0.4f);
    EXPECT_EQ(f.disabled.Top(), 7.3f);
    QCoreApplication::processEvents();
    EXPECT_TRUE(painted.empty());

    // Moving to pixel (3, 2) has to repaint both the old 20-pixel square and the new one.
    f.disabled.Move(3 * 15, 2 * 15);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !painted.empty(); }));
    // The repaint may arrive as several regions, so they are merged before the comparison.
    QRegion all;
    for (const QRegion& r : painted)
        all += r;
    EXPECT_EQ(all, QRegion(0, 0, 20, 20) + QRegion(3, 2, 20, 20));

    painted.clear();
    f.hidden.setVisible(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !painted.empty(); }));
    EXPECT_EQ(painted.front(), QRegion(40, 0, 20, 20));
    shot = f.window()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(45, 5), QColor(Qt::green));
    // Pixel (1, 1) lay in the old square (0..20) but is left of the new one (3..23), so the
    // background shows there again.
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(Qt::black)) << "the old place of the moved picture";
    f.Unload();
}

TEST_F(Forms, NoEventComesAfterAnUnloadStartedInsideAHandler)
{
    TestForm f;
    // On the manual clock this repeating timer can only fire through the advance below, which
    // comes after the unload.
    forms::Timer timer(f, "t", 1, true);
    int ticks = 0;
    timer.onTimer = [&] { ++ticks; };
    showPlain(f);
    QWidget* w = f.window();
    // The unload starts inside the MouseMove handler, while the form is still dispatching that
    // event.
    f.onMove = [&] { f.Unload(); };
    QTest::mouseMove(w, QPoint(60, 60));
    EXPECT_FALSE(f.isLoaded());
    EXPECT_EQ(f.window(), nullptr);
    const std::size_t seen = f.events.size();
    forms::clock::advance(10);
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(f.events.size(), seen);
    // A form unloaded this way cannot be loaded again.
    EXPECT_THROW(f.Load(), std::logic_error);
}

TEST_F(Forms, AModalShowFromInsideADialogBlocksTheDialogUntilTheUnload)
{
    QDialog dialog;
    auto* button = new QPushButton("Test", &dialog);
    button->resize(80, 30);
    int clicks = 0;
    bool returned = false;
    bool dialogBlockedDuringShow = false;
    QObject::connect(button, &QPushButton::clicked, [&] {
        // The counter shows whether the click sent during the modal show got through: a second
        // click leaves here, and clicks would then read 2.
        if (++clicks != 1)
            return;
        TestForm f;
        // This fires inside ShowModal's own event loop, while f is still alive, and the unload
        // there is what lets ShowModal return.
        QTimer::singleShot(50, [&] {
            dialogBlockedDuringShow = QApplication::activeModalWidget() == f.window();
            // Through the window system, where modality applies; must not reach the button.
            QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
            f.Unload();
        });
        f.ShowModal();
        returned = true;
        // Deferred so that exec returns only after this handler has finished.
        QTimer::singleShot(0, &dialog, &QDialog::accept);
    });
    // Queued before exec, so the first click arrives inside the dialog's own loop.
    QTimer::singleShot(0, [&] { QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, button->geometry().center()); });
    dialog.exec();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(dialogBlockedDuringShow);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Forms, TheShowHidesThePointerUntilItEnds)
{
    // A private settings folder, so the show reads no real user settings.
    e2e::TempDir config;
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    while (platform::cursor::displayCount() < 0)
        platform::cursor::ShowCursor(true);
    platform::screen::setSizeForTest(640 * 15, 480 * 15);
    bool blankDuringShow = false;
    QRect geometry;
    // Runs 50 ms into the show, inside its modal loop, to check the pointer and the window while
    // the show is running.
    QTimer::singleShot(50, [&] {
        const QCursor* c = QGuiApplication::overrideCursor();
        blankDuringShow = c && c->shape() == Qt::BlankCursor;
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return;
        geometry = w->geometry();
        QTest::keyClick(w, Qt::Key_Left); // no character: the show goes on
        // Q produces a character, which ends the show and lets ShowSaverModally return.
        QTest::keyClick(w, Qt::Key_Q);
    });
    // Starting from 0, the test expects LastX to be -1 once the show has ended.
    LastX = 0;
    LastY = 0;
    ShowSaverModally();
    // Undoes the size set for this test, as ShowFixture's TearDown does.
    platform::screen::setSizeForTest(0, 0);
    EXPECT_TRUE(blankDuringShow);
    EXPECT_EQ(geometry, QRect(0, 0, 640, 480));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(platform::cursor::displayCount(), 0);
    EXPECT_EQ(LastX, -1.0f);
}

} // namespace
