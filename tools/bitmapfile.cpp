/*
 * Writes Windows bitmap and icon files byte by byte, at exactly the bit depth asked for. Bytes
 * collects little-endian fields, and infoHeader writes the 40-byte header that both bitmaps and
 * icon images start with. bmpFile adds the file header and palette, then writes the pixel rows.
 * writeBmp8 first builds a 256-entry palette with black at index 0, either from the exact colours
 * or by median cut, and maps every pixel to its nearest entry. writeIco16Colours maps pixels to a
 * fixed 16-colour palette, writes a colour image and a transparency mask per entry, and puts the
 * directory in front.
 */
#include "bitmapfile.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace assetgen {
namespace {

// Every multi-byte field goes out low byte first, as the bitmap and icon formats require;
// u16(0x1234) appends 0x34 then 0x12.
class Bytes {
public:
    void u8(unsigned v) { data.push_back(static_cast<char>(v & 0xFF)); }
    void u16(unsigned v) { u8(v); u8(v >> 8); }
    void u32(std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
    // Rows in both formats must be whole multiples of 4 bytes, counted from the row's own start; a
    // 24-bit row 139 pixels wide has 417 bytes and gets 3 zeros.
    void pad4(qsizetype rowStart)
    {
        while ((data.size() - rowStart) % 4 != 0)
            u8(0);
    }
    QByteArray data;
};

// For icon images the caller passes twice the real height, because the colour image and the mask
// are stacked in one block.
void infoHeader(Bytes &b, int width, int height, int bits, int paletteSize, std::uint32_t imageBytes)
{
    b.u32(40);
    b.u32(static_cast<std::uint32_t>(width));
    b.u32(static_cast<std::uint32_t>(height));
    b.u16(1);
    b.u16(static_cast<unsigned>(bits));
    b.u32(0);  // BI_RGB
    b.u32(imageBytes);
    b.u32(3780);  // 96 dpi
    b.u32(3780);
    // The number of palette entries used; the next field, 0, marks every entry as important.
    b.u32(static_cast<std::uint32_t>(paletteSize));
    b.u32(0);
}

// Blue, green, red and a zero byte per colour.
template <typename Colours>
void paletteEntries(Bytes &b, const Colours &palette)
{
    for (QRgb c : palette) {
        b.u8(static_cast<unsigned>(qBlue(c)));
        b.u8(static_cast<unsigned>(qGreen(c)));
        b.u8(static_cast<unsigned>(qRed(c)));
        b.u8(0);
    }
}

// Rounds each row up to whole 32-bit words: width 139 at 24 bits is 3336 bits, (3336 + 31) / 32 =
// 105 words, so 420 bytes.
int rowBytes(int width, int bits) { return ((width * bits + 31) / 32) * 4; }

// Succeeds only if the file opened and every byte was written.
bool save(const QByteArray &data, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

// indices must hold w * h palette indices, row by row from the top; they are read only when bits
// is 8.
QByteArray bmpFile(const QImage &img, int bits, const std::vector<QRgb> &palette,
                   const std::vector<std::uint8_t> &indices)
{
    const int w = img.width(), h = img.height();
    const auto imageBytes = static_cast<std::uint32_t>(rowBytes(w, bits) * h);
    // 14 bytes of file header, 40 of info header, then 4 per palette entry: 1078 for a 256-colour
    // palette, 54 with none.
    const auto offset = static_cast<std::uint32_t>(14 + 40 + palette.size() * 4);
    Bytes b;
    b.u8('B');
    b.u8('M');
    b.u32(offset + imageBytes);
    b.u32(0);
    b.u32(offset);
    infoHeader(b, w, h, bits, static_cast<int>(palette.size()), imageBytes);
    paletteEntries(b, palette);
    // Rows go out bottom row first, because a positive height in the header means the image is
    // stored bottom-up.
    for (int y = h - 1; y >= 0; --y) {
        const qsizetype start = b.data.size();
        for (int x = 0; x < w; ++x) {
            if (bits == 8) {
                b.u8(indices[static_cast<std::size_t>(y * w + x)]);
            } else {
                const QRgb c = img.pixel(x, y);
                b.u8(static_cast<unsigned>(qBlue(c)));
                b.u8(static_cast<unsigned>(qGreen(c)));
                b.u8(static_cast<unsigned>(qRed(c)));
            }
        }
        b.pad4(start);
    }
    return b.data;
}

// Median cut over the image's own colours, weighted by how often each occurs.
struct Entry {
    QRgb colour;
    int count;
};

struct Box {
    std::vector<Entry> entries;
    int channelRange(int ch) const
    {
        int lo = 255, hi = 0;
        for (const Entry &e : entries) {
            const int v = ch == 0 ? qRed(e.colour) : ch == 1 ? qGreen(e.colour) : qBlue(e.colour);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        return hi - lo;
    }
    long long weight() const
    {
        long long n = 0;
        for (const Entry &e : entries)
            n += e.count;
        return n;
    }
};

int channel(QRgb c, int ch) { return ch == 0 ? qRed(c) : ch == 1 ? qGreen(c) : qBlue(c); }

// Starts with all colours in one box and splits until maxColours boxes exist or no box has two
// colours left; each box then becomes one palette entry.
std::vector<QRgb> medianCut(std::vector<Entry> colours, std::size_t maxColours)
{
    std::vector<Box> boxes{Box{std::move(colours)}};
    while (boxes.size() < maxColours) {
        // Split the box whose spread, weighted by its pixel count, is largest.
        std::size_t best = boxes.size();
        double bestScore = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].entries.size() < 2)
                continue;
            const int range = std::max({boxes[i].channelRange(0), boxes[i].channelRange(1),
                                        boxes[i].channelRange(2)});
            // Spread times the square root of the pixel count: range 100 over 400 pixels scores
            // 2000, which beats range 200 over 25 pixels at 1000, so the busier box is split
            // first.
            const double score = range * std::sqrt(static_cast<double>(boxes[i].weight()));
            if (score > bestScore) {
                bestScore = score;
                best = i;
            }
        }
        if (best == boxes.size())
            break;
        Box &box = boxes[best];
        int ch = 0;
        for (int c = 1; c < 3; ++c)
            if (box.channelRange(c) > box.channelRange(ch))
                ch = c;
        // Ties on the chosen channel are broken by the whole colour value, so the split does not
        // depend on the entries' incoming order.
        std::sort(box.entries.begin(), box.entries.end(), [ch](const Entry &a, const Entry &b) {
            return channel(a.colour, ch) != channel(b.colour, ch) ? channel(a.colour, ch) < channel(b.colour, ch)
                                                                  : a.colour < b.colour;
        });
        const long long half = box.weight() / 2;
        long long run = 0;
        std::size_t cut = 1;
        // cut stays between 1 and size - 1, so both halves keep at least one colour. With counts
        // 5, 1, 1, 1 the half weight is 4; the 5 alone reaches it, so the cut falls after the
        // first entry.
        for (; cut < box.entries.size() - 1; ++cut) {
            run += box.entries[cut - 1].count;
            if (run >= half)
                break;
        }
        Box upper{std::vector<Entry>(box.entries.begin() + static_cast<std::ptrdiff_t>(cut), box.entries.end())};
        // Shrinks the box before push_back, because push_back may move the boxes and leave the box
        // reference dangling.
        box.entries.resize(cut);
        boxes.push_back(std::move(upper));
    }
    std::vector<QRgb> palette;
    for (const Box &box : boxes) {
        double r = 0, g = 0, bl = 0, n = 0;
        for (const Entry &e : box.entries) {
            r += qRed(e.colour) * e.count;
            g += qGreen(e.colour) * e.count;
            bl += qBlue(e.colour) * e.count;
            n += e.count;
        }
        // Each entry is the count-weighted mean of its box, rounded; n is never zero because no
        // box is empty.
        palette.push_back(qRgb(static_cast<int>(r / n + 0.5), static_cast<int>(g / n + 0.5),
                               static_cast<int>(bl / n + 0.5)));
    }
    return palette;
}

int distance2(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    // Green differences weigh most: 10 apart in green gives 400, 10 apart in blue only 200.
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Scans the palette in order and stops at an exact match. On ties the lower index wins, so the
// black padding that writeBmp8 appends never beats index 0. The palette must not be empty.
std::uint8_t nearest(const std::vector<QRgb> &palette, QRgb c)
{
    std::size_t best = 0;
    int bestD = distance2(palette[0], c);
    for (std::size_t i = 1; i < palette.size() && bestD > 0; ++i) {
        const int d = distance2(palette[i], c);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

}  // namespace

bool writeBmp24(const QImage &image, const QString &path)
{
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    return save(bmpFile(img, 24, {}, {}), path);
}

bool writeBmp8(const QImage &image, const QString &path)
{
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ++counts[img.pixel(x, y) | 0xFF000000u];
    const QRgb black = qRgb(0, 0, 0);
    std::vector<Entry> colours;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.key() != black)
            colours.push_back({it.key(), it.value()});
    // Sorting by colour value makes the palette order independent of the hash table's iteration
    // order.
    std::sort(colours.begin(), colours.end(), [](const Entry &a, const Entry &b) { return a.colour < b.colour; });

    std::vector<QRgb> palette{black};
    // With at most 255 non-black colours the palette is exact and every pixel maps to its own
    // colour at distance 0.
    if (colours.size() <= 255) {
        for (const Entry &e : colours)
            palette.push_back(e.colour);
    } else {
        const std::vector<QRgb> cut = medianCut(std::move(colours), 255);
        palette.insert(palette.end(), cut.begin(), cut.end());
    }
    // The header always declares 256 entries, so any unused slots are filled with black.
    palette.resize(256, black);

    // Each distinct colour is searched in the palette only once.
    QHash<QRgb, std::uint8_t> cache;
    std::vector<std::uint8_t> indices;
    indices.reserve(static_cast<std::size_t>(img.width() * img.height()));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y) | 0xFF000000u;
            auto it = cache.find(c);
            if (it == cache.end())
                it = cache.insert(c, nearest(palette, c));
            indices.push_back(*it);
        }
    return save(bmpFile(img, 8, palette, indices), path);
}

