// The two window icons, drawn pixel-crisp in the 16 classic colours.
#include "assetgen.h"

#include <QPainter>
#include <QPainterPath>

namespace assetgen {
namespace {

QImage transparentCanvas(int size)
{
    // ARGB32 filled with transparent, so any pixel left undrawn stays see-through in the icon.
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

// A yellow planet inside a cyan ring, for the setup window.
QImage ringedPlanet(int size)
{
    QImage img = transparentCanvas(size);
    QPainter p(&img);
    // Drawing is on a 32-unit grid scaled to the real size, so at 16 pixels each unit is half a
    // pixel.
    const double s = size / 32.0;
    p.scale(s, s);
    QPainterPath band;
    band.addEllipse(QRectF(-15.5, -6, 31, 12));
    QPainterPath hole;
    hole.addEllipse(QRectF(-11, -3, 22, 6));
    band = band.subtracted(hole);
    // The ring is drawn twice around the planet: first whole, behind it, then only the half with y
    // ≥ 0 in the tilted frame, which passes in front.
    auto ring = [&](bool nearHalfOnly) {
        p.save();
        p.translate(16, 16);
        p.rotate(-20);
        if (nearHalfOnly)
            p.setClipRect(QRectF(-16, 0, 32, 16));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 128, 128));
        p.drawPath(band);
        p.setBrush(QColor(0, 255, 255));
        // Intersecting the band with itself moved up by 0.8 leaves the dark teal showing only as a
        // thin lower edge under the bright cyan.
        p.drawPath(band.translated(0, -0.8).intersected(band));
        p.restore();
    };
    ring(false);
    QPainterPath planet;
    planet.addEllipse(QRectF(7, 7, 18, 18));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(128, 128, 0));
    p.drawPath(planet);
    // Clipped to the planet, a yellow circle offset up and left leaves a crescent of the darker
    // base colour at the lower right as shade.
    p.setClipPath(planet);
    p.setBrush(QColor(255, 255, 0));
    p.drawEllipse(QRectF(5, 5, 17, 17));
    p.setBrush(QColor(255, 255, 255));
    // At 16 pixels a width of 4 units becomes 2 whole pixels, where 3 would be 1.5.
    p.drawRect(QRectF(11, 10, size > 16 ? 3 : 4, 2));
    p.setClipping(false);
    ring(true);
    // The three single-unit stars are drawn only at 32 pixels, where each is a whole pixel.
    if (size > 16) {
        p.setBrush(QColor(255, 255, 255));
        p.drawRect(QRectF(3, 4, 1, 1));
        p.drawRect(QRectF(27, 26, 1, 1));
        p.drawRect(QRectF(26, 3, 1, 1));
    }
    return img;
}

// A white speech bubble with a blue letter i, for the version dialog.
QImage infoSign(int size)
{
    QImage img = transparentCanvas(size);
    QPainter p(&img);
    if (size > 16) {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(1.5, 1.5, 28, 21), 7, 7);
        QPainterPath tail;
        tail.moveTo(7, 20);
        tail.lineTo(5, 30);
        tail.lineTo(15, 20);
        tail.closeSubpath();
        // Antialiasing off and drawing the union of bubble and tail as one path give a single
        // crisp outline, with no line across the tail's root.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(QColor(0, 0, 0), 1));
        p.setBrush(QColor(255, 255, 255));
        p.drawPath(bubble.united(tail));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 255));
        p.drawEllipse(QRectF(13.5, 4.5, 4, 4));
        p.drawRect(QRectF(12, 10, 5, 2));
        p.drawRect(QRectF(14, 10, 3, 9));
        p.drawRect(QRectF(12, 18, 7, 2));
    } else {
        // At 16 pixels every shape is a whole-pixel rectangle: black rectangles, then white ones
        // one pixel inside, leave a 1-pixel outline, and the two overlapping black rectangles cut
        // the corners.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0));
        p.drawRect(1, 0, 14, 12);
        p.drawRect(0, 1, 16, 10);
        p.drawRect(2, 12, 3, 1);
        p.drawRect(2, 13, 2, 1);
        p.drawRect(2, 14, 1, 1);
        p.setBrush(QColor(255, 255, 255));
        p.drawRect(1, 1, 14, 10);
        p.drawRect(3, 11, 2, 1);
        p.drawRect(3, 12, 1, 1);
        p.setBrush(QColor(0, 0, 255));
        p.drawRect(7, 2, 2, 2);
        p.drawRect(6, 5, 3, 1);
        p.drawRect(7, 5, 2, 5);
        p.drawRect(6, 9, 4, 1);
    }
    return img;
}

}  // namespace

// Each icon holds a 32-pixel and a 16-pixel image, in that order.
std::vector<QImage> setupIcon() { return {ringedPlanet(32), ringedPlanet(16)}; }

std::vector<QImage> infoIcon() { return {infoSign(32), infoSign(16)}; }

}  // namespace assetgen
