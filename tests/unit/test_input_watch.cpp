// What ends the show and what does not: CheckInput over its state table.
#include "platform/cursor.h"
#include "show/InputWatch.h"
#include "tests/support/show_fixture.h"

namespace {

using testing_support::ShowFixture;
using InputWatch = ShowFixture;

constexpr float kKey = -1; // a key or a button press reports (-1, -1)

struct Input {
    float x, y;
};

struct WatchCase {
    const char* what;
    float lastX, lastY; // the stored pair the show begins with
    std::vector<Input> inputs;
    bool ends;           // after the last input
    bool graceLeft;      // FirstMove after the last input, when the show goes on
    float endX, endY;    // the stored pair afterwards
};

TEST_F(InputWatch, ChecksEachInputAsTheStateTableSays)
{
    const WatchCase cases[] = {
        {"first movement absorbed", 0, 0, {{300, 450}}, false, false, 300, 450},
        {"second movement ends", 0, 0, {{300, 450}, {315, 450}}, true, false, 315, 450},
        {"same place again ignored", 0, 0, {{300, 450}, {300, 450}}, false, false, 300, 450},
        {"(0, 0) in a fresh process ignored, grace unspent", 0, 0, {{0, 0}}, false, true, 0, 0},
        {"(0, 0) then elsewhere: the grace absorbs it", 0, 0, {{0, 0}, {15, 15}}, false, false, 15, 15},
        {"a key ends at once", 0, 0, {{kKey, kKey}}, true, false, -1, -1},
        {"a key after the grace ends", 0, 0, {{30, 30}, {kKey, kKey}}, true, false, -1, -1},
        {"(-1, 5) ends: only x is tested", 0, 0, {{-1, 5}}, true, false, -1, 5},
        {"(5, -1) is a movement", 0, 0, {{5, -1}}, false, false, 5, -1},
        {"after a show ended by a key, keys are ignored", -1, -1, {{kKey, kKey}, {kKey, kKey}}, false, true, -1, -1},
        {"... until a movement, which the grace takes", -1, -1, {{kKey, kKey}, {45, 60}}, false, false, 45, 60},
        {"... and then a key ends", -1, -1, {{45, 60}, {kKey, kKey}}, true, false, -1, -1},
        {"a movement to the pair an earlier show left is ignored", 120, 90, {{120, 90}, {135, 90}}, false, false,
         135, 90},
    };
    for (const WatchCase& c : cases) {
        LastX = c.lastX;
        LastY = c.lastY;
        commands.clear();
        frmSaver& f = load();
        for (const Input& in : c.inputs)
            CheckInput(in.x, in.y);
        EXPECT_EQ(!f.isLoaded(), c.ends) << c.what;
        if (!c.ends) {
            EXPECT_EQ(FirstMove, c.graceLeft) << c.what;
        }
        EXPECT_EQ(LastX, c.endX) << c.what;
        EXPECT_EQ(LastY, c.endY) << c.what;
        if (c.ends) {
            // EndShow closes, then the unload closes again and shows the pointer.
            EXPECT_EQ(commands, (std::vector<std::string>{"close song", "close song"})) << c.what;
            EXPECT_EQ(platform::cursor::displayCount(), 0) << c.what;
            EXPECT_EQ(frmSaver::loaded(), nullptr) << c.what;
        } else {
            EXPECT_TRUE(commands.empty()) << c.what;
            EXPECT_LT(platform::cursor::displayCount(), 0) << c.what;
        }
        if (f.isLoaded())
            f.Unload();
    }
}

TEST_F(InputWatch, TheStoredPairCarriesIntoTheNextShowOfTheProcess)
{
    LastX = 0;
    LastY = 0;
    frmSaver& first = load();
    CheckInput(kKey, kKey);
    ASSERT_FALSE(first.isLoaded());

    frmSaver& second = load();
    EXPECT_TRUE(FirstMove) << "every load arms the grace again";
    CheckInput(kKey, kKey);
    EXPECT_TRUE(second.isLoaded()) << "a key after a show ended by a key is the same pair";
    CheckInput(600, 600);
    EXPECT_TRUE(second.isLoaded());
    CheckInput(kKey, kKey);
    EXPECT_FALSE(second.isLoaded());
}

TEST_F(InputWatch, NothingOfTheShowRunsAfterItEnds)
{
    std::vector<QString> fired;
    platform::forms::clock::setFireObserver([&](const platform::forms::Timer& t) { fired.push_back(t.Name()); });
    LastX = 0;
    LastY = 0;
    frmSaver& f = load();
    tick(100);
    CheckInput(kKey, kKey);
    tick(1000);
    platform::forms::clock::setFireObserver(nullptr);
    EXPECT_TRUE(fired.empty());
    EXPECT_FALSE(f.isLoaded());
}

} // namespace
