#include "platform/synth.h"

#include "platform/process.h"
#include "platform/soundout.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <malloc.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform::synth {

// Loading: the soundfont loads, or the first output is tried. NoDevice: no output could
// be had yet, and the synthesizer is let go until one can. Failed: no usable soundfont.
enum class State { Idle, Loading, Ready, NoDevice, Failed };

struct Track {
    // Under the service's mutex.
    bool playing = false; // "play" given, not stopped since, not yet at its end
    bool ended = false;
    // Under g_render, touched only by queued changes and renders.
    std::vector<unsigned char> bytes; // until the synthesizer takes the song
    fluid_player_t* player = nullptr;
    bool running = false; // its player was last told to play
    // Set by a render that saw the running player run out of events.
    std::atomic<bool> atEnd{false};
};

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kSystemSoundfont = "/usr/share/sounds/sf2/default-GM.sf2";
// The audio output is closed once it has carried a second of silence with no song
// playing: an open stream costs processor time even when it carries silence.
constexpr long kQuietFramesBeforeClosing = soundout::kSampleRate;
// Below this a sample is silence (-80 dB): the last echo of a song has died away.
constexpr float kSilence = 1e-4f;
// How often the worker looks for that quiet while the output is open.
constexpr auto kQuietCheck = std::chrono::milliseconds(200);
// While a song should sound and no output opens (the sound server restarts), another
// try every few seconds; a play or a refused command asks for one sooner, but never
// more often than this.
constexpr auto kRetryEvery = std::chrono::seconds(2);
constexpr auto kRetryAtLeast = std::chrono::milliseconds(250);

// ---- the render side ------------------------------------------------------------

// Held while the synthesizer renders and while its players change: neither its player
// list nor its channels may change under a render. Nobody but a render ever waits for
// it: changes are queued (post) and made by whoever holds it next.
std::mutex g_render;
fluid_synth_t* g_synth = nullptr; // under g_render
// Made on first use, so that a song may play from another file's static initializer,
// and never destroyed, as the service below: the audio thread may still render while a
// toolkit's exit() runs the destructors of the process.
std::vector<std::shared_ptr<Track>>& attached() // tracks with a player, under g_render
{
    static auto* tracks = new std::vector<std::shared_ptr<Track>>;
    return *tracks;
}

std::mutex g_queueMutex;
std::vector<std::function<void()>>& queue() // changes waiting for g_render
{
    static auto* changes = new std::vector<std::function<void()>>;
    return *changes;
}

std::atomic<unsigned long> g_renders{0}; // periods rendered: tells when silence has gone out
std::atomic<long> g_quietFrames{0};      // frames rendered since the last audible one
std::atomic<bool> g_rendering{false};

// With g_render held: makes the queued changes; true when there were any.
bool runQueue()
{
    std::vector<std::function<void()>> changes;
    {
        std::lock_guard lock(g_queueMutex);
        changes.swap(queue());
    }
    for (auto& change : changes)
        change();
    return !changes.empty();
}

// Makes the queued changes now if no render is in progress. Otherwise the render makes
// them when it ends: every holder of g_render looks at the queue again after letting
// it go, so no change is left behind.
void drain()
{
    for (;;) {
        {
            std::unique_lock lock(g_render, std::try_to_lock);
            if (!lock)
                return;
            runQueue();
        }
        std::lock_guard lock(g_queueMutex);
        if (queue().empty())
            return;
    }
}

void post(std::function<void()> change)
{
    {
        std::lock_guard lock(g_queueMutex);
        queue().push_back(std::move(change));
    }
    drain();
}

// Cuts every voice and clears the reverb and the channels for the next song; channels
// back on their first program let the samples of the others go. The reset only takes
// once the cut voices have been rendered out, hence the short render into a scratch
// buffer in between. With g_render held.
void silence()
{
    if (!g_synth)
        return;
    fluid_synth_all_sounds_off(g_synth, -1);
    float left[64], right[64];
    float* out[2] = {left, right};
    float* effects[4] = {left, right, left, right};
    fluid_synth_process(g_synth, 64, 4, effects, 2, out);
    fluid_synth_system_reset(g_synth);
}

