/*
 * Procedural image tools: colours with straight (non-premultiplied) alpha, a supersampling
 * painter, blur and glow, noise, planet and rock shaders, and stroke-drawn text. A Shader maps a
 * pixel coordinate to an Rgba. shade() samples one over a rectangle and blends the average onto
 * the opaque image, so several shaders can be layered onto one blackCanvas. The planet and rock
 * shaders map pixels into a unit disc around a centre, light it from a normalised sun direction,
 * and build their surfaces from seeded value noise (noise3, fbm3), so one seed always yields the
 * same picture. blurred() and addLight() make glows from a finished image, and strokeText() turns
 * text into a QPainterPath for QPainter.
 */
#include "artkit.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace assetgen {

Rgba rgba(const QColor &c, double alpha)
{
    // The extra alpha multiplies the colour's own alpha, so a half-transparent QColor at alpha 0.5
    // ends up at 0.25.
    return {c.redF(), c.greenF(), c.blueF(), c.alphaF() * alpha};
}

Rgba mix(const Rgba &x, const Rgba &y, double t)
{
    // t is not clamped: 0 gives x, 1 gives y, and values outside that range extrapolate.
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Rgba over(const Rgba &top, const Rgba &bottom)
{
    // Source-over compositing of straight-alpha colours: the result's alpha is the top alpha plus
    // whatever of the bottom shows through.
    const double a = top.a + bottom.a * (1 - top.a);
    if (a <= 0)
        return {};
    // Each channel is the alpha-weighted average divided by the result's alpha; for example, red
    // at 0.5 over opaque blue gives alpha 1 and colour (0.5, 0, 0.5).
    auto ch = [&](double t, double b) { return (t * top.a + b * bottom.a * (1 - top.a)) / a; };
    return {ch(top.r, bottom.r), ch(top.g, bottom.g), ch(top.b, bottom.b), a};
}

// Scales only the colour channels and leaves alpha as it is, so shading never makes a surface more
// transparent.
Rgba scaled(const Rgba &c, double f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double smoothstep(double e0, double e1, double x)
{
    // The edges may be reversed for a falling curve: smoothstep(1, 0.96, 0.98) gives t = 0.5 and
    // so 0.5, and at d of 1 or more it gives 0.
    const double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

QImage blackCanvas(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::black);
    return img;
}

void shade(QImage &img, const QRectF &area, const Shader &shader, int samples)
{
    // Covers every pixel the area touches, clipped to the image, so parts of the area outside the
    // image are skipped.
    const QRect px = area.toAlignedRect().intersected(img.rect());
    for (int y = px.top(); y <= px.bottom(); ++y) {
        for (int x = px.left(); x <= px.right(); ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    // Samples sit at the centres of a samples-by-samples grid inside the pixel;
                    // with 2 they are at offsets 0.25 and 0.75.
                    const Rgba c = shader(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples);
                    const double ca = clamp01(c.a);
                    // Colour and alpha are clamped to 0..1, and the colour is weighted by its
                    // alpha, so transparent samples add nothing to the average.
                    r += clamp01(c.r) * ca;
                    g += clamp01(c.g) * ca;
                    b += clamp01(c.b) * ca;
                    a += ca;
                }
            const double n = samples * samples;
            r /= n, g /= n, b /= n, a /= n;
            // A fully transparent average leaves the pixel untouched.
            if (a <= 0)
                continue;
            const QRgb old = img.pixel(x, y);
            auto blend = [&](double src, int dst) {
                // Adds the premultiplied source to the old value scaled by the remaining
                // transparency, then rounds to 0..255; the min below caps any overshoot.
                return static_cast<int>(std::lround(255 * (src + dst / 255.0 * (1 - a))));
            };
            img.setPixel(x, y, qRgb(std::min(255, blend(r, qRed(old))), std::min(255, blend(g, qGreen(old))),
                                    std::min(255, blend(b, qBlue(old)))));
        }
    }
}

namespace {

QImage boxPass(const QImage &src, int radius, bool horizontal)
{
    // A one-dimensional box average over 2*radius+1 pixels along one axis; output is RGB32, so
    // alpha is dropped.
    QImage dst(src.size(), QImage::Format_RGB32);
    const int w = src.width(), h = src.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int r = 0, g = 0, b = 0, n = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int sx = horizontal ? x + k : x, sy = horizontal ? y : y + k;
                // Neighbours outside the image are skipped, so edge pixels average fewer values; n
                // is at least 1 because k = 0 always lands inside.
                if (sx < 0 || sy < 0 || sx >= w || sy >= h)
                    continue;
                const QRgb c = src.pixel(sx, sy);
                r += qRed(c), g += qGreen(c), b += qBlue(c), ++n;
            }
            dst.setPixel(x, y, qRgb(r / n, g / n, b / n));
        }
    return dst;
}

