// Planets, rocks and the big hull behind the crafts. Each subject runs off
// only the edges that sit at the screen's border when the picture is shown.
#include "artkit.h"
#include "paintkit.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace assetgen {

QImage drawStar01()
{
    // Ice world hanging into the screen from the top-left corner.
    QImage img = blackCanvas(139, 361);
    PlanetLook ice;
    ice.ramp = {QColor(30, 60, 110), QColor(90, 150, 200), QColor(200, 230, 250), QColor(250, 252, 255)};
    ice.clouds = QColor(255, 255, 255, 200);
    ice.atmosphere = QColor(120, 200, 255);
    ice.lightX = 0.75, ice.lightY = 0.35;
    ice.seed = 11;
    // The ice planet's disc spans x -90..126 and y -38..178, so it crosses only the top and left
    // edges. The shaded area stops at y 200, leaving room for the halo below the disc.
    shade(img, QRectF(0, 0, 139, 200), planetShader(18, 70, 108, ice));
    PlanetLook moon;
    moon.ramp = {QColor(60, 56, 60), QColor(150, 146, 150), QColor(210, 206, 200)};
    moon.scale = 4;
    // The moons use the same light direction as the planet, so all three are lit from one side.
    moon.lightX = 0.75, moon.lightY = 0.35;
    moon.seed = 12;
    shade(img, QRectF(40, 250, 80, 70), planetShader(78, 282, 20, moon));
    shade(img, QRectF(20, 320, 30, 30), planetShader(34, 334, 6, moon));
    // Only the right and bottom edges are forced black, because the planet runs off the other two.
    blackBorder(img, 1, false, false, true, true);
    return img;
}

QImage drawStar02()
{
    // The rim of a desert world rising from the bottom edge.
    QImage img = blackCanvas(434, 135);
    PlanetLook desert;
    desert.ramp = {QColor(90, 36, 16), QColor(180, 90, 40), QColor(226, 160, 90), QColor(245, 215, 160)};
    desert.atmosphere = QColor(255, 170, 100);
    desert.scale = 3.5;
    desert.lightX = 0.15, desert.lightY = -0.85;
    desert.seed = 21;
    // The disc's top reaches y 42. At x 0 its edge lies near y 160, below the canvas, so the
    // planet meets only the bottom edge, and that edge is the one left open below.
    shade(img, QRectF(0, 0, 434, 135), planetShader(217, 300, 258, desert));
    PlanetLook moon;
    moon.ramp = {QColor(70, 60, 56), QColor(170, 160, 150)};
    moon.scale = 5;
    moon.lightX = 0.15, moon.lightY = -0.85;
    // This moon leaves seed at its default of 1.
    shade(img, QRectF(360, 8, 30, 30), planetShader(376, 22, 9, moon));
    blackBorder(img, 1, true, true, true, false);
    return img;
}

QImage drawStar03()
{
    // The ringed giant.
    QImage img = blackCanvas(290, 171);
    PlanetLook giant;
    giant.ramp = {QColor(120, 90, 60), QColor(200, 170, 120), QColor(236, 220, 180), QColor(180, 140, 90)};
    giant.bands = 9;
    giant.turbulence = 0.25;
    giant.tilt = -0.3;
    giant.seed = 31;
    RingLook ring;
    ring.angle = -0.3;
    ring.inner = 1.3, ring.outer = 2.25;
    ring.flatness = 0.3;
    shade(img, QRectF(0, 0, 290, 171), ringedPlanetShader(145, 86, 46, giant, ring));
    blackBorder(img, 1, true, true, true, true);
    return img;
}

