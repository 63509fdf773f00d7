/*
 * Follows the default PulseAudio sink's volume and mute from a threaded mainloop, and lets the
 * app's own output volume stand in while the server is away. connect() fills a Connection, opens a
 * context and waits on a condition variable until the first sink reply or a failure settles the
 * start-up handshake through finishStart. After that, context callbacks on the mainloop thread
 * post serverAnswered or serverLost to the GUI thread, and both end in apply, which emits only
 * what moved. setVolume and setMuted take the mainloop lock to send values to the sink, or go to
 * ApplicationOutputVolume while the server does not answer.
 */
#include "Platform/Audio/PulseSystemVolume.h"

#include "Platform/Audio/ApplicationOutputVolume.h"

#include <QMetaObject>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <pulse/pulseaudio.h>
#include <string>

namespace tarnik {

// Everything the mainloop thread touches. Its members are guarded by the
// mainloop's lock, except the start-up handshake, which has its own mutex.
struct PulseSystemVolume::Connection
{
    // Reports are queued to this object on the GUI thread; nothing is posted while it is null.
    PulseSystemVolume *owner = nullptr;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    // Invalid while no default sink is known; setVolume and setMuted send nothing then.
    uint32_t sinkIndex = PA_INVALID_INDEX;
    // The sink's per-channel volume as last read or set; setVolume scales it, so the channels keep
    // their ratios.
    pa_cvolume sinkVolume {};
    // The server string connect() was given; empty for libpulse's default.
    std::string server;
    // While the server is away: the next try to connect, and how long the one after waits.
    pa_time_event *retry = nullptr;
    // Doubles with each scheduleRetry and returns to kFirstRetryMs on READY: 100, 200, 400, 800,
    // 1600, then 2000 ms each time.
    int retryDelayMs = PulseSystemVolume::kFirstRetryMs;
    // The context was ready since it was made; a context that fails after that lost its server.
    bool contextWasReady = false;

    std::mutex startMutex;
    std::condition_variable started;
    // Only the first outcome of the start counts; neither flag is cleared again.
    bool ready = false;
    bool failed = false;
    // The first sink reply's values, read by connect() once ready is set.
    double firstVolume = 1.0;
    bool firstMuted = false;

    // Later calls are ignored, so a failure after the start cannot clear ready, and later sink
    // replies do not wake anyone again.
    void finishStart(bool ok)
    {
        std::lock_guard lock(startMutex);
        if (ready || failed)
            return;
        (ok ? ready : failed) = true;
        started.notify_all();
    }

    void refreshServer()
    {
        // The answer arrives only through serverInfo, then sinkInfo, so the operation is not kept.
        if (pa_operation *op = pa_context_get_server_info(context, &Connection::serverInfo, this))
            pa_operation_unref(op);
    }

    bool hasStarted()
    {
        // Read under startMutex because connect() may still be waiting on the GUI thread.
        std::lock_guard lock(startMutex);
        return ready;
    }

    // Mainloop thread (or before it runs): a new context for the server, connecting.
    bool openContext()
    {
        // Reset so that a try which never reaches READY counts as a failed retry, not as a lost
        // server.
        contextWasReady = false;
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Tarnik");
        if (!context)
            return false;
        pa_context_set_state_callback(context, &Connection::state, this);
        // With autospawn off, a missing server shows up as a FAILED state handled in state(); a
        // context that fails to connect here stays in context until retryNow or the destructor
        // releases it.
        return pa_context_connect(context, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr)
            >= 0;
    }

    // Mainloop thread: the server went away (or did not answer a try): the context is dropped and
    // the next try waits, longer each time up to kLongestRetryMs.
    void scheduleRetry()
    {
        // Only one timer at a time: a second failure while one waits neither adds a timer nor
        // doubles the delay again.
        if (retry)
            return;
        pa_mainloop_api *api = pa_threaded_mainloop_get_api(loop);
        timeval when {};
        // The due time is now plus the current delay; after three failures in a row the wait is
        // 400 ms.
        pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(retryDelayMs) * PA_USEC_PER_MSEC);
        retry = api->time_new(api, &when, &Connection::retryNow, this);
        retryDelayMs = std::min(retryDelayMs * 2, PulseSystemVolume::kLongestRetryMs);
    }