std::uint32_t hash(int x, int y, int z, unsigned seed)
{
    // Mixes the seed and each coordinate into 32 bits with multiplies, 13-bit rotations and
    // xor-shifts; unsigned arithmetic wraps, so the result depends only on the inputs.
    std::uint32_t h = seed * 0x9E3779B1u;
    h ^= static_cast<std::uint32_t>(x) * 0x85EBCA77u;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<std::uint32_t>(y) * 0xC2B2AE3Du;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<std::uint32_t>(z) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Maps the hash's full 0..4294967295 range onto -1..1: 0 gives -1 and the largest value gives 1.
double lattice(int x, int y, int z, unsigned seed) { return hash(x, y, z, seed) / 2147483647.5 - 1.0; }

// The polynomial 6t^5 - 15t^4 + 10t^3 runs from 0 at t=0 to 1 at t=1, with flat first and second
// derivatives at both ends, so cell borders leave no visible creases.
double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

}  // namespace

QImage blurred(const QImage &img, int radius)
{
    QImage out = img.convertToFormat(QImage::Format_RGB32);
    // Three horizontal-then-vertical box passes, whose repeated averaging comes close to a
    // Gaussian blur.
    for (int i = 0; i < 3; ++i)
        out = boxPass(boxPass(out, radius, true), radius, false);
    return out;
}

// Adds src, scaled by gain, onto dst channel by channel, capped at 255; src is read at every pixel
// of dst, so it must be at least as large.
void addLight(QImage &dst, const QImage &src, double gain)
{
    for (int y = 0; y < dst.height(); ++y)
        for (int x = 0; x < dst.width(); ++x) {
            const QRgb d = dst.pixel(x, y), s = src.pixel(x, y);
            auto ch = [&](int a, int b) { return std::min(255, a + static_cast<int>(b * gain)); };
            dst.setPixel(x, y, qRgb(ch(qRed(d), qRed(s)), ch(qGreen(d), qGreen(s)), ch(qBlue(d), qBlue(s))));
        }
}

void blackBorder(QImage &img, int width, bool left, bool top, bool right, bool bottom)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Each chosen side is painted black to a depth of width pixels; corners where two
            // chosen sides meet are covered by both.
            const bool edge = (left && x < width) || (top && y < width) || (right && x >= img.width() - width) ||
                              (bottom && y >= img.height() - width);
            if (edge)
                img.setPixel(x, y, qRgb(0, 0, 0));
        }
}

namespace {

// Deterministic value noise in [-1, 1].
double noise3(double x, double y, double z, unsigned seed)
{
    // The integer cell corner; the fractions through the cell, eased by fade(), weight the eight
    // corner values.
    const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y)),
              zi = static_cast<int>(std::floor(z));
    const double fx = fade(x - xi), fy = fade(y - yi), fz = fade(z - zi);
    auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    // Blends the four lattice values of one z layer, first along x and then along y.
    auto plane = [&](int dz) {
        return lerp(lerp(lattice(xi, yi, zi + dz, seed), lattice(xi + 1, yi, zi + dz, seed), fx),
                    lerp(lattice(xi, yi + 1, zi + dz, seed), lattice(xi + 1, yi + 1, zi + dz, seed), fx), fy);
    };
    // Blending the two z layers completes the trilinear blend; at integer points the result equals
    // the lattice value there, which keeps it within -1..1.
    return lerp(plane(0), plane(1), fz);
}

}  // namespace

