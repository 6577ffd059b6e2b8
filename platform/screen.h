#pragma once
// Screen metrics in twips: 15 twips to one logical pixel (96 dpi).

#include <algorithm>
#include <cmath>

namespace platform::screen {

inline constexpr int kTwipsPerPixel = 15;

// Twips to whole pixels, the nearest one (halves up), for every window and picture
// alike. Places far off the screen stay far off without overflowing.
inline int toPixels(double twips)
{
    const double px = std::floor(twips / kTwipsPerPixel + 0.5);
    return static_cast<int>(std::clamp(px, -1e9, 1e9));
}

// The primary screen's width and height in twips, asked of the window system at every
// call: a screen that changes size while the show runs is seen at the next formula.
float widthTwips();
float heightTwips();

// Where twips (0, 0) lies on the desktop: the primary screen's top-left corner, in
// logical pixels.
int originX();
int originY();

// For tests and measuring tools: report this size in twips instead of the real one
// (0 x 0 goes back to the real screen).
void setSizeForTest(float widthTwips, float heightTwips);

} // namespace platform::screen
