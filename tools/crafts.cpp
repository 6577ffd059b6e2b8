// The nine space craft. Each is drawn nose along +x in its own frame and then
// turned to the way it travels across the screen, against black.
#include "artkit.h"
#include "paintkit.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace assetgen {

// Draws a twin-engined craft with swept wings on a 135x104 canvas; each fill covers what was drawn
// before it, so the engine glows go first and lie beneath everything else.
QImage drawBrelvin()
{
    QImage img = blackCanvas(135, 104);
    {
        // The painter lives only inside this block, so its painting is finished before blackBorder
        // works on the image and before the image is returned.
        QPainter p(&img);
        // Coordinates from here on are in the craft's own frame, nose toward +x and engines toward
        // -x, as the shapes below show; 67 and 52 are about half of the 135x104 canvas.
        craftFrame(p, 67, 52, 160, 0.88);
        const QColor silver(196, 206, 222), blue(40, 96, 214);
        glow(p, {-60, -5}, 16, QColor(255, 150, 40));
        glow(p, {-60, 5}, 16, QColor(255, 150, 40));
        p.setPen(QPen(QColor(60, 70, 90), 1));
        p.setBrush(across(-46, 46, silver));
        // Both wings are one polygon, mirrored about y = 0, from roots near the nose at x = 18
        // back to tips at y = ±46; the narrow waist between the x = -34 points lies under the
        // fuselage drawn later.
        p.drawPath(polygon({{18, -5}, {-24, -46}, {-40, -46}, {-34, -9}, {-34, 9}, {-40, 46}, {-24, 46}, {18, 5}}));
        // Flat caps keep the stripe ends square; each stripe runs just inside and roughly parallel
        // to a wing's leading edge, which goes from (18, ±5) to (-24, ±46).
        p.setPen(QPen(blue, 3.2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(11, -8), QPointF(-25, -43));
        p.drawLine(QPointF(11, 8), QPointF(-25, 43));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 40, 40));
        // Red tip markers 4 units tall, from y = -47 to -43 and 43 to 47, so each straddles a wing
        // tip edge at y = ±46.
        p.drawRect(QRectF(-40, -47, 14, 4));
        p.drawRect(QRectF(-40, 43, 14, 4));
        p.setBrush(across(-16, 16, silver));
        p.setPen(QPen(QColor(60, 70, 90), 1));
        // Small foreplanes ahead of the wing, drawn before the fuselage so their roots at x = 24
        // are covered by it.
        p.drawPath(polygon({{40, -3}, {26, -16}, {20, -16}, {24, -3}}));
        p.drawPath(polygon({{40, 3}, {26, 16}, {20, 16}, {24, 3}}));
        p.setBrush(across(-9, 9, QColor(226, 232, 240)));
        // Fuselage from the nose point at x = 64 to the stern at x = -52; its across() range -9..9
        // matches its own height.
        p.drawPath(polygon({{64, 0}, {42, -7}, {-40, -9}, {-52, -7}, {-52, 7}, {-40, 9}, {42, 7}}));
        p.setPen(QPen(QColor(30, 40, 70), 2));
        p.drawLine(QPointF(-30, -11), QPointF(-48, -13));
        p.drawLine(QPointF(-30, 11), QPointF(-48, 13));
        canopy(p, {30, 0}, 11, 4.2, QColor(40, 150, 255));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 60, 70));
        // Two nozzles 6 units tall, at y = -8..-2 and 2..8, centred on the same y = ±5 as the
        // engine glows and the hot cores drawn next.
        p.drawRect(QRectF(-56, -8, 5, 6));
        p.drawRect(QRectF(-56, 2, 5, 6));
        glow(p, {-57, -5}, 6, QColor(255, 230, 160));
        glow(p, {-57, 5}, 6, QColor(255, 230, 160));
    }
    blackBorder(img, 1, true, true, true, true);
    return img;
}

