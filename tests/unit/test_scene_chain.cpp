// The scene chain and the nine flights on the manual clock.
#include "platform/mci.h"
#include "show/InputWatch.h"
#include "tests/support/cycle_probe.h"
#include "tests/support/show_fixture.h"

#include <malloc.h>

#include <map>
#include <set>
#include <utility>

namespace {

using testing_support::CycleProbe;
using testing_support::ShowFixture;
using Chain = ShowFixture;
using Counts = CycleProbe::Counts;

struct TickCase {
    int w, h; // pixels
    Counts first, later;
};

TEST_F(Chain, FlightsTakeTheirTicksFirstAndLater)
{
    const TickCase cases[] = {
        {640, 480, {461, 532, 507, 507, 577, 759, 608, 577, 564}, {460, 649, 506, 506, 576, 758, 607, 576, 563}},
        // Keeping places in double precision would give Timer6 468 / 467 here,
        {1043, 480, {419, 483, 468, 467, 577, 701, 561, 577, 564}, {418, 554, 467, 466, 576, 700, 560, 576, 563}},
        // Timer5 442 / 441, Timer7 and Timer10 518 / 517, Timer8 662 / 661 here,
        {1797, 896, {390, 450, 441, 441, 519, 661, 529, 519, 512}, {389, 492, 440, 440, 518, 660, 528, 518, 511}},
        // and Timer9 547 / 546, Timer11 553 / 552 here.
        {1268, 530, {407, 469, 457, 456, 565, 684, 548, 565, 554}, {406, 528, 456, 455, 564, 683, 547, 564, 553}},
        {320, 240, {570, 658, 608, 608, 702, 911, 729, 702, 677}, {569, 893, 607, 607, 701, 910, 728, 701, 676}},
        {2560, 1440, {379, 437, 431, 431, 493, 645, 517, 493, 489}, {378, 466, 430, 430, 492, 644, 516, 492, 488}},
    };
    for (const TickCase& c : cases) {
        setScreenPixels(c.w, c.h);
        frmSaver& f = load();
        CycleProbe probe(f);
        probe.runCycles(2);
        EXPECT_EQ(probe.cycles[0], c.first) << c.w << " x " << c.h;
        EXPECT_EQ(probe.cycles[1], c.later) << c.w << " x " << c.h;
    }
}

TEST_F(Chain, FinishedCraftsLeaveTheirStripsOnScreen)
{
    frmSaver& f = load();
    CycleProbe probe(f);
    probe.runCycles(1);
    const float w = 9600, h = 7200;
    // How much of each craft lies inside the screen, and along which edge.
    const struct {
        const frmSaver::Picture* craft;
        const char* edge;
        float inside;
    } strips[] = {
        {&f.BrelvinPic, "right", 27.428572f}, // W/350
        {&f.Pulvo1Pic, "right", 0},
        {&f.HalvekPic, "left", 22.762377f},   // W/404 - 1
        {&f.OsseryPic, "right", 23.762377f},  // W/404
        {&f.UlvanePic, "top", 0},
        {&f.MorvoPic, "left", 14.841584f},    // W/606 - 1
        {&f.EssikPic, "right", 19.801980f},   // W/484.8
        {&f.OrmuldPic, "top", 0},
        {&f.Quorvanepic, "top", 15.0f},       // H/450 - 1
    };
    for (const auto& s : strips) {
        const std::string edge = s.edge;
        float inside = 0;
        if (edge == "right")
            inside = w - s.craft->Left();
        else if (edge == "left")
            inside = s.craft->Left() + s.craft->Width();
        else
            inside = s.craft->Top() + s.craft->Height();
        EXPECT_NEAR(std::max(inside, 0.0f), s.inside, 1e-3) << qPrintable(s.craft->Name());
    }
    // BrelvinPic's strip reaches from the top of the screen down to 780 + H/400.
    EXPECT_EQ(f.BrelvinPic.Top(), -762.0f);
    EXPECT_EQ(f.BrelvinPic.Top() + f.BrelvinPic.Height(), 780 + h / 400);
    // Drawn: the strips are there, and the title and intro are not yet.
    EXPECT_TRUE(f.ZentrovaPic.Visible());
    EXPECT_FALSE(f.TessivPic.Visible());
}

// Where each craft waits after its flight: its reset place plus one step, worked out by
// hand from the reset places and steps (whole-number quotients in single precision,
// 1.5, 8.2 and 484.8 in double). Both edges, so a reset on the axis that the end test
// does not read is pinned too.
struct ParkCase {
    int w, h; // pixels
    const char* craft;
    float left, top;
};
const ParkCase kParkedPlaces[] = {
    // W = 9600, H = 7200
    {640, 480, "BrelvinPic", 9572.5712890625f, -762.0f},               // W - W/350, -780 + H/400
    {640, 480, "Pulvo1Pic", 12382.2373046875f, 4792.0f},               // W + 2806 - W/404, H/1.5 - H/900
    {640, 480, "HalvekPic", -2377.237548828125f, 522.2857055664062f},  // -2401 + W/404, H/14 + H/900
    {640, 480, "OsseryPic", 9576.2373046875f, 3604.0f},                // W - W/404, H/2 + H/1800
    {640, 480, "UlvanePic", 1211.8812255859375f, -1984.0f},            // W/8 + W/808, -2000 + H/450
    {640, 480, "MorvoPic", -2385.158447265625f, 2000.0f},              // -2401 + W/606, H/2 - 1600
    {640, 480, "EssikPic", 9580.1982421875f, 458.0f},                  // W - W/484.8, H/16 + H/900
    {640, 480, "OrmuldPic", 1181.3983154296875f, -1984.0f},            // W/8.2 + W/900, -2000 + H/450
    {640, 480, "Quorvanepic", 6389.33349609375f, -1785.0f},            // W/1.5 - W/900, -1801 + H/450
    // W = 20490, H = 11520; H/14 + H/900 worked in double would give 835.6571655f
    {1366, 768, "BrelvinPic", 20431.45703125f, -751.2000122070312f},
    {1366, 768, "Pulvo1Pic", 23245.28125f, 7667.2001953125f},
    {1366, 768, "HalvekPic", -2350.2822265625f, 835.6571044921875f},
    {1366, 768, "OsseryPic", 20439.28125f, 5766.39990234375f},
    {1366, 768, "UlvanePic", 2586.60888671875f, -1974.4000244140625f},
    {1366, 768, "MorvoPic", -2367.188232421875f, 4160.0f},
    {1366, 768, "EssikPic", 20447.734375f, 732.7999877929688f},
    {1366, 768, "OrmuldPic", 2521.547119140625f, -1974.4000244140625f},
    {1366, 768, "Quorvanepic", 13637.2333984375f, -1775.4000244140625f},
};

TEST_F(Chain, EveryCraftParksOneStepPastItsResetPlaceAfterEachFlight)
{
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1366, 768}}) {
        setScreenPixels(w, h);
        frmSaver& f = load();
        CycleProbe probe(f);
        // The first flight starts from the start place, the second from the parked one:
        // both end on the same place.
        for (int cycle = 1; cycle <= 2; ++cycle) {
            probe.runCycles(1);
            for (const ParkCase& c : kParkedPlaces) {
                if (c.w != w || c.h != h)
                    continue;
                const frmSaver::Picture* craft = nullptr;
                for (const auto* p : f.pictures())
                    if (p->Name() == QLatin1String(c.craft))
                        craft = p;
                ASSERT_NE(craft, nullptr) << c.craft;
                EXPECT_EQ(craft->Left(), c.left) << c.craft << " at " << w << " x " << h << ", cycle " << cycle;
                EXPECT_EQ(craft->Top(), c.top) << c.craft << " at " << w << " x " << h << ", cycle " << cycle;
            }
        }
    }
}