double fbm3(double x, double y, double z, int octaves, unsigned seed)
{
    double sum = 0, amp = 0.5, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        // Each octave gets its own seed, 131 apart, and a 2.03 times higher frequency, so its
        // lattice points do not line up with the last octave's.
        sum += amp * noise3(x, y, z, seed + static_cast<unsigned>(i) * 131u);
        norm += amp;
        x *= 2.03, y *= 2.03, z *= 2.03;
        amp *= 0.5;
    }
    // Dividing by the sum of the amplitudes keeps the result in -1..1; with 3 octaves the
    // amplitudes 0.5, 0.25 and 0.125 sum to 0.875.
    return sum / norm;
}

namespace {

Rgba rampAt(const std::vector<QColor> &ramp, double t)
{
    // t is spread over ramp.size()-1 segments; with 3 colours, t = 0.75 becomes 1.5, which blends
    // ramp[1] and ramp[2] half and half.
    t = clamp01(t) * static_cast<double>(ramp.size() - 1);
    // Limiting i to size-2 makes t = 1 give ramp[last-1] blended fully toward the last colour, not
    // an index past the end; the ramp needs at least two colours.
    const auto i = std::min(static_cast<std::size_t>(t), ramp.size() - 2);
    return mix(rgba(ramp[i]), rgba(ramp[i + 1]), t - static_cast<double>(i));
}

struct Sun {
    double x, y, z;
};

Sun sunFrom(double lx, double ly)
{
    // z is at least sqrt(0.05), so the sun never lies exactly in the screen plane; then the vector
    // is normalised. For lx 0.6 and ly -0.3, z is about 0.742 and the length is already 1.
    const double z = std::sqrt(std::max(0.05, 1 - lx * lx - ly * ly));
    const double n = std::sqrt(lx * lx + ly * ly + z * z);
    return {lx / n, ly / n, z / n};
}

// Colour of the planet's surface at unit-disc point (u, v); alpha 0 outside.
Rgba planetAt(double u, double v, const PlanetLook &look, const Sun &sun)
{
    const double d2 = u * u + v * v;
    // The disc grows by 6 percent only when the atmosphere colour is visible, making room for the
    // halo.
    const double halo = look.atmosphere.alpha() > 0 ? 1.06 : 1.0;
    if (d2 >= halo * halo)
        return {};
    if (d2 >= 1) {
        // Halo: lit side only, fading outward.
        const double d = std::sqrt(d2);
        // Brighter where the point faces the sun's screen direction; 0.45 keeps part of the halo
        // on the unlit side.
        const double lit = clamp01((u * sun.x + v * sun.y) / d * 0.8 + 0.45);
        // t falls from 1 at the disc edge to 0 at the halo edge; for d = 1.03, t is 0.5, so the
        // halo alpha is 0.25 times lit times 0.9.
        const double t = 1 - (d - 1) / (halo - 1);
        return rgba(look.atmosphere, t * t * lit * 0.9);
    }
    // w is the height of the unit sphere above this disc point, so (u, v, w) is also the surface
    // normal.
    const double w = std::sqrt(1 - d2);
    // Turn the sphere point into planet coordinates (axis tilt in the screen plane).
    const double ct = std::cos(look.tilt), st = std::sin(look.tilt);
    const double px = u * ct + v * st, py = -u * st + v * ct, pz = w;
    const double s = look.scale;
    Rgba surface;
    if (look.bands > 0) {
        // Bands follow latitude; the noise bends them by up to a band or so.
        const double warp = fbm3(px * s, py * s * 0.4, pz * s, 4, look.seed) * look.turbulence * 6;
        const double phase = py * look.bands * 3.14159265 + warp;
        const double band = 0.5 + 0.32 * std::sin(phase) + 0.18 * std::sin(phase * 2.3 + 1.0);
        const double detail = 0.5 + 0.5 * fbm3(px * s * 4, py * s * 12, pz * s * 4, 3, look.seed + 9);
        surface = rampAt(look.ramp, band * 0.8 + detail * 0.2);
    } else {
        // Without bands the surface is terrain: the noise, spread out by 0.9 around 0.5, indexes
        // the ramp, and rampAt clamps values beyond 0..1.
        const double h = 0.5 + 0.9 * fbm3(px * s, py * s, pz * s, 6, look.seed);
        surface = rampAt(look.ramp, h);
    }
    if (look.clouds.alpha() > 0) {
        const double c = fbm3(px * s * 1.6 + 40, py * s * 3.2, pz * s * 1.6, 5, look.seed + 77);
        // Cloud cover ramps in as the noise rises from 0.05 to 0.45, and is laid over the surface
        // with source-over.
        surface = over(rgba(look.clouds, smoothstep(0.05, 0.45, c)), surface);
    }
    const double lambert = u * sun.x + v * sun.y + w * sun.z;
    // The smoothstep softens the day-night border, while the second factor keeps 35 percent of the
    // light right at the border and full light where the sun is overhead.
    const double lightAmount = smoothstep(-0.12, 0.55, lambert) * (0.35 + 0.65 * clamp01(lambert));
    Rgba c = scaled(surface, look.ambient + lightAmount * 1.05);
    if (look.atmosphere.alpha() > 0) {
        // The rim term grows toward the limb, where w falls to 0, and only on the side facing the
        // sun.
        const double rim = std::pow(1 - w, 2.5) * smoothstep(-0.3, 0.4, lambert);
        c = over(rgba(look.atmosphere, clamp01(rim * 1.3)), c);
    }
    // Inside the disc the planet is always opaque, whatever the cloud and atmosphere layers did to
    // alpha.
    c.a = 1;
    return c;
}

}  // namespace

