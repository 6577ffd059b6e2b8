// Finds gaps in a recording of the songs: sound that breaks off into digital silence
// and comes back loud at once, as a sound server plays when its client falls behind.
// Music fades out through its echo; it cuts to silence only where a song ends or the
// show changes songs, and cuts near a song's open are not gaps either.
//   gap-finder RECORDING START OPENS
// RECORDING: 16-bit stereo at 44.1 kHz (parec's raw output), whose first frame was
// heard at START (seconds on the clock of /proc/uptime); OPENS: open-watch's lines.
// Prints key=value lines: seconds=, cuts= (all breaks into silence), gaps= (those
// away from song changes), then gap=SECONDS,MS for each gap.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: gap-finder RECORDING START OPENS\n");
        return 2;
    }
    const double start = std::atof(argv[2]);
    std::vector<double> opens;
    {
        std::ifstream in(argv[3]);
        double at;
        std::string name;
        while (in >> at >> name)
            opens.push_back(at - start);
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::perror("gap-finder");
        return 1;
    }
    constexpr int kRate = 44100, kPerSecond = 300, kSlice = kRate / kPerSecond; // exact: 147 frames
    constexpr double kLoud = 0.01 * 32768;             // -40 dB
    std::vector<double> rms;
    std::vector<bool> zero;
    std::vector<std::int16_t> buffer(2 * kSlice);
    while (std::fread(buffer.data(), sizeof(std::int16_t), buffer.size(), f) == buffer.size()) {
        double sum = 0;
        bool allZero = true;
        for (std::int16_t v : buffer) {
            sum += double(v) * v;
            allZero = allZero && v == 0;
        }
        rms.push_back(std::sqrt(sum / double(buffer.size())));
        zero.push_back(allZero);
    }
    std::fclose(f);
    int cuts = 0;
    std::vector<std::pair<double, double>> gaps;
    for (std::size_t i = 1; i < rms.size(); ++i) {
        if (!zero[i] || zero[i - 1] || rms[i - 1] < kLoud)
            continue;
        std::size_t end = i;
        while (end < rms.size() && zero[end])
            ++end;
        ++cuts;
        // A song's end cuts to silence for good (its player resets the synthesizer), a
        // gap comes back loud at once: silence of two slices (6.7 ms) to a second, then sound.
        if (end == rms.size() || end - i < 2 || end - i >= kPerSecond || rms[end] < kLoud)
            continue;
        const double at = double(i) / kPerSecond;
        bool songChange = false;
        for (double o : opens)
            songChange = songChange || std::fabs(o - at) < 0.5;
        if (!songChange)
            gaps.emplace_back(at, double(end - i) * 1000 / kPerSecond);
    }
    std::printf("seconds=%.1f\ncuts=%d\ngaps=%zu\n", double(rms.size()) / kPerSecond, cuts, gaps.size());
    for (const auto& [at, ms] : gaps)
        std::printf("gap=%.2f,%.0f\n", at, ms);
    return 0;
}
