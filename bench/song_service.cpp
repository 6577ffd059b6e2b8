// Measures the song service: how long "open"+"play" and "close" hold up the caller
// (the first open of the process included, and a song that must reopen the audio
// output), the processor time the service takes while a song plays and once the
// output has closed, the memory it adds, and what each synthesizer setting costs.
//
//   build/bench/song_service [--changes | --service | --ends] [song.mid ...]
//
// --changes stops after the song-change times (for the side-by-side table), --service
// before the synthesizer settings (rendered offline, the slow part). --ends measures
// instead how soon a song is heard after "play" and gone after "close", and how long
// "stop" and "close" take while a render crawls.
// Without songs it plays a busy song of its own. Sound goes to a private sound server
// with a null sink that the tool starts itself, so the figures need no speakers.
//
// Output: every figure is one "key=value" line on stdout, in the order measured, for
// scripts to read by key (a missing key: that part did not run). Keys are lower case
// with the unit last (_ms, _percent, _mb, _count); values are plain numbers, or a path.
// The same figures as sentences go to stderr, for a person.

#include "platform/mci.h"
#include "platform/synth.h"
#include "tests/support/harness.h"
#include "tests/support/testfont.h"
#include "tests/support/testsong.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <cmath>
#include <optional>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

namespace mci = platform::mci;
using Clock = std::chrono::steady_clock;

void put(const std::string& key, double value) { std::printf("%s=%.3f\n", key.c_str(), value); }
void put(const std::string& key, std::size_t value) { std::printf("%s=%zu\n", key.c_str(), value); }
void put(const std::string& key, const std::string& value) { std::printf("%s=%s\n", key.c_str(), value.c_str()); }

__attribute__((format(printf, 1, 2))) void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    }
    return 0;
}

long residentKb() { return statusKb("VmRSS:"); }
long peakKb() { return statusKb("VmHWM:"); }

double processCpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Processor seconds of each thread of the process, summed by thread name.
std::map<std::string, double> cpuSecondsByThread()
{
    std::map<std::string, double> byName;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return byName;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string folder = std::string("/proc/self/task/") + entry->d_name;
        std::string name, stat;
        std::getline(std::ifstream(folder + "/comm"), name);
        std::getline(std::ifstream(folder + "/stat"), stat);
        // Fields after the name in parentheses; utime and stime are the 14th and 15th.
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i >= 14)
                ticks += std::stod(field);
        }
        byName[name] += ticks / tick;
    }
    closedir(tasks);
    return byName;
}

struct Figures {
    std::vector<double> samples;
    void add(double v) { samples.push_back(v); }
    double median()
    {
        std::sort(samples.begin(), samples.end());
        return samples.empty() ? 0 : samples[samples.size() / 2];
    }
    double worst() { return samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end()); }
};

// NAME_count, NAME_median_ms and NAME_worst_ms.
void put(const std::string& name, Figures& figures)
{
    put(name + "_count", figures.samples.size());
    put(name + "_median_ms", figures.median());
    put(name + "_worst_ms", figures.worst());
}

// The private PulseAudio server with a null sink that the tests use, and a reader of its
// monitor asking for a short latency: otherwise the idle null sink sleeps up to two
// seconds and a new stream stalls that long, where a sound card would not.
struct SoundServer {
    e2e::Pulse pulse;
    pid_t listener = -1;
    std::thread reader;
    std::mutex mutex;
    std::vector<std::pair<Clock::time_point, double>> levels; // 10 ms of the sink as it arrives: its RMS, 0..1