void render(float* left, float* right, int frames)
{
    std::fill(left, left + frames, 0.f);
    std::fill(right, right + frames, 0.f);
    {
        std::lock_guard lock(g_render);
        g_rendering = true;
        runQueue();
        if (g_synth) {
            // Reverb and chorus are mixed into the same two channels as the dry sound.
            float* out[2] = {left, right};
            float* effects[4] = {left, right, left, right};
            fluid_synth_process(g_synth, frames, 4, effects, 2, out);
        }
        float peak = 0;
        for (int i = 0; i < frames; ++i)
            peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
        g_quietFrames = peak < kSilence ? g_quietFrames + frames : 0;
        for (auto& track : attached()) {
            if (track->running && fluid_player_get_status(track->player) == FLUID_PLAYER_DONE) {
                track->running = false;
                track->atEnd = true;
            }
        }
        ++g_renders;
        g_rendering = false;
    }
    drain();
}

// ---- changes to the players, queued -------------------------------------------------

void attach(const std::shared_ptr<Track>& track, bool play)
{
    post([track, play] {
        if (!g_synth || track->player)
            return;
        track->player = new_fluid_player(g_synth);
        if (!track->player)
            return;
        fluid_player_add_mem(track->player, track->bytes.data(), track->bytes.size());
        track->bytes = {};
        attached().push_back(track);
        if (play) {
            fluid_player_play(track->player);
            track->running = true;
        }
    });
}

void playPlayer(const std::shared_ptr<Track>& track)
{
    post([track] {
        if (track->player) {
            fluid_player_play(track->player);
            track->running = true;
        }
    });
}

void stopPlayer(const std::shared_ptr<Track>& track)
{
    post([track] {
        if (track->player) {
            fluid_player_stop(track->player);
            track->running = false;
            fluid_synth_all_sounds_off(g_synth, -1); // channels kept, for a later play
        }
    });
}

void dropPlayer(const std::shared_ptr<Track>& track)
{
    post([track] {
        if (!track->player)
            return;
        fluid_player_stop(track->player);
        delete_fluid_player(track->player);
        track->player = nullptr;
        track->running = false;
        attached().erase(std::remove(attached().begin(), attached().end(), track), attached().end());
        silence();
    });
}

// ---- the service ------------------------------------------------------------------

struct Service {
    std::mutex mutex;                // everything below
    std::condition_variable changed; // state or output changed
    std::condition_variable wake;    // something for the worker to do
    State state = State::Idle;
    std::string soundfont = kSystemSoundfont;
    std::string driverName; // empty: the sound server, else the sound card
    bool hooksInstalled = false;
    bool quit = false;
    // Loads the synthesizer, then opens and closes the audio output: both take
    // milliseconds that no caller may wait for.
    std::thread worker;
    fluid_settings_t* settings = nullptr; // the synthesizer itself is g_synth
    std::unique_ptr<soundout::Output> output; // set only while open; only the worker and restart change it
    std::vector<std::shared_ptr<Track>> tracks;
    // Tries at an output: asked for by a play or a refused command (counted), how many
    // had been asked for when the last was made, and when.
    unsigned long requests = 0;
    unsigned long requestsTried = 0;
    Clock::time_point lastTry{};
    // Once the sound server has carried our songs, a lost output waits for it: the
    // sound card is the server's, and taking it from under it would keep it off.
    bool serverOnly = false;
};

// Never destroyed: the audio thread may still run while the process exits.
Service& service()
{
    static Service* s = new Service;
    return *s;
}