    static void retryNow(pa_mainloop_api *api, pa_time_event *event, const timeval *, void *userdata)
    {
        auto *self = static_cast<Connection *>(userdata);
        // The event is one-shot; it is freed and cleared here so scheduleRetry can arm a new one
        // and the destructor does not free it twice.
        api->time_free(event);
        self->retry = nullptr;
        // The old context is let go here, outside its own callbacks.
        if (self->context) {
            // Callbacks are removed first, so the old context's own termination does not run
            // state() and schedule another retry.
            pa_context_set_state_callback(self->context, nullptr, nullptr);
            pa_context_set_subscribe_callback(self->context, nullptr, nullptr);
            pa_context_disconnect(self->context);
            pa_context_unref(self->context);
            self->context = nullptr;
        }
        // When a new context cannot even be made or start connecting, the next try is scheduled at
        // once with the longer delay.
        if (!self->openContext())
            self->scheduleRetry();
    }

    static void state(pa_context *context, void *userdata)
    {
        auto *self = static_cast<Connection *>(userdata);
        switch (pa_context_get_state(context)) {
        // The handshake is not finished here; it ends when sinkInfo reads the default sink.
        case PA_CONTEXT_READY: {
            self->contextWasReady = true;
            self->retryDelayMs = PulseSystemVolume::kFirstRetryMs;
            pa_context_set_subscribe_callback(context, &Connection::event, self);
            const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
            if (pa_operation *op = pa_context_subscribe(context, mask, nullptr, nullptr))
                pa_operation_unref(op);
            self->refreshServer();
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // After a successful start this is a no-op; before it, it wakes connect() so it
            // returns none.
            self->finishStart(false);
            // Before the first answer, connect() gives up; after it, the server is tried again
            // until it is back (a context cannot connect twice, so each try makes a new one).
            if (!self->hasStarted())
                break;
            // A context that never became ready was a failed retry, and serverLost was already
            // posted for the loss.
            if (self->contextWasReady) {
                // Cleared so nothing is sent to a dead context, and so a new sink appearing after
                // the return rereads the default.
                self->sinkIndex = PA_INVALID_INDEX;
                if (PulseSystemVolume *owner = self->owner)
                    QMetaObject::invokeMethod(owner, [owner] { owner->serverLost(); }, Qt::QueuedConnection);
            }
            self->scheduleRetry();
            break;
        default:
            break;
        }
    }

    static void serverInfo(pa_context *context, const pa_server_info *info, void *userdata)
    {
        auto *self = static_cast<Connection *>(userdata);
        // Without a default sink the start fails; after the start, sinkIndex stays invalid until a
        // sink appears.
        if (!info || !info->default_sink_name) {
            self->finishStart(false);
            return;
        }
        if (pa_operation *op
            = pa_context_get_sink_info_by_name(context, info->default_sink_name, &Connection::sinkInfo, self))
            pa_operation_unref(op);
    }

    static void sinkInfo(pa_context *, const pa_sink_info *info, int eol, void *userdata)
    {
        auto *self = static_cast<Connection *>(userdata);
        // A negative eol is a server error; a positive one only ends the list, so only a real
        // entry is used.
        if (eol < 0) {
            self->finishStart(false);
            return;
        }
        if (eol > 0 || !info)
            return;
        self->sinkIndex = info->index;
        self->sinkVolume = info->volume;
        // The loudest channel over PA_VOLUME_NORM, clamped: channels at 32768 and 65536 read as
        // 1.0, a sink boosted past 100% also reads as 1.0.
        const double volume = std::clamp(double(pa_cvolume_max(&info->volume)) / PA_VOLUME_NORM, 0.0, 1.0);
        const bool muted = info->mute != 0;
        {
            std::lock_guard lock(self->startMutex);
            // Only the first reply is kept for connect(); later ones reach the GUI thread through
            // serverAnswered.
            if (!self->ready) {
                self->firstVolume = volume;
                self->firstMuted = muted;
            }
        }
        // Every reply, the first included, is posted as serverAnswered.
        self->finishStart(true);
        if (PulseSystemVolume *owner = self->owner)
            QMetaObject::invokeMethod(
                owner, [owner, volume, muted] { owner->serverAnswered(volume, muted); }, Qt::QueuedConnection);
    }

    static void event(pa_context *context, pa_subscription_event_type_t type, uint32_t index, void *userdata)
    {
        auto *self = static_cast<Connection *>(userdata);
        const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const unsigned kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        // A server event may mean the default sink changed; a new sink matters only while none is
        // followed.
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER
            || (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_NEW
                && self->sinkIndex == PA_INVALID_INDEX)) {
            // The default sink may have changed, or a server that came back without one has one now.
            self->refreshServer();
        } else if (facility == PA_SUBSCRIPTION_EVENT_SINK && index == self->sinkIndex) {
            if (kind == PA_SUBSCRIPTION_EVENT_CHANGE) {
                // Rereading by index goes through sinkInfo and then serverAnswered, so an outside
                // change reaches the GUI.
                if (pa_operation *op = pa_context_get_sink_info_by_index(context, index, &Connection::sinkInfo, self))
                    pa_operation_unref(op);
            } else if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
                // The followed sink is gone; the default is looked up again.
                self->sinkIndex = PA_INVALID_INDEX;
                self->refreshServer();
            }
        }
    }
};