bool writeIco16Colours(const std::vector<QImage> &images, const QString &path)
{
    // The classic 16-colour display palette; every icon pixel takes the nearest one.
    static const std::array<QRgb, 16> vga = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    const std::vector<QRgb> palette(vga.begin(), vga.end());

    std::vector<QByteArray> blobs;
    for (const QImage &source : images) {
        const QImage img = source.convertToFormat(QImage::Format_ARGB32);
        const int w = img.width(), h = img.height();
        Bytes b;
        infoHeader(b, w, h * 2, 4, 16, static_cast<std::uint32_t>((rowBytes(w, 4) + rowBytes(w, 1)) * h));
        paletteEntries(b, palette);
        for (int y = h - 1; y >= 0; --y) {
            const qsizetype start = b.data.size();
            for (int x = 0; x < w; x += 2) {
                auto index = [&](int px) -> unsigned {
                    // Fully transparent pixels, and the padding nibble past an odd width, take
                    // index 0.
                    if (px >= w || qAlpha(img.pixel(px, y)) < 128)
                        return 0;
                    return nearest(palette, img.pixel(px, y) | 0xFF000000u);
                };
                // Two pixels per byte, with the left pixel in the high nibble.
                b.u8((index(x) << 4) | index(x + 1));
            }
            b.pad4(start);
        }
        // The mask has one bit per pixel, leftmost pixel in the top bit; a set bit marks a
        // transparent pixel, as do the bits past the right edge.
        for (int y = h - 1; y >= 0; --y) {
            const qsizetype start = b.data.size();
            for (int x = 0; x < w; x += 8) {
                unsigned bits = 0;
                for (int i = 0; i < 8; ++i)
                    if (x + i >= w || qAlpha(img.pixel(x + i, y)) < 128)
                        bits |= 0x80u >> i;
                b.u8(bits);
            }
            b.pad4(start);
        }
        blobs.push_back(b.data);
    }

    Bytes out;
    out.u16(0);
    out.u16(1);
    out.u16(static_cast<unsigned>(images.size()));
    // Image data begins after the 6-byte header and the 16-byte entries. For a 32 and a 16 icon
    // that is 38. The 32 x 32 blob is 40 + 64 + (16 + 4) * 32 = 744 bytes, so the 16 x 16 image
    // starts at 782.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        // Width and height fit in one byte each, which holds for the 32 and 16 pixel sizes used
        // here.
        out.u8(static_cast<unsigned>(images[i].width()));
        out.u8(static_cast<unsigned>(images[i].height()));
        out.u8(16);
        out.u8(0);
        out.u16(1);
        out.u16(4);
        out.u32(static_cast<std::uint32_t>(blobs[i].size()));
        out.u32(offset);
        offset += static_cast<std::uint32_t>(blobs[i].size());
    }
    for (const QByteArray &blob : blobs)
        out.data.append(blob);
    return save(out.data, path);
}

}  // namespace assetgen
