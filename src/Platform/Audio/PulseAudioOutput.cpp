#include "Platform/Audio/PulseAudioOutput.h"

#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <pulse/pulseaudio.h>

namespace tarnik {

namespace {

// While the server is gone, a connection is tried again this often.
constexpr pa_usec_t kRetryUs = 300'000;
// How long a start waits for the server to answer (a connection under way, the stream's creation).
constexpr int kStartWaitMs = 1500;
// A stream starts once it holds this much: little, so that a tap is heard at once.
constexpr int kStartThresholdMs = 30;
constexpr int kFallbackRate = 48000;

} // namespace

// Everything the mainloop thread touches; guarded by the mainloop's lock.
struct PulseAudioOutput::Connection
{
    PulseAudioOutput *owner = nullptr;
    pa_threaded_mainloop *loop = nullptr;
    pa_mainloop_api *api = nullptr;
    pa_context *context = nullptr;
    pa_time_event *retry = nullptr;
    pa_stream *stream = nullptr;
    // Which stream the reports are about: a stopped one's are not.
    quint64 streamSerial = 0;
    int rate = 0;
    int frameBytes = 0;
    pa_operation *timing = nullptr;
    // What the current stream was given, and whether the server ran out of it since the last
    // write: then all of it was played, whatever the timing's last estimate of the sink's latency.
    qint64 writtenBytes = 0;
    bool ranOut = false;
    bool timedOut = false;
    // Read from the GUI thread without the lock.
    std::atomic<int> sinkRate { 0 };

    // The wall-clock moment `us` from now, as the mainloop's timers take it.
    static const timeval *after(pa_usec_t us)
    {
        thread_local timeval when {};
        pa_gettimeofday(&when);
        return pa_timeval_add(&when, us);
    }

    pa_context_state_t contextState() const
    {
        return context ? pa_context_get_state(context) : PA_CONTEXT_FAILED;
    }

