#pragma once

#include "Platform/MediaTime.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace tarnik {

class PlatformPlayer;

// One file to play, the stand-in for a player item: its path, what the file holds (probed with FFmpeg
// on a worker, once something asks for it), and, while a PlatformPlayer has it as its current item,
// its loading status and playback position. An item that is not current keeps the position it
// should start at. Used on the GUI thread, which never reads the file: until the probe has
// answered, the item knows no more than its player's backend tells.
class PlayerItem
{
public:
    enum class Status { unknown, readyToPlay, failed };

    explicit PlayerItem(const QString &path);
    ~PlayerItem();
    PlayerItem(const PlayerItem &) = delete;
    PlayerItem &operator=(const PlayerItem &) = delete;

    const QString &path() const { return m_path; }
    QUrl url() const { return QUrl::fromLocalFile(m_path); }

    // Starts the probe of the file on a worker, the first time it is asked for; completion runs on
    // the GUI thread once the answer is in (at once, queued, when it is in already). Completions of
    // an item that is gone by then are dropped.
    void loadProbe(std::function<void()> completion = {});
    // The probe has answered.
    bool isProbed() const;
    // The file has a video track; cover art does not count. False until the probe answered.
    bool hasVideoTrack() const;

    // The file's duration: from the probe once it answered, or from the player once it loaded the
    // item when the container does not tell; the indefinite time while it is unknown. What playing
    // the item learned wins over all: the real length once its audio ended elsewhere than the file
    // claimed, or unknown (indefinite) while its audio goes on past the claim.
    MediaTime duration() const;

    // Unknown until a player has loaded the item as its current item.
    Status status() const;

    MediaTime currentTime() const;
    // Moves the item's position; completion(finished) runs on the GUI thread once the move took
    // effect, finished false when a later seek or a change of item overtook it.
    void seek(const MediaTime &time, std::function<void(bool finished)> completion = {});

private:
    friend class PlatformPlayer;

    struct Probe;

    QString m_path;
    // Shared with the worker that probes, which holds it weakly.
    std::shared_ptr<Probe> m_probe;
    // The player whose current item this is, none otherwise.
    PlatformPlayer *m_player = nullptr;
    // Where playback starts when the item becomes current.
    qint64 m_startUs = 0;
    // The length playing taught, in microseconds (0: unknown after all); none while the file's
    // claim stands.
    std::optional<qint64> m_learnedUs;
    // m_learnedUs was counted from the file, not learned by playing it: playing may correct it.
    bool m_learnedIsCounted = false;
};

} // namespace tarnik
