#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <vector>

// A small Standard MIDI File writer (format 1) and the musical helpers the
// songs are written with: chord symbols, note strings, bass and drum patterns.
namespace assetgen::midi {

constexpr int kTicksPerQuarter = 480;
constexpr int kDrums = 9;  // channel 10 as musicians count

class Track {
public:
    explicit Track(const QString &name);
    void tempo(long tick, double bpm);
    void timeSignature(long tick, int numerator, int denominator);
    void program(int channel, int program);
    void control(long tick, int channel, int controller, int value);
    void note(long tick, long length, int channel, int key, int velocity);
    void marker(long tick, const QString &text);
    long lastTick() const;
    QByteArray chunk() const;

private:
    struct Event {
        long tick;
        int order;  // at equal ticks: meta, controls, note-offs, then note-ons
        std::vector<std::uint8_t> bytes;
    };
    void add(long tick, int order, std::vector<std::uint8_t> bytes);
    std::vector<Event> events;
};

struct Chord {
    int root = 0;            // pitch class
    int bass = 0;            // pitch class of the lowest note (slash chords)
    std::vector<int> steps;  // semitones above the root
    long start = 0, length = 0;
};

// "Am F C G/B" one chord per bar; "Em7,A7" shares a bar evenly.
std::vector<Chord> progression(const QString &symbols, long start, long barTicks, int transpose = 0);

class Song {
public:
    // gain scales every part's volume, to even out loudness between songs.
    Song(double bpm, int beatsPerBar, int beatUnit = 4, double gain = 1.0);

    long bar(int index) const { return index * barTicks; }
    long sixteenth() const { return kTicksPerQuarter / 4; }
    long barTicks;
    int beatsPerBar;

    Track &part(const QString &name, int channel, int program, int volume, int pan, int reverb);
    Track &drumKit(int volume, int reverb);

    // Notes as "E5:4 r:2 G5:6 -:4", lengths in sixteenths, "-" holds the last note.
    // A trailing "!" accents a note. Returns the tick after the last note.
    long melody(Track &t, int channel, long start, const QString &notes, int velocity, int transpose = 0,
                double legato = 0.92);
    // Each chord held as a close voicing with its lowest note at or above low.
    void pad(Track &t, int channel, const std::vector<Chord> &chords, int low, int velocity);
    // Chord tones one after another: pattern of tone indices per step ("0 1 2 1"), step in sixteenths.
    void arpeggio(Track &t, int channel, const std::vector<Chord> &chords, int low, const QString &pattern,
                  int step, int velocity);
    // One character per sixteenth: R root, O octave, 5 fifth, 3 third, - hold, . rest.
    void bass(Track &t, int channel, const std::vector<Chord> &chords, int low, const QString &pattern, int velocity);
    // Per drum key a string, one character per sixteenth of a bar: X loud, x normal, o soft, . silent.
    void drums(long start, int bars, const std::vector<std::pair<int, QString>> &pattern);
    void drumFill(long start, int sixteenths, int velocity);
    void crash(long tick, int velocity = 100);

    QByteArray file(long end);

private:
    std::deque<Track> tracks;  // parts are handed out by reference, so they must not move
    Track *kit = nullptr;
    double gain;
    std::uint32_t humanise = 12345;
    int jitter(int velocity);
};

}  // namespace assetgen::midi
