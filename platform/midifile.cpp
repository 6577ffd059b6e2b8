#include "platform/midifile.h"

#include <cstdint>
#include <cstring>

namespace platform::midifile {
namespace {

// The synthesizer's player keeps at most this many tracks and refuses files with more.
constexpr unsigned kMaxTracks = 128;

class Reader {
public:
    Reader(const unsigned char* data, std::size_t size) : p_(data), end_(data + size) {}

    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
    bool take(std::size_t n, const unsigned char*& at)
    {
        if (left() < n)
            return false;
        at = p_;
        p_ += n;
        return true;
    }
    bool byte(unsigned& v)
    {
        if (!left())
            return false;
        v = *p_++;
        return true;
    }
    bool u16(unsigned& v)
    {
        const unsigned char* b;
        if (!take(2, b))
            return false;
        v = (unsigned{b[0]} << 8) | b[1];
        return true;
    }
    bool u32(std::uint32_t& v)
    {
        const unsigned char* b;
        if (!take(4, b))
            return false;
        v = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
        return true;
    }
    // A variable-length quantity: at most four bytes, seven bits each.
    bool vlq(std::uint32_t& v)
    {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            unsigned b;
            if (!byte(b))
                return false;
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80))
                return true;
        }
        return false;
    }
    bool skip(std::uint32_t n)
    {
        const unsigned char* unused;
        return take(n, unused);
    }

private:
    const unsigned char* p_;
    const unsigned char* end_;
};

bool trackParses(const unsigned char* data, std::size_t size)
{
    Reader r(data, size);
    unsigned running = 0; // no running status before the first channel message
    while (r.left()) {
        std::uint32_t delta;
        unsigned status;
        if (!r.vlq(delta) || !r.byte(status))
            return false;
        if (status == 0xFF) { // meta event
            unsigned type;
            std::uint32_t length;
            if (!r.byte(type) || type > 0x7F || !r.vlq(length) || !r.skip(length))
                return false;
            if (type == 0x2F)
                return true; // bytes after the end of the track are ignored
            continue;
        }
        if (status == 0xF0 || status == 0xF7) { // system exclusive
            std::uint32_t length;
            if (!r.vlq(length) || !r.skip(length))
                return false;
            continue;
        }
        if (status > 0xF0) // system common and real-time messages have no place in a file
            return false;
        unsigned first = status;
        if (status < 0x80) { // running status: this byte is the first data byte
            if (!running)
                return false;
            status = running;
        } else {
            running = status;
            if (!r.byte(first))
                return false;
        }
        if (first > 0x7F)
            return false;
        const unsigned kind = status & 0xF0;
        if (kind != 0xC0 && kind != 0xD0) {
            unsigned second;
            if (!r.byte(second) || second > 0x7F)
                return false;
        }
    }
    return false; // cut off before its end-of-track event
}

} // namespace

bool isPlayable(const unsigned char* data, std::size_t size)
{
    if (!data)
        return false;
    Reader r(data, size);
    const unsigned char* id;
    std::uint32_t headerLength;
    if (!r.take(4, id) || std::memcmp(id, "MThd", 4) != 0 || !r.u32(headerLength) || headerLength < 6)
        return false;
    unsigned format, tracks, division;
    if (!r.u16(format) || !r.u16(tracks) || !r.u16(division) || !r.skip(headerLength - 6))
        return false;
    if (format > 1 || tracks == 0 || tracks > kMaxTracks || (format == 0 && tracks != 1))
        return false;
    if (division == 0 || (division & 0x8000)) // time-code timing is not played
        return false;
    unsigned found = 0;
    while (found < tracks) {
        std::uint32_t length;
        const unsigned char* body;
        if (!r.take(4, id) || !r.u32(length) || !r.take(length, body))
            return false;
        if (std::memcmp(id, "MTrk", 4) != 0)
            continue; // chunks of unknown kinds are skipped, as the format asks
        if (!trackParses(body, length))
            return false;
        ++found;
    }
    return true;
}

} // namespace platform::midifile