PulseSystemVolume::PulseSystemVolume()
    : m_connection(std::make_unique<Connection>())
{
}

std::unique_ptr<PulseSystemVolume> PulseSystemVolume::connect(double timeoutSeconds, const QByteArray &server)
{
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<PulseSystemVolume> volume(new PulseSystemVolume);
    Connection &c = *volume->m_connection;
    // Set before the mainloop thread starts, so every callback can post to it.
    c.owner = volume.get();
    c.server = server.toStdString();
    c.loop = pa_threaded_mainloop_new();
    if (!c.loop)
        return nullptr;
    // The context is made before the mainloop runs, so no lock is needed yet; each early return
    // destroys what was made so far.
    if (!c.openContext())
        return nullptr;
    if (pa_threaded_mainloop_start(c.loop) < 0)
        return nullptr;

    // The wait uses startMutex, not the mainloop lock, because the callbacks run holding the
    // mainloop lock.
    std::unique_lock lock(c.startMutex);
    const auto timeout = std::chrono::duration<double>(timeoutSeconds);
    // None on timeout or on a failed start.
    if (!c.started.wait_for(lock, timeout, [&c] { return c.ready || c.failed; }) || !c.ready)
        return nullptr;
    // Set directly, not through apply, so no signal is emitted for the starting values.
    volume->m_volume = c.firstVolume;
    volume->m_muted = c.firstMuted;
    return volume;
}

PulseSystemVolume::~PulseSystemVolume()
{
    Connection &c = *m_connection;
    // The thread is stopped first, so no callback runs while the timer and context are freed
    // below.
    if (c.loop)
        pa_threaded_mainloop_stop(c.loop);
    if (c.retry) {
        pa_mainloop_api *api = pa_threaded_mainloop_get_api(c.loop);
        api->time_free(c.retry);
    }
    if (c.context) {
        pa_context_disconnect(c.context);
        pa_context_unref(c.context);
    }
    if (c.loop)
        pa_threaded_mainloop_free(c.loop);
}

