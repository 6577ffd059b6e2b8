// Title, intro and setup banner, and the table of every picture file.
#include "artkit.h"
#include "assetgen.h"
#include "paintkit.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace assetgen {

// Declared so the pictures() table at the end can take their addresses.
QImage drawBrelvin();
QImage drawPulvo1();
QImage drawHalvek();
QImage drawOssery();
QImage drawUlvane();
QImage drawMorvo();
QImage drawEssik();
QImage drawOrmuld();
QImage drawQuorvane();
QImage drawStar01();
QImage drawStar02();
QImage drawStar03();
QImage drawStar04();
QImage drawStar05();
QImage drawStar06();
QImage drawStar07();
QImage drawStar08();
QImage drawStar09();
QImage drawStar10();

namespace {

// Turns centre-line strokes into a fillable outline of the given width; a mitred join gets square
// caps so letter ends stay square, any other join round caps. simplified() merges the overlapping
// pieces into one region, so a pen traced round it draws only the outer edge, not seams where
// strokes cross.
QPainterPath outlined(const QPainterPath &strokes, double width, Qt::PenJoinStyle join)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setJoinStyle(join);
    stroker.setCapStyle(join == Qt::MiterJoin ? Qt::SquareCap : Qt::RoundCap);
    return stroker.createStroke(strokes).simplified();
}

// "ZENTROVA" in chrome: a sky-blue upper half over a sunset-gold lower half,
// with a cyan halo behind the letters.
void drawLogo(QImage &img, const QRectF &box, double strokeWidth)
{
    const QString word = QStringLiteral("ZENTROVA");
    const double tracking = box.width() * 0.028;
    // The width left after the stroke and the seven gaps between eight letters is split into 32
    // units. For the title box, 246 wide with a 6.5 stroke: tracking ≈ 6.89, unitX ≈ (246 − 6.5 −
    // 48.2) / 32 ≈ 5.98, unitY = (50 − 6.5) / 6 = 7.25.
    const double unitX = (box.width() - strokeWidth - 7 * tracking) / 32;
    const double unitY = (box.height() - strokeWidth) / 6;
    // Inset by half the stroke, since the outline reaches that far beyond each centre line.
    const QPointF origin(box.left() + strokeWidth / 2, box.top() + strokeWidth / 2);
    const QPainterPath letters = outlined(strokeText(word, origin, unitX, unitY, tracking), strokeWidth, Qt::MiterJoin);

    // The halo goes on its own canvas, whose painter the scope closes, and is blurred and added
    // before the chrome is drawn, so the glow stays behind the letters. Blur radius is at least 2;
    // a 6.5 stroke gives 4.
    QImage halo = blackCanvas(img.width(), img.height());
    {
        QPainter p(&halo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(40, 150, 255), strokeWidth * 0.6));
        p.setBrush(QColor(40, 150, 255));
        p.drawPath(letters);
    }
    addLight(img, blurred(halo, std::max(2, static_cast<int>(strokeWidth * 0.7))), 1.1);

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient chrome(0, box.top(), 0, box.bottom());
    chrome.setColorAt(0.0, QColor(30, 50, 150));
    chrome.setColorAt(0.46, QColor(190, 235, 255));
    // A white line at mid-height, then within 3% of the height an abrupt fall to dark brown before
    // rising to gold, giving the hard horizon of a chrome reflection.
    chrome.setColorAt(0.5, QColor(255, 255, 255));
    chrome.setColorAt(0.53, QColor(110, 50, 20));
    chrome.setColorAt(0.75, QColor(230, 140, 40));
    chrome.setColorAt(1.0, QColor(255, 230, 140));
    p.setPen(QPen(QColor(10, 20, 60), std::max(1.0, strokeWidth * 0.22)));
    p.setBrush(chrome);
    p.drawPath(letters);
}

