#include "platform/soundout.h"

#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace platform::soundout {
namespace {

// The sound server, written to directly. Half a second is queued, with a small minimum
// request: the server then gives the sink a buffer of some 190 ms and asks for sound
// about five times a second, so that it, the sound card and this process sleep in
// between, and a busy moment of the server or of this process is ridden out. (A minimum
// request of half the queue left the sink nothing and drove it at its floor of half a
// millisecond.) A play or a stop flushes the queue, so the change is heard at once.
// Requests are answered on the sound library's own thread, rendering straight into the
// stream's buffer.
class ServerOutput final : public Output {
public:
    static std::unique_ptr<Output> open(Render render, Lost onLost)
    {
        std::unique_ptr<ServerOutput> output(new ServerOutput(render, onLost));
        return output->start() ? std::move(output) : nullptr;
    }
    ~ServerOutput() override
    {
        if (loop_) {
            pa_threaded_mainloop_lock(loop_); // never inside a request: the library holds the lock then
            if (doorbellEvent_)
                pa_threaded_mainloop_get_api(loop_)->io_free(doorbellEvent_);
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
        if (doorbell_ >= 0)
            ::close(doorbell_);
    }

    // Taking the library's lock would wait for a render in progress, however slow:
    // the library's thread is rung instead and flushes when it is free.
    void flush() override
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(doorbell_, &one, sizeof one);
    }

    bool lost() const override { return lost_; }
    bool toServer() const override { return true; }

private:
    static constexpr std::uint32_t kQueueFrames = kSampleRate / 2;
    static constexpr std::uint32_t kRequestFrames = kQueueFrames / 8;
    static constexpr std::uint32_t kFrameBytes = 2 * sizeof(float);

    ServerOutput(Render render, Lost onLost) : render_(render), onLost_(onLost), left_(kQueueFrames), right_(kQueueFrames) {}

    // Connects and waits, with the library's thread running, until the stream plays or fails.
    bool start()
    {
        doorbell_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        loop_ = doorbell_ >= 0 ? pa_threaded_mainloop_new() : nullptr;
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
        doorbellEvent_ = pa_threaded_mainloop_get_api(loop_)->io_new(pa_threaded_mainloop_get_api(loop_), doorbell_,
                                                                     PA_IO_EVENT_INPUT, onDoorbell, this);
        const bool ok = doorbellEvent_ && pa_threaded_mainloop_start(loop_) >= 0 && connected() && play();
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
        buffer.tlength = kQueueFrames * kFrameBytes;
        buffer.minreq = kRequestFrames * kFrameBytes;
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

    static void onChange(pa_context* context, void* data)
    {
        auto* self = static_cast<ServerOutput*>(data);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            self->lose();
        pa_threaded_mainloop_signal(self->loop_, 0);
    }
    static void onChange(pa_stream* stream, void* data)
    {
        auto* self = static_cast<ServerOutput*>(data);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            self->lose();
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    // A server that goes away (a crash, an upgrade, a restart) takes the connection
    // and the stream with it: whoever opened this one is told, to open another.
    void lose()
    {
        if (!lost_.exchange(true) && onLost_)
            onLost_();
    }

    static void onDoorbell(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* data)
    {
        auto* self = static_cast<ServerOutput*>(data);
        std::uint64_t rings = 0;
        [[maybe_unused]] const ssize_t n = ::read(fd, &rings, sizeof rings);
        if (pa_operation* op = pa_stream_flush(self->stream_, nullptr, nullptr))
            pa_operation_unref(op);
    }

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
            const std::size_t frames = std::min<std::size_t>(size / kFrameBytes, self->left_.size());
            self->render_(self->left_.data(), self->right_.data(), static_cast<int>(frames));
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

    Render render_;
    Lost onLost_;
    std::atomic<bool> lost_{false};
    std::vector<float> left_, right_;
    bool prioritised_ = false;
    int doorbell_ = -1;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_io_event* doorbellEvent_ = nullptr;
};

// Any other output FluidSynth has: the sound card without a sound server.
class DriverOutput final : public Output {
public:
    static std::unique_ptr<Output> open(fluid_settings_t* settings, Render render)
    {
        std::unique_ptr<DriverOutput> output(new DriverOutput(render));
        output->driver_ = new_fluid_audio_driver2(settings, onRequest, output.get());
        return output->driver_ ? std::move(output) : nullptr;
    }
    ~DriverOutput() override
    {
        if (driver_)
            delete_fluid_audio_driver(driver_);
    }

private:
    explicit DriverOutput(Render render) : render_(render) {}

    static int onRequest(void* data, int length, int, float*[], int outputs, float* out[])
    {
        if (outputs < 2) {
            for (int i = 0; i < outputs; ++i)
                std::fill(out[i], out[i] + length, 0.f);
            return FLUID_OK;
        }
        static_cast<DriverOutput*>(data)->render_(out[0], out[1], length);
        for (int i = 2; i < outputs; ++i)
            std::fill(out[i], out[i] + length, 0.f);
        return FLUID_OK;
    }

    Render render_;
    fluid_audio_driver_t* driver_ = nullptr;
};

} // namespace

std::unique_ptr<Output> open(fluid_settings_t* settings, Render render, Lost lost, const std::string& driverName,
                             bool serverOnly)
{
    if (driverName.empty()) {
        if (auto server = ServerOutput::open(render, lost))
            return server;
        if (serverOnly)
            return nullptr;
    }
    fluid_settings_setstr(settings, "audio.driver", driverName.empty() ? "alsa" : driverName.c_str());
    // About 46 ms queued: the card plays all but one of its periods, and a close is
    // silent well within 100 ms without a way to drop what is queued.
    fluid_settings_setint(settings, "audio.period-size", 1024);
    fluid_settings_setint(settings, "audio.periods", 3);
    return DriverOutput::open(settings, render);
}

} // namespace platform::soundout
