/*
 * Compares audio rendered through the compact soundfont loader (soundfont::addLoader) with
 * FluidSynth's own loader, sample by sample, to within 1e-6. Each test builds Synth pairs that
 * differ only in that loader, plays a song through a fluid player block by block, and compares the
 * interleaved output. Other tests check that released samples leave the process's resident memory
 * and are read in again without changing the sound, and that songs stay within the service's voice
 * limit. Tests with damaged copies of the system font check that both loaders accept or reject the
 * same files, and that random byte changes never stop a loaded font from rendering.
 */
#include "platform/mci.h"
#include "platform/soundfont.h"
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace soundfont = platform::soundfont;

const std::string kSystemSoundfont = "/usr/share/sounds/sf2/default-GM.sf2";

// Owns one FluidSynth settings and synth pair; the flag only chooses whether the compact loader is
// registered before any font is loaded.
struct Synth {
    explicit Synth(bool compact)
    {
        // Clears the handler for every log level so that broken fonts in the tests below do not
        // flood the output.
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, nullptr, nullptr);
        settings = new_fluid_settings();
        fluid_settings_setint(settings, "synth.lock-memory", 0);
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        synth = new_fluid_synth(settings);
        // The loader must be added before load() is called, because fluid_synth_sfload asks the
        // registered loaders at load time.
        if (compact)
            soundfont::addLoader(synth);
    }
    ~Synth()
    {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
    // The font is loaded with presets reset; any result other than FLUID_FAILED counts as loaded.
    bool load(const std::string& path) { return fluid_synth_sfload(synth, path.c_str(), 1) != FLUID_FAILED; }

    // Seconds of a song (at most), both channels interleaved; peakVoices: the most voices sounding at once.
    // releaseAt: the second at which the font lets go of the samples read in.
    std::vector<float> render(const std::string& song, int seconds, int* peakVoices = nullptr, int releaseAt = -1)
    {
        // A new player is made and deleted on each call, so every render starts the song from its
        // beginning.
        fluid_player_t* player = new_fluid_player(synth);
        fluid_player_add(player, song.c_str());
        fluid_player_play(player);
        std::vector<float> left(1024), right(1024), all;
        float* out[2] = {left.data(), right.data()};
        // All four effect outputs point at the dry buffers, so reverb is mixed straight into the
        // same left and right channels.
        float* effects[4] = {left.data(), right.data(), left.data(), right.data()};
        // One block is 1024 frames at 44100 Hz, so 20 seconds is 861 blocks; the loop also stops
        // as soon as the player finishes the song.
        for (int block = 0; block < seconds * 44100 / 1024 && fluid_player_get_status(player) == FLUID_PLAYER_PLAYING; ++block) {
            // releaseAt is converted to a block number the same way, so 3 seconds is block 129;
            // the default of -1 gives -43, which no block ever reaches.
            if (block == releaseAt * 44100 / 1024)
                soundfont::releaseSamples(synth);
            // fluid_synth_process adds into the buffers it is given, so they are zeroed before
            // each block.
            std::fill(left.begin(), left.end(), 0.f);
            std::fill(right.begin(), right.end(), 0.f);
            fluid_synth_process(synth, 1024, 4, effects, 2, out);
            if (peakVoices)
                *peakVoices = std::max(*peakVoices, fluid_synth_get_active_voice_count(synth));
            for (int i = 0; i < 1024; ++i) {
                all.push_back(left[static_cast<std::size_t>(i)]);
                all.push_back(right[static_cast<std::size_t>(i)]);
            }
        }
        delete_fluid_player(player);
        return all;
    }

    fluid_settings_t* settings;
    fluid_synth_t* synth;
};

double loudest(const std::vector<float>& sound)
{
    double peak = 0;
    for (float v : sound)
        peak = std::max(peak, static_cast<double>(std::fabs(v)));
    return peak;
}

double largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    // Starting at 1e9 when the lengths differ makes any length mismatch fail every 1e-6 bound,
    // even if the shared prefix matches.
    double worst = a.size() == b.size() ? 0 : 1e9;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, static_cast<double>(std::fabs(a[i] - b[i])));
    return worst;
}

std::vector<char> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Where a chunk's body starts in a SoundFont file, or npos.
std::size_t chunk(const std::vector<char>& bytes, const char* id)
{
    // Returns the first place the four-byte id occurs anywhere in the file, plus 8 to skip the id
    // and the 4-byte size field.
    for (std::size_t i = 0; i + 8 <= bytes.size(); ++i) {
        if (std::memcmp(&bytes[i], id, 4) == 0)
            return i + 8;
    }
    return std::string::npos;
}

TEST(Soundfont, SongsSoundAsWithFluidSynthsOwnLoader)
{
    for (const char* song : {"ZV1.mid", "ZV2.mid", "ZV3.mid", "ZV4.mid", "ZV5.mid"}) {
        SCOPED_TRACE(song);
        const std::string path = std::string(ZV_RUNTIME_DIR) + "/" + song;
        Synth compact(true), plain(false);
        ASSERT_TRUE(compact.load(kSystemSoundfont));
        ASSERT_TRUE(plain.load(kSystemSoundfont));
        // The plain synth, using FluidSynth's own loader, supplies the reference sound.
        const auto expected = plain.render(path, 20);
        const auto got = compact.render(path, 20);
        // Guards against a silent render, where both outputs would match trivially.
        EXPECT_GT(loudest(expected), 0.01);
        EXPECT_LT(largestDifference(got, expected), 1e-6);
    }
}

// Resident kilobytes of the mappings of a file.
long residentKb(const std::string& file)
{
    char real[4096];
    // Returns -1 if the path cannot be resolved; smaps lists mappings under their resolved path.
    if (!realpath(file.c_str(), real))
        return -1;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inFile = false;
    long kb = 0;
    while (std::getline(smaps, line)) {
        // Mapping header lines begin with a hex "start-end" range before the first space; each
        // header decides whether the Rss lines after it count, by checking whether its path ends
        // with the font's resolved path.
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' '))
            inFile = line.size() > std::strlen(real) && line.compare(line.size() - std::strlen(real), std::string::npos, real) == 0;
        else if (inFile && line.rfind("Rss:", 0) == 0)
            kb += std::stol(line.substr(4));
    }
    return kb;
}

// Samples let go of mid-song are read in again as they sound: memory holds only what
// sounds since, and the song goes on as it would have.
TEST(Soundfont, SamplesLetGoOfAreReadInAgain)
{
    const std::string song = std::string(ZV_RUNTIME_DIR) + "/ZV1.mid";
    Synth compact(true), plain(false);
    ASSERT_TRUE(compact.load(kSystemSoundfont));
    ASSERT_TRUE(plain.load(kSystemSoundfont));
    // Four seconds of playing is enough for part of the font's sample data to become resident.
    compact.render(song, 4);
    EXPECT_GT(residentKb(kSystemSoundfont), 0);
    soundfont::releaseSamples(compact.synth);
    // Once released, no page of the font file may stay resident.
    EXPECT_EQ(residentKb(kSystemSoundfont), 0);

    Synth again(true);
    ASSERT_TRUE(again.load(kSystemSoundfont));
    // A fresh compact synth releases its samples 3 seconds into an 8-second render, and must still
    // match an uninterrupted plain render.
    EXPECT_LT(largestDifference(again.render(song, 8, nullptr, 3), plain.render(song, 8)), 1e-6);
}

