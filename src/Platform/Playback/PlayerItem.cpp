/*
 * Holds an item's path, its start position while no player holds it, and a probe that reads the
 * file's video track and length once on a worker and answers on the main thread. While a player
 * holds the item, status, time and seek go to that player, and duration prefers any length the
 * player learned.
 */
#include "Platform/Playback/PlayerItem.h"

#include "Platform/Dispatch.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Playback/PlatformPlayer.h"

#include <vector>

namespace tarnik {

// Shared with the worker's answer only through a weak pointer, so an item dropped before the
// answer is simply left unanswered.
struct PlayerItem::Probe
{
    bool started = false;
    bool answered = false;
    bool hasVideoTrack = false;
    std::optional<double> duration;
    std::vector<std::function<void()>> completions;
};

PlayerItem::PlayerItem(const QString &path)
    : m_path(path)
    , m_probe(std::make_shared<Probe>())
{
}

PlayerItem::~PlayerItem() = default;

// Starts at most one probe per item. Completions given while it runs are queued and all run when
// it answers; one given after the answer is posted to the main thread rather than run inline.
void PlayerItem::loadProbe(std::function<void()> completion)
{
    if (m_probe->answered) {
        if (completion)
            Dispatch::main(std::move(completion));
        return;
    }
    if (completion)
        m_probe->completions.push_back(std::move(completion));
    if (m_probe->started)
        return;
    m_probe->started = true;
    const std::weak_ptr<Probe> probe = m_probe;
    Dispatch::global([path = m_path, probe] {
        const MediaAsset asset(path);
        const bool hasVideoTrack = asset.hasVideoTrack();
        const std::optional<double> duration = asset.duration();
        Dispatch::main([probe, hasVideoTrack, duration] {
            const std::shared_ptr<Probe> answer = probe.lock();
            if (!answer)
                return; // the item is gone
            answer->answered = true;
            answer->hasVideoTrack = hasVideoTrack;
            answer->duration = duration;
            // A completion may drop the item: the answer is held here until they all ran.
            const std::vector<std::function<void()>> completions = std::move(answer->completions);
            // Leaves the stored list empty, since a moved-from vector's contents are not
            // specified.
            answer->completions.clear();
            for (const auto &done : completions)
                done();
        });
    });
}

bool PlayerItem::isProbed() const
{
    return m_probe->answered;
}

bool PlayerItem::hasVideoTrack() const
{
    return m_probe->answered && m_probe->hasVideoTrack;
}

MediaTime PlayerItem::duration() const
{
    // A learned length of 0 means the audio went on past the file's claim, so the length reads as
    // unknown until it ends.
    if (m_learnedUs)
        return *m_learnedUs > 0 ? PlatformPlayer::timeFromMicroseconds(*m_learnedUs) : MediaTime::indefinite();
    // What the file claims (or FFmpeg estimates) is not told while a count that may replace it
    // runs: the count comes within moments.
    if (m_player && m_player->backend().countsLength())
        return MediaTime::indefinite();
    // A negative probed length is skipped, and the backend's own length is the last fallback.
    if (m_probe->answered && m_probe->duration && *m_probe->duration >= 0)
        return MediaTime::fromSeconds(*m_probe->duration, MediaTime::kDefaultTimescale);
    if (m_player && m_player->backend().duration() > 0)
        return PlatformPlayer::timeFromMicroseconds(m_player->backend().duration());
    return MediaTime::indefinite();
}

PlayerItem::Status PlayerItem::status() const
{
    return m_player ? m_player->currentItemStatus() : Status::unknown;
}

MediaTime PlayerItem::currentTime() const
{
    return m_player ? m_player->currentTime() : PlatformPlayer::timeFromMicroseconds(m_startUs);
}

void PlayerItem::seek(const MediaTime &time, std::function<void(bool finished)> completion)
{
    if (m_player) {
        m_player->seek(time, std::move(completion));
        return;
    }
    // Without a player the position is only remembered, clamped at 0, for replaceCurrentItem to
    // seek to later; the completion still reports true on the main thread.
    m_startUs = std::max<qint64>(PlatformPlayer::microseconds(time), 0);
    if (completion)
        Dispatch::main([completion = std::move(completion)] { completion(true); });
}

} // namespace tarnik
