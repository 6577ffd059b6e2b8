#pragma once
// Tiny Standard MIDI Files made on the spot for tests and benchmarks.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace testsong {

// One track of events at 480 ticks per quarter note and 120 beats per minute,
// so a tick lasts 500/480 ms.
class Track {
public:
    static constexpr int kTicksPerQuarter = 480;
    static int ticks(int ms) { return ms * kTicksPerQuarter / 500; }

    Track& program(int channel, int program) { return event(0, {0xC0 | channel, program}); }
    Track& on(int delta, int channel, int key, int velocity) { return event(delta, {0x90 | channel, key, velocity}); }
    Track& off(int delta, int channel, int key) { return event(delta, {0x80 | channel, key, 0}); }
    Track& event(int delta, std::vector<int> bytes)
    {
        vlq(delta);
        for (int b : bytes)
            data_.push_back(static_cast<char>(b));
        return *this;
    }
    Track& end(int delta = 0) { return event(delta, {0xFF, 0x2F, 0x00}); }
    const std::string& bytes() const { return data_; }

private:
    void vlq(int value)
    {
        auto v = static_cast<std::uint32_t>(value);
        char stack[5];
        int n = 0;
        do {
            stack[n++] = static_cast<char>(v & 0x7F);
            v >>= 7;
        } while (v);
        while (n--)
            data_.push_back(static_cast<char>(stack[n] | (n ? 0x80 : 0)));
    }
    std::string data_;
};

inline std::string be(std::uint32_t v, int bytes)
{
    std::string s;
    for (int i = bytes - 1; i >= 0; --i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// A format 0 file holding one track.
inline std::string file(const Track& track)
{
    return std::string("MThd") + be(6, 4) + be(0, 2) + be(1, 2) + be(Track::kTicksPerQuarter, 2) + "MTrk"
        + be(static_cast<std::uint32_t>(track.bytes().size()), 4) + track.bytes();
}

// One loud note held for ms milliseconds, then the end.
inline std::string note(int ms, int program = 80, int key = 69)
{
    Track t;
    t.program(0, program).on(0, 0, key, 120).off(Track::ticks(ms), 0, key).end();
    return file(t);
}

// seconds of a busy arrangement: chords on four instruments, a bass line and drums,
// an eighth note apart; harder work for the synthesizer than any song of ours.
inline std::string dense(int seconds)
{
    Track t;
    const int programs[] = {0, 48, 61, 73, 33};
    for (int c = 0; c < 5; ++c)
        t.program(c, programs[c]);
    const int eighth = Track::kTicksPerQuarter / 2;
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    const int steps = seconds * 4;
    for (int i = 0; i < steps; ++i) {
        const auto& chord = chords[(i / 8) % 4];
        for (int c = 0; c < 4; ++c)
            t.on(0, c, chord[c % 3] + (c == 3 ? 12 : 0), 90);
        t.on(0, 4, chord[0] - 24, 100);
        t.on(0, 9, i % 2 ? 38 : 36, 110).on(0, 9, 42, 80);
        t.off(eighth, 9, 42).off(0, 9, i % 2 ? 38 : 36).off(0, 4, chord[0] - 24);
        for (int c = 0; c < 4; ++c)
            t.off(0, c, chord[c % 3] + (c == 3 ? 12 : 0));
    }
    t.end();
    return file(t);
}

inline bool write(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

} // namespace testsong