QImage drawStar04()
{
    // A stream of rocks falling from the top edge.
    QImage img = blackCanvas(211, 375);
    struct Rock {
        double x, y, r, angle, stretch;
    };
    // Each entry is centre x, centre y, radius, angle, stretch. The first rock at y 6 runs off the
    // top edge, which stays open below.
    const Rock rocks[] = {{104, 6, 66, 0.3, 1.25}, {52, 140, 22, 1.0, 1.3}, {156, 184, 16, -0.5, 1.1},
                          {88, 240, 12, 0.4, 1.4},  {148, 290, 8, 0.0, 1.2}, {66, 318, 6, 1.2, 1.3},
                          {116, 350, 4, 0.5, 1.2},  {176, 118, 5, 0.2, 1.3}};
    unsigned seed = 41;
    for (const Rock &r : rocks) {
        RockLook look;
        look.angle = r.angle;
        look.stretch = r.stretch;
        // The seed rises by one per rock (41 to 48), so no two rocks share a shape.
        look.seed = seed++;
        // Rocks over radius 10 get five craters and the small ones a single crater: radii 66, 22,
        // 16 and 12 get 5, the rest 1.
        look.craters = r.r > 10 ? 5 : 1;
        // The box must hold the rock at any angle with its lumps: the first rock reaches 66 * 1.25
        // * 1.5 = 123.75 around its centre.
        const double reach = r.r * r.stretch * 1.5;
        shade(img, QRectF(r.x - reach, r.y - reach, 2 * reach, 2 * reach), rockShader(r.x, r.y, r.r, look));
    }
    blackBorder(img, 1, true, false, true, true);
    return img;
}

QImage drawStar05()
{
    // Ocean world at the right edge, with a moon and a small red neighbour.
    QImage img = blackCanvas(324, 140);
    PlanetLook ocean;
    ocean.ramp = {QColor(6, 20, 70), QColor(20, 70, 160), QColor(30, 120, 90), QColor(170, 150, 100)};
    ocean.clouds = QColor(255, 255, 255, 220);
    ocean.atmosphere = QColor(90, 170, 255);
    ocean.lightX = -0.8, ocean.lightY = -0.2;
    ocean.seed = 51;
    // The disc spans x 232..360 and runs off the right edge; the area starts at x 200, so the halo
    // on the lit left side has room.
    shade(img, QRectF(200, 0, 124, 140), planetShader(296, 70, 64, ocean));
    PlanetLook moon;
    moon.ramp = {QColor(60, 60, 64), QColor(190, 190, 186)};
    moon.scale = 4;
    moon.lightX = -0.8, moon.lightY = -0.2;
    moon.seed = 52;
    shade(img, QRectF(170, 20, 40, 40), planetShader(188, 38, 11, moon));
    PlanetLook red;
    red.ramp = {QColor(80, 20, 10), QColor(190, 70, 40), QColor(230, 150, 110)};
    red.lightX = -0.8, red.lightY = -0.2;
    red.atmosphere = QColor(255, 120, 80);
    red.seed = 53;
    shade(img, QRectF(40, 60, 50, 50), planetShader(64, 86, 16, red));
    // The right edge stays open because the ocean world crosses it.
    blackBorder(img, 1, true, true, false, true);
    return img;
}

QImage drawStar06()
{
    // A green world with clouds, seen whole.
    QImage img = blackCanvas(177, 161);
    PlanetLook garden;
    garden.ramp = {QColor(10, 40, 90), QColor(20, 80, 150), QColor(40, 120, 50), QColor(120, 150, 60),
                   QColor(200, 190, 150)};
    garden.clouds = QColor(250, 250, 255, 230);
    garden.atmosphere = QColor(130, 210, 255);
    garden.seed = 61;
    // The whole disc, x 20..156 and y 12..148, lies inside the canvas, so all four edges are kept
    // black.
    shade(img, QRectF(0, 0, 177, 161), planetShader(88, 80, 68, garden));
    blackBorder(img, 1, true, true, true, true);
    return img;
}

QImage drawStar07()
{
    QImage img = blackCanvas(98, 104);
    RockLook look;
    look.dark = QColor(36, 30, 28);
    look.light = QColor(150, 128, 110);
    look.angle = 0.8;
    look.stretch = 1.25;
    look.craters = 6;
    look.seed = 71;
    // Stretched by 1.25 and turned 0.8 radians, the rock stays inside the 98 x 104 canvas.
    shade(img, QRectF(0, 0, 98, 104), rockShader(49, 52, 34, look));
    blackBorder(img, 1, true, true, true, true);
    return img;
}

QImage drawStar08()
{
    QImage img = blackCanvas(75, 109);
    RockLook look;
    look.dark = QColor(30, 30, 34);
    look.light = QColor(130, 130, 140);
    look.angle = -0.4;
    look.stretch = 1.3;
    look.seed = 81;
    shade(img, QRectF(0, 0, 75, 70), rockShader(36, 34, 20, look));
    // The second rock reuses the first look, including its colours and stretch; only seed, angle
    // and crater count change. It is shaded after the first, so it blends over it where their
    // areas overlap (y 62..70).
    look.seed = 82;
    look.angle = 0.9;
    look.craters = 2;
    shade(img, QRectF(20, 62, 45, 45), rockShader(44, 84, 12, look));
    blackBorder(img, 1, true, true, true, true);
    return img;
}

