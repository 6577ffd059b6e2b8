// The show window as each load leaves it: layout, start places, flags, pointer.
#include "platform/cursor.h"
#include "show/InputWatch.h"
#include "show/SaverLayout.h"
#include "tests/support/show_fixture.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include <cstring>

namespace {

using testing_support::ShowFixture;
using Saver = ShowFixture;

// Linear search of the form's pictures by name, returning nullptr when none matches so the caller
// can assert on it.
const frmSaver::Picture* byName(const frmSaver& f, const char* name)
{
    for (const auto* p : f.pictures())
        if (p->Name() == QLatin1String(name))
            return p;
    return nullptr;
}

// One expected start place: the screen size in twips, a picture name, and the Left and Top it must
// have right after a load.
struct StartCase {
    float w, h; // twips
    const char* picture;
    float left, top;
};

// Worked out by hand from the start-place formulas: whole-number quotients in single
// precision, quotients by 1.5 and 8.2 in double, each W < 10000 a strict test.
const StartCase kStartPlaces[] = {
    // 640 x 480 pixels: the first values of every W < 10000 test
    {9600, 7200, "ZentrovaPic", 2685.0f, 490.9090881347656f},
    {9600, 7200, "BrelvinPic", 9600.0f, -780.0f},
    {9600, 7200, "Pulvo1Pic", 9600.0f, 4800.0f},
    {9600, 7200, "HalvekPic", -2401.0f, 514.2857055664062f},
    {9600, 7200, "OsseryPic", 9600.0f, 3600.0f},
    {9600, 7200, "UlvanePic", 1200.0f, -2000.0f},
    {9600, 7200, "MorvoPic", -2401.0f, 2000.0f},
    {9600, 7200, "EssikPic", 9600.0f, 450.0f},
    {9600, 7200, "OrmuldPic", 1170.731689453125f, -2000.0f},
    {9600, 7200, "Quorvanepic", 6400.0f, -1801.0f},
    {9600, 7200, "Star01Pic", 0.0f, -1000.0f},
    {9600, 7200, "Star02Pic", 0.0f, 5115.0f},
    {9600, 7200, "Star03Pic", 5400.0f, 4635.0f},
    {9600, 7200, "Star04Pic", 7500.0f, -1200.0f},
    {9600, 7200, "Star05Pic", 4740.0f, 200.0f},
    {9600, 7200, "Star06Pic", 7600.0f, 1000.0f},
    {9600, 7200, "Star07Pic", 1000.0f, 4200.0f},
    {9600, 7200, "Star08Pic", 2000.0f, 2000.0f},
    {9600, 7200, "Star09Pic", -700.0f, 4940.0f},
    {9600, 7200, "Star10Pic", 5000.0f, 4935.0f},
    // 800 x 600 pixels: the second values
    {12000, 9000, "ZentrovaPic", 3885.0f, 654.5454711914062f},
    {12000, 9000, "Pulvo1Pic", 12000.0f, 6000.0f},
    {12000, 9000, "OrmuldPic", 1463.4146728515625f, -2000.0f},
    {12000, 9000, "Quorvanepic", 8000.0f, -1801.0f},
    {12000, 9000, "Star01Pic", 0.0f, 0.0f},
    {12000, 9000, "Star04Pic", 8800.0f, 0.0f},
    {12000, 9000, "Star06Pic", 9000.0f, 1000.0f},
    {12000, 9000, "Star09Pic", 500.0f, 6740.0f},
    {12000, 9000, "Star10Pic", 6400.0f, 5735.0f},
    // exactly 10000 twips wide: strict less-than, so the second values
    {10000, 7500, "Star01Pic", 0.0f, 0.0f},
    {10000, 7500, "Star04Pic", 6800.0f, 0.0f},
    {10000, 7500, "Star06Pic", 7000.0f, 1000.0f},
    {10000, 7500, "Star10Pic", 4400.0f, 4235.0f},
    {10000, 7500, "Quorvanepic", 6666.66650390625f, -1801.0f},
    // 9999 twips: the first values again
    {9999, 7500, "Star01Pic", 0.0f, -1000.0f},
    {9999, 7500, "Star04Pic", 7899.0f, -1200.0f},
    {9999, 7500, "Star06Pic", 7999.0f, 1000.0f},
    {9999, 7500, "Star10Pic", 5399.0f, 5235.0f},
    // 1920 pixels wide: W / 8.2 worked in single precision would give 3512.1953125
    {28800, 16200, "OrmuldPic", 3512.195068359375f, -2000.0f},
};

TEST_F(Saver, LoadPutsEveryPictureAtItsStartPlace)
{
    // The stored code is the same for every row, and each row loads again after setting its own
    // size, so every place comes from the size current at that load.
    writeCode("1");
    for (const StartCase& c : kStartPlaces) {
        platform::screen::setSizeForTest(c.w, c.h);
        frmSaver& f = load();
        const auto* p = byName(f, c.picture);
        ASSERT_NE(p, nullptr) << c.picture;
        // Exact float equality: the table holds single-precision results, so a place worked out in
        // another precision fails here.
        EXPECT_EQ(p->Left(), c.left) << c.picture << " at " << c.w << " x " << c.h;
        EXPECT_EQ(p->Top(), c.top) << c.picture << " at " << c.w << " x " << c.h;
    }
}

TEST_F(Saver, LoadCoversTheScreenShowsOnlyTheTitleAndHidesThePointer)
{
    writeCode("2");
    // The count starts at 0, so a negative count after the load shows the pointer was hidden, and
    // 0 after Unload shows it was restored.
    ASSERT_EQ(platform::cursor::displayCount(), 0);
    frmSaver& f = load();
    EXPECT_LT(platform::cursor::displayCount(), 0);
    EXPECT_TRUE(FirstMove);
    // No size is set in this test, so the screen is 640 x 480 pixels, which is 9600 x 7200 twips
    // at 15 twips a pixel.
    EXPECT_EQ(f.window()->geometry(), QRect(0, 0, 640, 480));
    EXPECT_FALSE(f.window()->isVisible()) << "the window shows only after the load";
    for (const auto* p : f.pictures()) {
        // On screen means visible and meeting the screen rectangle, so a picture placed past an
        // edge fails it whether it is visible or not.
        const bool onScreen = p->Visible() && p->pixelRect().intersects(QRect(0, 0, 640, 480));
        EXPECT_EQ(onScreen, p->Name() == QLatin1String("ZentrovaPic")) << qPrintable(p->Name());
    }
    EXPECT_FALSE(f.TessivPic.Visible());
    f.Unload();
    EXPECT_EQ(platform::cursor::displayCount(), 0);
    // commands holds every song command sent across the load and the unload, so the close is the
    // only one allowed.
    EXPECT_EQ(commands, (std::vector<std::string>{"close song"})) << "the unload closes the song";
}

TEST_F(Saver, LayoutHasTheStoredPicturesTimersAndStackingOrder)
{
    frmSaver& f = load();
    // Top first.
    const char* expectedOrder[] = {"Star10Pic", "Star09Pic", "Star08Pic", "Star07Pic", "Star06Pic", "Star05Pic",
                                   "Star04Pic", "Star03Pic", "Star02Pic", "Star01Pic", "Quorvanepic", "MorvoPic",
                                   "OrmuldPic", "EssikPic", "UlvanePic", "OsseryPic", "HalvekPic", "Pulvo1Pic",
                                   "TessivPic", "ZentrovaPic", "BrelvinPic"};
    // pictures() lists the bottom picture first, so it is read from the end to compare with the
    // top-first list.
    ASSERT_EQ(f.pictures().size(), std::size(expectedOrder));
    for (std::size_t i = 0; i < std::size(expectedOrder); ++i)
        EXPECT_EQ(f.pictures()[f.pictures().size() - 1 - i]->Name(), QLatin1String(expectedOrder[i])) << i;

    // Each row holds a member pointer into frmSaver; sizes are stored in pixels and must read back
    // as twips at 15 per pixel.
    for (const PictureLayout& row : kPictureLayout) {
        const frmSaver::Picture& p = f.*row.picture;
        EXPECT_EQ(p.Name(), QLatin1String(row.name));
        EXPECT_EQ(p.Width(), static_cast<float>(row.widthPixels * 15)) << row.name;
        EXPECT_EQ(p.Height(), static_cast<float>(row.heightPixels * 15)) << row.name;
        // Only ZentrovaPic and BrelvinPic load disabled.
        EXPECT_EQ(p.Enabled(), std::strcmp(row.name, "ZentrovaPic") != 0 && std::strcmp(row.name, "BrelvinPic") != 0);
    }
    const frmSaver::Timer* timers[] = {&f.Timer1, &f.Timer2,  &f.Timer3,  &f.Timer4, &f.Timer5,  &f.Timer6,
                                       &f.Timer7, &f.Timer8,  &f.Timer9,  &f.Timer10, &f.Timer11, &f.Timer12};
    for (int i = 0; i < 12; ++i) {
        const int n = i + 1;
        EXPECT_EQ(timers[i]->Name(), QStringLiteral("Timer%1").arg(n));
        // Timers 1, 2 and 12 wait 5000 ms and the rest 1 ms, and only Timer1 starts enabled.
        EXPECT_EQ(timers[i]->Interval(), n <= 2 || n == 12 ? 5000 : 1) << n;
        EXPECT_EQ(timers[i]->Enabled(), n == 1) << n;
    }
}

// The bitmaps are compiled in: each must load, at the layout's size and colour depth.
TEST(SaverPictures, EveryBitmapLoadsAtItsLayoutSize)
{
    ASSERT_TRUE(QDir(QStringLiteral(":/pictures")).exists());
    for (const PictureLayout& row : kPictureLayout) {
        const QString path = QStringLiteral(":/pictures/%1.bmp").arg(QLatin1String(row.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << row.name;
        const QByteArray bytes = file.readAll();
        // 54 bytes is the 14-byte BMP file header plus the 40-byte info header, enough for the
        // fields read below.
        ASSERT_GE(bytes.size(), 54) << row.name;
        EXPECT_EQ(bytes.left(2), QByteArray("BM")) << row.name;
        // Reads a little-endian 16-bit value: offset 28 is the bit count, and offset 30 is the low
        // half of the compression field, which is 0 for uncompressed data.
        const auto u16 = [&](int at) { return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8; };
        EXPECT_EQ(u16(28), row.bitsPerPixel) << row.name;
        EXPECT_EQ(u16(30), 0) << row.name << " is compressed";
        // Decoding through QImage proves Qt can read the file; its size must match the layout's
        // pixels.
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << row.name;
        EXPECT_EQ(image.size(), QSize(row.widthPixels, row.heightPixels)) << row.name;
    }
}

TEST_F(Saver, FlagsFollowCodesOneToFourAndOutliveTheWindow)
{
    // Two codes loaded one after the other, with the flags expected after each load.
    struct Case {
        const char* first;
        const char* second;
        bool music1, background1, music2, background2;
    };
    // Each case starts as a fresh process does: both flags false.
    const Case cases[] = {
        {"1", "2", true, false, true, true},
        {"3", "4", false, false, false, true},
        {"2", "5", true, true, true, true},     // out of range: the earlier load's flags stay
        {"4", "-1", false, true, false, true},
        {"5", "-1", false, false, false, false}, // never set: the show runs silent and bare
        {"0", "3", true, false, false, false},   // a stored 0 reads as 1
        {"2", "32767", true, true, true, true},
    };
    for (const Case& c : cases) {
        // The flags are static and outlive each form, so they are cleared by hand, and
        // ResetIniReadValueForTest is called, before each case.
        frmSaver::MusicOn = false;
        frmSaver::BackgroundOn = false;
        ResetIniReadValueForTest();
        writeCode(c.first);
        // The first form is unloaded before the second load; the second stays loaded until
        // saver->Unload at the end of the case.
        load().Unload();
        EXPECT_EQ(frmSaver::MusicOn, c.music1) << c.first;
        EXPECT_EQ(frmSaver::BackgroundOn, c.background1) << c.first;
        writeCode(c.second);
        load();
        // From the table, 1 sets music only, 2 sets both, 3 sets neither and 4 sets background
        // only; other values leave both flags as they were.
        EXPECT_EQ(frmSaver::MusicOn, c.music2) << c.first << " then " << c.second;
        EXPECT_EQ(frmSaver::BackgroundOn, c.background2) << c.first << " then " << c.second;
        saver->Unload();
    }
}

TEST_F(Saver, ALoadTouchesNoTimerAndTheTitleTimerFiresAfterFiveSeconds)
{
    std::vector<QString> fired;
    // Records, by name, each timer the manual clock fires.
    platform::forms::clock::setFireObserver([&](const platform::forms::Timer& t) { fired.push_back(t.Name()); });
    load();
    // 319 ticks of 15.625 ms is 4984.375 ms, just short of Timer1's 5000 ms, so nothing may fire
    // yet; the next tick reaches 5000 exactly.
    tick(319);
    EXPECT_TRUE(fired.empty());
    tick(1);
    // The observer is cleared before the checks, so nothing writes into fired once this test's
    // scope ends.
    platform::forms::clock::setFireObserver(nullptr);
    EXPECT_EQ(fired, std::vector<QString>{QStringLiteral("Timer1")}) << "5000 ms is 320 ticks of 15.625 ms";
}

} // namespace
