#include "Platform/Playback/RoutingPlaybackBackend.h"

#include "Platform/Playback/DecodedAudioBackend.h"
#include "Platform/Playback/QtPlaybackBackend.h"

#include <utility>

namespace tarnik {

RoutingPlaybackBackend::RoutingPlaybackBackend(QObject *parent)
    : PlaybackBackend(parent)
    , m_decoded(new DecodedAudioBackend(this))
    , m_pipeline(new QtPlaybackBackend(this))
    , m_active(m_decoded)
{
    follow(m_decoded);
    follow(m_pipeline);
    connect(m_decoded, &PlaybackBackend::statusChanged, this, [this] {
        if (m_deciding && m_decoded->status() != Status::unknown)
            decide();
    });
}

RoutingPlaybackBackend::~RoutingPlaybackBackend()
{
    m_decoded->disconnect(this);
    m_pipeline->disconnect(this);
}

void RoutingPlaybackBackend::follow(PlaybackBackend *backend)
{
    connect(backend, &PlaybackBackend::positionChanged, this, [this, backend](qint64 us) {
        if (backend == m_active)
            Q_EMIT positionChanged(us);
    });
    connect(backend, &PlaybackBackend::durationChanged, this, [this, backend](qint64 us) {
        if (backend == m_active && !m_deciding)
            Q_EMIT durationChanged(us);
    });
    connect(backend, &PlaybackBackend::durationLearned, this, [this, backend](qint64 us) {
        if (backend == m_active && !m_deciding)
            Q_EMIT durationLearned(us);
    });
    connect(backend, &PlaybackBackend::durationCounted, this, [this, backend](qint64 us) {
        if (backend == m_active && !m_deciding)
            Q_EMIT durationCounted(us);
    });
    // While the decoded path opens a file, its reports wait for the choice (decide()).
    connect(backend, &PlaybackBackend::statusChanged, this, [this, backend] {
        if (backend == m_active && !m_deciding)
            Q_EMIT statusChanged();
    });
    connect(backend, &PlaybackBackend::seekFinished, this, [this, backend] {
        if (backend == m_active)
            Q_EMIT seekFinished();
    });
    connect(backend, &PlaybackBackend::endOfMedia, this, [this, backend] {
        if (backend == m_active)
            Q_EMIT endOfMedia();
    });
    connect(backend, &PlaybackBackend::outputFailed, this, [this, backend](bool isNew) {
        if (backend == m_active)
            Q_EMIT outputFailed(isNew);
    });
}

void RoutingPlaybackBackend::switchTo(PlaybackBackend *backend)
{
    if (backend == m_active)
        return;
    // The other one lets its source go (a pipeline left loaded keeps its sound stream open), and
    // its reports of that are no longer handed on.
    PlaybackBackend *const left = std::exchange(m_active, backend);
    if (!left->source().isEmpty())
        left->setSource(QString());
    if (m_rate)
        m_active->setPlaybackRate(*m_rate);
    if (m_loopRange)
        m_active->setLoopRange(m_loopRange->first, m_loopRange->second);
    else
        m_active->clearLoopRange();
}

void RoutingPlaybackBackend::setSource(const QString &path)
{
    m_source = path;
    m_deciding = false;
    if (path.isEmpty()) {
        m_active->setSource(path);
        return;
    }
    // The decoded path opens the file first, on its worker: what it finds tells which backend
    // plays it.
    switchTo(m_decoded);
    m_deciding = true;
    m_decoded->setSource(path);
}

void RoutingPlaybackBackend::decide()
{
    m_deciding = false;
    if (!m_decoded->sourceHasVideo()) {
        // The decoded source is settled: its length and status are told now.
        if (m_decoded->duration() > 0)
            Q_EMIT durationChanged(m_decoded->duration());
        Q_EMIT statusChanged();
        return;
    }
    // What the caller asked for while the file opened is asked of the pipeline.
    const bool playing = m_decoded->isPlaying();
    const qint64 position = m_decoded->position();
    switchTo(m_pipeline);
    m_pipeline->setSource(m_source);
    if (position > 0)
        m_pipeline->seek(position);
    if (playing)
        m_pipeline->play();
}

void RoutingPlaybackBackend::setPlaybackRate(double rate)
{
    m_rate = rate;
    m_active->setPlaybackRate(rate);
}

void RoutingPlaybackBackend::setVideoSink(QObject *sink)
{
    // Only the pipeline shows pictures; it keeps the sink across sources.
    m_pipeline->setVideoSink(sink);
}

void RoutingPlaybackBackend::setLoopRange(qint64 startUs, qint64 endUs)
{
    m_loopRange = std::make_pair(startUs, endUs);
    m_active->setLoopRange(startUs, endUs);
}

void RoutingPlaybackBackend::clearLoopRange()
{
    m_loopRange.reset();
    m_active->clearLoopRange();
}

} // namespace tarnik