    // Reads what the sink plays, as it plays it, in 10 ms pieces stamped on arrival.
    void listen(int fd)
    {
        std::vector<std::int16_t> piece(2 * 441);
        std::size_t got = 0;
        for (;;) {
            const ssize_t n = read(fd, reinterpret_cast<char*>(piece.data()) + got, piece.size() * 2 - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
            if (got < piece.size() * 2)
                continue;
            double sum = 0;
            for (std::int16_t v : piece)
                sum += double(v) * v;
            std::lock_guard lock(mutex);
            levels.emplace_back(Clock::now(), std::sqrt(sum / double(piece.size())) / 32768);
            got = 0;
        }
        close(fd);
    }
    // The first piece after since that is (or is not) above -40 dB; nullopt when none came.
    std::optional<Clock::time_point> firstPiece(Clock::time_point since, bool loud)
    {
        std::lock_guard lock(mutex);
        for (const auto& [at, rms] : levels) {
            if (at > since && (rms > 0.01) == loud)
                return at;
        }
        return std::nullopt;
    }

    bool start()
    {
        if (!pulse.ok())
            return false;
        setenv("PULSE_SERVER", pulse.server().c_str(), 1);
        int heard[2];
        if (pipe(heard) != 0)
            return false;
        listener = fork();
        if (listener == 0) {
            dup2(heard[1], 1);
            close(heard[0]);
            close(heard[1]);
            freopen("/dev/null", "w", stderr);
            execlp("parec", "parec", "-d", "null.monitor", "--format=s16le", "--rate=44100", "--channels=2",
                   "--latency-msec=10", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(heard[1]);
        reader = std::thread([this, fd = heard[0]] { listen(fd); });
        return true;
    }
    ~SoundServer()
    {
        if (listener > 0) {
            kill(listener, SIGTERM);
            waitpid(listener, nullptr, 0);
        }
        if (reader.joinable())
            reader.join();
    }
};

unsigned send(const std::string& command)
{
    return mci::mciSendString(command.c_str(), nullptr, 0, nullptr);
}

// ---- one synthesizer setting at a time, rendered offline -----------------------

struct Setting {
    const char* key;
    const char* name;
    double rate = 44100;
    int polyphony = 256;
    bool reverb = true, chorus = true;
    int interpolation = FLUID_INTERP_4THORDER;
};

// Processor time per second of sound (percent of one core) for the songs, rendered as
// fast as possible in blocks the size the sound server asks for; the best of five
// passes, since other work on the machine only ever adds time.
double renderCost(const Setting& s, const std::string& soundfont, const std::vector<std::string>& songs, int* peakVoices)
{
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setint(settings, "synth.lock-memory", 0);
    fluid_settings_setnum(settings, "synth.sample-rate", s.rate);
    fluid_settings_setint(settings, "synth.polyphony", s.polyphony);
    fluid_settings_setint(settings, "synth.reverb.active", s.reverb);
    fluid_settings_setint(settings, "synth.chorus.active", s.chorus);
    fluid_synth_t* synth = new_fluid_synth(settings);
    fluid_synth_sfload(synth, soundfont.c_str(), 1);
    fluid_synth_set_interp_method(synth, -1, s.interpolation);
    const int block = 2048;
    std::vector<float> left(block), right(block);
    float* out[2] = {left.data(), right.data()};
    float* fx[4] = {left.data(), right.data(), left.data(), right.data()};
    double cpu = 0, seconds = 0;
    *peakVoices = 0;
    double best = 1e9;
    for (int pass = 0; pass < 5; ++pass) {
    cpu = 0;
    seconds = 0;
    for (const auto& song : songs) {
        fluid_player_t* player = new_fluid_player(synth);
        fluid_player_add(player, song.c_str());
        fluid_player_play(player);
        const double start = threadCpuSeconds();
        long frames = 0;
        while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING && frames < static_cast<long>(s.rate * 120)) {
            std::fill(left.begin(), left.end(), 0.f);
            std::fill(right.begin(), right.end(), 0.f);
            fluid_synth_process(synth, block, 4, fx, 2, out);
            frames += block;
            *peakVoices = std::max(*peakVoices, fluid_synth_get_active_voice_count(synth));
        }
        cpu += threadCpuSeconds() - start;
        seconds += static_cast<double>(frames) / s.rate;
        delete_fluid_player(player);
        fluid_synth_system_reset(synth);
    }
    if (seconds > 0)
        best = std::min(best, 100.0 * cpu / seconds);
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return best;
}

// A song's first notes after "play" and the silence after "close", as the sink plays
// them, on a synthesizer already running and an output already open.
void heardTimes(SoundServer& server, const std::string& folder)
{
    const std::string song = folder + "/loud.mid";
    testsong::write(song, testsong::note(3000, 19, 60));
    mci::testing::restart();
    Figures first, silent;
    for (int i = 0; i < 11; ++i) {
        send("open " + song + " type sequencer alias loud");
        const auto played = Clock::now();
        send("play loud");
        std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 3000 : 700));
        const auto heard = server.firstPiece(played, true);
        const auto closed = Clock::now();
        send("close loud");
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const auto quiet = server.firstPiece(closed, false);
        if (i == 0)
            continue; // the synthesizer and the output start with the first
        if (heard)
            first.add(std::chrono::duration<double, std::milli>(*heard - played).count());
        if (quiet)
            silent.add(std::chrono::duration<double, std::milli>(*quiet - closed).count());
    }
    mci::testing::restart();
    put("heard_after_play", first);
    put("silent_after_close", silent);
    say("first notes heard after play: median %.1f ms, worst %.1f ms (%zu)\n", first.median(), first.worst(), first.samples.size());
    say("silent after close:           median %.1f ms, worst %.1f ms (%zu)\n", silent.median(), silent.worst(), silent.samples.size());
}

// "stop" and "close" while a render crawls through a soundfont made to be slow.
void slowEnd(const std::string& folder)
{
    const std::string soundfont = folder + "/slow.sf2", song = folder + "/slow.mid";
    testfont::write(soundfont, testfont::crawling());
    testsong::write(song, testsong::note(500, 0));
    const auto untilRendering = [] {
        for (int i = 0; i < 600 && !mci::testing::rendering(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return mci::testing::rendering();
    };
    Figures stop, close;
    std::size_t during = 0;
    for (int i = 0; i < 21; ++i) {
        mci::testing::restart(soundfont);
        mci::testing::waitUntilReady(30000);
        send("open " + song + " type sequencer alias slow");
        send("play slow");
        bool rendering = untilRendering();
        auto t = Clock::now();
        send("stop slow");
        stop.add(msSince(t));
        send("play slow");
        rendering = untilRendering() && rendering;
        t = Clock::now();
        send("close slow");
        close.add(msSince(t));
        during += rendering && mci::testing::rendering();
    }
    mci::testing::restart();
    put("slow_render_stop_median_ms", stop.median());
    put("slow_render_stop_worst_ms", stop.worst());
    put("slow_render_close_median_ms", close.median());
    put("slow_render_close_worst_ms", close.worst());
    put("slow_render_answered_during_render_count", during);
    put("slow_render_count", stop.samples.size());
    say("while a render crawls: stop median %.3f ms (worst %.3f), close median %.3f ms (worst %.3f); %zu of %zu answered during the render\n",
        stop.median(), stop.worst(), close.median(), close.worst(), during, stop.samples.size());
}

} // namespace

int main(int argc, char** argv)
{
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
        fluid_set_log_function(level, nullptr, nullptr);
    char folder[] = "/tmp/zv-bench-songs-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    std::vector<std::string> songs;
    bool changesOnly = false, serviceOnly = false, endsOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--changes")
            changesOnly = true;
        else if (std::string(argv[i]) == "--service")
            serviceOnly = true;
        else if (std::string(argv[i]) == "--ends")
            endsOnly = true;
        else
            songs.push_back(argv[i]);
    }
    if (songs.empty()) {
        songs.push_back(std::string(folder) + "/dense.mid");
        testsong::write(songs.back(), testsong::dense(30));
    }
    SoundServer server;
    if (!server.start()) {
        std::fprintf(stderr, "cannot start a private sound server (pulseaudio)\n");
        return 1;
    }
    char soundfont[4096] = {};
    if (!realpath("/usr/share/sounds/sf2/default-GM.sf2", soundfont))
        std::snprintf(soundfont, sizeof soundfont, "(missing)");
    if (endsOnly) {
        heardTimes(server, folder);
        slowEnd(folder);
        std::system(("rm -rf '" + std::string(folder) + "'").c_str());
        return 0;
    }
    put("soundfont", std::string(soundfont));
    put("songs_count", songs.size());
    say("soundfont: %s\nsongs: %zu, first %s\n\n", soundfont, songs.size(), songs[0].c_str());

    // The first open of the process: the synthesizer starts loading behind it.
    const long rssBefore = residentKb();
    auto t = Clock::now();
    send("open " + songs[0] + " type sequencer alias song");
    send("play song");
    const double firstOpen = msSince(t);
    t = Clock::now();
    const bool ready = mci::testing::waitUntilReady(60000);
    const double readyMs = msSince(t);
    put("first_open_play_ms", firstOpen);
    say("first open+play: %.3f ms (synthesizer %s %.0f ms later)\n", firstOpen, ready ? "ready" : "FAILED", readyMs);
    if (!ready)
        return 1;
    put("synthesizer_ready_ms", readyMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long rssReady = residentKb();
    const double added = static_cast<double>(rssReady - rssBefore) / 1024.0;
    put("added_resident_mb", added);
    say("added resident memory, synthesizer with soundfont and one song: %.1f MB\n\n", added);

    // Song changes while sound plays, as the show makes them.
    Figures openPlay, close;
    openPlay.add(firstOpen);
    for (int i = 0; i < 200; ++i) {
        t = Clock::now();
        send("close song");
        close.add(msSince(t));
        t = Clock::now();
        send("open " + songs[static_cast<std::size_t>(i) % songs.size()] + " type sequencer alias song");
        send("play song");
        openPlay.add(msSince(t));
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + i % 17));
    }
    put("open_play", openPlay);
    put("close", close);
    say("open+play: median %.3f ms, worst %.3f ms (%zu, first open included)\n", openPlay.median(), openPlay.worst(),
        openPlay.samples.size());
    say("close:     median %.3f ms, worst %.3f ms (%zu)\n", close.median(), close.worst(), close.samples.size());
    if (changesOnly) {
        send("close song");
        mci::testing::restart();
        std::system(("rm -rf '" + std::string(folder) + "'").c_str());
        return 0;
    }