QImage drawStar09()
{
    // The long hull of a carrier, lit from above.
    QImage img = blackCanvas(731, 151);
    {
        // The painter lives in its own block, so it is destroyed and painting has ended before
        // blackBorder changes the image.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath hull = polygon({{6, 92},    {60, 66},   {170, 56},  {200, 34},  {330, 30},
                                           {350, 20},  {420, 20},  {440, 30},  {600, 34},  {640, 44},
                                           {700, 46},  {712, 60},  {712, 118}, {700, 128}, {560, 134},
                                           {180, 132}, {60, 116}});
        // These large glows are painted before the hull, so the hull covers their inner part and
        // they show only past the stern at x 712.
        for (int e = 0; e < 3; ++e)
            glow(p, {720, 66.0 + e * 22}, 18, QColor(90, 180, 255));
        // The gradient runs from the hull's top (y 20) to its bottom (y 134), light to dark, which
        // gives the light from above.
        QLinearGradient metal(0, 20, 0, 134);
        metal.setColorAt(0, QColor(196, 200, 210));
        metal.setColorAt(0.3, QColor(140, 146, 158));
        metal.setColorAt(0.75, QColor(78, 82, 92));
        metal.setColorAt(1, QColor(30, 32, 38));
        p.setPen(QPen(QColor(20, 22, 28), 1.2));
        p.setBrush(metal);
        p.drawPath(hull);
        // Plates of uneven width and tone, so the hull reads as built, not tiled.
        p.setClipPath(hull);
        Rng rng(9);
        for (int y = 14; y < 140; y += 12) {
            // Each row's start comes from rng.range(-30, 0), so plate seams do not line up from
            // row to row.
            double x = rng.range(-30, 0);
            while (x < 731) {
                const double w = rng.range(14, 46);
                const double tone = rng.range(-1, 1);
                // Positive tones lighten with white at up to alpha 28, negative tones darken with
                // black at up to 55: tone 0.5 gives white at 14, and -0.5 black at 27.
                const QColor plate = tone > 0 ? QColor(255, 255, 255, static_cast<int>(tone * 28))
                                              : QColor(0, 0, 0, static_cast<int>(-tone * 55));
                p.setPen(QPen(QColor(0, 0, 0, 60), 0.8));
                p.setBrush(plate);
                p.drawRect(QRectF(x, y, w, 12));
                x += w;
            }
        }
        // Ribs every so often, and a band of livery with the hull number.
        p.setPen(QPen(QColor(0, 0, 0, 90), 1.4));
        // Ten ribs, at x 90, 154, ... 666, each leaning 6 pixels over its height.
        for (double x = 90; x < 700; x += 64)
            p.drawLine(QPointF(x, 20), QPointF(x + 6, 134));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 70, 40, 200));
        p.drawRect(QRectF(60, 84, 640, 4));
        p.setBrush(QColor(230, 236, 245, 220));
        // strokeText returns open polylines. The stroker turns them into a 1.5-wide outline, which
        // the brush fills because the pen is off. Six grid steps of 2.6 put the text between y 104
        // and 119.6.
        p.drawPath(QPainterPathStroker(QPen(Qt::black, 1.5)).createStroke(
            strokeText(QStringLiteral("ZV-9"), QPointF(110, 104), 2.2, 2.6, 4)));
        // Greebles along the upper decks.
        p.setBrush(QColor(60, 64, 74));
        for (double x = 214; x < 600; x += rng.range(10, 26))
            p.drawRect(QRectF(x, 31 - rng.range(1, 4), rng.range(3, 8), 4));
        // Dark trench along the hull and a hangar bay with its lights.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(18, 20, 26));
        p.drawRect(QRectF(60, 92, 640, 6));
        QLinearGradient bay(0, 100, 0, 124);
        bay.setColorAt(0, QColor(20, 40, 70));
        bay.setColorAt(1, QColor(60, 140, 220));
        p.setBrush(bay);
        p.drawRect(QRectF(250, 102, 90, 20));
        // Clipping ends here so the lights and masts can reach past the outline; the masts rise
        // above the hull's top at y 20.
        p.setClipping(false);
        // Seven lights at x 256..334, all inside the bay's 250..340 span.
        for (int i = 0; i < 7; ++i)
            light(p, {256.0 + i * 13, 104}, 0.9, QColor(200, 230, 255));
        // Window rows.
        for (int x = 80; x < 690; x += 6)
            if (rng.unit() < 0.7)
                light(p, {double(x), 78}, 0.7, QColor(255, 230, 160));
        for (int x = 214; x < 600; x += 7)
            if (rng.unit() < 0.6)
                light(p, {double(x), 48}, 0.7, QColor(255, 240, 200));
        // Every light in this row is lit, along the top of the raised section between x 350 and
        // 440.
        for (int x = 360; x < 420; x += 5)
            light(p, {double(x), 27}, 0.8, QColor(160, 220, 255));
        // Masts and navigation lights.
        p.setPen(QPen(QColor(150, 154, 166), 1.2));
        p.drawLine(QPointF(384, 20), QPointF(384, 8));
        p.drawLine(QPointF(396, 20), QPointF(396, 12));
        light(p, {384, 7}, 1.6, QColor(255, 60, 60));
        // The red and green lights sit on hull corners: the bow at (6, 92) and the stern at (700,
        // 128).
        light(p, {10, 92}, 1.8, QColor(255, 60, 60));
        light(p, {700, 128}, 1.8, QColor(60, 255, 110));
        light(p, {640, 44}, 1.4, QColor(255, 255, 255));
        light(p, {170, 56}, 1.4, QColor(255, 255, 255));
        // Engine bells at the stern.
        p.setPen(QPen(QColor(20, 20, 24), 1));
        p.setBrush(across(50, 126, QColor(90, 94, 104)));
        // The three bells are centred at y 66, 88 and 110, the same heights as the glows above.
        for (int e = 0; e < 3; ++e)
            p.drawRect(QRectF(712, 58.0 + e * 22, 8, 16));
        // These small glows are painted after the bells, so they sit on top of them.
        for (int e = 0; e < 3; ++e)
            glow(p, {722, 66.0 + e * 22}, 6, QColor(220, 245, 255));
    }
    blackBorder(img, 1, true, true, true, true);
    return img;
}

