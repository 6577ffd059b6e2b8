/*
 * Gives the primary screen's size in twips and its desktop origin, asked of the toolkit at each
 * call. A test width or height above zero replaces that measure and puts its origin coordinate at
 * 0; with no GUI application or no screen, the geometry is empty and every value is 0.
 */
#include "platform/screen.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

namespace platform::screen {
namespace {
float g_testWidth = 0;
float g_testHeight = 0;

QRect primaryGeometry()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}
} // namespace

float widthTwips()
{
    if (g_testWidth > 0)
        return g_testWidth;
    // A 1920-pixel-wide screen gives 1920 × 15 = 28800 twips.
    return static_cast<float>(primaryGeometry().width() * kTwipsPerPixel);
}

float heightTwips()
{
    if (g_testHeight > 0)
        return g_testHeight;
    return static_cast<float>(primaryGeometry().height() * kTwipsPerPixel);
}

int originX()
{
    return g_testWidth > 0 ? 0 : primaryGeometry().x();
}

int originY()
{
    return g_testHeight > 0 ? 0 : primaryGeometry().y();
}

void setSizeForTest(float widthTwips, float heightTwips)
{
    g_testWidth = widthTwips > 0 ? widthTwips : 0;
    g_testHeight = heightTwips > 0 ? heightTwips : 0;
}

} // namespace platform::screen