// The service sounds fewer voices than FluidSynth's default: none of our songs may need more.
TEST(Soundfont, OurSongsNeverRunOutOfVoices)
{
    for (const char* song : {"ZV1.mid", "ZV2.mid", "ZV3.mid", "ZV4.mid", "ZV5.mid"}) {
        SCOPED_TRACE(song);
        Synth synth(true);
        ASSERT_TRUE(synth.load(kSystemSoundfont));
        int peak = 0;
        synth.render(std::string(ZV_RUNTIME_DIR) + "/" + song, 600, &peak);
        EXPECT_GT(peak, 0);
        // kVoices is the voice count the service runs with; a song that peaks above it would lose
        // notes there.
        EXPECT_LE(peak, platform::mci::kVoices);
    }
}

// Files out of the ordinary are left to FluidSynth's own loader: they load as it
// loads them (or fail as it fails), and nothing is read outside the file.
TEST(Soundfont, LeavesUnusualOrBrokenFilesToFluidSynth)
{
    const auto original = bytesOf(kSystemSoundfont);
    ASSERT_GT(original.size(), 1000u);
    // Body offsets of the instrument generator, instrument zone and sample header tables; each
    // case below damages one of them or the file as a whole.
    const std::size_t igen = chunk(original, "igen"), ibag = chunk(original, "ibag"), shdr = chunk(original, "shdr");
    ASSERT_NE(igen, std::string::npos);
    struct Case {
        const char* name;
        std::function<void(std::vector<char>&)> change;
    };
    const Case cases[] = {
        {"an unused generator", [&](auto& b) { b[igen] = 14; b[igen + 1] = 0; }},
        {"a zone pointing past the generators", [&](auto& b) { b[ibag + 4] = '\xff'; b[ibag + 5] = '\xff'; }},
        {"a sample ending past the data", [&](auto& b) { std::memset(&b[shdr + 24], 0x7f, 4); }},
        {"a cut-off file", [&](auto& b) { b.resize(b.size() / 2); }},
        {"only the header", [&](auto& b) { b.resize(12); }},
        {"not a soundfont", [&](auto& b) { std::memcpy(b.data(), "MThd", 4); }},
    };
    e2e::TempDir dir;
    const std::string song = std::string(ZV_RUNTIME_DIR) + "/ZV1.mid";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an unmodified copy, so only one damage is in play at a time.
        auto bytes = original;
        c.change(bytes);
        const std::string path = dir.path() + "/font.sf2";
        write(path, bytes);
        Synth compact(true), plain(false);
        const bool loaded = plain.load(path);
        // Both loaders must agree on whether the damaged file loads.
        ASSERT_EQ(compact.load(path), loaded);
        if (loaded) {
            // When the file loads, the compact loader must sound exactly like FluidSynth's own
            // loader.
            EXPECT_LT(largestDifference(compact.render(song, 3), plain.render(song, 3)), 1e-6);
        }
    }
}

// Any single byte of the tables changed: the font loads or not, and what loads plays.
TEST(Soundfont, SurvivesChangedTables)
{
    const auto original = bytesOf(kSystemSoundfont);
    // Subtracting 4 from the returned body offset leaves the offset just after the "pdta" tag,
    // where the table sub-chunks begin, so the changes below only hit the tables.
    const std::size_t pdta = chunk(original, "pdta") - 4;
    ASSERT_LT(pdta, original.size());
    e2e::TempDir dir;
    const std::string path = dir.path() + "/font.sf2", song = std::string(ZV_RUNTIME_DIR) + "/ZV1.mid";
    std::uint32_t seed = 12345;
    // A fixed linear congruential step, so the same 150 changes are made on every run.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 150; ++i) {
        auto bytes = original;
        // The changed byte lies anywhere from the tables' start to the end of the file.
        const std::size_t at = pdta + next() % (bytes.size() - pdta);
        bytes[at] = static_cast<char>(next() >> 24);
        write(path, bytes);
        Synth compact(true);
        // Nothing is compared here: the test only requires that loading, and playing one second of
        // whatever loads, completes.
        if (compact.load(path))
            compact.render(song, 1);
    }
}

} // namespace
