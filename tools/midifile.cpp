/*
 * Builds Standard MIDI Files in memory: each Track collects events as (tick, order, bytes) in any
 * order, and chunk() sorts them and encodes the delta times. A Song owns a conductor track with
 * tempo and time signature, adds named instrument parts and a drum track, and fills them from
 * short text notations: melody strings, chord-symbol progressions turned into Chord lists, and
 * arpeggio, bass and drum patterns. Almost every note velocity goes through jitter(), whose state
 * advances with each call, so reordering calls changes the velocities of every later note.
 * drumKit() must come before drums(), drumFill() or crash(), which write through kit, and file()
 * is called last.
 */
#include "midifile.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>

namespace assetgen::midi {
namespace {

// Writes a MIDI variable-length number, 7 bits per byte, most significant group first, with 0x80
// set on every byte but the last; the groups are collected low-first in buffer and emitted in
// reverse, so 200 = 0xC8 becomes 0x81 0x48, and five bytes cover any 32-bit value.
void varLen(QByteArray &out, long value)
{
    std::uint8_t buffer[5];
    int n = 0;
    auto v = static_cast<std::uint32_t>(value);
    buffer[n++] = static_cast<std::uint8_t>(v & 0x7F);
    while ((v >>= 7) != 0)
        buffer[n++] = static_cast<std::uint8_t>((v & 0x7F) | 0x80);
    while (n > 0)
        out.append(static_cast<char>(buffer[--n]));
}

// Big-endian, as the file's chunk lengths require.
void be32(QByteArray &out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((v >> shift) & 0xFF));
}

// MIDI data bytes must keep the top bit clear, so values are clamped to 0..127.
std::uint8_t byte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 127)); }

// Message kind in the high nibble, channel 0..15 in the low nibble.
std::uint8_t status(int kind, int channel) { return static_cast<std::uint8_t>(kind | (channel & 0x0F)); }

}  // namespace

Track::Track(const QString &name)
{
    const QByteArray text = name.toLatin1();
    // A track-name meta event (FF 03) at tick 0; its length is written as one byte.
    std::vector<std::uint8_t> meta{0xFF, 0x03, static_cast<std::uint8_t>(text.size())};
    meta.insert(meta.end(), text.begin(), text.end());
    add(0, 0, meta);
}

// order breaks ties between events on the same tick in chunk(): 0 for meta events, 1 for program
// and controller changes, 2 for note-off and 3 for note-on.
void Track::add(long tick, int order, std::vector<std::uint8_t> bytes)
{
    events.push_back({tick, order, std::move(bytes)});
}

void Track::tempo(long tick, double bpm)
{
    // Microseconds per quarter note, written as three bytes: 120 bpm gives 500000 = 0x07A120.
    const auto micros = static_cast<std::uint32_t>(std::lround(60000000.0 / bpm));
    add(tick, 0,
        {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(micros >> 16), static_cast<std::uint8_t>(micros >> 8),
         static_cast<std::uint8_t>(micros)});
}

void Track::timeSignature(long tick, int numerator, int denominator)
{
    // The file stores the denominator as a power of two, so 4 gives 2 and 8 gives 3; the last two
    // bytes are 24 clocks per click and 8 thirty-seconds per quarter.
    std::uint8_t power = 0;
    while ((1 << power) < denominator)
        ++power;
    add(tick, 0, {0xFF, 0x58, 0x04, static_cast<std::uint8_t>(numerator), power, 24, 8});
}

void Track::program(int channel, int programNumber) { add(0, 1, {status(0xC0, channel), byte(programNumber)}); }

void Track::control(long tick, int channel, int controller, int value)
{
    add(tick, 1, {status(0xB0, channel), byte(controller), byte(value)});
}

void Track::note(long tick, long length, int channel, int noteKey, int velocity)
{
    // Velocity is kept at 1 or more because a note-on with velocity 0 counts as a note-off.
    add(tick, 3, {status(0x90, channel), byte(noteKey), static_cast<std::uint8_t>(std::clamp(velocity, 1, 127))});
    // At least one tick long so the note-off never sorts before its note-on; with order 2 below
    // the note-on's 3, a note ending where the same key starts again is released first instead of
    // cutting the new note.
    add(tick + std::max(1L, length), 2, {status(0x80, channel), byte(noteKey), 64});
}

void Track::marker(long tick, const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    std::vector<std::uint8_t> meta{0xFF, 0x06, static_cast<std::uint8_t>(bytes.size())};
    meta.insert(meta.end(), bytes.begin(), bytes.end());
    add(tick, 0, meta);
}

