/*
 * Keeps the now-playing dictionary and the playback state, and works out the elapsed time without
 * a ticking timer. Each setter stores the elapsed time at a mark and restarts m_since.
 * currentElapsedTime then adds the rate times the time since that mark while playing. Each kind of
 * change has its own signal.
 */
#include "Platform/Mpris/NowPlayingInfoCenter.h"

#include <algorithm>
#include <cmath>

namespace tarnik {

const QString NowPlayingInfoCenter::mediaItemPropertyTitle = QStringLiteral("MPMediaItemPropertyTitle");
const QString NowPlayingInfoCenter::mediaItemPropertyArtist = QStringLiteral("MPMediaItemPropertyArtist");
const QString NowPlayingInfoCenter::mediaItemPropertyAlbumTitle = QStringLiteral("MPMediaItemPropertyAlbumTitle");
const QString NowPlayingInfoCenter::mediaItemPropertyArtwork = QStringLiteral("MPMediaItemPropertyArtwork");
const QString NowPlayingInfoCenter::mediaItemPropertyPlaybackDuration
    = QStringLiteral("MPMediaItemPropertyPlaybackDuration");
const QString NowPlayingInfoCenter::mediaItemPropertyPersistentID = QStringLiteral("MPMediaItemPropertyPersistentID");
const QString NowPlayingInfoCenter::nowPlayingInfoPropertyElapsedPlaybackTime
    = QStringLiteral("MPNowPlayingInfoPropertyElapsedPlaybackTime");
const QString NowPlayingInfoCenter::nowPlayingInfoPropertyPlaybackRate
    = QStringLiteral("MPNowPlayingInfoPropertyPlaybackRate");

NowPlayingInfoCenter::NowPlayingInfoCenter(QObject *parent)
    : QObject(parent)
{
    m_since.start();
}

NowPlayingInfoCenter &NowPlayingInfoCenter::shared()
{
    static NowPlayingInfoCenter *center = new NowPlayingInfoCenter;
    return *center;
}

void NowPlayingInfoCenter::setNowPlayingInfo(const QVariantMap &info)
{
    m_info = info;
    m_elapsedAtMark = info.value(nowPlayingInfoPropertyElapsedPlaybackTime).toDouble();
    m_since.restart();
    Q_EMIT nowPlayingInfoChanged();
}

void NowPlayingInfoCenter::setElapsedPlaybackTime(double seconds, bool jumped)
{
    // NaN or infinity is dropped whole: the dictionary, the mark and the timer stay as they were,
    // and no signal goes out.
    if (!std::isfinite(seconds))
        return;
    m_info.insert(nowPlayingInfoPropertyElapsedPlaybackTime, seconds);
    m_elapsedAtMark = seconds;
    m_since.restart();
    if (jumped)
        Q_EMIT elapsedTimeJumped();
}

void NowPlayingInfoCenter::setPlaybackState(PlaybackState state)
{
    // Returning here keeps the mark, so setting the same state again neither resets the count nor
    // emits.
    if (state == m_state)
        return;
    // Freeze the time reached so far, so that a pause does not lose what was played since the last
    // dictionary and a resume does not count the paused time.
    m_elapsedAtMark = currentElapsedTime();
    m_since.restart();
    m_state = state;
    Q_EMIT playbackStateChanged();
}

double NowPlayingInfoCenter::currentElapsedTime() const
{
    double elapsed = m_elapsedAtMark;
    if (m_state == PlaybackState::playing) {
        const QVariant rate = m_info.value(nowPlayingInfoPropertyPlaybackRate);
        // Example: mark 10 s, rate 2.0, 1500 ms since the mark gives 10 + 2 × 1.5 = 13 s. A
        // missing rate counts as 1.0.
        elapsed += (rate.isValid() ? rate.toDouble() : 1.0) * static_cast<double>(m_since.elapsed()) / 1000.0;
    }
    const QVariant duration = m_info.value(mediaItemPropertyPlaybackDuration);
    // With a duration of 12 s, those 13 s become 12. A zero or missing duration sets no cap, and a
    // negative result becomes 0.
    if (duration.isValid() && duration.toDouble() > 0)
        elapsed = std::min(elapsed, duration.toDouble());
    return std::max(elapsed, 0.0);
}

} // namespace tarnik
