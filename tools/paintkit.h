#pragma once

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>
#include <initializer_list>

// QPainter helpers shared by the craft, the hull and the title pictures.
namespace assetgen {

// Deterministic pseudo-random numbers (xorshift), so every run draws the same.
class Rng {
public:
    explicit Rng(std::uint32_t seed) : state(seed ? seed : 1) {}
    double unit()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state / 4294967296.0;
    }
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }

private:
    std::uint32_t state;
};

// Puts the origin at (cx, cy) and turns +x to the heading, in degrees on the
// screen (0 right, 90 down). Crafts heading left are mirrored rather than
// turned over, so their top side stays up.
inline void craftFrame(QPainter &p, double cx, double cy, double heading, double scale)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(cx, cy);
    if (std::cos(heading * 3.14159265358979 / 180) < 0) {
        p.rotate(heading - 180);
        p.scale(-scale, scale);
    } else {
        p.rotate(heading);
        p.scale(scale, scale);
    }
}

inline QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &pt : points) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    path.closeSubpath();
    return path;
}

// Metal shading across a hull: lit on the low-y side, dark on the other.
inline QLinearGradient across(double y0, double y1, const QColor &base)
{
    QLinearGradient g(0, y0, 0, y1);
    g.setColorAt(0, base.lighter(160));
    g.setColorAt(0.3, base.lighter(115));
    g.setColorAt(0.7, base);
    g.setColorAt(1, base.darker(260));
    return g;
}

// Soft additive glow (engines, lights, heat).
inline void glow(QPainter &p, QPointF at, double radius, const QColor &colour)
{
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    QRadialGradient g(at, radius);
    QColor c = colour;
    g.setColorAt(0, c);
    c.setAlpha(colour.alpha() / 3);
    g.setColorAt(0.35, c);
    c.setAlpha(0);
    g.setColorAt(1, c);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(at, radius, radius);
    p.restore();
}

// A small lamp: bright core with a little halo.
inline void light(QPainter &p, QPointF at, double radius, const QColor &colour)
{
    glow(p, at, radius * 3, colour);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour.lighter(130));
    p.drawEllipse(at, radius * 0.7, radius * 0.7);
    p.restore();
}

// Glass canopy or porthole with a highlight.
inline void canopy(QPainter &p, QPointF at, double rx, double ry, const QColor &tint)
{
    p.save();
    QRadialGradient g(at + QPointF(rx * 0.3, -ry * 0.4), std::max(rx, ry) * 1.2);
    g.setColorAt(0, QColor(255, 255, 255));
    g.setColorAt(0.25, tint.lighter(140));
    g.setColorAt(1, tint.darker(300));
    p.setBrush(g);
    p.setPen(QPen(tint.darker(400), 0.8));
    p.drawEllipse(at, rx, ry);
    p.restore();
}

}  // namespace assetgen