QImage drawStar10()
{
    // A banded gas giant at the right edge, with two moons.
    QImage img = blackCanvas(375, 211);
    PlanetLook giant;
    giant.ramp = {QColor(110, 60, 40), QColor(200, 130, 80), QColor(240, 220, 190), QColor(190, 150, 110),
                  QColor(150, 90, 60)};
    giant.bands = 16;
    giant.turbulence = 0.12;
    giant.tilt = 0.15;
    giant.lightX = -0.45, giant.lightY = -0.25;
    giant.seed = 101;
    // The disc spans x 228..424 and runs off the right edge; the area starts 8 pixels before the
    // disc so the halo has room.
    shade(img, QRectF(220, 0, 155, 211), planetShader(326, 105, 98, giant));
    // The great storm.
    shade(img, QRectF(250, 120, 60, 40), [](double x, double y) -> Rgba {
        // Ellipse coordinates with half-axes 16 by 7 around (278, 136). That point lies 57 pixels
        // from the planet's centre, well inside its radius of 98.
        const double u = (x - 278) / 16, v = (y - 136) / 7;
        const double d = u * u + v * v;
        if (d > 1)
            return {};
        Rgba c = rgba(QColor(190, 80, 50), 0.75 * smoothstep(1, 0.5, d));
        return c;
    });
    PlanetLook moon;
    moon.ramp = {QColor(60, 56, 50), QColor(200, 180, 140)};
    moon.scale = 4;
    moon.lightX = -0.45, moon.lightY = -0.25;
    moon.seed = 102;
    shade(img, QRectF(150, 60, 40, 40), planetShader(170, 80, 14, moon));
    moon.seed = 103;
    // Only the seed changes for the second moon; it is smaller and has the same light.
    shade(img, QRectF(80, 140, 24, 24), planetShader(92, 152, 6, moon));
    blackBorder(img, 1, true, true, false, true);
    return img;
}

}  // namespace assetgen