    void connectNow()
    {
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        context = pa_context_new(api, "Tarnik");
        if (!context) {
            scheduleRetry();
            return;
        }
        pa_context_set_state_callback(context, &Connection::contextStateChanged, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            scheduleRetry();
    }

    void scheduleRetry()
    {
        if (retry)
            return;
        retry = api->time_new(api, after(kRetryUs), &Connection::retryNow, this);
    }

    static void retryNow(pa_mainloop_api *api, pa_time_event *event, const timeval *, void *userdata)
    {
        auto *self = static_cast<Connection *>(userdata);
        api->time_free(event);
        self->retry = nullptr;
        self->connectNow();
    }

    static void timeUp(pa_mainloop_api *, pa_time_event *, const timeval *, void *userdata)
    {
        auto *self = static_cast<Connection *>(userdata);
        self->timedOut = true;
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    // Under the lock, on the GUI thread: waits until done() or a bounded time passed.
    template<typename Done>
    bool waitUntil(Done done)
    {
        if (done())
            return true;
        timedOut = false;
        pa_time_event *timer = api->time_new(api, after(pa_usec_t(kStartWaitMs) * 1000), &Connection::timeUp, this);
        while (!done() && !timedOut)
            pa_threaded_mainloop_wait(loop);
        api->time_free(timer);
        return done();
    }

    void reportStreamFailed()
    {
        if (!stream)
            return;
        PulseAudioOutput *target = owner;
        QMetaObject::invokeMethod(
            target, [target, serial = streamSerial] { target->streamFailed(serial); }, Qt::QueuedConnection);
    }

    static void contextStateChanged(pa_context *context, void *userdata)
    {
        auto *self = static_cast<Connection *>(userdata);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            if (pa_operation *op = pa_context_get_server_info(context, &Connection::serverInfo, self))
                pa_operation_unref(op);
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // The server went away (or was never there): what plays is lost, and the server is
            // looked for again until it answers.
            self->reportStreamFailed();
            self->scheduleRetry();
            break;
        default:
            break;
        }
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    static void serverInfo(pa_context *context, const pa_server_info *info, void *userdata)
    {
        auto *self = static_cast<Connection *>(userdata);
        if (!info)
            return;
        if (pa_sample_spec_valid(&info->sample_spec))
            self->sinkRate = int(info->sample_spec.rate);
        if (info->default_sink_name) {
            if (pa_operation *op
                = pa_context_get_sink_info_by_name(context, info->default_sink_name, &Connection::sinkInfo, self))
                pa_operation_unref(op);
        }
    }

    static void sinkInfo(pa_context *, const pa_sink_info *info, int eol, void *userdata)
    {
        auto *self = static_cast<Connection *>(userdata);
        if (eol == 0 && info && pa_sample_spec_valid(&info->sample_spec))
            self->sinkRate = int(info->sample_spec.rate);
    }

    static void streamRanOut(pa_stream *stream, void *userdata)
    {
        auto *self = static_cast<Connection *>(userdata);
        if (stream == self->stream)
            self->ranOut = true;
    }

    static void streamStateChanged(pa_stream *stream, void *userdata)
    {
        auto *self = static_cast<Connection *>(userdata);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (stream == self->stream && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED))
            self->reportStreamFailed();
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    // Under the lock.
    void closeStream()
    {
        if (timing) {
            pa_operation_cancel(timing);
            pa_operation_unref(timing);
            timing = nullptr;
        }
        writtenBytes = 0;
        ranOut = false;
        if (stream) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream, nullptr, nullptr);
            if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
                pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        ++streamSerial;
    }

    bool streamReady() const { return stream && pa_stream_get_state(stream) == PA_STREAM_READY; }
};

namespace {

class Locked
{
public:
    explicit Locked(pa_threaded_mainloop *loop)
        : m_loop(loop)
    {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~Locked() { pa_threaded_mainloop_unlock(m_loop); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    pa_threaded_mainloop *m_loop;
};

} // namespace

PulseAudioOutput::PulseAudioOutput(QObject *parent)
    : QObject(parent)
    , m_connection(std::make_unique<Connection>())
{
    Connection &c = *m_connection;
    c.owner = this;
    c.loop = pa_threaded_mainloop_new();
    if (!c.loop)
        return;
    c.api = pa_threaded_mainloop_get_api(c.loop);
    if (pa_threaded_mainloop_start(c.loop) < 0) {
        pa_threaded_mainloop_free(c.loop);
        c.loop = nullptr;
        return;
    }
    // Connecting now, not at the first start, keeps the server's round trips out of a tap.
    Locked lock(c.loop);
    c.connectNow();
}

PulseAudioOutput::~PulseAudioOutput()
{
    Connection &c = *m_connection;
    if (!c.loop)
        return;
    pa_threaded_mainloop_stop(c.loop);
    c.closeStream();
    if (c.retry)
        c.api->time_free(c.retry);
    if (c.context) {
        pa_context_set_state_callback(c.context, nullptr, nullptr);
        pa_context_disconnect(c.context);
        pa_context_unref(c.context);
    }
    pa_threaded_mainloop_free(c.loop);
}

int PulseAudioOutput::preferredSampleRate() const
{
    const int rate = m_connection->sinkRate.load();
    return rate > 0 ? rate : kFallbackRate;
}

bool PulseAudioOutput::start(int sampleRate, int channels, int bufferMs)
{
    Connection &c = *m_connection;
    stop();
    if (!c.loop)
        return false;
    pa_sample_spec samples {};
    samples.format = PA_SAMPLE_S16LE;
    samples.rate = uint32_t(std::max(sampleRate, 0));
    samples.channels = uint8_t(std::clamp(channels, 0, int(PA_CHANNELS_MAX) + 1));
    if (!pa_sample_spec_valid(&samples) || channels != int(samples.channels) || bufferMs <= 0)
        return false;
    Locked lock(c.loop);
    // Without a connection the server is tried at once rather than at the next retry: a tap just
    // after the server came back is heard.
    if (!PA_CONTEXT_IS_GOOD(c.contextState())) {
        if (c.retry) {
            c.api->time_free(c.retry);
            c.retry = nullptr;
        }
        c.connectNow();
    }
    // A connection under way is waited for; a server that is gone is not.
    c.waitUntil([&c] {
        const pa_context_state_t state = c.contextState();
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (c.contextState() != PA_CONTEXT_READY)
        return false;
    c.stream = pa_stream_new(c.context, "Tarnik", &samples, nullptr);
    if (!c.stream)
        return false;
    c.rate = int(samples.rate);
    c.frameBytes = int(pa_frame_size(&samples));
    pa_stream_set_state_callback(c.stream, &Connection::streamStateChanged, &c);
    pa_stream_set_underflow_callback(c.stream, &Connection::streamRanOut, &c);
    c.writtenBytes = 0;
    c.ranOut = false;
    pa_buffer_attr attributes {};
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(bufferMs) * 1000, &samples));
    attributes.prebuf = uint32_t(pa_usec_to_bytes(pa_usec_t(std::min(kStartThresholdMs, bufferMs)) * 1000, &samples));
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    // The latency asked for is the whole way to the speaker, so what is heard follows what is
    // written closely; the position comes from the server's timing, not from counting bytes.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(c.stream, nullptr, &attributes, flags, nullptr, nullptr) < 0
        || !c.waitUntil([&c] { return !c.stream || pa_stream_get_state(c.stream) != PA_STREAM_CREATING; })
        || !c.streamReady()) {
        c.closeStream();
        return false;
    }
    return true;
}

void PulseAudioOutput::stop()
{
    Connection &c = *m_connection;
    if (!c.loop)
        return;
    Locked lock(c.loop);
    c.closeStream();
}

bool PulseAudioOutput::isStarted() const
{
    Connection &c = *m_connection;
    if (!c.loop)
        return false;
    Locked lock(c.loop);
    return c.stream != nullptr;
}

qint64 PulseAudioOutput::bytesFree() const
{
    Connection &c = *m_connection;
    if (!c.loop)
        return 0;
    Locked lock(c.loop);
    if (!c.streamReady())
        return 0;
    const size_t free = pa_stream_writable_size(c.stream);
    return free == size_t(-1) ? 0 : qint64(free);
}

qint64 PulseAudioOutput::write(const char *data, qint64 bytes)
{
    Connection &c = *m_connection;
    if (!c.loop || bytes <= 0)
        return 0;
    Locked lock(c.loop);
    if (!c.streamReady() || c.frameBytes <= 0)
        return 0;
    const size_t free = pa_stream_writable_size(c.stream);
    if (free == size_t(-1))
        return 0;
    qint64 taken = std::min<qint64>(bytes, qint64(free));
    taken -= taken % c.frameBytes;
    if (taken <= 0 || pa_stream_write(c.stream, data, size_t(taken), nullptr, 0, PA_SEEK_RELATIVE) < 0)
        return 0;
    c.writtenBytes += taken;
    c.ranOut = false;
    return taken;
}

void PulseAudioOutput::playWhatWasWritten()
{
    Connection &c = *m_connection;
    if (!c.loop)
        return;
    Locked lock(c.loop);
    if (!c.streamReady())
        return;
    if (pa_operation *op = pa_stream_trigger(c.stream, nullptr, nullptr))
        pa_operation_unref(op);
}

qint64 PulseAudioOutput::heardFrames() const
{
    Connection &c = *m_connection;
    if (!c.loop)
        return 0;
    Locked lock(c.loop);
    if (!c.streamReady() || c.rate <= 0)
        return 0;
    // The server is asked afresh whenever the last answer came: its automatic updates come ten
    // times a second, too seldom for an end heard to the sample's moment.
    if (!c.timing || pa_operation_get_state(c.timing) != PA_OPERATION_RUNNING) {
        if (c.timing)
            pa_operation_unref(c.timing);
        c.timing = pa_stream_update_timing_info(c.stream, nullptr, nullptr);
    }
    // The timing's estimate of the sink's latency shrinks only slowly once the stream ran dry (on
    // the null sink it never quite reached the last frame for ten seconds): a stream that ran out
    // played all it was given.
    if (c.ranOut)
        return c.writtenBytes / c.frameBytes;
    pa_usec_t heard = 0;
    if (pa_stream_get_time(c.stream, &heard) < 0)
        return 0;
    return qint64(double(heard) * c.rate / 1e6);
}

bool PulseAudioOutput::isHeldBack() const
{
    Connection &c = *m_connection;
    if (!c.loop)
        return false;
    Locked lock(c.loop);
    if (!c.streamReady())
        return false;
    return pa_stream_is_suspended(c.stream) == 1 || pa_stream_is_corked(c.stream) == 1;
}

void PulseAudioOutput::streamFailed(quint64 stream)
{
    Connection &c = *m_connection;
    {
        Locked lock(c.loop);
        if (stream != c.streamSerial || !c.stream)
            return;
        c.closeStream();
    }
    Q_EMIT failed();
}

} // namespace tarnik