long Track::lastTick() const
{
    // Starts from 0, so a track holding only tick-0 events reports 0.
    long last = 0;
    for (const Event &e : events)
        last = std::max(last, e.tick);
    return last;
}

QByteArray Track::chunk() const
{
    std::vector<Event> sorted = events;
    // stable_sort keeps events with equal tick and order in the order they were added.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Event &a, const Event &b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    QByteArray body;
    long now = 0;
    for (const Event &e : sorted) {
        // Delta time from the previous event; the sort keeps it from going negative.
        varLen(body, e.tick - now);
        now = e.tick;
        body.append(reinterpret_cast<const char *>(e.bytes.data()), static_cast<qsizetype>(e.bytes.size()));
    }
    // End-of-track meta event (FF 2F 00) right after the last event.
    varLen(body, 0);
    body.append("\xFF\x2F\x00", 3);
    QByteArray out("MTrk");
    be32(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

namespace {

// A format 1 file of these tracks.
QByteArray smf(const std::vector<Track> &tracks)
{
    QByteArray out("MThd");
    be32(out, 6);
    // Format 1, several tracks played together; then the 16-bit track count and the ticks per
    // quarter note.
    out.append("\x00\x01", 2);
    out.append(static_cast<char>(tracks.size() >> 8));
    out.append(static_cast<char>(tracks.size() & 0xFF));
    out.append(static_cast<char>(kTicksPerQuarter >> 8));
    out.append(static_cast<char>(kTicksPerQuarter & 0xFF));
    for (const Track &t : tracks)
        out.append(t.chunk());
    return out;
}

int pitchClass(const QString &name, qsizetype &pos)
{
    // Indexed by the letter minus 'A' after upper-casing only the first letter, so any later 'b'
    // is read as a flat.
    static const int natural[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int pc = natural[name.at(pos).toUpper().unicode() - 'A'];
    ++pos;
    while (pos < name.size() && (name.at(pos) == '#' || name.at(pos) == 'b')) {
        pc += name.at(pos) == '#' ? 1 : -1;
        ++pos;
    }
    // Wraps into 0..11: Cb gives -1 + 12 = 11 and B# gives (12 + 12) % 12 = 0.
    return (pc + 12) % 12;
}

// "C#5" -> 73 (middle C is C4 = 60).
int key(const QString &name)
{
    qsizetype pos = 0;
    const int pc = pitchClass(name, pos);
    const int octave = name.mid(pos).toInt();
    // Cb and B# cross the octave line; the letter decides the octave, as musicians write.
    int base = pc;
    // Cb4 gives 5 * 12 - 1 = 59 and B#3 gives 4 * 12 + 12 = 60.
    if (name.startsWith('C') && pc == 11)
        base = -1;
    if (name.startsWith('B') && pc == 0)
        base = 12;
    return (octave + 1) * 12 + base;
}

}  // namespace

std::vector<Chord> progression(const QString &symbols, long start, long barTicks, int transpose)
{
    static const std::map<QString, std::vector<int>> qualities = {
        {"", {0, 4, 7}},          {"m", {0, 3, 7}},          {"7", {0, 4, 7, 10}},   {"maj7", {0, 4, 7, 11}},
        {"m7", {0, 3, 7, 10}},    {"sus4", {0, 5, 7}},       {"sus2", {0, 2, 7}},    {"add9", {0, 4, 7, 14}},
        {"dim", {0, 3, 6}},       {"m9", {0, 3, 7, 10, 14}}, {"6", {0, 4, 7, 9}},    {"7sus4", {0, 5, 7, 10}},
        {"maj9", {0, 4, 7, 11, 14}}};
    std::vector<Chord> chords;
    long barStart = start;
    // Bars are space-separated; chords within a bar are comma-separated and share it equally by
    // integer division, so "C,G/B" in a 1920-tick bar gives two chords of 960 ticks.
    for (const QString &bar : symbols.split(' ', Qt::SkipEmptyParts)) {
        const QStringList inBar = bar.split(',');
        const long each = barTicks / inBar.size();
        for (qsizetype i = 0; i < inBar.size(); ++i) {
            const QString sym = inBar[i];
            qsizetype pos = 0;
            Chord c;
            c.root = (pitchClass(sym, pos) + transpose + 12) % 12;
            const qsizetype slash = sym.indexOf('/');
            // The quality is the text between the root's accidentals and the slash, or the rest of
            // the symbol; at() throws std::out_of_range for a quality not in the table.
            const QString quality = sym.mid(pos, slash < 0 ? -1 : slash - pos);
            c.steps = qualities.at(quality);
            // Without a slash the bass is the root; "G/B" keeps root G but sets bass B. Adding 12
            // before % 12 keeps the result in 0..11 for transposes down to -12.
            c.bass = c.root;
            if (slash >= 0) {
                qsizetype bp = slash + 1;
                c.bass = (pitchClass(sym, bp) + transpose + 12) % 12;
            }
            c.start = barStart + i * each;
            c.length = each;
            chords.push_back(c);
        }
        barStart += barTicks;
    }
    return chords;
}

Song::Song(double bpm, int beats, int beatUnit, double volumeGain)
    : barTicks(static_cast<long>(beats) * kTicksPerQuarter * 4 / beatUnit), beatsPerBar(beats), gain(volumeGain)
{
    Track conductor("Tempo");
    conductor.tempo(0, bpm);
    conductor.timeSignature(0, beats, beatUnit);
    // The conductor is the first track, which file() relies on through tracks.front().
    tracks.push_back(conductor);
}

Track &Song::part(const QString &name, int channel, int programNumber, int volume, int pan, int reverb)
{
    Track t(name);
    t.program(channel, programNumber);
    // Controllers 7 (volume), 10 (pan) and 91 (reverb send); the gain-scaled volume is clamped to
    // 127 by byte().
    t.control(0, channel, 7, static_cast<int>(std::lround(volume * gain)));
    t.control(0, channel, 10, pan);
    t.control(0, channel, 91, reverb);
    tracks.push_back(t);
    return tracks.back();
}

Track &Song::drumKit(int volume, int reverb)
{
    Track t("Drums");
    // No program change is sent for the drum track.
    t.control(0, kDrums, 7, static_cast<int>(std::lround(volume * gain)));
    t.control(0, kDrums, 91, reverb);
    tracks.push_back(t);
    // kit is the track that drums(), drumFill() and crash() write to.
    kit = &tracks.back();
    return *kit;
}

int Song::jitter(int velocity)
{
    // A linear congruential step; (humanise >> 24) % 9 - 4 takes an offset of -4..+4 from the high
    // bits.
    humanise = humanise * 1664525u + 1013904223u;
    return velocity + static_cast<int>((humanise >> 24) % 9) - 4;
}

long Song::melody(Track &t, int channel, long start, const QString &notes, int velocity, int transpose, double legato)
{
    long at = start;
    int lastKey = -1;
    long lastStart = 0, lastLength = 0;
    int lastVelocity = velocity;
    // A note is written only when the next note, a rest or the end arrives, so later "-" tokens
    // can still lengthen it.
    auto flush = [&]() {
        if (lastKey >= 0)
            t.note(lastStart, static_cast<long>(static_cast<double>(lastLength) * legato), channel, lastKey,
                   lastVelocity);
        lastKey = -1;
    };
    for (QString token : notes.split(' ', Qt::SkipEmptyParts)) {
        const bool accent = token.endsWith('!');
        if (accent)
            token.chop(1);
        const QStringList parts = token.split(':');
        // Length is in sixteenths, 4 (a quarter) by default: "E4:2" is an eighth, "-:4" ties a
        // further quarter onto the held note, "r" rests, and a trailing "!" adds 15 to the
        // velocity.
        const long length = parts.value(1, "4").toLong() * sixteenth();
        if (parts[0] == "-") {
            lastLength += length;
        } else if (parts[0] == "r") {
            flush();
        } else {
            flush();
            lastKey = key(parts[0]) + transpose;
            lastStart = at;
            lastLength = length;
            lastVelocity = jitter(velocity + (accent ? 15 : 0));
        }
        // Time advances for every token, rests and ties included, so the return value is the tick
        // just after the line.
        at += length;
    }
    flush();
    return at;
}

namespace {

std::vector<int> voicing(const Chord &c, int low)
{
    std::vector<int> keys;
    for (int step : c.steps) {
        // Each chord tone is placed in low..low+11, and steps of 12 or more go an octave higher; C
        // major with low = 55 gives 60, 64 and 55, sorted to 55, 60, 64.
        int k = low + ((c.root + step - low) % 12 + 12) % 12;
        if (step >= 12)
            k += 12;
        keys.push_back(k);
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// Lowest key at or above low with the given pitch class.
int above(int pitchClassValue, int low) { return low + ((pitchClassValue - low) % 12 + 12) % 12; }

}  // namespace

void Song::pad(Track &t, int channel, const std::vector<Chord> &chords, int low, int velocity)
{
    // All chord tones start together and end 10 ticks before the chord's length, leaving a short
    // gap before the next chord.
    for (const Chord &c : chords)
        for (int k : voicing(c, low))
            t.note(c.start, c.length - 10, channel, k, jitter(velocity));
}

void Song::arpeggio(Track &t, int channel, const std::vector<Chord> &chords, int low, const QString &pattern,
                    int step, int velocity)
{
    const QStringList order = pattern.split(' ', Qt::SkipEmptyParts);
    for (const Chord &c : chords) {
        const std::vector<int> keys = voicing(c, low);
        int i = 0;
        for (long at = c.start; at < c.start + c.length; at += step * sixteenth(), ++i) {
            // Pattern entries index the voicing and wrap into higher octaves: with three keys,
            // index 4 is keys[1] + 12. i restarts for each chord, so every chord begins at the
            // pattern's first entry.
            const int index = order[i % order.size()].toInt();
            const int octave = index / static_cast<int>(keys.size());
            const int k = keys[static_cast<std::size_t>(index) % keys.size()] + 12 * octave;
            // Each note lasts 1.5 steps, overlapping the next, and every odd step is 8 softer.
            t.note(at, step * sixteenth() * 3 / 2, channel, k, jitter(velocity - (i % 2) * 8));
        }
    }
}

void Song::bass(Track &t, int channel, const std::vector<Chord> &chords, int low, const QString &pattern, int velocity)
{
    for (const Chord &c : chords) {
        // root is the chord's bass note, the slash note when there is one, placed at or above low.
        const int root = above(c.bass, low);
        // One pattern character per sixteenth, cycling through the pattern: R root, O octave, 5
        // the chord's fifth above the bass, 3 the chord's second step above the bass, "-" holds;
        // any other character is silent.
        const long steps = c.length / sixteenth();
        for (long s = 0; s < steps; ++s) {
            const QChar ch = pattern.at(s % pattern.size());
            int k = -1;
            if (ch == 'R')
                k = root;
            else if (ch == 'O')
                k = root + 12;
            else if (ch == '5')
                k = above((c.root + 7) % 12, root);
            else if (ch == '3')
                k = above((c.root + c.steps[1]) % 12, root);
            if (k < 0)
                continue;
            long length = 1;
            // A note holds over the following "-" characters but not past the chord's end, so
            // "R--5" gives a root three sixteenths long, then a fifth.
            while (s + length < steps && pattern.at((s + length) % pattern.size()) == '-')
                ++length;
            // Shortened by 20 ticks so notes detach, and 6 louder on each beat, every fourth
            // sixteenth from the chord start.
            t.note(c.start + s * sixteenth(), length * sixteenth() - 20, channel, k,
                   jitter(velocity + (s % 4 == 0 ? 6 : 0)));
        }
    }
}

void Song::drums(long start, int bars, const std::vector<std::pair<int, QString>> &pattern)
{
    for (int b = 0; b < bars; ++b)
        for (const auto &[drumKey, steps] : pattern)
            for (qsizetype s = 0; s < steps.size(); ++s) {
                const QChar c = steps.at(s);
                // X, x and o are loud, medium and soft hits; any other character is silent.
                const int v = c == 'X' ? 112 : c == 'x' ? 88 : c == 'o' ? 58 : 0;
                if (v > 0)
                    kit->note(start + b * barTicks + s * sixteenth(), sixteenth(), kDrums, drumKey, jitter(v));
            }
}

void Song::drumFill(long start, int sixteenths, int velocity)
{
    // Toms from high to low; i * 12 / sixteenths spreads the 12 entries over the fill, so 4
    // sixteenths play entries 0, 3, 6, 9 (keys 50, 48, 45, 43), each 3 louder than the last.
    static const int toms[] = {50, 50, 48, 48, 47, 47, 45, 45, 43, 43, 41, 41};
    for (int i = 0; i < sixteenths; ++i)
        kit->note(start + i * sixteenth(), sixteenth(), kDrums, toms[i * 12 / sixteenths],
                           jitter(velocity + i * 3));
}

void Song::crash(long tick, int velocity)
{
    // Crash cymbal and bass drum together; these velocities skip jitter(), so humanise does not
    // advance.
    kit->note(tick, kTicksPerQuarter, kDrums, 49, velocity);
    kit->note(tick, kTicksPerQuarter, kDrums, 36, velocity);
}

QByteArray Song::file(long end)
{
    // The conductor track ends with the music, so players see the full length.
    tracks.front().marker(end, "End");
    // Copies the tracks into a vector for smf().
    return smf(std::vector<Track>(tracks.begin(), tracks.end()));
}

}  // namespace assetgen::midi
