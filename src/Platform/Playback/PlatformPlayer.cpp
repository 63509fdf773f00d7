#include "Platform/Playback/PlatformPlayer.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

namespace tarnik {

PlatformPlayer::PlatformPlayer(std::unique_ptr<PlaybackBackend> backend, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
{
    m_backend->setParent(nullptr);
    connect(m_backend.get(), &PlaybackBackend::positionChanged, this, [this](qint64 us) { onPosition(us, false); });
    connect(m_backend.get(), &PlaybackBackend::seekFinished, this, &PlatformPlayer::onSeekFinished);
    connect(m_backend.get(), &PlaybackBackend::statusChanged, this, [this] {
        if (m_backend->status() == PlaybackBackend::Status::failed && m_currentItem)
            setRateInternal(0.0);
        Q_EMIT currentItemStatusChanged();
    });
    connect(m_backend.get(), &PlaybackBackend::durationLearned, this, [this](qint64 us) {
        if (!m_currentItem)
            return;
        // A real length, found by decoding the item to its end, is not undone when a later play
        // passes the file's claim again; a counted one is, as the sound goes on past it.
        if (us <= 0 && m_currentItem->m_learnedUs.value_or(0) > 0 && !m_currentItem->m_learnedIsCounted)
            return;
        m_currentItem->m_learnedUs = std::max<qint64>(us, 0);
        m_currentItem->m_learnedIsCounted = false;
        Q_EMIT currentItemDurationChanged();
    });
    connect(m_backend.get(), &PlaybackBackend::durationCounted, this, [this](qint64 us) {
        if (!m_currentItem)
            return;
        // Nothing counted: the length is what the item's file claims, as far as it tells one.
        if (us <= 0) {
            Q_EMIT currentItemDurationChanged();
            return;
        }
        // A length learned by playing the item is the truth; a count only stands in for a claim.
        if (m_currentItem->m_learnedUs && !m_currentItem->m_learnedIsCounted)
            return;
        m_currentItem->m_learnedUs = us;
        m_currentItem->m_learnedIsCounted = true;
        Q_EMIT currentItemDurationChanged();
    });
    connect(m_backend.get(), &PlaybackBackend::endOfMedia, this, [this] {
        if (m_currentItem)
            endItem();
    });
    connect(m_backend.get(), &PlaybackBackend::outputFailed, this, [this](bool isNew) {
        if (!m_currentItem)
            return;
        // Nothing is heard: the player does not claim to play.
        setRateInternal(0.0);
        Q_EMIT outputDidFail(isNew);
    });
}

void PlatformPlayer::endItem()
{
    // The player stops at the end of its item, as the platform's player does.
    const bool wasEnding = std::exchange(m_endingItem, true);
    setRateInternal(0.0);
    // Keep the item alive through the handlers: one of them may replace it.
    const std::shared_ptr<PlayerItem> ended = m_currentItem;
    Q_EMIT itemDidPlayToEndTime(ended.get());
    m_endingItem = wasEnding;
}

qint64 PlatformPlayer::endUs() const
{
    if (!m_currentItem)
        return 0;
    if (m_currentItem->m_learnedUs)
        return *m_currentItem->m_learnedUs;
    qint64 end = m_backend->duration() > 0 ? m_backend->duration() : 0;
    const MediaTime probed = m_currentItem->duration();
    if (probed.isNumeric()) {
        const qint64 us = microseconds(probed);
        if (us > 0)
            end = end > 0 ? std::min(end, us) : us;
    }
    return end;
}

PlatformPlayer::~PlatformPlayer()
{
    if (m_currentItem)
        m_currentItem->m_player = nullptr;
    disconnect(m_videoOutputDestroyed);
    m_backend->disconnect(this);
    m_backend->setVideoSink(nullptr);
}

MediaTime PlatformPlayer::timeFromMicroseconds(qint64 us)
{
    return MediaTime::make(us, MediaTime::kDefaultTimescale);
}

qint64 PlatformPlayer::microseconds(const MediaTime &time)
{
    if (!time.isNumeric())
        return 0;
    const double seconds = time.seconds();
    return std::isfinite(seconds) ? std::llround(seconds * 1'000'000.0) : 0;
}

void PlatformPlayer::replaceCurrentItem(const std::shared_ptr<PlayerItem> &item)
{
    if (item == m_currentItem)
        return;
    if (m_currentItem) {
        // The old item remembers where it was, as a player item does when it leaves its player.
        m_currentItem->m_startUs = microseconds(currentTime());
        m_currentItem->m_player = nullptr;
    }
    failPendingSeeks();
    m_seekTargetUs = -1;
    m_atEndUs = -1;
    if (item && item->m_player)
        item->m_player->replaceCurrentItem(nullptr);
    m_currentItem = item;
    if (!item) {
        m_backend->setSource(QString());
        return;
    }
    item->m_player = this;
    m_backend->setSource(item->path());
    if (item->m_startUs > 0)
        seekUs(item->m_startUs, {});
    if (m_rate != 0.0) {
        m_backend->setPlaybackRate(m_rate);
        m_backend->play();
    }
    for (auto &[token, observer] : m_timeObservers)
        observer.lastPeriod = -1;
}

void PlatformPlayer::play()
{
    setRate(1.0);
}

void PlatformPlayer::pause()
{
    setRate(0.0);
}

void PlatformPlayer::setRate(double rate)
{
    if (!std::isfinite(rate))
        return;
    if (rate == 0.0) {
        m_backend->pause();
    } else if (m_currentItem && m_backend->status() == PlaybackBackend::Status::failed) {
        // An item that failed does not play: the rate stays 0.0, so nothing reads as playing.
        return;
    } else if (m_atEndUs >= 0) {
        // Put at the end while paused: playing ends the item at once, once the caller is done.
        setRateInternal(rate);
        const std::weak_ptr<PlayerItem> item = m_currentItem;
        QTimer::singleShot(0, this, [this, item] {
            if (m_atEndUs >= 0 && m_rate != 0.0 && m_currentItem && m_currentItem == item.lock())
                endItem();
        });
        return;
    } else if (m_currentItem) {
        m_backend->setPlaybackRate(rate);
        m_backend->play();
    }
    setRateInternal(rate);
}

void PlatformPlayer::setRateInternal(double rate)
{
    if (rate == m_rate)
        return;
    m_rate = rate;
    Q_EMIT rateChanged(rate);
}

MediaTime PlatformPlayer::currentTime() const
{
    if (!m_currentItem)
        return MediaTime::zero();
    if (m_seekTargetUs >= 0)
        return timeFromMicroseconds(m_seekTargetUs);
    return timeFromMicroseconds(m_atEndUs >= 0 ? m_atEndUs : m_backend->position());
}

void PlatformPlayer::seek(const MediaTime &time, std::function<void(bool finished)> completion)
{
    if (!m_currentItem || !time.isNumeric()) {
        if (completion)
            QTimer::singleShot(0, this, [completion = std::move(completion)] { completion(false); });
        return;
    }
    const qint64 us = std::max<qint64>(microseconds(time), 0);
    const qint64 end = endUs();
    // (A looping range never ends: its backend goes on at the range's start.)
    if (end > 0 && us >= end && !m_loopRange) {
        // The backend is not moved there: past the length it knows, a backend may refuse the move
        // and play on from where it was, or from the start. The player stands at the end instead.
        m_backend->pause();
        const quint64 generation = ++m_seekGeneration;
        m_pendingSeeks.push_back({ generation, std::move(completion), false });
        m_seekTargetUs = end;
        m_atEndUs = end;
        // As a backend's seek does, it takes effect once the caller is done. Replacing the item
        // fails it instead (failPendingSeeks()).
        QTimer::singleShot(0, this, [this, generation] {
            const auto found = std::find_if(m_pendingSeeks.begin(), m_pendingSeeks.end(),
                [generation](const PendingSeek &seek) { return seek.generation == generation; });
            if (found == m_pendingSeeks.end())
                return;
            finishSeek(found);
            if (m_atEndUs >= 0 && m_rate != 0.0 && m_currentItem)
                endItem();
        });
        return;
    }
    seekUs(us, std::move(completion));
}

void PlatformPlayer::seekUs(qint64 us, std::function<void(bool)> completion)
{
    m_pendingSeeks.push_back({ ++m_seekGeneration, std::move(completion), true });
    m_seekTargetUs = us;
    const bool wasAtEnd = m_atEndUs >= 0;
    m_atEndUs = -1;
    m_backend->seek(us);
    // Left standing at the end while it played on: it plays again from here.
    if (wasAtEnd && m_rate != 0.0) {
        m_backend->setPlaybackRate(m_rate);
        m_backend->play();
    }
}

void PlatformPlayer::onSeekFinished()
{
    // The backend reports its seeks in the order they were asked for.
    const auto found = std::find_if(
        m_pendingSeeks.begin(), m_pendingSeeks.end(), [](const PendingSeek &seek) { return seek.viaBackend; });
    if (found != m_pendingSeeks.end())
        finishSeek(found);
}

void PlatformPlayer::finishSeek(std::deque<PendingSeek>::iterator which)
{
    PendingSeek done = std::move(*which);
    m_pendingSeeks.erase(which);
    const bool latest = done.generation == m_seekGeneration;
    if (latest)
        m_seekTargetUs = -1;
    if (done.completion)
        done.completion(latest);
    if (latest && m_currentItem) {
        onPosition(microseconds(currentTime()), true);
        Q_EMIT timeJumped();
    }
}

void PlatformPlayer::failPendingSeeks()
{
    auto pending = std::exchange(m_pendingSeeks, {});
    for (auto &seek : pending) {
        if (seek.completion)
            QTimer::singleShot(0, this, [completion = std::move(seek.completion)] { completion(false); });
    }
}

void PlatformPlayer::setLoopRange(const std::optional<MediaTimeRange> &range)
{
    if (!range || !range->isValid() || range->isIndefinite()) {
        m_loopRange.reset();
        m_backend->clearLoopRange();
        return;
    }
    m_loopRange = range;
    const qint64 start = std::max<qint64>(microseconds(range->start), 0);
    m_backend->setLoopRange(start, std::max(microseconds(range->end()), start));
}

PlatformPlayer::TimeObserverToken PlatformPlayer::addPeriodicTimeObserver(
    const MediaTime &interval, std::function<void(const MediaTime &)> block)
{
    // An interval below a millisecond would call back on every position report; hold it at one.
    const qint64 intervalUs = std::max<qint64>(microseconds(interval), 1000);
    const TimeObserverToken token = m_nextToken++;
    m_timeObservers.emplace(token, TimeObserver { intervalUs, std::move(block), -1 });
    return token;
}

void PlatformPlayer::removeTimeObserver(TimeObserverToken token)
{
    m_timeObservers.erase(token);
}

void PlatformPlayer::onPosition(qint64 us, bool force)
{
    if (!m_currentItem || m_seekTargetUs >= 0)
        return;
    const MediaTime time = timeFromMicroseconds(us);
    std::vector<TimeObserverToken> tokens;
    tokens.reserve(m_timeObservers.size());
    for (const auto &[token, observer] : m_timeObservers)
        tokens.push_back(token);
    for (const TimeObserverToken token : tokens) {
        // A block may remove observers, itself included.
        const auto found = m_timeObservers.find(token);
        if (found == m_timeObservers.end())
            continue;
        const qint64 period = us / found->second.intervalUs;
        if (!force && period == found->second.lastPeriod)
            continue;
        found->second.lastPeriod = period;
        const auto block = found->second.block;
        block(time);
    }
    if (m_currentItem)
        positionDidChange(time);
}

PlayerItem::Status PlatformPlayer::currentItemStatus() const
{
    switch (m_backend->status()) {
    case PlaybackBackend::Status::readyToPlay:
        return PlayerItem::Status::readyToPlay;
    case PlaybackBackend::Status::failed:
        return PlayerItem::Status::failed;
    case PlaybackBackend::Status::unknown:
        break;
    }
    return PlayerItem::Status::unknown;
}

void PlatformPlayer::setVideoOutput(QObject *sink)
{
    if (sink == m_videoOutput)
        return;
    disconnect(m_videoOutputDestroyed);
    m_videoOutput = sink;
    m_backend->setVideoSink(sink);
    if (sink) {
        m_videoOutputDestroyed = connect(sink, &QObject::destroyed, this, [this] {
            m_videoOutput = nullptr;
            m_backend->setVideoSink(nullptr);
        });
    }
}

} // namespace tarnik
