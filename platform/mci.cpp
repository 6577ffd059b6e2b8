#include "platform/mci.h"

#include "platform/midifile.h"
#include "platform/process.h"
#include "platform/soundfont.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <pthread.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform::mci {
namespace {

constexpr const char* kSystemSoundfont = "/usr/share/sounds/sf2/default-GM.sf2";
// Longer than any path plus the keywords; anything longer is not a command of ours.
constexpr std::size_t kMaxCommand = 8192;
// MIDI songs are kilobytes; reading and checking a larger file would stall the caller.
constexpr std::size_t kMaxSongBytes = std::size_t{1} << 20;

// ---- command strings ----------------------------------------------------------

enum class Verb { Open, Play, Stop, Close, Status };

struct Command {
    Verb verb{};
    std::string file;  // open
    std::string alias; // every verb
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool sameWord(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Words separated by blanks; a word in double quotes may hold blanks.
std::optional<std::vector<std::string>> split(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        if (text[i] == '"') {
            const std::size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos || close == i + 1)
                return std::nullopt;
            words.emplace_back(text.substr(i + 1, close - i - 1));
            i = close + 1;
            if (i < text.size() && !isBlank(text[i]))
                return std::nullopt;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && !isBlank(text[i]) && text[i] != '"')
            ++i;
        if (i < text.size() && text[i] == '"')
            return std::nullopt;
        words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

unsigned parse(std::string_view text, Command& command)
{
    if (text.size() > kMaxCommand)
        return UnrecognisedCommand;
    const auto words = split(text);
    if (!words || words->size() < 2)
        return UnrecognisedCommand;
    const auto& w = *words;
    if (sameWord(w[0], "open")) {
        command.verb = Verb::Open;
        command.file = w[1];
        std::optional<std::string> type, alias;
        for (std::size_t i = 2; i < w.size(); i += 2) {
            std::optional<std::string>* slot = sameWord(w[i], "type") ? &type : sameWord(w[i], "alias") ? &alias : nullptr;
            if (!slot || *slot || i + 1 >= w.size())
                return UnrecognisedCommand;
            *slot = w[i + 1];
        }
        if (!type || !alias)
            return UnrecognisedCommand;
        if (!sameWord(*type, "sequencer"))
            return UnknownDevice;
        command.alias = *alias;
        return Ok;
    }
    const struct {
        const char* word;
        Verb verb;
    } simple[] = {{"play", Verb::Play}, {"stop", Verb::Stop}, {"close", Verb::Close}};
    for (const auto& s : simple) {
        if (sameWord(w[0], s.word)) {
            if (w.size() != 2)
                return UnrecognisedCommand;
            command.verb = s.verb;
            command.alias = w[1];
            return Ok;
        }
    }
    if (sameWord(w[0], "status") && w.size() == 3 && sameWord(w[2], "mode")) {
        command.verb = Verb::Status;
        command.alias = w[1];
        return Ok;
    }
    return UnrecognisedCommand;
}

// ---- song files ---------------------------------------------------------------

std::string executableFolder()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A bare name is looked up in the current folder, beside the executable, then in the
// installed data folder; a name with a folder is taken as it stands.
std::optional<std::string> locate(const std::string& name)
{
    struct stat st {};
    if (name.find('/') != std::string::npos)
        return ::stat(name.c_str(), &st) == 0 ? std::optional(name) : std::nullopt;
    static const std::string exeFolder = executableFolder();
    std::vector<std::string> candidates{name};
    if (!exeFolder.empty())
        candidates.push_back(exeFolder + "/" + name);
    candidates.push_back(std::string(ZENTROVA_DATADIR) + "/" + name);
    for (const auto& path : candidates) {
        if (::stat(path.c_str(), &st) == 0)
            return path;
    }
    return std::nullopt;
}

// Reads and checks a song; only a regular file is ever opened, so a name can never
// reach a device or a pipe.
unsigned readSong(const std::string& name, std::vector<unsigned char>& bytes)
{
    const auto path = locate(name);
    if (!path)
        return FileNotFound;
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kMaxSongBytes)
        return CannotLoad;
    const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return CannotLoad;
    // Sized by the file, one byte over to notice a file that grows while read.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kMaxSongBytes;
    bytes.assign(ok ? static_cast<std::size_t>(st.st_size) + 1 : 0, 0);
    std::size_t got = 0;
    while (ok && got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    if (!ok || got != static_cast<std::size_t>(st.st_size) || !midifile::isPlayable(bytes.data(), bytes.size()))
        return CannotLoad;
    return Ok;
}

// ---- the synthesizer ----------------------------------------------------------

enum class EngineState { Idle, Loading, Ready, Failed };

constexpr int kSampleRate = 44100;
// The audio output is closed once it has carried a second of silence with no song
// playing: an open stream costs processor time even when it carries silence.
constexpr long kQuietFramesBeforeClosing = kSampleRate;
// Below this a sample is silence (-80 dB): the last echo of a song has died away.
constexpr float kSilence = 1e-4f;
// How often the worker looks for that quiet while the output is open.
constexpr auto kQuietCheck = std::chrono::milliseconds(200);

struct Song {
    std::string alias;
    std::vector<unsigned char> bytes; // kept until the synthesizer takes the song
    fluid_player_t* player = nullptr;
    bool playing = false; // "play" given, not stopped since, not yet at its end
    bool ended = false;
};

// Held by the audio thread while it renders, and by anyone changing the players:
// the synthesizer's player list is not safe to change while it renders.
std::mutex g_render;

// An open audio stream, fed by its own thread calling render(); closing it stops the thread.
class Output {
public:
    virtual ~Output() = default;
    // Drops what is queued but not yet heard. Never with g_render held.
    virtual void flush() {}
};

struct Service {
    std::mutex mutex; // everything below but renders
    std::condition_variable changed; // state or output changed
    std::condition_variable wake;    // something for the worker to do
    EngineState state = EngineState::Idle;
    std::string soundfont = kSystemSoundfont;
    std::string driverName; // empty: the sound server, else the sound card
    bool hooksInstalled = false;
    bool quit = false;
    // Loads the synthesizer, then opens and closes the audio output: both take
    // milliseconds that no caller may wait for.
    std::thread worker;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::unique_ptr<Output> output; // set only while open; only the worker and restart change it
    unsigned long renders = 0; // audio periods rendered, under g_render: tells when silence has gone out
    long quietFrames = 0;      // frames rendered since the last audible one, under g_render
    std::vector<std::unique_ptr<Song>> songs;
    std::function<void(std::string_view, unsigned)> observer;
};

// Never destroyed: the audio thread may still run while the process exits.
Service& service()
{
    static Service* s = new Service;
    return *s;
}

int render(void* data, int length, int, float*[], int outputs, float* out[])
{
    auto* synth = static_cast<fluid_synth_t*>(data);
    for (int i = 0; i < outputs; ++i)
        std::memset(out[i], 0, sizeof(float) * static_cast<std::size_t>(length));
    if (outputs < 2)
        return FLUID_OK;
    // Reverb and chorus are mixed into the same two channels as the dry sound.
    float* effects[4] = {out[0], out[1], out[0], out[1]};
    std::lock_guard lock(g_render);
    Service& s = service();
    ++s.renders;
    const int result = fluid_synth_process(synth, length, 4, effects, 2, out);
    float peak = 0;
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < length; ++i)
            peak = std::max(peak, std::abs(out[c][i]));
    }
    s.quietFrames = peak < kSilence ? s.quietFrames + length : 0;
    return result;
}

// What the synthesizer does per second of sound, chosen by measurement (bench/song_service):
// the chorus costs up to a fifth of the synthesis and is silent unless a song asks for it,
// the reverb is heard in every song, and cheaper interpolation or a lower rate is
// heard too. Memory is not locked: the soundfont may be large.
void applyTuning(fluid_settings_t* settings)
{
    fluid_settings_setint(settings, "synth.lock-memory", 0);
    fluid_settings_setint(settings, "synth.polyphony", kVoices);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
    fluid_settings_setint(settings, "synth.reverb.active", 1);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
}

// With the synthesizer ready: give the song a player, and start it if it was asked to play.
void attach(Service& s, Song& song)
{
    std::lock_guard lock(g_render);
    song.player = new_fluid_player(s.synth);
    if (!song.player)
        return;
    fluid_player_add_mem(song.player, song.bytes.data(), song.bytes.size());
    song.bytes = {};
    if (song.playing)
        fluid_player_play(song.player);
}

// Cuts every voice and clears the reverb and the channels for the next song. The
// reset only takes once the cut voices have been rendered out, hence the short
// render into a scratch buffer in between. Call with g_render held.
void silence(Service& s)
{
    if (!s.synth)
        return;
    fluid_synth_all_sounds_off(s.synth, -1);
    float left[64], right[64];
    float* out[2] = {left, right};
    float* effects[4] = {left, right, left, right};
    fluid_synth_process(s.synth, 64, 4, effects, 2, out);
    fluid_synth_system_reset(s.synth);
}

// A playing song whose player has run out of events is at its end.
void refresh(Song& song)
{
    if (song.playing && song.player && fluid_player_get_status(song.player) == FLUID_PLAYER_DONE) {
        song.playing = false;
        song.ended = true;
    }
}

bool anySongPlaying(Service& s)
{
    bool playing = false;
    for (auto& song : s.songs) {
        refresh(*song);
        playing = playing || song->playing;
    }
    return playing;
}

// The sound server, written to directly. Queues about 93 ms, enough to ride out a
// busy moment and asked for in halves, so the sound wakes this process some 22 times
// a second; a stop or close drops the queue, so the silence is heard at once. The
// server's requests are answered on the sound server library's own thread, which
// renders straight into the stream's buffer: one thread wakes per request.
class ServerOutput final : public Output {
public:
    static std::unique_ptr<Output> open(fluid_synth_t* synth)
    {
        std::unique_ptr<ServerOutput> output(new ServerOutput(synth));
        return output->start() ? std::move(output) : nullptr;
    }
    ~ServerOutput() override
    {
        if (!loop_)
            return;
        pa_threaded_mainloop_lock(loop_); // never inside a request: the library holds the lock then
        if (stream_) {
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }

    void flush() override
    {
        pa_threaded_mainloop_lock(loop_);
        if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr))
            pa_operation_unref(op);
        pa_threaded_mainloop_unlock(loop_);
    }

private:
    static constexpr std::uint32_t kChunk = 2048; // frames asked for at a time
    static constexpr std::uint32_t kFrameBytes = 2 * sizeof(float);