Shader planetShader(double cx, double cy, double radius, const PlanetLook &look)
{
    const Sun sun = sunFrom(look.lightX, look.lightY);
    // The look and sun are captured by value, so the shader keeps working after the caller's
    // PlanetLook is gone; radius maps one pixel distance to the unit disc.
    return [=](double x, double y) { return planetAt((x - cx) / radius, (y - cy) / radius, look, sun); };
}

Shader ringedPlanetShader(double cx, double cy, double radius, const PlanetLook &look, const RingLook &ring)
{
    const Sun sun = sunFrom(look.lightX, look.lightY);
    const double ca = std::cos(ring.angle), sa = std::sin(ring.angle);
    return [=](double x, double y) {
        const double u = (x - cx) / radius, v = (y - cy) / radius;
        // Ring plane coordinates: undo the screen rotation, then the foreshortening.
        const double ru = u * ca + v * sa, rv = (-u * sa + v * ca) / ring.flatness;
        const double rr = std::sqrt(ru * ru + rv * rv);
        Rgba ringColour;
        if (rr > ring.inner && rr < ring.outer) {
            const double t = (rr - ring.inner) / (ring.outer - ring.inner);
            const double grooves = 0.55 + 0.45 * std::sin(t * 38 + 2 * noise3(t * 9, 0, 0, ring.seed));
            // Within t of 0.58 to 0.64, alpha drops to 15 percent.
            const double gap = (t > 0.58 && t < 0.64) ? 0.15 : 1.0;  // a dark division
            // Alpha fades in over the first 6 percent of the ring's width and out over the last 10
            // percent.
            const double edges = smoothstep(0, 0.06, t) * smoothstep(1, 0.9, t);
            Rgba base = mix(rgba(ring.near), rgba(ring.far), t);
            // The planet's shadow falls on the ring away from the sun.
            const double along = ru * -sun.x + rv * ring.flatness * -sun.y;
            const double across = std::abs(ru * -sun.y - rv * ring.flatness * -sun.x);
            // A point lies in shadow when it is on the far side of the planet from the sun and
            // within one planet radius of the line through the centre.
            const double shadow = (along > 0 && across < 1.0) ? 0.25 : 1.0;
            ringColour = scaled(base, shadow * (0.55 + 0.45 * grooves));
            ringColour.a = 0.9 * gap * edges * (0.6 + 0.4 * grooves);
        }
        const Rgba body = planetAt(u, v, look, sun);
        // Points with rv > 0 are on the near half of the ring, which is drawn over the planet; on
        // the far half the planet hides the ring.
        const bool nearHalf = rv > 0;
        if (ringColour.a > 0 && (nearHalf || body.a <= 0))
            return over(ringColour, body);
        if (body.a > 0)
            return body;
        return ringColour;
    };
}