// What the synthesizer does per second of sound, chosen by measurement (bench/song_service):
// the chorus costs up to a fifth of the synthesis and is silent unless a song asks for it,
// the reverb is heard in every song, and cheaper interpolation or a lower rate is
// heard too. Only the samples of the programs the channels have chosen are read in, so a
// large soundfont costs memory for one song's instruments, not for all of them; memory
// is not locked for the same reason.
void applyTuning(fluid_settings_t* settings)
{
    fluid_settings_setint(settings, "synth.lock-memory", 0);
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(settings, "synth.polyphony", kVoices);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_settings_setnum(settings, "synth.sample-rate", soundout::kSampleRate);
    fluid_settings_setint(settings, "synth.reverb.active", 1);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
}

// A playing song whose player has run out of events is at its end.
void refresh(Track& track)
{
    if (track.playing && track.atEnd) {
        track.playing = false;
        track.ended = true;
    }
}

bool anyPlaying(Service& s)
{
    bool playing = false;
    for (auto& track : s.tracks) {
        refresh(*track);
        playing = playing || track->playing;
    }
    return playing;
}

// Songs can be opened and played: a soundfont that loads, and an output had or awaited.
bool canSound(State state)
{
    return state != State::Failed && state != State::NoDevice;
}

// Asks the worker to try an output again, as soon as a try is due.
void askForOutput(Service& s)
{
    ++s.requests;
    s.wake.notify_all();
}

bool tryAskedFor(const Service& s)
{
    return s.requests != s.requestsTried;
}

// Hands every song to the synthesizer, now that it can sound.
void attachAll(Service& s)
{
    for (auto& track : s.tracks)
        attach(track, track->playing);
}

// Called on an output's own thread when its sound server goes away. The worker looks
// at its output every kQuietCheck anyway, so a wake-up missed here costs no more.
void outputLost()
{
    service().wake.notify_all();
}

// Makes the synthesizer with the soundfont; false when the soundfont does not load.
bool loadSynth(Service& s, std::unique_lock<std::mutex>& lock)
{
    const std::string soundfont = s.soundfont;
    if (!s.settings) {
        s.settings = new_fluid_settings();
        if (s.settings)
            applyTuning(s.settings);
    }
    fluid_settings_t* settings = s.settings;
    lock.unlock();
    fluid_synth_t* synth = settings ? new_fluid_synth(settings) : nullptr;
    const bool loaded = synth && fluid_synth_sfload(synth, soundfont.c_str(), 1) != FLUID_FAILED
        && fluid_synth_sfcount(synth) > 0;
    if (!loaded && synth) {
        delete_fluid_synth(synth);
        synth = nullptr;
    }
    // Reading the soundfont's tables leaves megabytes of freed scratch in the heap.
    ::malloc_trim(0);
    {
        std::lock_guard renderLock(g_render);
        g_synth = synth;
        g_quietFrames = 0;
    }
    lock.lock();
    return loaded;
}

// Lets the synthesizer go: while no output can be had, so that a machine without sound
// pays nothing for it, and for a restart. With the service's lock held.
void releaseSynth()
{
    fluid_synth_t* synth = nullptr;
    {
        std::lock_guard renderLock(g_render);
        runQueue();
        synth = std::exchange(g_synth, nullptr);
    }
    if (synth)
        delete_fluid_synth(synth);
    ::malloc_trim(0);
}

// Tries to open an output. The first try, and the first to succeed after none could
// be had, make the synthesizer ready and hand it the songs that wait. With the lock held.
void tryOutput(Service& s, std::unique_lock<std::mutex>& lock)
{
    s.lastTry = Clock::now();
    s.requestsTried = s.requests;
    lock.unlock();
    std::unique_ptr<soundout::Output> output = soundout::open(s.settings, render, outputLost, s.driverName, s.serverOnly);
    lock.lock();
    if (!output) {
        if (s.state == State::Loading) {
            releaseSynth();
            s.state = State::NoDevice;
        }
        s.changed.notify_all();
        return;
    }
    const bool handOver = s.state != State::Ready;
    if (s.state == State::NoDevice) {
        s.state = State::Loading; // songs may be opened again while the soundfont loads
        s.changed.notify_all();
        if (s.quit || !loadSynth(s, lock)) {
            lock.unlock();
            output.reset();
            lock.lock();
            s.state = s.quit ? State::NoDevice : State::Failed;
            s.changed.notify_all();
            return;
        }
    }
    s.serverOnly = s.serverOnly || output->toServer();
    g_quietFrames = 0;
    s.output = std::move(output);
    s.state = State::Ready;
    if (handOver)
        attachAll(s);
    // The new output has queued silence while the songs waited: a song asked to play
    // is heard at once, not after it. An output opened again after a loss carries the
    // songs on from where they were, and keeps every note of that.
    if (handOver && anyPlaying(s))
        s.output->flush();
    s.changed.notify_all();
}

