/*
 * Tests HideMouse and ShowMouse against the platform display count and Qt's override cursor on the
 * offscreen platform. setCount drives the count to a chosen start, pointerHidden reads whether a
 * blank override cursor is set, and the fixture brings the count back to 0 after every test so
 * that tests in one process start alike.
 */
#include "common/Pointer.h"
#include "platform/cursor.h"
#include "platform/gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QWidget>

#include <cstdlib>

namespace {

namespace cursor = platform::cursor;

// Steps one ShowCursor call at a time, since each call moves the count by exactly one; going from
// 2 to -1 takes three hide calls.
void setCount(int n)
{
    while (cursor::displayCount() < n)
        cursor::ShowCursor(true);
    while (cursor::displayCount() > n)
        cursor::ShowCursor(false);
}

// No override cursor at all reads as shown.
bool pointerHidden()
{
    const QCursor* c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::BlankCursor;
}

class Pointer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        platform::gui::application();
    }
    void TearDown() override { setCount(0); }
};

// Every call moves the count by one, so the calls a routine made are the distance it moved.
TEST_F(Pointer, HideAndShowFollowTheTableFromEveryStartingCount)
{
    struct Row {
        int before, hideCalls, afterHide, showCalls, afterShow;
    };
    // From the rows, HideMouse ends at the lower of before - 1 and -1, and ShowMouse at the higher
    // of before + 1 and 0; for example, from -3 it takes three calls to reach 0.
    const Row rows[] = {
        {2, 3, -1, 1, 3},
        {0, 1, -1, 1, 1},
        {-1, 1, -2, 1, 0},
        {-3, 1, -4, 3, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.before);
        setCount(r.before);
        HideMouse();
        EXPECT_EQ(cursor::displayCount(), r.afterHide);
        EXPECT_EQ(r.before - cursor::displayCount(), r.hideCalls);
        EXPECT_TRUE(pointerHidden());

        setCount(r.before);
        // ShowCursor itself keeps the blank override in step with the count, so resetting the
        // count leaves the pointer hidden exactly when the start is below zero.
        EXPECT_EQ(pointerHidden(), r.before < 0);
        ShowMouse();
        EXPECT_EQ(cursor::displayCount(), r.afterShow);
        EXPECT_EQ(cursor::displayCount() - r.before, r.showCalls);
        EXPECT_FALSE(pointerHidden());
    }
}

TEST_F(Pointer, HideThenShowEndsAtZeroWhateverTheStart)
{
    for (int before : {2, 0, -1}) {
        SCOPED_TRACE(before);
        setCount(before);
        // Two test runs of the show in one process: each ends with the count at 0.
        for (int run = 0; run < 2; ++run) {
            HideMouse();
            EXPECT_TRUE(pointerHidden());
            ShowMouse();
            // From 2, hide reaches -1 and show climbs back to 0, so the second run starts from 0
            // whatever the first started from.
            EXPECT_EQ(cursor::displayCount(), 0);
            EXPECT_FALSE(pointerHidden());
        }
    }
}

TEST_F(Pointer, WindowMadeWhileHiddenShowsNoPointerUntilShown)
{
    HideMouse();
    QWidget window;
    window.resize(200, 100);
    window.show();
    // Runs the new window's show events, so the check sees the cursor as it stands once the window
    // is up.
    QApplication::processEvents();
    EXPECT_TRUE(pointerHidden());
    ShowMouse();
    QWidget later;
    later.show();
    QApplication::processEvents();
    // After ShowMouse no override is left at all, so windows made later get their normal pointer.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
