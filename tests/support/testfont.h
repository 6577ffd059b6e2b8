#pragma once
// Tiny SoundFont 2 files made on the spot: one preset (bank 0, program 0) of one
// instrument of one looped sample, with the generator values a test asks for.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace testfont {

struct Font {
    std::vector<std::pair<std::uint16_t, std::int16_t>> generators; // instrument zone, before its sample
    std::uint32_t sampleRate = 44100;
    std::uint32_t loopFrames = 100; // a looped sine of this many frames
};

// Generator numbers of the file format.
enum : std::uint16_t { FineTune = 52, SampleModes = 54, Instrument = 41, SampleId = 53 };

namespace detail {
inline void put16(std::string& s, std::uint32_t v) { s += static_cast<char>(v & 0xFF), s += static_cast<char>((v >> 8) & 0xFF); }
inline void put32(std::string& s, std::uint32_t v) { put16(s, v & 0xFFFF), put16(s, v >> 16); }
inline void name(std::string& s, const char* text) // 20 bytes, NUL padded
{
    char field[20] = {};
    std::strncpy(field, text, sizeof field - 1);
    s.append(field, sizeof field);
}
inline std::string chunk(const char* id, const std::string& body)
{
    std::string s(id, 4);
    put32(s, static_cast<std::uint32_t>(body.size()));
    return s + body + (body.size() % 2 ? std::string(1, '\0') : std::string());
}
inline std::string list(const char* type, const std::string& body) { return chunk("LIST", std::string(type, 4) + body); }
} // namespace detail

inline std::string bytes(const Font& font)
{
    using namespace detail;
    std::string info = chunk("ifil", [] { std::string s; put16(s, 2); put16(s, 1); return s; }())
        + chunk("isng", std::string("EMU8000", 8)) + chunk("INAM", std::string("Test font", 10));

    std::string samples;
    for (std::uint32_t i = 0; i < font.loopFrames; ++i)
        put16(samples, static_cast<std::uint16_t>(static_cast<std::int16_t>(8000.0 * __builtin_sin(6.283185307 * i / font.loopFrames))));
    for (int i = 0; i < 46; ++i) // the zeros every sample is followed by
        put16(samples, 0);

    std::string phdr;
    name(phdr, "Test");
    put16(phdr, 0), put16(phdr, 0), put16(phdr, 0), put32(phdr, 0), put32(phdr, 0), put32(phdr, 0);
    name(phdr, "EOP");
    put16(phdr, 0), put16(phdr, 0), put16(phdr, 1), put32(phdr, 0), put32(phdr, 0), put32(phdr, 0);
    std::string pbag, pmod(10, '\0'), pgen;
    put16(pbag, 0), put16(pbag, 0), put16(pbag, 1), put16(pbag, 0);
    put16(pgen, Instrument), put16(pgen, 0), put16(pgen, 0), put16(pgen, 0);

    std::string inst;
    name(inst, "Tone");
    put16(inst, 0);
    name(inst, "EOI");
    put16(inst, 1);
    std::string igen;
    auto generators = font.generators;
    generators.push_back({SampleModes, 1});
    generators.push_back({SampleId, 0});
    for (const auto& [op, amount] : generators)
        put16(igen, op), put16(igen, static_cast<std::uint16_t>(amount));
    put16(igen, 0), put16(igen, 0);
    std::string ibag, imod(10, '\0');
    put16(ibag, 0), put16(ibag, 0), put16(ibag, static_cast<std::uint32_t>(generators.size())), put16(ibag, 0);

    std::string shdr;
    name(shdr, "Sine");
    put32(shdr, 0), put32(shdr, font.loopFrames), put32(shdr, 0), put32(shdr, font.loopFrames);
    put32(shdr, font.sampleRate);
    shdr += static_cast<char>(60), shdr += '\0';
    put16(shdr, 0), put16(shdr, 1); // mono
    name(shdr, "EOS");
    shdr.append(26, '\0');

    const std::string pdta = chunk("phdr", phdr) + chunk("pbag", pbag) + chunk("pmod", pmod) + chunk("pgen", pgen)
        + chunk("inst", inst) + chunk("ibag", ibag) + chunk("imod", imod) + chunk("igen", igen) + chunk("shdr", shdr);
    return chunk("RIFF", std::string("sfbk", 4) + list("INFO", info) + list("sdta", chunk("smpl", samples)) + list("pdta", pdta));
}

// A font that makes the synthesizer crawl: its one sample claims 4 GHz and loops over
// eight frames, so every frame of a voice steps through the loop many thousand times.
inline Font crawling()
{
    Font font;
    font.sampleRate = 4000000000u;
    font.loopFrames = 8;
    return font;
}

inline bool write(const std::string& path, const Font& font)
{
    std::ofstream out(path, std::ios::binary);
    const std::string b = bytes(font);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out);
}

} // namespace testfont
