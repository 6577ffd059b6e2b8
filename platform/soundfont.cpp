/*
 * Loads SoundFont 2 files into a compact form and hands them to FluidSynth as its own sfont
 * objects. load checks the RIFF header, readChunks copies the sdta and pdta tables into Tables,
 * and build maps the sample data, creates one FluidSynth sample per header, then uses Builder to
 * flatten bags, generators and modulators into the shared arrays of one Font. FluidSynth then
 * calls back through the preset and font functions, and noteOn turns matching zones into voices.
 * Any rejected file makes load return null, and g_fonts, under g_fontsMutex, lets releaseSamples
 * find the Fonts made here.
 */
#include "platform/soundfont.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::soundfont {
namespace {

// ---- reading the file ------------------------------------------------------------

std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
// Reinterprets the little-endian value as two's complement: bytes 0x00 0x80 give 32768, so -32768.
std::int16_t s16(const unsigned char* p) { return static_cast<std::int16_t>(u16(p)); }
std::uint32_t u32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16
        | static_cast<std::uint32_t>(p[3]) << 24;
}

// Loops because pread may return fewer bytes than asked, and retries on EINTR; an error or end of
// file (n == 0) before length bytes are read returns false.
bool readAt(int fd, std::uint64_t offset, void* into, std::size_t length)
{
    auto* out = static_cast<unsigned char*>(into);
    while (length > 0) {
        const ssize_t n = ::pread(fd, out, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// The font's tables are a few hundred kilobytes; anything far larger is not a font we take.
constexpr std::uint32_t kMaxTable = 16u << 20;

// Holds a copy of each pdta table's raw bytes, but only the position and size of the sample chunk.
struct Tables {
    std::uint64_t samplesAt = 0; // file offset of the 16-bit sample data
    std::uint32_t sampleBytes = 0;
    bool hasSamples = false;
    bool extraBits = false; // a 24-bit part: left to FluidSynth
    std::vector<unsigned char> phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
};

// Walks the chunks in [from, to): an 8-byte header of id and little-endian size, then the body. At
// depth 0 only LIST chunks of type sdta or pdta are entered, and at depth 1 only the sample chunks
// and the nine tables are kept; other chunks are skipped. A chunk running past to fails the whole
// read, and a repeated table replaces the earlier copy.
bool readChunks(int fd, std::uint64_t from, std::uint64_t to, Tables& t, int depth)
{
    while (from + 8 <= to) {
        // Twelve bytes so that a LIST's 4-byte type can be read into head + 8 after its header.
        unsigned char head[12];
        if (!readAt(fd, from, head, 8))
            return false;
        const std::uint32_t size = u32(head + 4);
        const std::uint64_t body = from + 8;
        if (body + size > to)
            return false;
        const std::string id(reinterpret_cast<const char*>(head), 4);
        if (id == "LIST" && depth == 0) {
            // A LIST must at least hold its type.
            if (size < 4 || !readAt(fd, body, head + 8, 4))
                return false;
            const std::string type(reinterpret_cast<const char*>(head + 8), 4);
            if ((type == "sdta" || type == "pdta") && !readChunks(fd, body + 4, body + size, t, 1))
                return false;
        } else if (depth == 1) {
            if (id == "smpl") {
                t.samplesAt = body;
                t.sampleBytes = size;
                t.hasSamples = true;
            } else if (id == "sm24") {
                t.extraBits = true;
            } else {
                std::vector<unsigned char>* table = id == "phdr" ? &t.phdr : id == "pbag" ? &t.pbag : id == "pmod" ? &t.pmod
                    : id == "pgen" ? &t.pgen : id == "inst" ? &t.inst : id == "ibag" ? &t.ibag : id == "imod" ? &t.imod
                    : id == "igen" ? &t.igen : id == "shdr" ? &t.shdr : nullptr;
                if (table) {
                    // Refused before resize, so a corrupt size cannot drive a huge allocation.
                    if (size > kMaxTable)
                        return false;
                    table->resize(size);
                    if (!readAt(fd, body, table->data(), size))
                        return false;
                }
            }
        }
        // Odd-sized bodies carry one pad byte: a size of 5 puts the next header at body + 6.
        from = body + size + (size & 1);
    }
    return true;
}

// ---- the font in memory -----------------------------------------------------------

struct Gen {
    // The generator number. The value is already converted, with attenuation scaled at build time.
    std::uint8_t id;
    float value;
};

// Generators and modulators are half-open ranges into the font's gens and mods.
struct Zone {
    std::uint8_t keyLow = 0, keyHigh = 127, velLow = 0, velHigh = 127;
    std::uint32_t firstGen = 0, endGen = 0, firstMod = 0, endMod = 0;
    int target = -1; // instrument (preset zone) or sample (instrument zone); -1: a global zone
};

// Zones [firstZone, endZone) exclude the global zone, which is stored just before them and reached
// through global.
struct Instrument {
    int global = -1; // zone index
    std::uint32_t firstZone = 0, endZone = 0;
};

struct Font;

struct Preset {
    // Lets noteOn and the name callbacks reach the font's tables from the preset's handle data
    // alone.
    Font* font = nullptr;
    // Twenty name bytes plus one that stays zero, so the name is always terminated.
    char name[21] = {};
    int bank = 0, number = 0;
    int global = -1;
    std::uint32_t firstZone = 0, endZone = 0;
    fluid_preset_t* handle = nullptr;
};

struct Font {
    std::string name;
    std::vector<Gen> gens;
    std::vector<fluid_mod_t*> mods;
    std::vector<Zone> zones;
    std::vector<Instrument> instruments;
    std::vector<Preset> presets;
    std::vector<fluid_sample_t*> samples;
    // MAP_FAILED marks that nothing is mapped yet, so the destructor unmaps only a real mapping.
    void* map = MAP_FAILED;
    std::size_t mapLength = 0;
    std::size_t next = 0; // preset iteration

    ~Font();
};

// The compact fonts alive, to tell them from FluidSynth's own.
std::mutex g_fontsMutex;
std::vector<const Font*> g_fonts;

// Leaves g_fonts first, under the lock, so releaseSamples stops finding this font before its
// mapping goes. The mapping is unmapped last because the samples point into it.
Font::~Font()
{
    {
        std::lock_guard lock(g_fontsMutex);
        std::erase(g_fonts, this);
    }
    for (auto& preset : presets) {
        if (preset.handle)
            delete_fluid_preset(preset.handle);
    }
    for (fluid_sample_t* sample : samples)
        delete_fluid_sample(sample);
    for (fluid_mod_t* mod : mods)
        delete_fluid_mod(mod);
    if (map != MAP_FAILED)
        ::munmap(map, mapLength);
}

// FluidSynth scales attenuation as the hardware the format came from did; so do we.
constexpr double kAttenuationFactor = static_cast<double>(0.4f);

// Both bounds are inclusive, and the default 0 to 127 ranges match every note.
bool inside(const Zone& zone, int key, int velocity)
{
    return zone.keyLow <= key && key <= zone.keyHigh && zone.velLow <= velocity && velocity <= zone.velHigh;
}

// Modulators of a global and a local zone: a local one replaces an identical global one.
void addModulators(fluid_voice_t* voice, const Font& font, const Zone* global, const Zone& local, int mode)
{
    // zones() refuses a zone with more than 64 modulators, so a global plus a local zone always
    // fit.
    std::array<fluid_mod_t*, 2 * 64> list{};
    std::size_t count = 0;
    if (global) {
        for (std::uint32_t m = global->firstMod; m < global->endMod; ++m)
            list[count++] = font.mods[m];
    }
    // Each local modulator clears any identical one already listed, whether global or from an
    // earlier position, then is appended.
    for (std::uint32_t m = local.firstMod; m < local.endMod; ++m) {
        fluid_mod_t* mod = font.mods[m];
        for (std::size_t i = 0; i < count; ++i) {
            if (list[i] && fluid_mod_test_identity(mod, list[i]))
                list[i] = nullptr;
        }
        list[count++] = mod;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // An instrument's modulator of no amount still silences a default one; a preset's adds nothing.
        if (list[i] && (mode != FLUID_VOICE_ADD || fluid_mod_get_amount(list[i]) != 0))
            fluid_voice_add_mod(voice, list[i], mode);
    }
}

// Each matching preset zone, last to first, leads to its instrument, and each matching instrument
// zone gets a voice on its sample. Instrument generators set values, preset generators add
// offsets, then modulators follow. If no voice can be had, FLUID_FAILED is returned and voices
// already started keep sounding.
int noteOn(fluid_preset_t* handle, fluid_synth_t* synth, int channel, int key, int velocity)
{
    const auto& preset = *static_cast<const Preset*>(fluid_preset_get_data(handle));
    const Font& font = *preset.font;
    const Zone* presetGlobal = preset.global >= 0 ? &font.zones[static_cast<std::size_t>(preset.global)] : nullptr;
    // Zones are taken last first, as FluidSynth's loader takes them: voices start in the same order.
    for (std::uint32_t pz = preset.endZone; pz-- > preset.firstZone;) {
        const Zone& presetZone = font.zones[pz];
        if (!inside(presetZone, key, velocity))
            continue;
        // target is never -1 here, because a global zone lies outside [firstZone, endZone).
        const Instrument& instrument = font.instruments[static_cast<std::size_t>(presetZone.target)];
        const Zone* instrumentGlobal = instrument.global >= 0 ? &font.zones[static_cast<std::size_t>(instrument.global)] : nullptr;
        for (std::uint32_t iz = instrument.endZone; iz-- > instrument.firstZone;) {
            const Zone& zone = font.zones[iz];
            if (!inside(zone, key, velocity))
                continue;
            fluid_voice_t* voice = fluid_synth_alloc_voice(synth, font.samples[static_cast<std::size_t>(zone.target)], channel, key, velocity);
            if (!voice)
                return FLUID_FAILED;
            // Instrument generators replace the defaults, a local one a global one.
            for (const Zone* z : {instrumentGlobal, &zone}) {
                // A null zone (no global) is skipped by the z test in the loop condition.
                for (std::uint32_t g = z ? z->firstGen : 0; z && g < z->endGen; ++g)
                    fluid_voice_gen_set(voice, font.gens[g].id, font.gens[g].value);
            }
            addModulators(voice, font, instrumentGlobal, zone, FLUID_VOICE_OVERWRITE);
            // Preset generators add to them, a local one instead of a global one.
            std::array<float, GEN_LAST> add{};
            std::array<bool, GEN_LAST> has{};
            for (const Zone* z : {presetGlobal, &presetZone}) {
                for (std::uint32_t g = z ? z->firstGen : 0; z && g < z->endGen; ++g) {
                    add[font.gens[g].id] = font.gens[g].value;
                    has[font.gens[g].id] = true;
                }
            }
            for (int i = 0; i < GEN_LAST; ++i) {
                if (has[static_cast<std::size_t>(i)])
                    fluid_voice_gen_incr(voice, i, add[static_cast<std::size_t>(i)]);
            }
            addModulators(voice, font, presetGlobal, presetZone, FLUID_VOICE_ADD);
            // Started only after every generator and modulator is applied.
            fluid_synth_start_voice(synth, voice);
        }
    }
    return FLUID_OK;
}

const char* presetName(fluid_preset_t* handle) { return static_cast<const Preset*>(fluid_preset_get_data(handle))->name; }
int presetBank(fluid_preset_t* handle) { return static_cast<const Preset*>(fluid_preset_get_data(handle))->bank; }
int presetNumber(fluid_preset_t* handle) { return static_cast<const Preset*>(fluid_preset_get_data(handle))->number; }
void presetFree(fluid_preset_t*) {} // the font frees its presets

const char* fontName(fluid_sfont_t* sfont) { return static_cast<const Font*>(fluid_sfont_get_data(sfont))->name.c_str(); }

// A linear search in which the first preset with that bank and number wins.
fluid_preset_t* fontPreset(fluid_sfont_t* sfont, int bank, int number)
{
    for (const auto& preset : static_cast<const Font*>(fluid_sfont_get_data(sfont))->presets) {
        if (preset.bank == bank && preset.number == number)
            return preset.handle;
    }
    return nullptr;
}

void fontFirst(fluid_sfont_t* sfont) { static_cast<Font*>(fluid_sfont_get_data(sfont))->next = 0; }

// Returns null once every preset has been handed out; fontFirst rewinds.
fluid_preset_t* fontNext(fluid_sfont_t* sfont)
{
    auto* font = static_cast<Font*>(fluid_sfont_get_data(sfont));
    return font->next < font->presets.size() ? font->presets[font->next++].handle : nullptr;
}

// The Font is deleted first because its destructor frees the presets that were created on this
// sfont.
int fontFree(fluid_sfont_t* sfont)
{
    delete static_cast<Font*>(fluid_sfont_get_data(sfont));
    delete_fluid_sfont(sfont);
    return 0;
}

// ---- building the font ------------------------------------------------------------

constexpr int kKeyRange = GEN_KEYRANGE, kVelRange = GEN_VELRANGE, kInstrument = GEN_INSTRUMENT, kSample = GEN_SAMPLEID;

// Refuses ids past GEN_OVERRIDEROOTKEY and the unused or reserved ones. At instrument level it
// also refuses the instrument id, and at preset level the sample offsets, fixed key and velocity,
// sample mode, exclusive class, root key and sample id. A refusal rejects the whole font.
bool usableGenerator(int id, bool presetLevel)
{
    if (id > GEN_OVERRIDEROOTKEY || id == GEN_UNUSED1 || id == GEN_UNUSED2 || id == GEN_UNUSED3 || id == GEN_UNUSED4
        || id == GEN_RESERVED1 || id == GEN_RESERVED2 || id == GEN_RESERVED3)
        return false;
    if (!presetLevel)
        return id != kInstrument;
    switch (id) {
    case GEN_STARTADDROFS: case GEN_ENDADDROFS: case GEN_STARTLOOPADDROFS: case GEN_ENDLOOPADDROFS:
    case GEN_STARTADDRCOARSEOFS: case GEN_ENDADDRCOARSEOFS: case GEN_STARTLOOPADDRCOARSEOFS:
    case GEN_ENDLOOPADDRCOARSEOFS: case GEN_KEYNUM: case GEN_VELOCITY: case GEN_SAMPLEMODE:
    case GEN_EXCLUSIVECLASS: case GEN_OVERRIDEROOTKEY: case kSample:
        return false;
    default:
        return true;
    }
}

// A modulator source as FluidSynth's flags; false for one FluidSynth would drop.
bool source(std::uint16_t raw, bool first, int& index, int& flags)
{
    // Bits 0 to 6 give the index, bit 7 the controller flag, 8 the direction, 9 the polarity, and
    // the rest the curve type.
    index = raw & 127;
    const int type = raw >> 10;
    if (type > 3)
        return false;
    const bool cc = (raw & (1 << 7)) != 0;
    flags = (cc ? FLUID_MOD_CC : FLUID_MOD_GC) | ((raw & (1 << 8)) ? FLUID_MOD_NEGATIVE : FLUID_MOD_POSITIVE)
        | ((raw & (1 << 9)) ? FLUID_MOD_BIPOLAR : FLUID_MOD_UNIPOLAR)
        | (type == 0 ? FLUID_MOD_LINEAR : type == 1 ? FLUID_MOD_CONCAVE : type == 2 ? FLUID_MOD_CONVEX : FLUID_MOD_SWITCH);
    // These controller numbers are refused as sources.
    if (cc)
        return !(index == 0 || index == 6 || (index >= 32 && index <= 63) || (index >= 98 && index <= 101) || index >= 120);
    switch (index) {
    // No source is accepted only as the second source.
    case FLUID_MOD_NONE:
        return !first;
    case FLUID_MOD_VELOCITY: case FLUID_MOD_KEY: case FLUID_MOD_KEYPRESSURE: case FLUID_MOD_CHANNELPRESSURE:
    case FLUID_MOD_PITCHWHEEL: case FLUID_MOD_PITCHWHEELSENS:
        return true;
    default:
        return false;
    }
}

// Appends to the font's shared gens, mods and zones, so zone indices are global across instruments
// and presets. The instruments vector must be sized before preset zones are built, for the target
// check.
class Builder {
public:
    Builder(const Tables& t, Font& font, std::size_t sampleCount) : t_(t), font_(font), sampleCount_(sampleCount) {}

    // The zones of bags [first, end) of one preset or instrument; false if any is out of the ordinary.
    bool zones(bool presetLevel, std::size_t first, std::size_t end, int& global, std::uint32_t& firstZone, std::uint32_t& endZone)
    {
        const auto& bags = presetLevel ? t_.pbag : t_.ibag;
        const auto& gens = presetLevel ? t_.pgen : t_.igen;
        const auto& mods = presetLevel ? t_.pmod : t_.imod;
        // Records are 4 bytes for a bag (generator index, modulator index), 4 for a generator and
        // 10 for a modulator.
        const std::size_t bagCount = bags.size() / 4, genCount = gens.size() / 4, modCount = mods.size() / 10;
        // Each bag's extent ends at the next bag's start, so bag end must exist as well.
        if (first > end || end >= bagCount)
            return false;
        global = -1;
        for (std::size_t b = first; b < end; ++b) {
            const std::size_t g0 = u16(&bags[4 * b]), g1 = u16(&bags[4 * b + 4]);
            const std::size_t m0 = u16(&bags[4 * b + 2]), m1 = u16(&bags[4 * b + 6]);
            // A zone with neither generators nor modulators is refused, as is one with over 64
            // modulators.
            if (g0 > g1 || g1 >= genCount || m0 > m1 || m1 >= modCount || (g0 == g1 && m0 == m1) || m1 - m0 > 64)
                return false;
            Zone zone;
            zone.firstGen = static_cast<std::uint32_t>(font_.gens.size());
            std::array<bool, GEN_LAST> seen{};
            for (std::size_t g = g0; g < g1; ++g) {
                const unsigned char* rec = &gens[4 * g];
                const int id = u16(rec);
                const std::size_t position = g - g0;
                if (id == kKeyRange || id == kVelRange) {
                    // Ranges come first, the key range before the velocity range; only in a zone with a target.
                    const bool inPlace = position == 0 || (position == 1 && id == kVelRange && u16(&gens[4 * (g - 1)]) == kKeyRange);
                    // A range whose low end exceeds its high end, or that goes above 127, is
                    // refused.
                    if (!inPlace || rec[2] > rec[3] || rec[3] > 127)
                        return false;
                    (id == kKeyRange ? zone.keyLow : zone.velLow) = rec[2];
                    (id == kKeyRange ? zone.keyHigh : zone.velHigh) = rec[3];
                    continue;
                }
                // The instrument or sample id must be the zone's last generator and must name an
                // existing instrument or a built sample.
                if (id == (presetLevel ? kInstrument : kSample)) {
                    const std::size_t target = u16(rec + 2);
                    if (g + 1 != g1 || target >= (presetLevel ? font_.instruments.size() : sampleCount_))
                        return false;
                    zone.target = static_cast<int>(target);
                    continue;
                }
                // Refuses an unusable id or a second generator with the same id in one zone.
                if (!usableGenerator(id, presetLevel) || seen[static_cast<std::size_t>(id)])
                    return false;
                seen[static_cast<std::size_t>(id)] = true;
                // Amounts are signed, and an attenuation of 100 is stored as 40.
                const double amount = s16(rec + 2);
                font_.gens.push_back({static_cast<std::uint8_t>(id),
                                      static_cast<float>(id == GEN_ATTENUATION ? amount * kAttenuationFactor : amount)});
            }
            zone.endGen = static_cast<std::uint32_t>(font_.gens.size());
            zone.firstMod = static_cast<std::uint32_t>(font_.mods.size());
            for (std::size_t m = m0; m < m1; ++m) {
                if (!modulator(&mods[10 * m], zone.firstMod))
                    return false;
            }
            zone.endMod = static_cast<std::uint32_t>(font_.mods.size());
            if (zone.target < 0) {
                // Only the first zone may be global, and a global zone has no ranges.
                if (b != first || zone.keyLow != 0 || zone.keyHigh != 127 || zone.velLow != 0 || zone.velHigh != 127)
                    return false;
                global = static_cast<int>(font_.zones.size());
                font_.zones.push_back(zone);
                continue;
            }
            // Equal bounds mean no local zone is recorded yet, so the range starts at this zone.
            if (firstZone == endZone)
                firstZone = endZone = static_cast<std::uint32_t>(font_.zones.size());
            font_.zones.push_back(zone);
            ++endZone;
        }
        return true;
    }

private:
    // Refuses any modulator with a destination out of range, a nonzero transform or a refused
    // source. It is pushed into font_.mods before the duplicate check, so a refused one is still
    // freed by the Font destructor.
    bool modulator(const unsigned char* rec, std::uint32_t zoneFirst)
    {
        const std::uint16_t dest = u16(rec + 2), transform = u16(rec + 8);
        int index1 = 0, flags1 = 0, index2 = 0, flags2 = 0;
        if (dest >= GEN_LAST || dest > GEN_OVERRIDEROOTKEY || transform != 0 || !source(u16(rec), true, index1, flags1)
            || !source(u16(rec + 6), false, index2, flags2))
            return false;
        fluid_mod_t* mod = new_fluid_mod();
        if (!mod)
            return false;
        font_.mods.push_back(mod);
        fluid_mod_set_source1(mod, index1, flags1);
        fluid_mod_set_source2(mod, index2, flags2);
        fluid_mod_set_dest(mod, dest);
        fluid_mod_set_amount(mod, s16(rec + 4));
        // A zone naming the same modulator twice is left to FluidSynth's own loader.
        for (std::size_t i = zoneFirst; i + 1 < font_.mods.size(); ++i) {
            if (fluid_mod_test_identity(font_.mods[i], mod))
                return false;
        }
        return true;
    }

    const Tables& t_;
    Font& font_;
    std::size_t sampleCount_;
};

// Sample headers are 46 bytes, instruments 22 and presets 38. The last record of each is a
// terminal one, hence the minimum of two and the loops stopping one short. An odd sample offset is
// refused so that the short pointer is aligned.
bool build(int fd, const Tables& t, Font& font, fluid_sfont_t* sfont)
{
    const std::size_t sampleCount = t.shdr.size() / 46, instCount = t.inst.size() / 22, presetCount = t.phdr.size() / 38;
    if (!t.hasSamples || t.extraBits || (t.samplesAt & 1) || t.shdr.size() % 46 || t.inst.size() % 22 || t.phdr.size() % 38
        || t.pbag.size() % 4 || t.ibag.size() % 4 || t.pgen.size() % 4 || t.igen.size() % 4 || t.pmod.size() % 10
        || t.imod.size() % 10 || sampleCount < 2 || instCount < 2 || presetCount < 2)
        return false;

    // The samples stay in the file: mapped, read in only as they sound.
    const long page = ::sysconf(_SC_PAGESIZE);
    // mmap needs a page-aligned offset: with samplesAt 5000 and 4096-byte pages, the mapping
    // starts at 4096, its length is 904 plus sampleBytes, and data begins 904 bytes in.
    const std::uint64_t mapFrom = t.samplesAt & ~static_cast<std::uint64_t>(page - 1);
    font.mapLength = static_cast<std::size_t>(t.samplesAt + t.sampleBytes - mapFrom);
    font.map = ::mmap(nullptr, font.mapLength, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(mapFrom));
    if (font.map == MAP_FAILED)
        return false;
    ::madvise(font.map, font.mapLength, MADV_RANDOM);
    auto* data = reinterpret_cast<short*>(static_cast<char*>(font.map) + (t.samplesAt - mapFrom));
    // Counted in 16-bit points, as the header offsets are.
    const std::uint32_t points = t.sampleBytes / 2;
    std::vector<short> scratch;
    for (std::size_t i = 0; i + 1 < sampleCount; ++i) {
        const unsigned char* rec = &t.shdr[46 * i];
        const std::uint32_t start = u32(rec + 20), end = u32(rec + 24), loopStart = u32(rec + 28), loopEnd = u32(rec + 32);
        const std::uint32_t rate = u32(rec + 36);
        const int pitch = rec[40];
        const int correction = static_cast<signed char>(rec[41]);
        const std::uint16_t type = u16(rec + 44);
        // Refuses a sample that is empty, past the data or has its loop outside itself, a zero
        // rate, a pitch above 127 or unknown type bits.
        if (start >= end || end > points || loopStart < start || loopEnd > end || loopStart > loopEnd || rate == 0 || pitch > 127
            || (type & ~(FLUID_SAMPLETYPE_MONO | FLUID_SAMPLETYPE_RIGHT | FLUID_SAMPLETYPE_LEFT | FLUID_SAMPLETYPE_LINKED)) != 0)
            return false;
        fluid_sample_t* sample = new_fluid_sample();
        if (!sample)
            return false;
        // Owned by the font as soon as it exists, so each later failure frees it.
        font.samples.push_back(sample);
        const unsigned length = end - start;
        // FluidSynth measures the loudness of each loop once, to end voices that have
        // faded below hearing; it reads a copy, so the mapped samples stay unread.
        scratch.resize(length);
        if (!readAt(fd, t.samplesAt + 2ull * start, scratch.data(), 2ull * length)
            || fluid_sample_set_sound_data(sample, scratch.data(), nullptr, length, rate, 0) != FLUID_OK
            || fluid_sample_set_loop(sample, loopStart - start, loopEnd - start) != FLUID_OK)
            return false;
        fluid_voice_optimize_sample(sample);
        // Repointed at the mapped data once measured; the loop is set again and the pitch only
        // now.
        if (fluid_sample_set_sound_data(sample, data + start, nullptr, length, rate, 0) != FLUID_OK
            || fluid_sample_set_loop(sample, loopStart - start, loopEnd - start) != FLUID_OK
            || fluid_sample_set_pitch(sample, pitch, correction) != FLUID_OK)
            return false;
    }

    Builder builder(t, font, font.samples.size());
    // Sized before any zone is built. Each instrument's bags run from its own bag index, at byte
    // 20, to the next record's, at 22 + 20.
    font.instruments.resize(instCount - 1);
    for (std::size_t i = 0; i + 1 < instCount; ++i) {
        auto& instrument = font.instruments[i];
        if (!builder.zones(false, u16(&t.inst[22 * i + 20]), u16(&t.inst[22 * i + 42]), instrument.global, instrument.firstZone,
                           instrument.endZone))
            return false;
    }
    font.presets.resize(presetCount - 1);
    for (std::size_t i = 0; i + 1 < presetCount; ++i) {
        const unsigned char* rec = &t.phdr[38 * i];
        auto& preset = font.presets[i];
        preset.font = &font;
        std::memcpy(preset.name, rec, 20);
        preset.number = u16(rec + 20);
        preset.bank = u16(rec + 22);
        // The bags run from this preset's bag index to the next record's, at 38 + 24.
        if (!builder.zones(true, u16(rec + 24), u16(rec + 38 + 24), preset.global, preset.firstZone, preset.endZone))
            return false;
        preset.handle = new_fluid_preset(sfont, presetName, presetBank, presetNumber, noteOn, presetFree);
        if (!preset.handle)
            return false;
        // Points into presets, which is never resized after this, so the pointer stays valid.
        fluid_preset_set_data(preset.handle, &preset);
    }
    font.gens.shrink_to_fit();
    font.mods.shrink_to_fit();
    font.zones.shrink_to_fit();
    return true;
}

// A null return lets FluidSynth offer the file to its next loader. The descriptor is closed on
// both paths; the mapping outlives it.
fluid_sfont_t* load(fluid_sfloader_t*, const char* filename)
{
    const int fd = ::open(filename, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    unsigned char head[12];
    Tables tables;
    const bool readable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readAt(fd, 0, head, sizeof head)
        && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "sfbk", 4) == 0
        && readChunks(fd, 12, std::min<std::uint64_t>(8ull + u32(head + 4), static_cast<std::uint64_t>(st.st_size)), tables, 0);
    auto font = std::make_unique<Font>();
    font->name = filename;
    fluid_sfont_t* sfont = readable ? new_fluid_sfont(fontName, fontPreset, fontFirst, fontNext, fontFree) : nullptr;
    if (sfont && build(fd, tables, *font, sfont)) {
        ::close(fd);
        {
            std::lock_guard lock(g_fontsMutex);
            // Registered only once the font is fully built, under the same lock releaseSamples
            // takes.
            g_fonts.push_back(font.get());
        }
        fluid_sfont_set_data(sfont, font.release());
        return sfont;
    }
    ::close(fd);
    font.reset(); // its presets belong to sfont
    if (sfont)
        delete_fluid_sfont(sfont);
    return nullptr;
}

} // namespace

// If the loader cannot be created, the synthesizer keeps only its own loaders.
void addLoader(fluid_synth_t* synth)
{
    if (fluid_sfloader_t* loader = new_fluid_sfloader(load, delete_fluid_sfloader))
        fluid_synth_add_sfloader(synth, loader);
}

// Only sfonts whose data is found in g_fonts are treated as a Font. Dropping pages of a read-only
// private file mapping makes a later touch read them from the file again.
void releaseSamples(fluid_synth_t* synth)
{
    std::lock_guard lock(g_fontsMutex);
    for (int i = 0; i < fluid_synth_sfcount(synth); ++i) {
        const auto* font = static_cast<const Font*>(fluid_sfont_get_data(fluid_synth_get_sfont(synth, i)));
        if (std::find(g_fonts.begin(), g_fonts.end(), font) != g_fonts.end())
            ::madvise(font->map, font->mapLength, MADV_DONTNEED);
    }
}

} // namespace platform::soundfont