Shader rockShader(double cx, double cy, double radius, const RockLook &look)
{
    const Sun sun = sunFrom(look.lightX, look.lightY);
    struct Crater {
        double x, y, r;
    };
    std::vector<Crater> craters;
    for (int i = 0; i < look.craters; ++i) {
        // Each crater's angle (0 to 6.282), distance from the centre (0 to 0.649) and radius (0.12
        // to 0.259) come from the hash of its index, so the seed alone fixes the layout.
        const double a = (hash(i, 1, 0, look.seed) % 6283) / 1000.0;
        const double d = (hash(i, 2, 0, look.seed) % 650) / 1000.0;
        const double r = 0.12 + (hash(i, 3, 0, look.seed) % 140) / 1000.0;
        craters.push_back({std::cos(a) * d, std::sin(a) * d, r});
    }
    const double ca = std::cos(look.angle), sa = std::sin(look.angle);
    return [=](double x, double y) -> Rgba {
        double u = (x - cx) / radius, v = (y - cy) / radius;
        // Rotating by the angle and dividing ru by stretch maps the stretched rock onto a circle,
        // so one disc test covers any elongation.
        const double ru = (u * ca + v * sa) / look.stretch, rv = -u * sa + v * ca;
        const double theta = std::atan2(rv, ru);
        // The outline radius varies with the direction around the rock, driven by noise sampled on
        // a circle, which gives a lumpy silhouette.
        const double edge = 1 + look.lumpiness * fbm3(std::cos(theta) * 1.7, std::sin(theta) * 1.7, 0, 4, look.seed);
        const double d = std::sqrt(ru * ru + rv * rv) / edge;
        if (d >= 1)
            return {};
        const double w = std::sqrt(1 - d * d);
        double nx = ru / edge, ny = rv / edge, nz = w;
        // Bumps from the noise field, and bowls for the craters.
        const double e = 0.02;
        const double h0 = fbm3(ru * 3, rv * 3, 0, 4, look.seed + 5);
        // Forward differences over e = 0.02 estimate the noise slope, which tilts the normal into
        // bumps.
        nx -= (fbm3((ru + e) * 3, rv * 3, 0, 4, look.seed + 5) - h0) / e * 0.08;
        ny -= (fbm3(ru * 3, (rv + e) * 3, 0, 4, look.seed + 5) - h0) / e * 0.08;
        double darken = 1;
        for (const Crater &c : craters) {
            const double qx = ru - c.x, qy = rv - c.y, q = std::sqrt(qx * qx + qy * qy) / c.r;
            if (q < 1.25) {
                // Inside a bowl the normal is pushed by the offset from the crater's centre, and
                // each crater covering the point darkens it by a further 15 percent.
                if (q < 1) {
                    nx -= qx / c.r * 0.7, ny -= qy / c.r * 0.7;
                    darken *= 0.85;
                } else {
                    // In the band from 1 to 1.25 radii the push is reversed at half strength,
                    // forming a raised rim.
                    nx += qx / c.r * 0.35, ny += qy / c.r * 0.35;
                }
            }
        }
        // Back to screen orientation before lighting.
        const double sx = nx * look.stretch * ca - ny * sa, sy = nx * look.stretch * sa + ny * ca;
        const double n = std::sqrt(sx * sx + sy * sy + nz * nz);
        const double lambert = (sx * sun.x + sy * sun.y + nz * sun.z) / n;
        const double t = 0.5 + 0.8 * fbm3(ru * 5, rv * 5, 1, 4, look.seed + 11);
        const Rgba base = mix(rgba(look.dark), rgba(look.light), clamp01(t));
        // 0.04 keeps faces turned away from the sun faintly visible instead of pure black.
        Rgba c = scaled(base, darken * (0.04 + 1.1 * clamp01(lambert)));
        // The edge is anti-aliased by fading alpha over the outer 4 percent of the radius.
        c.a = smoothstep(1, 0.96, d);
        return c;
    };
}