TEST_F(Chain, SongCommandsOfTwoCyclesWithMusicOnAndOff)
{
    const std::vector<std::string> on = {
        "open ZV1.mid type sequencer alias song", "play song",                  // Timer1
        "close song", "open ZV2.mid type sequencer alias song", "play song",   // end of Timer6
        "close song", "open ZV3.mid type sequencer alias song", "play song",   // end of Timer8
        "close song", "open ZV4.mid type sequencer alias song", "play song",   // end of Timer10
        "close song",                                                           // Timer12
    };
    const std::vector<std::string> off = {"close song", "close song", "close song", "close song"};
    for (const char* code : {"2", "4"}) {
        writeCode(code);
        if (saver)
            saver->Unload();
        commands.clear();
        frmSaver& f = load();
        CycleProbe probe(f);
        std::vector<std::string> songFiles;
        probe.runCycles(1, [&](int) { songFiles.push_back(SongFile); });
        probe.runUntilEnabled(2);
        songFiles.push_back(SongFile);
        probe.runCycles(1);
        const std::vector<std::string>& cycle = frmSaver::MusicOn ? on : off;
        std::vector<std::string> expected = cycle;
        expected.insert(expected.end(), cycle.begin(), cycle.end());
        EXPECT_EQ(commands, expected) << "code " << code;
        EXPECT_EQ(songFiles, (std::vector<std::string>{"ZV4.mid", "ZV1.mid"})) << "written whatever MusicOn holds";
    }
}

