/*
 * Forwards each call to a real backend that the factory makes on first need, and relays that
 * backend's signals as its own. Until then the rate, loop range and video sink are only stored.
 * real() hands them over once it makes the backend, so settings given earlier still take effect.
 * pause() and the setters never make it.
 */
#include "Platform/Playback/DeferredPlaybackBackend.h"

namespace tarnik {

DeferredPlaybackBackend::DeferredPlaybackBackend(Factory make, QObject *parent)
    : PlaybackBackend(parent)
    , m_make(std::move(make))
{
}

PlaybackBackend &DeferredPlaybackBackend::real()
{
    if (m_real)
        return *m_real;
    m_real = m_make();
    // Only m_real owns it, so no QObject parent deletes it a second time.
    m_real->setParent(nullptr);
    connect(m_real.get(), &PlaybackBackend::positionChanged, this, &PlaybackBackend::positionChanged);
    connect(m_real.get(), &PlaybackBackend::durationChanged, this, &PlaybackBackend::durationChanged);
    connect(m_real.get(), &PlaybackBackend::durationLearned, this, &PlaybackBackend::durationLearned);
    connect(m_real.get(), &PlaybackBackend::durationCounted, this, &PlaybackBackend::durationCounted);
    connect(m_real.get(), &PlaybackBackend::statusChanged, this, &PlaybackBackend::statusChanged);
    connect(m_real.get(), &PlaybackBackend::seekFinished, this, &PlaybackBackend::seekFinished);
    connect(m_real.get(), &PlaybackBackend::endOfMedia, this, &PlaybackBackend::endOfMedia);
    connect(m_real.get(), &PlaybackBackend::outputFailed, this, &PlaybackBackend::outputFailed);
    // The signals are connected before the stored settings are replayed, so any signal the replay
    // causes is relayed.
    if (m_rate)
        m_real->setPlaybackRate(*m_rate);
    if (m_loopRange)
        m_real->setLoopRange(m_loopRange->first, m_loopRange->second);
    // m_sink is a QPointer, so a sink destroyed meanwhile tests null and is not handed over.
    if (m_sink)
        m_real->setVideoSink(m_sink);
    return *m_real;
}

void DeferredPlaybackBackend::setSource(const QString &path)
{
    // Unloading what was never loaded changes nothing.
    if (!m_real && path.isEmpty())
        return;
    real().setSource(path);
}

void DeferredPlaybackBackend::pause()
{
    if (m_real)
        m_real->pause();
}

void DeferredPlaybackBackend::setPlaybackRate(double rate)
{
    m_rate = rate;
    if (m_real)
        m_real->setPlaybackRate(rate);
}

void DeferredPlaybackBackend::setVideoSink(QObject *sink)
{
    m_sink = sink;
    if (m_real)
        m_real->setVideoSink(sink);
}

void DeferredPlaybackBackend::setLoopRange(qint64 startUs, qint64 endUs)
{
    m_loopRange = std::make_pair(startUs, endUs);
    if (m_real)
        m_real->setLoopRange(startUs, endUs);
}

void DeferredPlaybackBackend::clearLoopRange()
{
    // Resetting it keeps a later real() from applying a range that was cleared.
    m_loopRange.reset();
    if (m_real)
        m_real->clearLoopRange();
}

} // namespace tarnik