// The worker: loads the synthesizer, then keeps an audio output open exactly while
// something sounds: a song plays, or its last notes and their echo die away. An output
// that is lost is dropped at once; while a song should sound and none is open, one is
// tried again at every play and every few seconds.
void work()
{
    Service& s = service();
    std::unique_lock lock(s.mutex);
    const auto untilQuit = [&] { s.wake.wait(lock, [&] { return s.quit; }); };
    if (!loadSynth(s, lock)) {
        s.state = State::Failed;
        s.changed.notify_all();
        untilQuit();
        return;
    }
    if (s.driverName == "none") {
        s.state = State::Ready;
        attachAll(s);
        s.changed.notify_all();
        untilQuit();
        return;
    }
    while (!s.quit && s.state != State::Failed) {
        if (s.output) {
            const bool lost = s.output->lost();
            if (lost || (!anyPlaying(s) && g_quietFrames >= kQuietFramesBeforeClosing)) {
                std::unique_ptr<soundout::Output> output = std::move(s.output);
                lock.unlock(); // waits for the audio thread's last period
                output.reset();
                lock.lock();
                s.changed.notify_all();
                continue;
            }
            s.wake.wait_for(lock, kQuietCheck, [&] { return s.quit || s.output->lost(); });
            continue;
        }
        // The first try is made at once: an output that cannot open is known before
        // any song waits on it. After that, only a song that should sound, or a
        // command refused for want of an output, is worth a try.
        const bool first = s.state == State::Loading;
        if (!first && !anyPlaying(s) && !(s.state == State::NoDevice && tryAskedFor(s))) {
            const unsigned long seen = s.requests;
            s.wake.wait(lock, [&] { return s.quit || s.requests != seen || anyPlaying(s); });
            continue;
        }
        const auto due = s.lastTry + (tryAskedFor(s) ? kRetryAtLeast : kRetryEvery);
        if (!first && Clock::now() < due) {
            const unsigned long seen = s.requests;
            s.wake.wait_until(lock, due, [&] { return s.quit || s.requests != seen; });
            continue;
        }
        tryOutput(s, lock);
    }
    untilQuit();
}

