// The rectangle set a tick's changes and a repaint's open area are kept in: the same
// area as QRegion says, in rectangles that never overlap.
#include "platform/rect_set.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using platform::forms::RectSet;

// Checks every pair of rectangles; QRect::intersects is false for rectangles that only share an
// edge and for empty ones, so adjacent pieces still count as disjoint.
bool disjoint(std::span<const QRect> rects)
{
    for (std::size_t i = 0; i < rects.size(); ++i)
        for (std::size_t j = i + 1; j < rects.size(); ++j)
            if (rects[i].intersects(rects[j]))
                return false;
    return true;
}

// The same pixels, however each region happens to band them.
bool sameArea(const QRegion& a, const QRegion& b)
{
    // The xor keeps the pixels found in only one of the two regions, so it is empty exactly when
    // both cover the same pixels.
    return a.xored(b).isEmpty();
}

QRect randomRect(std::mt19937& rng)
{
    // Positions run below 0 and sizes start at 0, so empty rectangles and ones overlapping each
    // other at odd places are drawn too.
    std::uniform_int_distribution<int> place(-20, 120), size(0, 60);
    return QRect(place(rng), place(rng), size(rng), size(rng));
}

TEST(RectSet, AMoveIsTheNewPlaceAndTheStripLeft)
{
    RectSet set;
    // before minus after is a 5-pixel column on the right (x 265 to 269) and a 2-pixel band on top
    // (y 50 to 51); the set must keep after whole as its first rectangle and cover only those
    // strips with others.
    const QRect after(105, 52, 160, 120), before(110, 50, 160, 120);
    set.add(after);
    set.add(before);
    ASSERT_FALSE(set.rects().empty());
    EXPECT_EQ(set.rects().front(), after);
    EXPECT_TRUE(sameArea(set.region(), QRegion(after) + QRegion(before)));
    EXPECT_TRUE(disjoint(set.rects()));
}

TEST(RectSet, AddingAndTakingOutAgreeWithQRegion)
{
    // A fixed seed draws the same 500 cases on every run, so the round printed in a failure
    // reproduces.
    std::mt19937 rng(7);
    for (int round = 0; round < 500; ++round) {
        RectSet set;
        QRegion expected;
        // Rounds cycle through one to six adds, checking the area and the overlap after each one.
        const int adds = 1 + round % 6;
        for (int i = 0; i < adds; ++i) {
            const QRect r = randomRect(rng);
            set.add(r);
            expected += r;
            ASSERT_TRUE(sameArea(set.region(), expected)) << "round " << round << ", add " << i;
            ASSERT_TRUE(disjoint(set.rects())) << "round " << round;
        }
        const QRect cut = randomRect(rng);
        std::vector<QRect> covered;
        // takeOut moves the part of the set inside cut into covered and keeps the rest; both
        // halves are checked against QRegion and for overlap.
        set.takeOut(cut, covered);
        QRegion coveredRegion;
        for (const QRect& c : covered)
            coveredRegion += c;
        EXPECT_TRUE(sameArea(coveredRegion, expected & cut)) << "round " << round;
        EXPECT_TRUE(disjoint(covered)) << "round " << round;
        EXPECT_TRUE(sameArea(set.region(), expected - cut)) << "round " << round;
        EXPECT_TRUE(disjoint(set.rects())) << "round " << round;
    }
}

} // namespace