    // A song after the output has closed: the caller must not wait for it to reopen.
    Figures reopen, closing, reopening;
    for (int i = 0; i < 5; ++i) {
        send("close song");
        t = Clock::now();
        mci::testing::waitForOutput(false, 10000);
        closing.add(msSince(t));
        t = Clock::now();
        send("open " + songs[0] + " type sequencer alias song");
        send("play song");
        reopen.add(msSince(t));
        mci::testing::waitForOutput(true, 10000);
        reopening.add(msSince(t));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    put("reopen_count", reopen.samples.size());
    put("reopen_open_play_median_ms", reopen.median());
    put("reopen_open_play_worst_ms", reopen.worst());
    put("reopen_output_open_median_ms", reopening.median());
    put("output_closed_after_close_median_ms", closing.median());
    say("open+play with the output closed: median %.3f ms, worst %.3f ms (%zu); output open %.0f ms later\n",
        reopen.median(), reopen.worst(), reopen.samples.size(), reopening.median());
    say("output closed %.0f ms after a close (median)\n\n", closing.median());

    // Processor time of the whole process while each song plays, and once none does.
    double cpu = 0, seconds = 0;
    std::map<std::string, double> byThread;
    for (const auto& song : songs) {
        send("close song");
        send("open " + song + " type sequencer alias song");
        send("play song");
        mci::testing::waitForOutput(true, 10000);
        const double c0 = processCpuSeconds();
        const auto threads0 = cpuSecondsByThread();
        t = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(songs.size() > 1 ? 4 : 10));
        cpu += processCpuSeconds() - c0;
        for (const auto& [name, s] : cpuSecondsByThread())
            byThread[name] += s - (threads0.count(name) ? threads0.at(name) : 0);
        seconds += msSince(t) / 1000;
    }
    send("close song");
    put("playing_cpu_percent", 100 * cpu / seconds);
    say("CPU while a song plays: %.2f %% of one core; by thread:", 100 * cpu / seconds);
    for (const auto& [name, s] : byThread) {
        // A thread's name may hold any character; the key keeps letters, digits and '_'.
        std::string key = "playing_cpu_percent_thread_" + name;
        for (char& c : key)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        put(key, 100 * s / seconds);
        say(" %s %.2f %%", name.c_str(), 100 * s / seconds);
    }
    say("\n");
    mci::testing::waitForOutput(false, 10000);
    double c0 = processCpuSeconds();
    t = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const double idle = 100 * (processCpuSeconds() - c0) / (msSince(t) / 1000);
    put("idle_cpu_percent", idle);
    say("CPU with no song open (output closed): %.2f %% of one core\n\n", idle);
    const double peak = static_cast<double>(peakKb()) / 1024.0;
    const double peakAdded = static_cast<double>(peakKb() - rssBefore) / 1024.0;
    put("peak_resident_mb", peak);
    put("peak_added_mb", peakAdded);
    say("peak resident memory: %.1f MB, %.1f MB more than before the first open\n\n", peak, peakAdded);
    mci::testing::restart();
    if (serviceOnly) {
        std::system(("rm -rf '" + std::string(folder) + "'").c_str());
        return 0;
    }