// Draws a long freighter on a 187x146 canvas: a spine carrying two rows of six cargo boxes, a
// command section at the bow and three engines at the stern.
QImage drawPulvo1()
{
    QImage img = blackCanvas(187, 146);
    {
        QPainter p(&img);
        craftFrame(p, 93, 73, 194, 0.95);
        const QColor hull(120, 132, 92);
        // e = -1, 0, 1 puts the three engine glows at y = -18, 0 and 18, the same centres the
        // nozzles and their cores use further down.
        for (int e = -1; e <= 1; ++e)
            glow(p, {-86, e * 18.0}, 20, QColor(60, 140, 255));
        p.setPen(QPen(QColor(40, 44, 30), 1));
        p.setBrush(across(-12, 12, hull));
        // Spans x = -70 to 60, meeting the bow section polygon that starts at x = 60.
        p.drawRect(QRectF(-70, -10, 130, 20));  // spine
        const QColor boxes[] = {QColor(214, 110, 40), QColor(40, 150, 160), QColor(190, 60, 50),
                                QColor(220, 180, 60), QColor(70, 120, 190), QColor(214, 110, 40)};
        for (int i = 0; i < 6; ++i) {
            // Six columns 19.5 apart: i = 0 starts at x = -62 and i = 5 at 35.5, so with 17-wide
            // boxes the last ends at 52.5, short of the bow at 60.
            const double x = -62 + i * 19.5;
            for (int side : {-1, 1}) {
                // The upper box spans y = -34..-12 and the lower 12..34, leaving a 2-unit gap on
                // each side of the ±10 spine.
                const QRectF box(x, side < 0 ? -34 : 12, 17, 22);
                // The lower row takes the palette shifted by three, so for i = 4 the upper box
                // gets colour 4 and the lower one colour (4 + 3) % 6 = 1.
                p.setBrush(across(box.top(), box.bottom(), boxes[(i + (side > 0 ? 3 : 0)) % 6]));
                p.setPen(QPen(QColor(30, 30, 30), 1));
                p.drawRect(box);
                // A translucent black pen darkens the fill rather than covering it; three lines at
                // 4.25 steps split each 17-wide box into four strips.
                p.setPen(QPen(QColor(0, 0, 0, 90), 1));
                for (int r = 1; r < 4; ++r)
                    p.drawLine(QPointF(x + r * 4.25, box.top() + 2), QPointF(x + r * 4.25, box.bottom() - 2));
            }
        }
        // Command section at the bow.
        p.setPen(QPen(QColor(40, 44, 30), 1));
        p.setBrush(across(-24, 24, hull.lighter(115)));
        // The bow section, up to the nose point at x = 90, uses a lighter shade of the hull
        // colour.
        p.drawPath(polygon({{60, -22}, {82, -14}, {90, 0}, {82, 14}, {60, 22}}));
        p.setBrush(QColor(30, 34, 24));
        p.drawRect(QRectF(66, -10, 10, 20));
        // w = -2..2 puts five window lights at x = 80, 3.6 apart, from y = -7.2 to 7.2.
        for (int w = -2; w <= 2; ++w)
            light(p, {80, w * 3.6}, 1.3, QColor(255, 235, 150));
        // Engine block at the stern.
        p.setBrush(across(-30, 30, QColor(96, 100, 90)));
        p.setPen(QPen(QColor(30, 30, 30), 1));
        // The engine block is drawn after the boxes and spine, so its edge at x = -60 covers their
        // sterns.
        p.drawPath(polygon({{-70, -28}, {-60, -30}, {-60, 30}, {-70, 28}, {-78, 22}, {-78, -22}}));
        for (int e = -1; e <= 1; ++e) {
            p.setBrush(QColor(50, 50, 60));
            // Each nozzle is 12 tall, starting at e * 18 - 6, so it is centred on its engine's
            // glow.
            p.drawRect(QRectF(-84, e * 18.0 - 6, 7, 12));
            glow(p, {-84, e * 18.0}, 7, QColor(200, 230, 255));
        }
        // Navigation lights: one at the nose tip, then green on the y < 0 side and red on the y >
        // 0 side of the engine block.
        light(p, {88, 0}, 1.6, QColor(255, 60, 60));
        light(p, {-60, -31}, 1.4, QColor(60, 255, 90));
        light(p, {-60, 31}, 1.4, QColor(255, 60, 60));
    }
    blackBorder(img, 1, true, true, true, true);
    return img;
}