TEST_F(Chain, SongPointsChangeTheSongAndHideTheirBackgroundsInTheirOwnOrder)
{
    writeCode("2");
    frmSaver& f = load();
    // What each "close song" of a song point finds: is the background of its scene still shown?
    std::vector<std::pair<std::string, bool>> atClose;
    platform::mci::testing::setObserver([&](std::string_view c, unsigned) {
        if (c != "close song")
            return;
        if (f.Timer6.Enabled())
            atClose.emplace_back("Timer6", f.Star05Pic.Visible());
        else if (f.Timer8.Enabled())
            atClose.emplace_back("Timer8", f.Star09Pic.Visible());
        else if (f.Timer10.Enabled())
            atClose.emplace_back("Timer10", f.Star04Pic.Visible());
    });
    CycleProbe probe(f);
    probe.runCycles(1);
    EXPECT_EQ(atClose, (std::vector<std::pair<std::string, bool>>{
                           {"Timer6", true}, {"Timer8", false}, {"Timer10", false}}));
}

TEST_F(Chain, BackgroundsShowDuringTheirScenesOnlyWhileBackgroundOn)
{
    const std::map<int, std::set<std::string>> during = {
        {3, {"Star01Pic"}}, {4, {"Star02Pic"}}, {5, {"Star05Pic"}}, {6, {"Star05Pic"}},
        {7, {"Star06Pic", "Star07Pic", "Star08Pic"}}, {8, {"Star09Pic"}}, {9, {"Star03Pic"}},
        {10, {"Star04Pic"}}, {11, {"Star10Pic"}},
    };
    for (const char* code : {"2", "1"}) {
        writeCode(code);
        frmSaver& f = load();
        const frmSaver::Timer* timers[] = {&f.Timer3, &f.Timer4, &f.Timer5, &f.Timer6, &f.Timer7,
                                           &f.Timer8, &f.Timer9, &f.Timer10, &f.Timer11};
        const auto shown = [&] {
            std::set<std::string> names;
            for (const auto* p : f.pictures())
                if (p->Visible() && p->Name().startsWith(QLatin1String("Star")))
                    names.insert(p->Name().toStdString());
            return names;
        };
        CycleProbe probe(f);
        probe.runUntilEnabled(3);
        EXPECT_TRUE(shown().empty());
        for (int n = 3; n <= 11; ++n) {
            const frmSaver::Timer& t = *timers[n - 3];
            ShowFixture::tick();
            const std::set<std::string> none;
            EXPECT_EQ(shown(), frmSaver::BackgroundOn ? during.at(n) : none) << "during Timer" << n;
            while (t.Enabled())
                ShowFixture::tick();
            // After the end tick only Star05Pic carries over, from Timer5's scene into Timer6's.
            EXPECT_EQ(shown(), frmSaver::BackgroundOn && n == 5 ? std::set<std::string>{"Star05Pic"} : none)
                << "after Timer" << n;
        }
        for (int i = 0; i < 320; ++i)
            ShowFixture::tick();
        EXPECT_TRUE(shown().empty()) << "none in the pause, title and intro";
    }
}

TEST_F(Chain, AnEndTestMetWithEqualityEndsTheFlight)
{
    const float w = 9600, h = 7200;
    struct EdgeCase {
        int timer;
        frmSaver::Picture frmSaver::*craft;
        bool top; // the Top is tested, else the Left
        float bound;
        bool leavesForward; // greater-or-equal test
    };
    const EdgeCase cases[] = {
        {3, &frmSaver::BrelvinPic, false, -3000, false}, {4, &frmSaver::Pulvo1Pic, false, -3000, false},
        {5, &frmSaver::HalvekPic, false, w + 1, true},   {6, &frmSaver::OsseryPic, false, -2401, false},
        {7, &frmSaver::UlvanePic, true, h + 1, true},    {8, &frmSaver::MorvoPic, false, w + 1, true},
        {9, &frmSaver::EssikPic, false, -2401, false},   {10, &frmSaver::OrmuldPic, true, h + 1, true},
        {11, &frmSaver::Quorvanepic, true, h + 1, true},
    };
    for (const EdgeCase& c : cases) {
        for (const bool onTheBound : {false, true}) {
            frmSaver& f = load();
            frmSaver::Timer* timers[] = {&f.Timer1, &f.Timer2, &f.Timer3, &f.Timer4,  &f.Timer5,  &f.Timer6,
                                         &f.Timer7, &f.Timer8, &f.Timer9, &f.Timer10, &f.Timer11, &f.Timer12};
            CycleProbe probe(f);
            probe.runUntilEnabled(c.timer);
            frmSaver::Picture& craft = f.*c.craft;
            // One single-precision step short of the bound, or exactly on it.
            const float place = onTheBound ? c.bound
                                           : std::nextafter(c.bound, c.leavesForward ? -1e9f : 1e9f);
            if (c.top)
                craft.setTop(place);
            else
                craft.setLeft(place);
            ShowFixture::tick();
            EXPECT_EQ(timers[c.timer - 1]->Enabled(), !onTheBound) << "Timer" << c.timer << " " << onTheBound;
            EXPECT_EQ(timers[c.timer]->Enabled(), onTheBound) << "Timer" << c.timer << " " << onTheBound;
        }
    }
}