    // What each setting costs, rendered offline (synthesis only, no output).
    say("synthesis cost per setting (%% of one core, offline):\n");
    const Setting settings[] = {
        {"defaults", "FluidSynth defaults: reverb, chorus, 256 voices, 44.1 kHz, 4th-order", 44100, 256, true, true, FLUID_INTERP_4THORDER},
        {"no_chorus", "  chorus off", 44100, 256, true, false, FLUID_INTERP_4THORDER},
        {"no_reverb", "  reverb off", 44100, 256, false, true, FLUID_INTERP_4THORDER},
        {"no_reverb_chorus", "  reverb and chorus off", 44100, 256, false, false, FLUID_INTERP_4THORDER},
        {"linear", "  linear interpolation", 44100, 256, true, true, FLUID_INTERP_LINEAR},
        {"order7", "  7th-order interpolation", 44100, 256, true, true, FLUID_INTERP_7THORDER},
        {"voices64", "  64 voices", 44100, 64, true, true, FLUID_INTERP_4THORDER},
        {"rate22050", "  22.05 kHz", 22050, 256, true, true, FLUID_INTERP_4THORDER},
        {"service", "the service's choice: reverb, no chorus, 96 voices, 44.1 kHz, 4th-order", 44100, platform::synth::kVoices, true, false, FLUID_INTERP_4THORDER},
    };
    for (const Setting& s : settings) {
        int voices = 0;
        const double cost = renderCost(s, soundfont, songs, &voices);
        put(std::string("synthesis_cpu_percent_") + s.key, cost);
        put(std::string("synthesis_peak_voices_count_") + s.key, static_cast<std::size_t>(voices));
        say("  %-72s %5.2f %%  (peak %d voices)\n", s.name, cost, voices);
    }
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
    return 0;
}
