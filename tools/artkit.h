#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QString>

#include <functional>
#include <vector>

// Small drawing kit shared by the pictures: deterministic noise, a per-pixel
// renderer with supersampling, planets, rings, rocks and a stroke alphabet.
namespace assetgen {

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;  // straight (not premultiplied), 0..1
};

Rgba rgba(const QColor &c, double alpha = 1.0);
Rgba mix(const Rgba &x, const Rgba &y, double t);
Rgba over(const Rgba &top, const Rgba &bottom);
Rgba scaled(const Rgba &c, double factor);  // brightness, alpha kept
double clamp01(double v);
double smoothstep(double e0, double e1, double x);

QImage blackCanvas(int width, int height);

// Evaluates a shader at n x n points inside every pixel of the area and
// blends the average over what is already there.
using Shader = std::function<Rgba(double x, double y)>;
void shade(QImage &img, const QRectF &area, const Shader &shader, int samples = 3);

// Gaussian-like blur by three box passes; used for glows.
QImage blurred(const QImage &img, int radius);
// Adds src onto dst, channel by channel, scaled by gain (for glows).
void addLight(QImage &dst, const QImage &src, double gain);

// Every background or craft keeps black on its edges; this enforces it.
void blackBorder(QImage &img, int width, bool left, bool top, bool right, bool bottom);

// Fractal sums of deterministic value noise, in [-1, 1].
double fbm3(double x, double y, double z, int octaves, unsigned seed);

struct PlanetLook {
    std::vector<QColor> ramp;     // surface colours from low to high values
    double bands = 0;             // > 0: banded gas giant with this many bands
    double turbulence = 0.5;      // how much noise bends the bands
    double scale = 2.5;           // noise frequency over the sphere
    unsigned seed = 1;
    QColor atmosphere = QColor(0, 0, 0, 0);
    QColor clouds = QColor(0, 0, 0, 0);
    double lightX = -0.62, lightY = -0.48;  // towards the sun, screen plane
    double tilt = 0.25;           // axis tilt in radians
    double ambient = 0.03;
};

// Shaded sphere of the given look; the atmosphere adds a thin halo.
Shader planetShader(double cx, double cy, double radius, const PlanetLook &look);

struct RingLook {
    double inner = 1.35, outer = 2.2;  // in planet radii
    double flatness = 0.28;            // minor / major axis
    double angle = -0.3;               // radians, screen plane
    QColor near = QColor(230, 210, 170), far = QColor(150, 120, 90);
    unsigned seed = 7;
};

// A planet with a ring: the far half of the ring behind the planet, the near half in front.
Shader ringedPlanetShader(double cx, double cy, double radius, const PlanetLook &look, const RingLook &ring);

struct RockLook {
    QColor dark = QColor(40, 34, 30), light = QColor(170, 150, 130);
    double lumpiness = 0.22;
    double angle = 0;
    double stretch = 1.0;  // > 1 elongates the rock
    int craters = 4;
    unsigned seed = 3;
    double lightX = -0.62, lightY = -0.48;
};

// An irregular cratered rock lit from the light direction.
Shader rockShader(double cx, double cy, double radius, const RockLook &look);

// Polyline letters on a 4 x 6 grid, for the logo and the captions.
// unit is the grid step; the path's strokes are meant to be stroked.
QPainterPath strokeText(const QString &text, QPointF topLeft, double unitX, double unitY, double tracking);
double strokeTextWidth(const QString &text, double unitX, double tracking);

}  // namespace assetgen