namespace {

// Letters as polylines on a 4 x 6 grid, "xy" pairs, strokes split by '|'.
const QHash<QChar, QString> &alphabet()
{
    // Built once on first use; a character that is not listed gets an empty glyph, which draws
    // nothing but still takes its width.
    static const QHash<QChar, QString> letters = {
        {'A', "06 20 46|14 34"},
        {'B', "06 00 30 41 42 33 03|33 44 45 36 06"},
        {'C', "40 10 01 05 16 46"},
        {'D', "00 30 41 45 36 06 00"},
        {'E', "40 00 06 46|03 33"},
        {'F', "40 00 06|03 33"},
        {'G', "40 10 01 05 16 36 45 43 23"},
        {'H', "00 06|40 46|03 43"},
        {'I', "10 30|20 26|16 36"},
        {'J', "40 45 36 16 05"},
        {'K', "00 06|40 03 46"},
        {'L', "00 06 46"},
        {'M', "06 00 23 40 46"},
        {'N', "06 00 46 40"},
        {'O', "10 30 41 45 36 16 05 01 10"},
        {'P', "06 00 30 41 42 33 03"},
        {'Q', "10 30 41 45 36 16 05 01 10|34 46"},
        {'R', "06 00 30 41 42 33 03|23 46"},
        {'S', "40 10 01 02 13 33 44 45 36 06"},
        {'T', "00 40|20 26"},
        {'U', "00 05 16 36 45 40"},
        {'V', "00 26 40"},
        {'W', "00 16 23 36 40"},
        {'X', "00 46|40 06"},
        {'Y', "00 23 40|23 26"},
        {'Z', "00 40 06 46"},
        {'.', "26 26"},
        {'-', "13 33"},
        {'9', "43 13 02 01 10 30 41 45 36 06"},
    };
    return letters;
}

}  // namespace

double strokeTextWidth(const QString &text, double unitX, double tracking)
{
    if (text.isEmpty())
        return 0;
    // Each glyph is 4 units wide plus tracking, and no tracking follows the last glyph; "AB" with
    // unitX 2 and tracking 3 is 2 * (8 + 3) - 3 = 19.
    return static_cast<double>(text.size()) * (4 * unitX + tracking) - tracking;
}

QPainterPath strokeText(const QString &text, QPointF topLeft, double unitX, double unitY, double tracking)
{
    QPainterPath path;
    double x0 = topLeft.x();
    for (const QChar ch : text) {
        // Lookup is by upper case, so lower-case letters draw the same as capitals.
        const QString glyph = alphabet().value(ch.toUpper());
        for (const QString &stroke : glyph.split('|', Qt::SkipEmptyParts)) {
            const QStringList points = stroke.split(' ', Qt::SkipEmptyParts);
            for (qsizetype i = 0; i < points.size(); ++i) {
                // Each point is two digits, giving grid x and grid y, scaled by unitX and unitY
                // from the top-left corner.
                const QPointF p(x0 + points[i][0].digitValue() * unitX, topLeft.y() + points[i][1].digitValue() * unitY);
                // moveTo starts each stroke afresh, so separate strokes of a glyph are not joined.
                if (i == 0)
                    path.moveTo(p);
                else
                    path.lineTo(p);
            }
        }
        // Advances by the same width that strokeTextWidth counts, so the two always agree.
        x0 += 4 * unitX + tracking;
    }
    return path;
}

}  // namespace assetgen