// Draws a delta-winged fighter with two engines at y = ±14 on a 160x120 canvas.
QImage drawHalvek()
{
    QImage img = blackCanvas(160, 120);
    {
        QPainter p(&img);
        craftFrame(p, 80, 60, 14, 1.0);
        glow(p, {-46, -14}, 16, QColor(255, 80, 30));
        glow(p, {-46, 14}, 16, QColor(255, 80, 30));
        const QColor crimson(200, 36, 40);
        p.setPen(QPen(QColor(70, 10, 10), 1));
        p.setBrush(across(-44, 44, crimson));
        // Wings and hull outline are one polygon from the nose at x = 66, mirrored about y = 0,
        // with notches at (-26, ±20) between the wing tips and the tail.
        p.drawPath(polygon({{66, 0}, {-34, -44}, {-26, -20}, {-40, -12}, {-40, 12}, {-26, 20}, {-34, 44}}));
        // Yellow stripes along the wings' leading edges.
        p.setPen(QPen(QColor(250, 200, 40), 3, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(34, -10), QPointF(-22, -34));
        p.drawLine(QPointF(34, 10), QPointF(-22, 34));
        p.setPen(QPen(QColor(30, 16, 16), 1.2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(30, -12.5), QPointF(-22, -37.5));
        p.drawLine(QPointF(30, 12.5), QPointF(-22, 37.5));
        p.setPen(QPen(QColor(90, 14, 14), 1));
        p.setBrush(across(-8, 8, QColor(120, 26, 30)));
        // The raised fuselage, from x = 56 back to -34, in a darker red than the wings.
        p.drawPath(polygon({{56, 0}, {30, -5}, {-34, -9}, {-34, 9}, {30, 5}}));
        canopy(p, {22, 0}, 11, 4, QColor(255, 170, 40));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(50, 40, 40));
        // Nozzles of 10x10 at y = -19..-9 and 9..19, centred on y = ±14 to match the two engine
        // glows.
        p.drawRect(QRectF(-46, -19, 10, 10));
        p.drawRect(QRectF(-46, 9, 10, 10));
        glow(p, {-47, -14}, 7, QColor(255, 230, 140));
        glow(p, {-47, 14}, 7, QColor(255, 230, 140));
        // Lights near the wing tips at (-34, ±44), both green here.
        light(p, {-32, -42}, 1.5, QColor(60, 255, 90));
        light(p, {-32, 42}, 1.5, QColor(60, 255, 90));
    }
    blackBorder(img, 1, true, true, true, true);
    return img;
}

// Draws a saucer with a glass dome, hovering over a green glow, on a 160x120 canvas.
QImage drawOssery()
{
    QImage img = blackCanvas(160, 120);
    {
        QPainter p(&img);
        craftFrame(p, 80, 62, 173, 1.0);
        // The glow goes first so the saucer, whose underside reaches y = 18, covers its upper
        // part.
        glow(p, {0, 22}, 34, QColor(60, 200, 140));  // tractor glow below
        const QColor gold(214, 168, 60);
        // Dome behind the rim.
        QRadialGradient glass(QPointF(-8, -20), 26);
        glass.setColorAt(0, QColor(220, 255, 250));
        glass.setColorAt(0.4, QColor(80, 200, 210));
        glass.setColorAt(1, QColor(20, 70, 90));
        p.setBrush(glass);
        p.setPen(QPen(QColor(20, 60, 70), 1));
        // Angles are in sixteenths of a degree: start 0 with span 180 * 16 draws the upper half of
        // the 48x40 ellipse, a dome from y = -30 down to a flat base at y = -10 that the shell
        // below then covers.
        p.drawChord(QRectF(-24, -30, 48, 40), 0, 180 * 16);
        // Saucer body: upper shell and the rim.
        QLinearGradient shell(0, -14, 0, 14);
        shell.setColorAt(0, gold.lighter(150));
        shell.setColorAt(0.45, gold);
        shell.setColorAt(0.55, gold.darker(170));
        shell.setColorAt(1, gold.darker(320));
        p.setBrush(shell);
        p.setPen(QPen(QColor(80, 56, 10), 1));
        p.drawEllipse(QRectF(-66, -12, 132, 26));
        p.setBrush(across(-6, 6, gold.darker(130)));
        // A smaller underside ellipse from y = 4 to 18 hangs below the shell.
        p.drawEllipse(QRectF(-40, 4, 80, 14));
        // Lights around the rim.
        for (int i = 0; i < 9; ++i) {
            // a runs from 0.1π to 0.9π in eight steps; x = -cos(a) * 58 sweeps from -55.2 to 55.2
            // and y rises from about 4.9 at the ends to 9 at i = 4, tracing the front of the rim.
            const double a = 3.14159265 * (0.1 + 0.8 * i / 8.0);
            const QPointF at(-std::cos(a) * 58, 3 + std::sin(a) * 6);
            // Odd i are magenta and even i cyan, so the row starts and ends with cyan: five cyan
            // lights and four magenta.
            light(p, at, 2.0, i % 2 ? QColor(255, 80, 200) : QColor(120, 255, 255));
        }
        // A white light at the dome's top point, y = -30.
        light(p, {0, -30}, 2.0, QColor(255, 255, 255));
    }
    blackBorder(img, 1, true, true, true, true);
    return img;
}

// Draws a rocket with fins, a rounded nose and a flame trail on a 160x120 canvas.
QImage drawUlvane()
{
    QImage img = blackCanvas(160, 120);
    {
        QPainter p(&img);
        craftFrame(p, 82, 58, 50, 0.92);
        // Exhaust plume trailing behind.
        QLinearGradient plume(-40, 0, -78, 0);
        plume.setColorAt(0, QColor(255, 250, 210));
        plume.setColorAt(0.35, QColor(255, 160, 40));
        plume.setColorAt(1, QColor(120, 20, 0, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(plume);
        p.drawPath(polygon({{-40, -7}, {-78, 0}, {-40, 7}}));
        glow(p, {-44, 0}, 14, QColor(255, 140, 30));
        const QColor white(236, 236, 240), orange(240, 110, 30);
        // Fins.
        p.setPen(QPen(QColor(90, 30, 10), 1));
        p.setBrush(across(-24, 24, orange));
        // Each fin is a triangle from (-12, ±9) on the body side back to a tip at (-40, ±24); the
        // body drawn next covers its inner edge.
        p.drawPath(polygon({{-12, -9}, {-40, -24}, {-42, -9}}));
        p.drawPath(polygon({{-12, 9}, {-40, 24}, {-42, 9}}));
        // Body with a rounded nose.
        QPainterPath body;
        body.moveTo(-40, -9);
        body.lineTo(24, -9);
        // Two cubic curves meet at the nose point (58, 0), rounding the body off from its straight
        // sides at y = ±9.
        body.cubicTo(40, -9, 52, -4, 58, 0);
        body.cubicTo(52, 4, 40, 9, 24, 9);
        body.lineTo(-40, 9);
        body.closeSubpath();
        p.setPen(QPen(QColor(80, 80, 90), 1));
        p.setBrush(across(-9, 9, white));
        p.drawPath(body);
        p.setPen(Qt::NoPen);
        p.setBrush(across(-9, 9, orange));
        // Orange bands across the body at x = -30..-22 and 22..27, the second where the nose
        // begins to curve.
        p.drawRect(QRectF(-30, -9, 8, 18));
        p.drawRect(QRectF(22, -9, 5, 18));
        p.setBrush(across(-3, 3, QColor(40, 40, 50)));
        // The nozzle, 6 wide, sits just behind the body's stern at x = -40, with an across() range
        // of only ±3 to match its height.
        p.drawRect(QRectF(-46, -6, 6, 12));
        // Portholes.
        for (int i = 0; i < 3; ++i)
            canopy(p, {-6.0 + i * 9, -1}, 3, 3, QColor(60, 170, 255));
        p.drawRect(QRectF(-1, -1, 0, 0));
        p.setPen(QPen(QColor(40, 40, 80), 1));
        p.drawLine(QPointF(-40, 0), QPointF(-34, 0));
    }
    blackBorder(img, 1, true, true, true, true);
    return img;
}

// Draws a long warship that is not mirrored about y = 0, with a command tower on its upper side
// and three engines, on a 160x120 canvas.
QImage drawMorvo()
{
    QImage img = blackCanvas(160, 120);
    {
        QPainter p(&img);
        craftFrame(p, 80, 62, 0, 1.0);
        // Glows at y = -6, 3 and 12, 9 apart; the nozzle boxes and cores at the end use the same
        // spacing.
        for (int e = 0; e < 3; ++e)
            glow(p, {-68, -6.0 + e * 9}, 12, QColor(255, 60, 190));
        const QColor violet(110, 70, 170);
        p.setPen(QPen(QColor(30, 16, 50), 1));
        // The across() range -26..20 is the hull's full height, from the tower top to the lowest
        // keel point.
        p.setBrush(across(-26, 20, violet));
        // Long wedge hull with a raised command tower.
        p.drawPath(polygon({{74, 4}, {40, -8}, {0, -12}, {-12, -26}, {-34, -26}, {-44, -14}, {-62, -12},
                            {-64, 16}, {-30, 20}, {40, 14}}));
        // The tower top, y = -34..-26, sits on the hull's tower edge at y = -26 in a lighter
        // violet.
        p.setBrush(across(-34, -24, violet.lighter(130)));
        p.drawPath(polygon({{-14, -26}, {-18, -34}, {-30, -34}, {-32, -26}}));
        p.setPen(QPen(QColor(40, 20, 60), 1));
        // Seven slightly slanted panel lines at x = -50, -36, ..., 34, each leaning 2 units
        // forward at its bottom end.
        for (int x = -50; x < 40; x += 14)
            p.drawLine(QPointF(x, -10), QPointF(x + 2, 16));
        p.setPen(QPen(QColor(200, 170, 255), 1));
        // A pale highlight just inside the hull's upper front edge, from the nose toward the
        // tower.
        p.drawLine(QPointF(70, 3), QPointF(2, -9));
        // Windows in two rows and a bridge band.
        for (int i = 0; i < 12; ++i)
            light(p, {-46.0 + i * 7, 1}, 0.9, QColor(255, 230, 160));
        // This lower row has 8 windows 8 apart from x = -38 to 18 at y = 9, below the 12 windows 7
        // apart from x = -46 to 31 at y = 1.
        for (int i = 0; i < 8; ++i)
            light(p, {-38.0 + i * 8, 9}, 0.9, QColor(160, 220, 255));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 210, 120));
        // The bridge band, 2 units tall at y = -31..-29, lies inside the tower top.
        p.drawRect(QRectF(-29, -31, 12, 2));
        // Gun turrets.
        p.setBrush(across(-16, -10, QColor(150, 130, 190)));
        p.setPen(QPen(QColor(30, 16, 50), 1));
        for (double x : {14.0, 30.0}) {
            // Upper half of a 10x8 ellipse: each turret is a dome from y = -15 to a flat base at
            // -11, near the hull's top edge, and its barrel points forward and up to (x + 12,
            // -16).
            p.drawChord(QRectF(x - 5, -15, 10, 8), 0, 180 * 16);
            p.drawLine(QPointF(x, -13), QPointF(x + 12, -16));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(50, 40, 60));
        // Nozzles 6 tall starting at -9 + 9e, so centred on y = -6, 3 and 12 like the glows above.
        for (int e = 0; e < 3; ++e)
            p.drawRect(QRectF(-70, -9.0 + e * 9, 7, 6));
        for (int e = 0; e < 3; ++e)
            glow(p, {-70, -6.0 + e * 9}, 5, QColor(255, 200, 240));
        // A red light just above the tower top at y = -34.
        light(p, {-22, -36}, 1.5, QColor(255, 50, 50));
    }
    blackBorder(img, 1, true, true, true, true);
    return img;
}

// Draws an insect-like craft with four translucent wings, a segmented body and forward mandibles
// on a 160x120 canvas.
QImage drawEssik()
{
    QImage img = blackCanvas(160, 120);
    {
        QPainter p(&img);
        craftFrame(p, 80, 60, 163, 0.95);
        // Four gauzy wings.
        for (int side : {-1, 1})
            for (int pair = 0; pair < 2; ++pair) {
                // The front pair (pair 0) roots at x = 8 and the rear pair at -10; the rear tips
                // reach y = ±38 instead of ±44, so the back wings are shorter.
                const double root = 8 - pair * 18;
                QPainterPath wing;
                wing.moveTo(root, side * 6.0);
                // The first curve goes from the root at y = ±6 out to the tip at x = root - 34,
                // and the second returns along the trailing edge to (root - 6, ±6).
                wing.cubicTo(root + 8, side * 30.0, root - 20, side * 52.0, root - 34, side * (44.0 - pair * 6));
                wing.cubicTo(root - 30, side * 24.0, root - 14, side * 10.0, root - 6, side * 6.0);
                wing.closeSubpath();
                // The fill at alpha 90 lets the other wings and the black show through; the wings
                // go first so the body covers their roots.
                p.setBrush(QColor(140, 240, 220, 90));
                p.setPen(QPen(QColor(120, 230, 200, 200), 1));
                p.drawPath(wing);
                p.setPen(QPen(QColor(120, 230, 200, 110), 0.8));
                // A faint vein from near the root toward the tip, ending 2 units short of the tip
                // in y.
                p.drawLine(QPointF(root - 2, side * 7.0), QPointF(root - 26, side * (42.0 - pair * 6)));
            }
        const QColor jade(40, 160, 110);
        p.setPen(QPen(QColor(10, 50, 30), 1));
        // Abdomen, thorax and head.
        p.setBrush(across(-9, 9, jade.darker(120)));
        // Abdomen from x = -60 to -10; the four segment lines after it, at x = -49, -40, -31 and
        // -22, use a half-transparent pen.
        p.drawEllipse(QRectF(-60, -8, 50, 16));
        p.setPen(QPen(QColor(10, 50, 30, 160), 1));
        for (int i = 1; i < 5; ++i)
            p.drawLine(QPointF(-58 + i * 9, -6), QPointF(-58 + i * 9, 6));
        p.setPen(QPen(QColor(10, 50, 30), 1));
        p.setBrush(across(-11, 11, jade));
        // Thorax at x = -16..18, then the head at x = 16..38 drawn over its front.
        p.drawEllipse(QRectF(-16, -11, 34, 22));
        p.setBrush(across(-9, 9, jade.lighter(120)));
        p.drawEllipse(QRectF(16, -9, 22, 18));
        // Mandibles reaching forward.
        p.setBrush(across(-14, 14, QColor(210, 200, 90)));
        // Each mandible curves out from the head at (32, ±5) to a point at (64, ±2) and back in to
        // (36, ±1).
        for (int side : {-1, 1}) {
            QPainterPath prong;
            prong.moveTo(32, side * 5.0);
            prong.cubicTo(46, side * 14.0, 58, side * 10.0, 64, side * 2.0);
            prong.cubicTo(54, side * 6.0, 46, side * 6.0, 36, side * 1.0);
            prong.closeSubpath();
            p.drawPath(prong);
        }
        light(p, {30, -5}, 2.4, QColor(255, 240, 60));
        light(p, {30, 5}, 2.4, QColor(255, 240, 60));
        // A green glow at the abdomen's tail end, drawn last so it lies over the body.
        glow(p, {-60, 0}, 10, QColor(120, 255, 120));
    }
    blackBorder(img, 1, true, true, true, true);
    return img;
}

// Draws a capsule moving wide end forward behind a glowing heat shield, with plasma streaming
// back, on a 160x120 canvas.
QImage drawOrmuld()
{
    QImage img = blackCanvas(160, 120);
    {
        QPainter p(&img);
        craftFrame(p, 78, 56, 52, 0.95);
        // Plasma streaming back from the heat shield.
        QLinearGradient trail(34, 0, -60, 0);
        trail.setColorAt(0, QColor(255, 200, 120, 230));
        trail.setColorAt(0.5, QColor(255, 90, 30, 120));
        trail.setColorAt(1, QColor(120, 20, 0, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(trail);
        p.drawPath(polygon({{36, -30}, {-62, -16}, {-62, 16}, {36, 30}}));
        const QColor copper(170, 110, 70);
        p.setPen(QPen(QColor(50, 30, 20), 1));
        p.setBrush(across(-26, 26, copper));
        // The hull narrows from ±26 at its front edge x = 30 to ±11 at x = -22, then ±9 at the
        // stern x = -30.
        p.drawPath(polygon({{30, -26}, {-22, -11}, {-30, -9}, {-30, 9}, {-22, 11}, {30, 26}}));
        p.setPen(QPen(QColor(70, 40, 26), 1));
        for (int i = 0; i < 4; ++i) {
            const double x = 20 - i * 12;
            // half is the hull's half-height at x, interpolated in a straight line between 11 at x
            // = -22 and 26 at x = 30; at x = 20 it is 11 + 42 * 15 / 52 ≈ 23.1, and each rib stops
            // 1 unit inside the edge.
            const double half = 11 + (x + 22) * 15 / 52;
            p.drawLine(QPointF(x, -half + 1), QPointF(x, half - 1));
        }
        canopy(p, {-6, -6}, 3.5, 3.5, QColor(80, 200, 255));
        canopy(p, {6, -8}, 3.5, 3.5, QColor(80, 200, 255));
        // Glowing heat shield.
        QRadialGradient heat(QPointF(44, 0), 34);
        heat.setColorAt(0, QColor(255, 255, 230));
        heat.setColorAt(0.4, QColor(255, 200, 80));
        heat.setColorAt(1, QColor(220, 60, 10));
        p.setBrush(heat);
        p.setPen(Qt::NoPen);
        // Start -90 degrees with a 180-degree span takes the right half of the 32x56 ellipse: a
        // shield whose flat side lies on the hull's front edge at x = 30 and which bulges to x =
        // 46.
        p.drawChord(QRectF(14, -28, 32, 56), -90 * 16, 180 * 16);
        // The glow is drawn over the shield, centred near the gradient's bright point.
        glow(p, {40, 0}, 30, QColor(255, 120, 40));
        p.setBrush(QColor(60, 60, 70));
        // A nozzle box behind the stern at x = -36..-30.
        p.drawRect(QRectF(-36, -4, 6, 8));
        light(p, {-33, -10}, 1.5, QColor(60, 255, 90));
    }
    blackBorder(img, 1, true, true, true, true);
    return img;
}

// Draws a manta-shaped craft with two trailing tendrils on a 160x120 canvas.
QImage drawQuorvane()
{
    QImage img = blackCanvas(160, 120);
    {
        QPainter p(&img);
        craftFrame(p, 82, 56, 128, 0.9);
        // Tail tendrils.
        p.setBrush(Qt::NoBrush);
        for (int side : {-1, 1}) {
            QPainterPath tail;
            tail.moveTo(-30, side * 4.0);
            // Each tendril runs from the body at (-30, ±4) back to (-72, ±6), with a control point
            // on the other side of the centre line that gives it a wave.
            tail.cubicTo(-50, side * 10.0, -56, side * -2.0, -72, side * 6.0);
            p.setPen(QPen(QColor(200, 80, 220), 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(tail);
        }
        // Manta wings with two horn lobes at the head.
        QPainterPath manta;
        // The outline starts at the upper horn (40, -4), loops out to (40, -14), sweeps to the
        // wing tip at (-10, -58), comes in along the trailing edge to (-36, -8), goes straight to
        // (-36, 8) and mirrors the same curves back to (40, 4).
        manta.moveTo(40, -4);
        manta.cubicTo(48, -8, 48, -14, 40, -14);
        manta.cubicTo(26, -22, 10, -46, -10, -58);
        manta.cubicTo(-12, -42, -22, -18, -36, -8);
        manta.lineTo(-36, 8);
        manta.cubicTo(-22, 18, -12, 42, -10, 58);
        manta.cubicTo(10, 46, 26, 22, 40, 14);
        manta.cubicTo(48, 14, 48, 8, 40, 4);
        manta.closeSubpath();
        // The gradient centre at (10, -20) lies off the body's axis, so the upper wing is brighter
        // than the lower one.
        QRadialGradient skin(QPointF(10, -20), 72);
        skin.setColorAt(0, QColor(245, 130, 235));
        skin.setColorAt(0.5, QColor(150, 40, 170));
        skin.setColorAt(1, QColor(50, 10, 80));
        p.setPen(QPen(QColor(40, 6, 60), 1));
        p.setBrush(skin);
        p.drawPath(manta);
        // Raised body along the middle, with lights along the wing edges.
        p.setBrush(across(-10, 10, QColor(120, 40, 150)));
        p.setPen(QPen(QColor(40, 6, 60), 1));
        p.drawEllipse(QRectF(-30, -9, 66, 18));
        for (int side : {-1, 1})
            for (int i = 0; i < 4; ++i) {
                // t = 0.2, 0.4, 0.6, 0.8 place the lights on a straight line from (22, ±16) toward
                // the wing tips: x = 16, 10, 4, -2 with |y| = 22.8, 29.6, 36.4, 43.2.
                const double t = (i + 1) / 5.0;
                light(p, {22 - t * 30, side * (16 + t * 34)}, 1.5, QColor(80, 255, 255));
            }
        // Two eyes just behind the horn lobes.
        light(p, {30, -4}, 2.0, QColor(255, 255, 140));
        light(p, {30, 4}, 2.0, QColor(255, 255, 140));
        // The tail glow at x = -34 sits where the tendrils begin.
        glow(p, {-34, 0}, 9, QColor(220, 90, 255));
    }
    blackBorder(img, 1, true, true, true, true);
    return img;
}

}  // namespace assetgen
