// Twips to pixels: the one rounding rule that windows, dialogs and pictures share.
#include "platform/screen.h"

#include <gtest/gtest.h>

namespace {

using platform::screen::toPixels;

TEST(Twips, RoundToTheNearestPixelHalvesUpOnBothSidesOfTheOrigin)
{
    struct Row {
        double twips;
        int pixels;
    };
    const Row rows[] = {
        {0, 0},     {7, 0},    {7.5, 1},  {15, 1},   {22.4, 1},   {22.5, 2},
        {-7, 0},    {-7.5, 0}, {-8, -1},  {-15, -1}, {-22.5, -1}, {-22.6, -2},
        // the dialogs' stored places
        {2430, 162}, {1590, 106}, {2565, 171}, {1920, 128},
        // far off stays far off, and in range
        {1e30, 1000000000}, {-1e30, -1000000000},
    };
    for (const Row& r : rows)
        EXPECT_EQ(toPixels(r.twips), r.pixels) << r.twips << " twips";
}

} // namespace