    explicit ServerOutput(fluid_synth_t* synth) : synth_(synth), left_(2 * kChunk), right_(2 * kChunk) {}

    // Connects and waits, with the library's thread running, until the stream plays or fails.
    bool start()
    {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_)
            return false;
        pa_threaded_mainloop_set_name(loop_, "zv-sound");
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Zentrova");
        if (!context_)
            return false;
        pa_context_set_state_callback(context_, onChange, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
            return false;
        pa_threaded_mainloop_lock(loop_);
        const bool ok = pa_threaded_mainloop_start(loop_) >= 0 && connected() && play();
        pa_threaded_mainloop_unlock(loop_);
        return ok;
    }

    bool connected()
    {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY)
                return true;
            if (!PA_CONTEXT_IS_GOOD(state))
                return false;
            pa_threaded_mainloop_wait(loop_);
        }
    }

    bool play()
    {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kSampleRate, 2};
        stream_ = pa_stream_new(context_, "Music", &spec, nullptr);
        if (!stream_)
            return false;
        pa_stream_set_state_callback(stream_, onChange, this);
        pa_stream_set_write_callback(stream_, onRequest, this);
        pa_buffer_attr buffer{};
        buffer.maxlength = static_cast<std::uint32_t>(-1);
        buffer.tlength = 2 * kChunk * kFrameBytes;
        buffer.minreq = kChunk * kFrameBytes;
        buffer.prebuf = static_cast<std::uint32_t>(-1);
        buffer.fragsize = static_cast<std::uint32_t>(-1);
        if (pa_stream_connect_playback(stream_, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0)
            return false;
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY)
                return true;
            if (!PA_STREAM_IS_GOOD(state))
                return false;
            pa_threaded_mainloop_wait(loop_);
        }
    }

    static void onChange(pa_context*, void* self) { pa_threaded_mainloop_signal(static_cast<ServerOutput*>(self)->loop_, 0); }
    static void onChange(pa_stream*, void* self) { pa_threaded_mainloop_signal(static_cast<ServerOutput*>(self)->loop_, 0); }

    // The server has room for bytes more: fill it. A server that goes away asks no more: silence.
    static void onRequest(pa_stream* stream, std::size_t bytes, void* data)
    {
        auto* self = static_cast<ServerOutput*>(data);
        if (!self->prioritised_) {
            self->prioritised_ = true;
            // As FluidSynth's own audio threads: real-time when the system allows it.
            sched_param priority{};
            priority.sched_priority = 60;
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
        }
        while (bytes >= kFrameBytes) {
            void* buffer = nullptr;
            std::size_t size = bytes;
            if (pa_stream_begin_write(stream, &buffer, &size) < 0 || !buffer)
                return;
            // A request is a little over the chunk as often as not: one render takes it all.
            const std::size_t frames = std::min<std::size_t>(size / kFrameBytes, self->left_.size());
            float* out[2] = {self->left_.data(), self->right_.data()};
            render(self->synth_, static_cast<int>(frames), 0, nullptr, 2, out);
            auto* interleaved = static_cast<float*>(buffer);
            for (std::size_t i = 0; i < frames; ++i) {
                interleaved[2 * i] = self->left_[i];
                interleaved[2 * i + 1] = self->right_[i];
            }
            if (pa_stream_write(stream, buffer, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            bytes -= frames * kFrameBytes;
        }
    }

    fluid_synth_t* synth_;
    std::vector<float> left_, right_;
    bool prioritised_ = false;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
};

// Any other output FluidSynth has: the sound card without a sound server.
class DriverOutput final : public Output {
public:
    explicit DriverOutput(fluid_audio_driver_t* driver) : driver_(driver) {}
    ~DriverOutput() override { delete_fluid_audio_driver(driver_); }

private:
    fluid_audio_driver_t* driver_;
};

// The sound server when one answers, else the sound card; or the named FluidSynth driver.
std::unique_ptr<Output> openOutput(fluid_settings_t* settings, fluid_synth_t* synth, const std::string& driverName)
{
    if (driverName.empty()) {
        if (auto server = ServerOutput::open(synth))
            return server;
    }
    fluid_settings_setstr(settings, "audio.driver", driverName.empty() ? "alsa" : driverName.c_str());
    // About 46 ms queued: the card plays all but one of its periods, and a close is
    // silent well within 100 ms without a way to drop what is queued.
    fluid_settings_setint(settings, "audio.period-size", 1024);
    fluid_settings_setint(settings, "audio.periods", 3);
    fluid_audio_driver_t* driver = new_fluid_audio_driver2(settings, render, synth);
    return driver ? std::make_unique<DriverOutput>(driver) : nullptr;
}

// Soundfont, then a first audio output (an output that cannot open is known before
// any song waits on it), then the songs that wait for it.
bool load(Service& s, std::unique_lock<std::mutex>& lock)
{
    const std::string soundfont = s.soundfont;
    const std::string driverName = s.driverName;
    const bool silent = driverName == "none";
    lock.unlock();
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = nullptr;
    std::unique_ptr<Output> output;
    if (settings) {
        applyTuning(settings);
        synth = new_fluid_synth(settings);
        if (synth)
            soundfont::addLoader(synth);
    }
    const bool loaded = synth && fluid_synth_sfload(synth, soundfont.c_str(), 1) != FLUID_FAILED
        && fluid_synth_sfcount(synth) > 0;
    if (loaded && !silent)
        output = openOutput(settings, synth, driverName);
    lock.lock();
    if (!loaded || (!output && !silent)) {
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
        s.state = EngineState::Failed;
        s.changed.notify_all();
        return false;
    }
    {
        std::lock_guard renderLock(g_render);
        s.quietFrames = 0;
    }
    s.settings = settings;
    s.synth = synth;
    s.output = std::move(output);
    s.state = EngineState::Ready;
    for (auto& song : s.songs)
        attach(s, *song);
    s.changed.notify_all();
    return true;
}

// The worker: loads the synthesizer, then keeps an audio output open exactly while
// something sounds: a song plays, or its last notes and their echo die away.
void work()
{
    Service& s = service();
    std::unique_lock lock(s.mutex);
    const auto untilQuit = [&] { s.wake.wait(lock, [&] { return s.quit; }); };
    if (!load(s, lock) || s.driverName == "none") {
        untilQuit();
        return;
    }
    while (!s.quit) {
        const bool playing = anySongPlaying(s);
        if (s.output) {
            long quietFrames;
            {
                std::lock_guard renderLock(g_render);
                quietFrames = s.quietFrames;
            }
            if (!playing && quietFrames >= kQuietFramesBeforeClosing) {
                std::unique_ptr<Output> output = std::move(s.output);
                lock.unlock(); // waits for the audio thread's last period
                output.reset();
                lock.lock();
                s.changed.notify_all();
                continue;
            }
            s.wake.wait_for(lock, kQuietCheck, [&] { return s.quit; });
        } else if (playing) {
            {
                std::lock_guard renderLock(g_render);
                s.quietFrames = 0;
            }
            lock.unlock();
            std::unique_ptr<Output> output = openOutput(s.settings, s.synth, s.driverName);
            lock.lock();
            const bool opened = output != nullptr;
            if (opened)
                s.output = std::move(output);
            else
                s.state = EngineState::Failed; // the sound server or card went away
            s.changed.notify_all();
            if (!opened) {
                untilQuit();
                return;
            }
        } else {
            s.wake.wait(lock, [&] { return s.quit || anySongPlaying(s); });
        }
    }
}

// Silence at once; at the end of the process, let the silence reach the speakers
// rather than cut the sound off mid-wave.
void endOfProcess()
{
    Service& s = service();
    std::unique_lock lock(s.mutex);
    if (s.state != EngineState::Ready)
        return;
    unsigned long before;
    {
        std::lock_guard renderLock(g_render);
        for (auto& song : s.songs) {
            if (song->player)
                fluid_player_stop(song->player);
        }
        silence(s);
        before = s.renders;
    }
    if (!s.output)
        return;
    for (int i = 0; i < 40; ++i) {
        {
            std::lock_guard renderLock(g_render);
            if (s.renders >= before + 3)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void startLocked(Service& s)
{
    if (s.state != EngineState::Idle)
        return;
    if (!s.hooksInstalled) {
        s.hooksInstalled = true;
        process::atEndNow(endOfProcess);
        // Without a sound server or card both libraries would print their attempts on
        // standard error; the answer "no output device" says it all.
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, nullptr, nullptr);
        snd_lib_error_set_handler(ignoreAlsaMessage);
    }
    // A missing soundfont is known at once; everything slow happens in the background.
    struct stat st {};
    if (::stat(s.soundfont.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(s.soundfont.c_str(), R_OK) != 0) {
        s.state = EngineState::Failed;
        return;
    }
    s.state = EngineState::Loading;
    s.worker = std::thread(work);
}

Song* find(Service& s, const std::string& alias)
{
    for (auto& song : s.songs) {
        if (sameWord(song->alias, alias))
            return song.get();
    }
    return nullptr;
}

void closeLocked(Service& s, Song& song)
{
    if (song.player) {
        std::lock_guard lock(g_render);
        fluid_player_stop(song.player);
        delete_fluid_player(song.player);
        song.player = nullptr;
        silence(s);
        // The next song reads in the samples it plays; memory need not keep every song's.
        soundfont::releaseSamples(s.synth);
    }
    if (s.output)
        s.output->flush();
    s.songs.erase(std::find_if(s.songs.begin(), s.songs.end(), [&](const auto& p) { return p.get() == &song; }));
}

unsigned putReply(const char* text, char* reply, std::size_t replyLength)
{
    if (!reply || !replyLength)
        return Ok;
    const std::size_t n = std::strlen(text);
    if (n >= replyLength)
        return ReplyTooSmall;
    std::memcpy(reply, text, n + 1);
    return Ok;
}

unsigned execute(const Command& command, char* reply, std::size_t replyLength)
{
    Service& s = service();
    std::unique_lock lock(s.mutex);
    Song* song = find(s, command.alias);
    if (command.verb == Verb::Open) {
        if (song)
            return AliasInUse;
        if (s.state == EngineState::Failed)
            return NoOutputDevice;
        lock.unlock(); // the file is read without holding up the audio thread or the start
        auto fresh = std::make_unique<Song>();
        fresh->alias = command.alias;
        if (const unsigned error = readSong(command.file, fresh->bytes))
            return error;
        lock.lock();
        if (find(s, command.alias))
            return AliasInUse;
        startLocked(s); // only a song to play is worth a synthesizer
        if (s.state == EngineState::Failed)
            return NoOutputDevice;
        if (s.state == EngineState::Ready)
            attach(s, *fresh);
        s.songs.push_back(std::move(fresh));
        return Ok;
    }
    if (!song)
        return UnknownDevice;
    refresh(*song);
    switch (command.verb) {
    case Verb::Play:
        if (s.state == EngineState::Failed)
            return NoOutputDevice;
        if (!song->ended && !song->playing) {
            song->playing = true;
            if (song->player) {
                std::lock_guard renderLock(g_render);
                fluid_player_play(song->player);
            }
            s.wake.notify_all(); // the output may need opening
        }
        return Ok;
    case Verb::Stop:
        if (song->playing) {
            song->playing = false;
            if (song->player) {
                std::lock_guard renderLock(g_render);
                fluid_player_stop(song->player);
                fluid_synth_all_sounds_off(s.synth, -1); // channels kept, for a later play
            }
            if (s.output)
                s.output->flush();
        }
        return Ok;
    case Verb::Close:
        closeLocked(s, *song);
        return Ok;
    case Verb::Status:
        return putReply(song->playing && s.state != EngineState::Failed ? "playing" : "stopped", reply, replyLength);
    case Verb::Open:
        break;
    }
    return UnrecognisedCommand;
}

} // namespace

unsigned mciSendString(const char* command, char* reply, std::size_t replyLength, void*)
{
    if (reply && replyLength)
        reply[0] = '\0';
    const std::string_view text = command ? std::string_view(command, ::strnlen(command, kMaxCommand + 1)) : std::string_view();
    Command parsed;
    unsigned result = parse(text, parsed);
    if (result == Ok)
        result = execute(parsed, reply, replyLength);
    std::function<void(std::string_view, unsigned)> observer;
    {
        std::lock_guard lock(service().mutex);
        observer = service().observer;
    }
    if (observer)
        observer(text, result);
    return result;
}

void prepare()
{
    Service& s = service();
    std::lock_guard lock(s.mutex);
    startLocked(s);
}

namespace testing {

void setObserver(std::function<void(std::string_view, unsigned)> observer)
{
    std::lock_guard lock(service().mutex);
    service().observer = std::move(observer);
}

void restart(const std::string& soundfont, const std::string& driver)
{
    Service& s = service();
    std::unique_lock lock(s.mutex);
    s.quit = true;
    s.wake.notify_all();
    std::thread worker = std::move(s.worker);
    lock.unlock(); // the worker may be loading, or opening or closing the output
    if (worker.joinable())
        worker.join();
    lock.lock();
    std::unique_ptr<Output> output = std::move(s.output);
    lock.unlock(); // the audio thread must be able to finish its period
    output.reset();
    lock.lock();
    for (auto& song : s.songs) {
        if (song->player)
            delete_fluid_player(song->player);
    }
    s.songs.clear();
    if (s.synth)
        delete_fluid_synth(s.synth);
    if (s.settings)
        delete_fluid_settings(s.settings);
    s.synth = nullptr;
    s.settings = nullptr;
    s.soundfont = soundfont.empty() ? kSystemSoundfont : soundfont;
    s.driverName = driver;
    s.state = EngineState::Idle;
    s.quit = false;
}

bool started()
{
    std::lock_guard lock(service().mutex);
    return service().state != EngineState::Idle;
}

bool waitForOutput(bool open, int timeoutMs)
{
    Service& s = service();
    std::unique_lock lock(s.mutex);
    return s.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return (s.output != nullptr) == open; });
}

bool waitUntilReady(int timeoutMs)
{
    Service& s = service();
    std::unique_lock lock(s.mutex);
    startLocked(s);
    s.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return s.state != EngineState::Loading; });
    return s.state == EngineState::Ready;
}

void closeAll()
{
    Service& s = service();
    std::lock_guard lock(s.mutex);
    while (!s.songs.empty())
        closeLocked(s, *s.songs.back());
}

} // namespace testing

} // namespace platform::mci
