// The shipped pictures, icons and songs: exact file formats, the black edges
// the show relies on, and songs that a General MIDI player can play.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace {

// Root of the source tree, passed in by the build and used to read the asset files directly,
// beside their compiled-in resources.
const QString kSource = QStringLiteral(ZV_SOURCE_DIR);

// Returns an empty array when the file cannot be opened, so the size assertions that follow catch
// a missing file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads bytes little-endian, starting from the highest address; e.g. the bytes 1A 01 00 00 give
// 0x011A = 282.
std::uint32_t le(const QByteArray &d, int at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(d.at(at + i));
    return v;
}

// Reads bytes big-endian, starting from the lowest address; e.g. 00 00 00 06 gives 6.
std::uint32_t be(const QByteArray &d, qsizetype at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(d.at(at + i));
    return v;
}

// QIcon needs a GUI application; make one only if the test program has none.
void ensureGuiApplication()
{
    // An existing application is kept, since Qt allows only one per process.
    if (QCoreApplication::instance() != nullptr)
        return;
    // The offscreen platform lets the icons load without a display, unless a platform was already
    // chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // argc, argv and the application are static because QGuiApplication keeps references to argc
    // and argv, and the application must live until the program ends.
    static int argc = 1;
    static char name[] = "test_assets";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

// ---------------------------------------------------------------- pictures

enum Edge : unsigned { None = 0, Left = 1, Top = 2, Right = 4, Bottom = 8 };

// Decides which edge checks apply to a picture.
enum class Kind {
    Framed,      // title, intro, crafts: black on all four sides
    Background,  // subject runs off the listed edges only
    Banner,      // the setup dialog's banner fills its box
};

struct PictureCase {
    const char *name;
    int width, height, bits;
    Kind kind;
    // A mask of Edge bits naming the edges the subject reaches; every other edge must be black.
    unsigned runsOff;
};

// Each row gives the name, width, height, bits per pixel, kind and run-off edges. For example,
// Star01Pic must be bright on its left and top edges and black on its right and bottom edges.
const PictureCase kPictures[] = {
    {"ZentrovaPic", 282, 120, 8, Kind::Framed, None},
    {"TessivPic", 282, 120, 8, Kind::Framed, None},
    {"BrelvinPic", 135, 104, 24, Kind::Framed, None},
    {"Pulvo1Pic", 187, 146, 8, Kind::Framed, None},
    {"HalvekPic", 160, 120, 8, Kind::Framed, None},
    {"OsseryPic", 160, 120, 8, Kind::Framed, None},
    {"UlvanePic", 160, 120, 8, Kind::Framed, None},
    {"MorvoPic", 160, 120, 8, Kind::Framed, None},
    {"EssikPic", 160, 120, 8, Kind::Framed, None},
    {"OrmuldPic", 160, 120, 8, Kind::Framed, None},
    {"Quorvanepic", 160, 120, 8, Kind::Framed, None},
    {"Star01Pic", 139, 361, 24, Kind::Background, Left | Top},
    {"Star02Pic", 434, 135, 24, Kind::Background, Bottom},
    {"Star03Pic", 290, 171, 24, Kind::Background, None},
    {"Star04Pic", 211, 375, 24, Kind::Background, Top},
    {"Star05Pic", 324, 140, 24, Kind::Background, Right},
    {"Star06Pic", 177, 161, 24, Kind::Background, None},
    {"Star07Pic", 98, 104, 24, Kind::Background, None},
    {"Star08Pic", 75, 109, 24, Kind::Background, None},
    {"Star09Pic", 731, 151, 24, Kind::Background, None},
    {"Star10Pic", 375, 211, 24, Kind::Background, Right},
    {"SetupBanner", 282, 120, 24, Kind::Banner, None},
};

// Brightest channel over one edge row or column of the picture.
int edgeBrightness(const QImage &img, Edge edge)
{
    // Starts at 0, so a fully black edge returns 0; any channel of any edge pixel can raise it.
    int most = 0;
    const bool row = edge == Top || edge == Bottom;
    const int count = row ? img.width() : img.height();
    for (int i = 0; i < count; ++i) {
        // Top and Bottom walk a row across the width, at y 0 or height − 1. Left and Right walk a
        // column down the height, at x 0 or width − 1.
        const int x = row ? i : (edge == Left ? 0 : img.width() - 1);
        const int y = row ? (edge == Top ? 0 : img.height() - 1) : i;
        const QRgb c = img.pixel(x, y);
        most = std::max({most, qRed(c), qGreen(c), qBlue(c)});
    }
    return most;
}

TEST(Pictures, EachHasItsSizeDepthFormatAndEdges)
{
    constexpr int kNearlyBlack = 8;     // what the eye takes for black on a black window
    constexpr int kSubjectVisible = 48; // a subject that runs off an edge shows on it
    for (const PictureCase &pic : kPictures) {
        SCOPED_TRACE(pic.name);
        const QString file = kSource + "/assets/pictures/" + pic.name + ".bmp";
        const QByteArray d = readFile(file);
        // The 54 bytes hold the 14-byte file header and the 40-byte info header.
        ASSERT_GE(d.size(), 54);
        EXPECT_EQ(d.left(2), QByteArray("BM"));
        EXPECT_EQ(le(d, 14, 4), 40u) << "BITMAPINFOHEADER";
        EXPECT_EQ(static_cast<int>(le(d, 18, 4)), pic.width);
        EXPECT_EQ(static_cast<int>(le(d, 22, 4)), pic.height) << "bottom-up rows";
        // Bits per pixel sits at offset 28 and the compression field at offset 30.
        EXPECT_EQ(static_cast<int>(le(d, 28, 2)), pic.bits);
        EXPECT_EQ(le(d, 30, 4), 0u) << "BI_RGB, uncompressed";
        // An 8-bit picture carries 256 palette entries of four bytes each; a 24-bit picture
        // carries none.
        const std::uint32_t paletteEntries = pic.bits == 8 ? 256 : 0;
        if (pic.bits == 8) {
            // Offset 46 holds the count of colours used, where 0 also means all 256.
            EXPECT_TRUE(le(d, 46, 4) == 256 || le(d, 46, 4) == 0) << "a full 256-colour palette";
        }
        // Rows are padded to 4 bytes. A 139-pixel row at 24 bits is 417 bytes, and (3336 + 31) /
        // 32 × 4 = 420.
        const std::uint32_t stride = (static_cast<std::uint32_t>(pic.width * pic.bits) + 31) / 32 * 4;
        // The pixel data starts at offset 54 for 24-bit pictures and at 1078 for 8-bit ones.
        EXPECT_EQ(le(d, 10, 4), 54 + paletteEntries * 4) << "pixels right after the palette";
        // The file must end right after the last row. For example, 282 × 120 at 8 bits gives 54 +
        // 1024 + 284 × 120 = 35158 bytes.
        EXPECT_EQ(static_cast<std::uint32_t>(d.size()), 54 + paletteEntries * 4 + stride * pic.height);

        const QImage img(QStringLiteral(":/pictures/%1.bmp").arg(pic.name));
        ASSERT_FALSE(img.isNull()) << "compiled in as a resource and readable by QImage";
        EXPECT_EQ(img.size(), QSize(pic.width, pic.height));
        // Comparing the decoded images proves that the resource holds the same pixels as the file
        // on disk.
        EXPECT_EQ(img, QImage(file)) << "the resource is the file in assets/";
        // The banner fills its box and has no edge rule, so only its format is checked.
        if (pic.kind == Kind::Banner)
            continue;
        for (Edge edge : {Left, Top, Right, Bottom}) {
            const int brightness = edgeBrightness(img, edge);
            if (pic.runsOff & edge)
                EXPECT_GT(brightness, kSubjectVisible) << "subject should run off edge " << edge;
            else
                EXPECT_LE(brightness, kNearlyBlack) << "edge " << edge << " should be black";
        }
    }
}

// ------------------------------------------------------------------- icons

TEST(Icons, EachHoldsA32And16PixelImageIn16Colours)
{
    ensureGuiApplication();
    for (const char *name : {"setup", "info"}) {
        SCOPED_TRACE(name);
        const QByteArray d = readFile(kSource + "/assets/icons/" + name + ".ico");
        // Six bytes of directory header plus two 16-byte entries.
        ASSERT_GE(d.size(), 6 + 2 * 16);
        EXPECT_EQ(le(d, 2, 2), 1u) << "icon, not cursor";
        ASSERT_EQ(le(d, 4, 2), 2u);
        std::vector<int> sides;
        for (int i = 0; i < 2; ++i) {
            // Each entry gives the width, height and colour count in bytes 0 to 2, the bit count
            // at byte 6 and the image offset at byte 12.
            const int entry = 6 + 16 * i;
            sides.push_back(static_cast<int>(le(d, entry, 1)));
            EXPECT_EQ(le(d, entry, 1), le(d, entry + 1, 1)) << "square";
            EXPECT_EQ(le(d, entry + 2, 1), 16u) << "16 colours";
            EXPECT_EQ(le(d, entry + 6, 2), 4u) << "4 bits per pixel";
            const auto offset = static_cast<int>(le(d, entry + 12, 4));
            // The image's 40-byte header must lie inside the file; its bit count sits 14 bytes in.
            ASSERT_LT(offset + 40, d.size());
            EXPECT_EQ(le(d, offset + 14, 2), 4u) << "image data at 4 bits per pixel";
        }
        // Sorting lets the two entries come in either order.
        std::sort(sides.begin(), sides.end());
        EXPECT_EQ(sides, (std::vector<int>{16, 32}));

        const QString resource = QStringLiteral(":/icons/%1.ico").arg(name);
        QImageReader reader(resource);
        ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
        EXPECT_EQ(reader.imageCount(), 2);
        const QIcon icon(resource);
        for (int side : {16, 32}) {
            EXPECT_TRUE(icon.availableSizes().contains(QSize(side, side)));
            const QImage img = icon.pixmap(side, side).toImage();
            EXPECT_EQ(img.size(), QSize(side, side));
            bool opaque = false;
            // At least one fully opaque pixel shows the image is visible; the loops stop at the
            // first one found.
            for (int y = 0; y < side && !opaque; ++y)
                for (int x = 0; x < side && !opaque; ++x)
                    opaque = qAlpha(img.pixel(x, y)) == 255;
            EXPECT_TRUE(opaque) << "a visible image at " << side;
        }
    }
}

// ------------------------------------------------------------------- songs

struct SongSummary {
    double seconds = 0;
    std::map<int, int> notesPerChannel;  // note-ons, 0-based channels
    int hangingNotes = 0;                // note-ons never switched off
    int channelsWithoutProgram = 0;      // melodic channels that play before any program change
    // Stays -1 until the header has been read.
    int format = -1;
};

// A Standard MIDI File parser just strict enough to reject what a player would.
std::optional<SongSummary> parseSong(const QByteArray &d)
{
    // A file needs the 14-byte header chunk: the MThd tag, a length of 6, then the format, track
    // count and division.
    if (d.size() < 14 || d.left(4) != "MThd" || be(d, 4, 4) != 6)
        return std::nullopt;
    SongSummary song;
    song.format = static_cast<int>(be(d, 8, 2));
    const std::uint32_t tracks = be(d, 10, 2), division = be(d, 12, 2);
    // Rejects format 2, zero tracks, a zero division, and SMPTE timing, which the top bit of the
    // division marks. A zero division would also divide by zero in the seconds below.
    if (song.format > 1 || tracks == 0 || (division & 0x8000) != 0 || division == 0)
        return std::nullopt;
    // Tempo in microseconds per quarter note, keyed by tick. 500000 applies until a tempo event
    // replaces it, and tempos from every track share this map.
    std::map<long, std::uint32_t> tempos{{0, 500000}};
    std::map<int, long> firstProgram, firstNote;
    // The highest tick reached in any track, which ends the song for the length calculation.
    long lastTick = 0;
    qsizetype pos = 14;
    for (std::uint32_t t = 0; t < tracks; ++t) {
        if (pos + 8 > d.size() || d.mid(pos, 4) != "MTrk")
            return std::nullopt;
        // The chunk's end comes from its big-endian length; a length that runs past the data
        // rejects the file.
        const qsizetype end = pos + 8 + be(d, pos + 4, 4);
        if (end > d.size())
            return std::nullopt;
        pos += 8;
        long tick = 0;
        // The running status stays 0 until a channel message has been seen, so a data byte in that
        // state is an error.
        int running = 0;
        bool ended = false;
        // Counts note-ons minus note-offs for each channel and note within this track.
        std::map<std::pair<int, int>, int> sounding;
        // Reads a variable-length number of up to four bytes, seven bits each, while the top bit
        // says more bytes follow; e.g. 81 00 gives 128. A fifth byte, or reaching the chunk end,
        // fails.
        auto varLen = [&](long &value) {
            value = 0;
            for (int i = 0; i < 4; ++i) {
                if (pos >= end)
                    return false;
                const auto b = static_cast<std::uint8_t>(d.at(pos++));
                value = (value << 7) | (b & 0x7F);
                if ((b & 0x80) == 0)
                    return true;
            }
            return false;
        };
        // Takes one data byte, which must have its top bit clear, and fails at the chunk end.
        auto dataByte = [&](int &value) {
            if (pos >= end || (static_cast<std::uint8_t>(d.at(pos)) & 0x80) != 0)
                return false;
            value = static_cast<std::uint8_t>(d.at(pos++));
            return true;
        };
        while (pos < end && !ended) {
            long delta = 0;
            if (!varLen(delta))
                return std::nullopt;
            tick += delta;
            int status = static_cast<std::uint8_t>(d.at(pos));
            // A byte with the top bit set is a new status and is consumed. Otherwise it is a data
            // byte, left in place, and the running status is reused.
            if (status & 0x80)
                ++pos;
            else if (running != 0)
                status = running;
            else
                return std::nullopt;
            // A meta event is a type byte, a length, then the data.
            if (status == 0xFF) {
                if (pos >= end)
                    return std::nullopt;
                const int type = static_cast<std::uint8_t>(d.at(pos++));
                long length = 0;
                if (!varLen(length) || pos + length > end)
                    return std::nullopt;
                // A set-tempo event carries three bytes of microseconds per quarter note.
                if (type == 0x51 && length == 3)
                    tempos[tick] = be(d, pos, 3);
                // An end-of-track event stops this track's loop.
                ended = type == 0x2F;
                pos += length;
            } else if (status == 0xF0 || status == 0xF7) {
                long length = 0;
                if (!varLen(length) || pos + length > end)
                    return std::nullopt;
                pos += length;
            } else {
                // Only channel messages set the running status.
                running = status;
                const int kind = status & 0xF0, channel = status & 0x0F;
                int a = 0, b = 0;
                if (!dataByte(a))
                    return std::nullopt;
                // Program change and channel pressure take one data byte; all other channel
                // messages take two.
                if (kind != 0xC0 && kind != 0xD0 && !dataByte(b))
                    return std::nullopt;
                if (kind == 0xC0 && !firstProgram.count(channel))
                    firstProgram[channel] = tick;
                // A note-on with velocity 0 falls to the next branch and counts as a note-off.
                if (kind == 0x90 && b > 0) {
                    ++song.notesPerChannel[channel];
                    ++sounding[{channel, a}];
                    if (!firstNote.count(channel))
                        firstNote[channel] = tick;
                } else if (kind == 0x80 || kind == 0x90) {
                    // A note-off for a note that is not sounding drives its count below 0; the max
                    // in the hanging count ignores it.
                    --sounding[{channel, a}];
                }
            }
            lastTick = std::max(lastTick, tick);
        }
        // The track must end with end-of-track exactly at its chunk end.
        if (!ended || pos != end)
            return std::nullopt;
        for (const auto &[note, count] : sounding)
            song.hangingNotes += std::max(0, count);
    }
    // Any bytes after the last track reject the file.
    if (pos != d.size())
        return std::nullopt;
    // Channel 9 is percussion and needs no program. Any other channel counts here if its first
    // note comes before its first program change, or if it never gets one.
    for (const auto &[channel, tick] : firstNote)
        if (channel != 9 && (!firstProgram.count(channel) || firstProgram[channel] > tick))
            ++song.channelsWithoutProgram;
    // Seconds from the tempo map, segment by segment.
    for (auto it = tempos.begin(); it != tempos.end() && it->first < lastTick; ++it) {
        const auto next = std::next(it);
        const long until = next == tempos.end() ? lastTick : std::min(lastTick, next->first);
        song.seconds += static_cast<double>(until - it->first) / division * it->second / 1e6;
    }
    return song;
}

TEST(Songs, ParserRejectsBrokenFiles)
{
    // ZV5.mid serves as a known good file to damage.
    const QByteArray good = readFile(kSource + "/assets/songs/ZV5.mid");
    ASSERT_TRUE(parseSong(good).has_value());
    // Dropping the last byte leaves the last track's length running past the data.
    EXPECT_FALSE(parseSong(good.left(good.size() - 1)).has_value()) << "cut short";
    QByteArray badMagic = good;
    badMagic[0] = 'X';
    EXPECT_FALSE(parseSong(badMagic).has_value());
    EXPECT_FALSE(parseSong(QByteArray()).has_value());
}

TEST(Songs, EachIsAGeneralMidiPieceOfTheRightLength)
{
    // Checks the songs ZV1.mid to ZV5.mid.
    for (int n = 1; n <= 5; ++n) {
        const QString name = QStringLiteral("ZV%1.mid").arg(n);
        SCOPED_TRACE(name.toStdString());
        const std::optional<SongSummary> song = parseSong(readFile(kSource + "/assets/songs/" + name));
        ASSERT_TRUE(song.has_value()) << "a well-formed Standard MIDI File with 7-bit data";
        EXPECT_GE(song->seconds, 60.0);
        EXPECT_LE(song->seconds, 150.0);
        // Channel 9, counted from 0, is channel 10, where General MIDI puts percussion.
        const auto drums = song->notesPerChannel.find(9);
        EXPECT_TRUE(drums != song->notesPerChannel.end() && drums->second > 0) << "percussion on channel 10";
        // Counts the other channels that play at least one note.
        const auto melodic = std::count_if(song->notesPerChannel.begin(), song->notesPerChannel.end(),
                                     [](const auto &entry) { return entry.first != 9 && entry.second > 0; });
        EXPECT_GE(melodic, 3) << "melody, harmony and bass";
        EXPECT_EQ(song->channelsWithoutProgram, 0) << "every melodic channel picks its instrument first";
        EXPECT_EQ(song->hangingNotes, 0);
    }
}

}  // namespace