void PulseSystemVolume::setVolume(double volume)
{
    // NaN and infinity are dropped before any use.
    if (!std::isfinite(volume))
        return;
    // While the server is away the app's volume takes the value; its report returns through
    // m_followsAppVolume into apply.
    if (!m_serverAnswers) {
        ApplicationOutputVolume::shared().setVolume(volume);
        return;
    }
    volume = std::clamp(volume, 0.0, 1.0);
    Connection &c = *m_connection;
    pa_threaded_mainloop_lock(c.loop);
    // Without a known sink or a valid cached volume nothing is sent, but apply still updates the
    // local value.
    if (c.sinkIndex != PA_INVALID_INDEX && pa_cvolume_valid(&c.sinkVolume)) {
        pa_cvolume target = c.sinkVolume;
        // Scaling sets the loudest channel to the target and keeps ratios: channels at 0.5 and 1.0
        // with a target of 0.8 become 0.4 and 0.8.
        pa_cvolume_scale(&target, pa_volume_t(std::lround(volume * PA_VOLUME_NORM)));
        // Cached so a second call before the server's change event scales from this value.
        c.sinkVolume = target;
        if (pa_operation *op = pa_context_set_sink_volume_by_index(c.context, c.sinkIndex, &target, nullptr, nullptr))
            pa_operation_unref(op);
    }
    pa_threaded_mainloop_unlock(c.loop);
    // Reported at once; the server's own change event later brings the same value, which apply
    // then does not emit again.
    apply(volume, m_muted);
}

void PulseSystemVolume::setMuted(bool muted)
{
    if (!m_serverAnswers) {
        ApplicationOutputVolume::shared().setMuted(muted);
        return;
    }
    Connection &c = *m_connection;
    pa_threaded_mainloop_lock(c.loop);
    // Sent only while a sink is known; apply still reports the new mute.
    if (c.sinkIndex != PA_INVALID_INDEX) {
        if (pa_operation *op = pa_context_set_sink_mute_by_index(c.context, c.sinkIndex, muted, nullptr, nullptr))
            pa_operation_unref(op);
    }
    pa_threaded_mainloop_unlock(c.loop);
    apply(m_volume, muted);
}

void PulseSystemVolume::serverLost()
{
    // Repeated losses are ignored, so the app's signals are not connected twice.
    if (!m_serverAnswers)
        return;
    m_serverAnswers = false;
    qInfo("PulseSystemVolume: the sound server went away; the app's own volume stands in until it is back");
    auto &app = ApplicationOutputVolume::shared();
    m_followsAppVolume = QObject::connect(&app, &SystemVolume::volumeChanged, this,
        [this] { apply(ApplicationOutputVolume::shared().volume(), ApplicationOutputVolume::shared().isMuted()); });
    m_followsAppMute = QObject::connect(&app, &SystemVolume::mutedChanged, this,
        [this] { apply(ApplicationOutputVolume::shared().volume(), ApplicationOutputVolume::shared().isMuted()); });
    // The app's current values are reported at once, not only on its next change.
    apply(app.volume(), app.isMuted());
}

void PulseSystemVolume::serverAnswered(double volume, bool muted)
{
    // Only the first answer after a loss disconnects; at the start, and for later sink replies,
    // this only applies the values.
    if (!m_serverAnswers) {
        m_serverAnswers = true;
        QObject::disconnect(m_followsAppVolume);
        QObject::disconnect(m_followsAppMute);
        qInfo("PulseSystemVolume: the sound server is back");
    }
    apply(volume, muted);
}

void PulseSystemVolume::apply(double volume, bool muted)
{
    // Values rounded through integer channel volumes may differ slightly; a move under 1e-4, such
    // as 0.50001 after 0.5, emits nothing.
    const bool volumeMoved = std::abs(volume - m_volume) > 1e-4;
    const bool muteMoved = muted != m_muted;
    m_volume = volume;
    m_muted = muted;
    if (volumeMoved)
        Q_EMIT volumeChanged(volume);
    if (muteMoved)
        Q_EMIT mutedChanged(muted);
}

} // namespace tarnik