// Silence at once; at the end of the process, let the silence reach the speakers
// rather than cut the sound off mid-wave, but never wait long for it.
void endOfProcess()
{
    Service& s = service();
    std::unique_lock lock(s.mutex);
    if (s.state != State::Ready)
        return;
    auto silencedAt = std::make_shared<std::atomic<unsigned long>>(~0ul);
    post([silencedAt] {
        for (auto& track : attached()) {
            fluid_player_stop(track->player);
            track->running = false;
        }
        silence();
        *silencedAt = g_renders.load();
    });
    if (!s.output)
        return;
    s.output->flush();
    for (int i = 0; i < 40; ++i) {
        const unsigned long at = *silencedAt;
        if (at != ~0ul && g_renders >= at + 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
void ignoreLibraryMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void startLocked(Service& s)
{
    if (s.state != State::Idle)
        return;
    if (!s.hooksInstalled) {
        s.hooksInstalled = true;
        process::atEndNow(endOfProcess);
        // Without a sound server or card both libraries would print their attempts on
        // standard error; the answer "no output device" says it all.
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, nullptr, nullptr);
        snd_lib_error_set_handler(ignoreAlsaMessage);
        // FluidSynth reads soundfonts through the instrument-patch library, which
        // complains about a file it cannot read through GLib, in no domain of its own.
        g_log_set_handler(nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                          ignoreLibraryMessage, nullptr);
    }
    // A missing soundfont is known at once; everything slow happens in the background.
    struct stat st {};
    if (::stat(s.soundfont.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(s.soundfont.c_str(), R_OK) != 0) {
        s.state = State::Failed;
        return;
    }
    s.state = State::Loading;
    s.worker = std::thread(work);
}

// Drops what the output has queued, unless another song is still playing: a song just
// started is then heard at once, not after the queue.
void flushUnlessPlaying(Service& s)
{
    if (s.output && !anyPlaying(s))
        s.output->flush();
}

} // namespace

bool start()
{
    Service& s = service();
    std::lock_guard lock(s.mutex);
    startLocked(s);
    return canSound(s.state);
}

bool usable()
{
    Service& s = service();
    std::lock_guard lock(s.mutex);
    if (s.state == State::NoDevice)
        askForOutput(s); // a sound server may have come up since
    return canSound(s.state);
}

std::shared_ptr<Track> add(std::vector<unsigned char> bytes)
{
    Service& s = service();
    std::lock_guard lock(s.mutex);
    auto track = std::make_shared<Track>();
    track->bytes = std::move(bytes);
    s.tracks.push_back(track);
    if (s.state == State::Ready)
        attach(track, false);
    return track;
}

void play(const std::shared_ptr<Track>& track)
{
    Service& s = service();
    std::lock_guard lock(s.mutex);
    refresh(*track);
    if (track->ended || track->playing)
        return;
    flushUnlessPlaying(s);
    track->playing = true;
    if (s.state == State::Ready)
        playPlayer(track);
    if (s.state == State::Ready && !s.output)
        askForOutput(s);
    else
        s.wake.notify_all();
}

void stop(const std::shared_ptr<Track>& track)
{
    Service& s = service();
    std::lock_guard lock(s.mutex);
    refresh(*track);
    if (!track->playing)
        return;
    track->playing = false;
    if (s.state == State::Ready)
        stopPlayer(track);
    flushUnlessPlaying(s);
}

void remove(const std::shared_ptr<Track>& track)
{
    Service& s = service();
    std::lock_guard lock(s.mutex);
    s.tracks.erase(std::remove(s.tracks.begin(), s.tracks.end(), track), s.tracks.end());
    dropPlayer(track);
    flushUnlessPlaying(s);
}

bool playing(const std::shared_ptr<Track>& track)
{
    Service& s = service();
    std::lock_guard lock(s.mutex);
    refresh(*track);
    return track->playing && canSound(s.state);
}

namespace testing {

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
    std::unique_ptr<soundout::Output> output = std::move(s.output);
    lock.unlock(); // the audio thread must be able to finish its period
    output.reset();
    lock.lock();
    {
        std::lock_guard renderLock(g_render);
        runQueue();
        for (auto& track : attached()) {
            delete_fluid_player(track->player);
            track->player = nullptr;
        }
        attached().clear();
    }
    releaseSynth();
    s.tracks.clear();
    if (s.settings)
        delete_fluid_settings(s.settings);
    s.settings = nullptr;
    s.soundfont = soundfont.empty() ? kSystemSoundfont : soundfont;
    s.driverName = driver;
    s.state = State::Idle;
    s.quit = false;
    s.requests = 0;
    s.requestsTried = 0;
    s.lastTry = {};
    s.serverOnly = false;
}

bool started()
{
    std::lock_guard lock(service().mutex);
    return service().state != State::Idle;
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
    s.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return s.state != State::Loading; });
    return s.state == State::Ready;
}

bool rendering() { return g_rendering; }

} // namespace testing

} // namespace platform::synth