TEST_F(Chain, TheFirstEndTickParksBrelvinOneStepPastItsReset)
{
    frmSaver& f = load();
    CycleProbe probe(f);
    probe.runUntilEnabled(4);
    const float w = 9600, h = 7200;
    EXPECT_EQ(f.BrelvinPic.Left(), w - w / 350);
    EXPECT_EQ(f.BrelvinPic.Top(), -780 + h / 400);
    EXPECT_FALSE(f.Timer3.Enabled());
    EXPECT_EQ(f.Pulvo1Pic.Left(), w) << "the next flight has not moved yet";
}

TEST_F(Chain, TheIntroIsPlacedAfreshAtEveryTitleEnd)
{
    frmSaver& f = load();
    CycleProbe probe(f);
    probe.runUntilEnabled(2);
    EXPECT_EQ(f.TessivPic.Left(), 2685.0f);
    EXPECT_EQ(f.TessivPic.Top(), 2160.0f); // (7200 - 1800) / 2.5
    EXPECT_TRUE(f.TessivPic.Visible());
    EXPECT_TRUE(f.ZentrovaPic.Visible());
    // Low screens: the intro covers the title's lowest rows (131 twips at 480 pixels).
    EXPECT_NEAR(f.ZentrovaPic.Top() + 1800 - f.TessivPic.Top(), 130.9, 0.01);

    probe.runCycles(1);
    setScreenPixels(800, 600); // the screen changes: only the intro follows it
    probe.runUntilEnabled(2);
    EXPECT_EQ(f.TessivPic.Left(), 3885.0f);
    EXPECT_EQ(f.TessivPic.Top(), static_cast<float>((9000.0f - 1800) / 2.5));
    EXPECT_EQ(f.ZentrovaPic.Left(), 2685.0f) << "the title keeps its place from the load";
}

TEST_F(Chain, AThousandCyclesRepeatTheSecondExactlyWithoutGrowing)
{
    writeCode("2");
    // The synthesizer loads in the background: let it finish before the heap is measured.
    platform::mci::testing::restart({}, "none");
    platform::mci::testing::waitUntilReady(30000);
    std::size_t sent = 0;
    platform::mci::testing::setObserver([&](std::string_view, unsigned) { ++sent; });
    frmSaver& f = load();
    CycleProbe probe(f);
    probe.cycles.reserve(1000);
    const frmSaver::Picture* crafts[] = {&f.BrelvinPic, &f.Pulvo1Pic, &f.HalvekPic, &f.OsseryPic, &f.UlvanePic,
                                         &f.MorvoPic,   &f.EssikPic,  &f.OrmuldPic, &f.Quorvanepic};
    using Places = std::vector<std::pair<float, float>>;
    const auto parked = [&] {
        Places places;
        for (const auto* c : crafts)
            places.emplace_back(c->Left(), c->Top());
        return places;
    };
    Places second;
    std::size_t heapAfterSecond = 0;
    int differing = 0;
    probe.runCycles(1000, [&](int cycle) {
        if (cycle == 2) {
            second = parked();
            heapAfterSecond = mallinfo2().uordblks;
        } else if (cycle > 2 && parked() != second) {
            ++differing;
        }
    });
    EXPECT_EQ(differing, 0);
    for (std::size_t i = 2; i < probe.cycles.size(); ++i)
        ASSERT_EQ(probe.cycles[i], probe.cycles[1]) << "cycle " << i + 1;
    const std::size_t heapNow = mallinfo2().uordblks;
    EXPECT_LE(heapNow, heapAfterSecond + 4096) << "the heap grew over 998 cycles";
    EXPECT_EQ(sent, 12u * 1000u);
}

} // namespace