// A four-pointed glint: a round glow, then additive rays that fade to clear at both ends. The
// horizontal ray is 2 × size long and the vertical 1.2 × size, each 1.4 pixels thick. glow()
// restores the painter, so the additive mode is set again here.
void sparkle(QImage &img, QPointF at, double size, const QColor &colour)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    glow(p, at, size * 0.6, colour);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    for (int i = 0; i < 2; ++i) {
        QLinearGradient ray = i == 0 ? QLinearGradient(at.x() - size, 0, at.x() + size, 0)
                                     : QLinearGradient(0, at.y() - size, 0, at.y() + size);
        QColor clear = colour;
        clear.setAlpha(0);
        ray.setColorAt(0, clear);
        ray.setColorAt(0.5, colour);
        ray.setColorAt(1, clear);
        p.setPen(Qt::NoPen);
        p.setBrush(ray);
        if (i == 0)
            p.drawRect(QRectF(at.x() - size, at.y() - 0.7, 2 * size, 1.4));
        else
            p.drawRect(QRectF(at.x() - 0.7, at.y() - size * 0.6, 1.4, 1.2 * size));
    }
}

QImage drawZentrova()
{
    QImage img = blackCanvas(282, 120);
    {
        // An orbit sweeping round the word.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient orbit(10, 0, 272, 0);
        orbit.setColorAt(0, QColor(80, 40, 160, 0));
        orbit.setColorAt(0.5, QColor(120, 90, 255));
        orbit.setColorAt(1, QColor(80, 200, 255));
        p.setPen(QPen(QBrush(orbit), 1.6));
        p.setBrush(Qt::NoBrush);
        p.translate(141, 62);
        p.rotate(-6);
        // Angles are in sixteenths of a degree. The arc starts at 200°, just below the left, and
        // sweeps 200° anticlockwise under the word to about 40° upper right, turned by the −6°
        // rotation about (141, 62).
        p.drawArc(QRectF(-132, -40, 264, 80), 200 * 16, 200 * 16);
    }
    // The orbit's painter is already closed here, because drawLogo and sparkle each open their own
    // painter on the same image.
    drawLogo(img, QRectF(18, 34, 246, 50), 6.5);
    sparkle(img, QPointF(255, 36), 16, QColor(200, 230, 255));
    sparkle(img, QPointF(30, 88), 8, QColor(160, 140, 255));
    blackBorder(img, 1, true, true, true, true);
    return img;
}

QImage drawTessiv()
{
    // Dawn over the rim of a world, with the caption beneath.
    QImage img = blackCanvas(282, 120);
    // A centre 262 down with radius 200 puts the top of the rim at y 62, so only a shallow arc
    // shows.
    const double cx = 141, cy = 262, radius = 200;
    shade(img, img.rect(), [=](double x, double y) -> Rgba {
        const double d = std::hypot(x - cx, y - cy);
        const double a = std::atan2(x - cx, cy - y);
        // a is the angle from straight up about the centre, and falloff dims the light away from
        // the top. It is e^−1 ≈ 0.37 at a = 0.42, and about 0.12 at the left edge of the rim row,
        // where a ≈ −0.61.
        const double falloff = std::exp(-(a / 0.42) * (a / 0.42));
        if (d < radius) {
            // Inside the world the colour runs from warm at the rim to dark blue within 5 pixels,
            // with brightness falling on a 7-pixel decay plus a faint 60-pixel tail.
            const double depth = radius - d;
            Rgba c = mix(rgba(QColor(255, 200, 140)), rgba(QColor(10, 30, 80)), clamp01(depth / 5));
            c = scaled(c, falloff * (std::exp(-depth / 7) + 0.18 * std::exp(-depth / 60)));
            c.a = 1;
            return c;
        }
        // Outside, the atmosphere's alpha drops by e every 4.5 pixels above the rim, orange near
        // the top and turning blue from |a| = 0.4.
        const double h = d - radius;
        Rgba air = mix(rgba(QColor(255, 170, 90)), rgba(QColor(60, 140, 255)), clamp01(std::abs(a) * 2.5));
        air.a = falloff * std::exp(-h / 4.5);
        return air;
    });
    sparkle(img, QPointF(cx, cy - radius - 1), 70, QColor(255, 240, 210));
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        glow(p, QPointF(cx, cy - radius), 22, QColor(255, 250, 220));
        const QString caption = QStringLiteral("A VOYAGE BEYOND THE STARS");
        const double unitX = 1.55, unitY = 2.0, tracking = 3.0;
        const double width = strokeTextWidth(caption, unitX, tracking);
        const QPainterPath text = outlined(strokeText(caption, QPointF((282 - width) / 2, 92), unitX, unitY, tracking),
                                           1.4, Qt::RoundJoin);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(190, 215, 255));
        p.drawPath(text);
    }
    blackBorder(img, 1, true, true, true, true);
    return img;
}

QImage drawSetupBanner()
{
    // Night sky with a nebula, a ringed planet and the logo.
    QImage img = blackCanvas(282, 120);
    shade(img, img.rect(), [](double x, double y) -> Rgba {
        const double n = fbm3(x / 60, y / 40, 3, 5, 5);
        const double m = fbm3(x / 30 + 9, y / 30, 1, 4, 6);
        Rgba sky = mix(rgba(QColor(4, 6, 24)), rgba(QColor(14, 10, 40)), clamp01(y / 120));
        sky = over(rgba(QColor(140, 50, 160), clamp01(n * 1.4) * 0.55), sky);
        sky = over(rgba(QColor(30, 140, 170), clamp01(m * 1.2) * 0.35), sky);
        return sky;
    }, 1);
    Rng rng(4242);
    // A fixed seed gives the same 140 stars on every run. unit() stays below 1, so coordinates
    // truncate into 0–281 and 0–119 and setPixel stays in bounds. Each channel keeps the larger
    // value, so a star only brightens the sky.
    for (int i = 0; i < 140; ++i) {
        const int x = static_cast<int>(rng.range(0, 282)), y = static_cast<int>(rng.range(0, 120));
        const int v = static_cast<int>(rng.range(90, 255));
        const QRgb old = img.pixel(x, y);
        img.setPixel(x, y, qRgb(std::max(v, qRed(old)), std::max(v, qGreen(old)), std::max(v, qBlue(old))));
    }
    PlanetLook giant;
    giant.ramp = {QColor(120, 60, 140), QColor(220, 150, 200), QColor(250, 220, 240)};
    giant.bands = 7;
    giant.lightX = -0.7, giant.lightY = -0.5;
    RingLook ring;
    ring.near = QColor(220, 220, 255);
    ring.far = QColor(120, 120, 170);
    // Shaded only inside this top-right rectangle, which ends at the image's right edge: 180 + 102
    // = 282.
    shade(img, QRectF(180, 0, 102, 70), ringedPlanetShader(244, 28, 17, giant, ring));
    drawLogo(img, QRectF(18, 50, 200, 38), 5);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QString caption = QStringLiteral("SCREEN SAVER");
        const double width = strokeTextWidth(caption, 1.6, 3.2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 225, 255));
        p.drawPath(outlined(strokeText(caption, QPointF(118 - width / 2, 98), 1.6, 1.9, 3.2), 1.3, Qt::RoundJoin));
    }
    return img;
}

}  // namespace

// Built once, on the first call. Entries hold the draw functions themselves, so no picture is
// drawn until its entry's function is called.
const std::vector<PictureEntry> &pictures()
{
    static const std::vector<PictureEntry> table = {
        {"ZentrovaPic", 8, drawZentrova}, {"TessivPic", 8, drawTessiv}, {"BrelvinPic", 24, drawBrelvin},
        {"Pulvo1Pic", 8, drawPulvo1},     {"HalvekPic", 8, drawHalvek}, {"OsseryPic", 8, drawOssery},
        {"UlvanePic", 8, drawUlvane},     {"MorvoPic", 8, drawMorvo},   {"EssikPic", 8, drawEssik},
        {"OrmuldPic", 8, drawOrmuld},     {"Quorvanepic", 8, drawQuorvane},
        {"Star01Pic", 24, drawStar01},    {"Star02Pic", 24, drawStar02}, {"Star03Pic", 24, drawStar03},
        {"Star04Pic", 24, drawStar04},    {"Star05Pic", 24, drawStar05}, {"Star06Pic", 24, drawStar06},
        {"Star07Pic", 24, drawStar07},    {"Star08Pic", 24, drawStar08}, {"Star09Pic", 24, drawStar09},
        {"Star10Pic", 24, drawStar10},    {"SetupBanner", 24, drawSetupBanner},
    };
    return table;
}

}  // namespace assetgen
