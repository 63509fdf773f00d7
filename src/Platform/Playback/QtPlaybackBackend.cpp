#include "Platform/Playback/QtPlaybackBackend.h"

#include "Platform/Audio/ApplicationOutputVolume.h"
#include "Platform/Audio/PulseSystemVolume.h"
#include "Platform/FreedMemory.h"
#include "Platform/Playback/MediaFramework.h"
#include "Platform/Playback/PipelineLoadGate.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>

namespace tarnik {

QtPlaybackBackend::QtPlaybackBackend(QObject *parent)
    : PlaybackBackend(parent)
{
}

QMediaPlayer *QtPlaybackBackend::mediaPlayer()
{
    if (m_player)
        return m_player;
    MediaFramework::ready();
    m_player = new QMediaPlayer(this);
    m_audioOutput = new QAudioOutput(this);
    m_frames = new QVideoSink(this);
    m_player->setAudioOutput(m_audioOutput);
    // The app's own volume is what the volume slider moves when no sound server answers.
    auto &appVolume = ApplicationOutputVolume::shared();
    m_audioOutput->setVolume(float(appVolume.volume()));
    m_audioOutput->setMuted(appVolume.isMuted());
    connect(&appVolume, &SystemVolume::volumeChanged, m_audioOutput,
        [output = m_audioOutput](double volume) { output->setVolume(float(volume)); });
    connect(&appVolume, &SystemVolume::mutedChanged, m_audioOutput, &QAudioOutput::setMuted);
    // The player keeps one video sink for its life and frames are handed on from it: a running
    // pipeline does not bring a sink that was unlinked and linked again back to life.
    m_player->setVideoSink(m_frames);
    connect(m_frames, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (m_output)
            m_output->setVideoFrame(frame);
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 positionMs) {
        followCatchUp(positionMs * 1000);
        // Until a start's position is taken, the pipeline reports where it starts from.
        Q_EMIT positionChanged(m_seekWhenPlaying >= 0 ? m_seekWhenPlaying : reportedPosition(positionMs * 1000));
    });
    m_catchUpTick.setInterval(kCatchUpTickMs);
    connect(&m_catchUpTick, &QTimer::timeout, this, [this] {
        const qint64 pipelineUs = m_player->position() * 1000;
        followCatchUp(pipelineUs);
        Q_EMIT positionChanged(reportedPosition(pipelineUs));
    });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 durationMs) {
        // The same source loading again has the length it had.
        if (m_reloading && durationMs == 0)
            return;
        m_durationMs = durationMs;
        Q_EMIT durationChanged(durationMs * 1000);
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        updateStatus();
        // The pipeline plays: the position asked for before is taken now (see play()).
        if (status == QMediaPlayer::BufferedMedia && m_player->playbackState() == QMediaPlayer::PlayingState) {
            // The sound plays again: a later loss of the output is news.
            m_outputLost = false;
            if (m_seekWhenPlaying >= 0)
                takePositionNow();
        }
        if (status == QMediaPlayer::EndOfMedia) {
            m_ended = true;
            Q_EMIT endOfMedia();
        }
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this] {
        // With Qt 6.4 on GStreamer, a pipeline whose sound stream was cut (the sound server ended)
        // reports the error and runs on to the end without a sound, still playing. It stands where
        // it failed instead: nothing plays there until the source is loaded anew, which, once the
        // server is back, makes a new stream and is heard.
        // A pipeline that failed after it played keeps reporting that error (and more of it, from
        // the dead stream) even for the next source it is given: the next load makes a new player.
        if (m_status == Status::readyToPlay)
            m_playerBroke = true;
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        updateStatus();
    });
    m_stallWatch.setInterval(kStallCheckMs);
    connect(&m_stallWatch, &QTimer::timeout, this, &QtPlaybackBackend::checkForStall);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        m_standingChecks = 0;
        m_watchedPositionMs = -1;
        if (state == QMediaPlayer::PlayingState) {
            m_stallWatch.start();
        } else {
            m_stallWatch.stop();
            endCatchUp();
        }
    });
    return m_player;
}

QtPlaybackBackend::~QtPlaybackBackend()
{
    if (!m_player)
        return;
    m_player->stop();
    // Its pipeline goes with the player (a preview's video closing).
    FreedMemory::burstEnded();
}

void QtPlaybackBackend::setSource(const QString &path)
{
    m_source = path;
    m_resumeUs = -1;
    m_outputGone = false;
    m_pendingSeek = -1;
    m_seekWhenPlaying = -1;
    m_seeksAwaitingPipeline = 0;
    m_ended = false;
    m_reloading = false;
    m_movedWhilePaused = false;
    endCatchUp();
    ++m_sourceSerial;
    if (path.isEmpty() && !m_player)
        return; // nothing was ever loaded: nothing to unload
    load(path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path));
    updateStatus();
}

void QtPlaybackBackend::play()
{
    mediaPlayer();
    if (m_outputGone) {
        // The sound output failed under this source: it is loaded anew on a new player, whose
        // pipeline connects to the sound server afresh, and plays on from where it stood.
        const qint64 target = std::exchange(m_resumeUs, -1);
        m_outputGone = false;
        m_ended = false;
        if (m_status == Status::readyToPlay) {
            loadAgain();
        } else {
            load(QUrl());
            load(QUrl::fromLocalFile(m_source));
        }
        if (target > 0)
            m_seekWhenPlaying = target;
        m_player->play();
        return;
    }
    reloadAfterEnd();
    const QMediaPlayer::PlaybackState state = m_player->playbackState();
    // A pipeline that was moved while it stood paused starts afresh too (see seek()).
    const bool startsAfresh = state == QMediaPlayer::StoppedState
        || (state == QMediaPlayer::PausedState && (m_movedWhilePaused || m_seekWhenPlaying >= 0));
    if (startsAfresh && m_status == Status::readyToPlay && !m_reloading) {
        // With Qt 6.4 on GStreamer and PulseAudio, a source that stood loaded before its first play
        // loses the start of its sound: the sink's clock ran while the pipeline waited, so about as
        // much sound as the wait lasted is dropped as late, and a position set meanwhile counts for
        // the reports but not for the sound (a looping preview played silence, or the file's start
        // instead of its range). A source loaded at the moment it plays has neither fault, so it is
        // loaded again here, and the position it stood at is taken once its pipeline plays.
        const qint64 target = position();
        loadAgain();
        if (target > 0)
            m_seekWhenPlaying = target;
    }
    m_player->play();
}

void QtPlaybackBackend::pause()
{
    // Only playback is paused. A stopped player (loaded, or at the end) stays as it is: at the end
    // QMediaPlayer::pause() would rewind and flush the drained pipeline.
    if (!m_player || m_player->playbackState() != QMediaPlayer::PlayingState)
        return;
    m_player->pause();
    // Paused before its pipeline played: the position is taken by the paused pipeline instead.
    if (m_seekWhenPlaying >= 0 && m_status == Status::readyToPlay && !m_reloading) {
        takePositionNow();
        m_movedWhilePaused = true;
    }
}

void QtPlaybackBackend::takePositionNow()
{
    const qint64 target = std::exchange(m_seekWhenPlaying, -1);
    m_player->setPosition(target / 1000);
    if (m_player->playbackState() == QMediaPlayer::PlayingState) {
        // Moved while it plays: the pipeline's own position may lag behind the sound for a while.
        m_catchUpFromUs = target;
        m_catchUpStartUs = -1;
        m_catchUpClock.start();
        m_catchUpTick.start();
    }
    // The seeks that waited for it have taken effect now.
    for (; m_seeksAwaitingPipeline > 0; --m_seeksAwaitingPipeline)
        reportSeekFinished();
}

void QtPlaybackBackend::reportSeekFinished()
{
    // Once the current event has been handled, so that a completion never runs inside its caller.
    QTimer::singleShot(0, this, [this, serial = m_sourceSerial] {
        if (serial == m_sourceSerial)
            Q_EMIT seekFinished();
    });
}

void QtPlaybackBackend::reloadAfterEnd()
{
    // With Qt 6.4 on GStreamer, starting a pipeline again after it played to its end (whether by
    // play(), or by a seek followed by play()) sometimes leaves the PulseAudio sink, which drained,
    // corked and flushed its stream at the end, waiting for room that never comes: playback stops
    // a few hundred milliseconds in and the end is never reached. It happens when the sound server
    // is busy. A source loaded anew gets a new audio stream and does not have this, so the item is
    // loaded again before it plays or moves after its end.
    if (!m_ended)
        return;
    m_ended = false;
    loadAgain();
}

void QtPlaybackBackend::loadAgain()
{
    m_reloading = true;
    m_movedWhilePaused = false;
    // The player ignores the same source set again; unload it first.
    load(QUrl());
    load(QUrl::fromLocalFile(m_source));
}

void QtPlaybackBackend::discardPlayer()
{
    m_playerBroke = false;
    m_stallWatch.stop();
    m_catchUpTick.stop();
    m_stallWatch.disconnect(this);
    m_catchUpTick.disconnect(this);
    m_player->disconnect(this);
    m_frames->disconnect(this);
    ApplicationOutputVolume::shared().disconnect(m_audioOutput);
    // Its pipeline is let go now: GStreamer's sound output shares one server connection among
    // the pipelines open on it, so while this one holds the dead connection, the next pipeline
    // is given it too and fails at once. Its reports are no longer heard; the player itself goes
    // once the current event is handled.
    QMediaPlayer *player = m_player;
    PipelineLoadGate::run([player] { player->setSource(QUrl()); });
    m_player->deleteLater();
    m_audioOutput->deleteLater();
    m_frames->deleteLater();
    m_player = nullptr;
    m_audioOutput = nullptr;
    m_frames = nullptr;
}

void QtPlaybackBackend::load(const QUrl &url)
{
    if (m_player && m_playerBroke)
        discardPlayer();
    QMediaPlayer *player = mediaPlayer();
    const bool replacesPipeline = !player->source().isEmpty();
    PipelineLoadGate::run([player, &url] { player->setSource(url); });
    // The pipeline that played before has gone with its threads and decoders, and left the heaps
    // they used full of freed memory (a 720p video's about ten megabytes).
    if (replacesPipeline)
        FreedMemory::burstEnded();
}

void QtPlaybackBackend::checkForStall()
{
    // With Qt 6.4 on GStreamer and PulseAudio, a playing pipeline that was just moved (see seek())
    // now and then stalls for good: the position runs on a moment without a sound, then stands
    // still, and the end never comes. It is rare (a few first moves in a hundred on a machine kept
    // busy, fewer on a quiet one) and nothing in the pipeline's reports tells it apart. After a
    // healthy move, too, the position may stand for a second or so and then catch up while the sound
    // plays on; no local file stands for longer while its pipeline plays. So one that stands for
    // longer is taken as stalled: the source is loaded anew and plays on from where it stood, as a
    // move while playing does.
    if (m_player->playbackState() != QMediaPlayer::PlayingState
        || m_player->mediaStatus() != QMediaPlayer::BufferedMedia || m_seekWhenPlaying >= 0 || m_reloading) {
        m_standingChecks = 0;
        return;
    }
    const qint64 positionMs = m_player->position();
    if (positionMs != m_watchedPositionMs) {
        m_watchedPositionMs = positionMs;
        m_standingChecks = 0;
        return;
    }
    if (++m_standingChecks < kStallChecks)
        return;
    m_standingChecks = 0;
    m_watchedPositionMs = -1;
    qWarning("QtPlaybackBackend: playback stood still at %lld ms; loading the source again from there",
        static_cast<long long>(positionMs));
    loadAgain();
    m_seekWhenPlaying = positionMs * 1000;
    m_player->play();
}

bool QtPlaybackBackend::isPlaying() const
{
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

void QtPlaybackBackend::setPlaybackRate(double rate)
{
    mediaPlayer()->setPlaybackRate(rate);
}

qint64 QtPlaybackBackend::position() const
{
    if (m_outputGone && m_resumeUs >= 0)
        return m_resumeUs;
    if (m_pendingSeek >= 0)
        return m_pendingSeek;
    if (m_seekWhenPlaying >= 0)
        return m_seekWhenPlaying;
    return m_player ? reportedPosition(m_player->position() * 1000) : 0;
}

qint64 QtPlaybackBackend::reportedPosition(qint64 pipelineUs) const
{
    if (m_catchUpFromUs < 0 || m_catchUpStartUs < 0)
        return pipelineUs;
    qint64 clockUs = catchUpClockUs();
    if (m_durationMs > 0)
        clockUs = std::min(clockUs, m_durationMs * 1000);
    return std::max(pipelineUs, clockUs);
}

void QtPlaybackBackend::followCatchUp(qint64 pipelineUs)
{
    // With Qt 6.4 on GStreamer and PulseAudio, after a playing pipeline was moved, its position
    // runs on for about a tenth of a second, then stands for a second or more while the sound plays
    // on, then jumps to where the sound is. Meanwhile the position runs on with the clock from
    // where the pipeline first moved past the target, until the pipeline's own catches up with it,
    // or for kCatchUpMs at most: a pipeline that really stands still falls back to where it stands.
    if (m_catchUpFromUs < 0)
        return;
    const qint64 elapsedMs = m_catchUpClock.elapsed();
    if (m_catchUpStartUs < 0) {
        if (pipelineUs > m_catchUpFromUs) {
            m_catchUpStartUs = pipelineUs;
            m_catchUpStartMs = elapsedMs;
        } else if (elapsedMs > kCatchUpMs) {
            endCatchUp();
        }
        return;
    }
    // (It keeps pace with the clock until it stands, so it counts as caught up only after a while.)
    const bool caughtUp
        = elapsedMs - m_catchUpStartMs > kCatchUpSettleMs && pipelineUs >= catchUpClockUs() - kCatchUpToleranceUs;
    if (caughtUp || elapsedMs > kCatchUpMs)
        endCatchUp();
}

qint64 QtPlaybackBackend::catchUpClockUs() const
{
    return m_catchUpStartUs + (m_catchUpClock.elapsed() - m_catchUpStartMs) * 1000;
}

void QtPlaybackBackend::endCatchUp()
{
    m_catchUpFromUs = -1;
    m_catchUpStartUs = -1;
    m_catchUpTick.stop();
}

void QtPlaybackBackend::seek(qint64 positionUs)
{
    mediaPlayer();
    if (m_outputGone) {
        // Nothing plays until the source is loaded anew (see play()): it plays on from here then.
        m_resumeUs = positionUs;
        reportSeekFinished();
        return;
    }
    reloadAfterEnd();
    if (m_status != Status::readyToPlay || m_reloading) {
        // The player drops positions set while it loads; keep it for when the source is ready.
        // A newer target replaces one still waiting, and the replaced seek is over: each seek
        // asked for is reported finished once, or its caller waits for it for ever.
        const bool replaced = m_pendingSeek >= 0;
        m_pendingSeek = positionUs;
        if (replaced)
            reportSeekFinished();
        return;
    }
    const QMediaPlayer::PlaybackState state = m_player->playbackState();
    if (m_seekWhenPlaying >= 0 || state == QMediaPlayer::StoppedState
        || (state == QMediaPlayer::PlayingState && m_player->mediaStatus() != QMediaPlayer::BufferedMedia)) {
        // Not yet for the pipeline (stopped, or starting): it is taken once the pipeline plays, as a
        // position set before is not taken for the sound (see play()). A pipeline that is starting
        // takes it in a moment, and the seek is over then; a stopped one may stand for long, and
        // the position counts as taken meanwhile (position() reports it).
        m_seekWhenPlaying = positionUs;
        if (state == QMediaPlayer::PlayingState) {
            ++m_seeksAwaitingPipeline;
            return;
        }
    } else if (state == QMediaPlayer::PlayingState) {
        // With Qt 6.4 on GStreamer and PulseAudio, moving a playing pipeline (a flushing seek) now and
        // then leaves its sound stream silent for good: the position runs on for a while without a
        // sound, then stands still, and the end never comes. A source loaded anew and moved once
        // its pipeline plays does not have this (see play()), so a move while playing is made so.
        loadAgain();
        m_seekWhenPlaying = positionUs;
        m_player->play();
        ++m_seeksAwaitingPipeline;
        return;
    } else {
        // Paused: the paused pipeline takes the position, so a video shows its picture there; it
        // starts afresh when it plays.
        m_player->setPosition(positionUs / 1000);
        m_movedWhilePaused = true;
    }
    // The move has been handed to the pipeline.
    reportSeekFinished();
}

qint64 QtPlaybackBackend::duration() const
{
    return m_durationMs * 1000;
}

QString QtPlaybackBackend::errorString() const
{
    return m_player ? m_player->errorString() : QString();
}

void QtPlaybackBackend::setVideoSink(QObject *sink)
{
    m_output = qobject_cast<QVideoSink *>(sink);
    // Show the picture the player is at right away, as a paused video would.
    if (m_output && m_frames && m_frames->videoFrame().isValid())
        m_output->setVideoFrame(m_frames->videoFrame());
}

bool QtPlaybackBackend::soundServerAnswers()
{
    // A server that is gone refuses the connection at once; one that answers does within
    // milliseconds. The wait is bounded for one that hangs.
    return PulseSystemVolume::connect(kServerCheckSeconds) != nullptr;
}

void QtPlaybackBackend::outputDidFail()
{
    if (std::exchange(m_outputGone, true))
        return;
    m_reloading = false;
    m_resumeUs = position();
    // Moves waiting for the pipeline are over; the position they asked for is where it plays on.
    if (std::exchange(m_pendingSeek, -1) >= 0)
        reportSeekFinished();
    m_seekWhenPlaying = -1;
    for (; m_seeksAwaitingPipeline > 0; --m_seeksAwaitingPipeline)
        reportSeekFinished();
    endCatchUp();
    // The player goes at once, once its report has been handled, not with the next load: a
    // pipeline left failing on a dead connection keeps trying to reach the server, takes hold of it
    // as soon as it is back, and then stands in the way when the next source loads (the first video
    // after the server's return was heard over a second late). The next play or source makes a
    // new one, which connects afresh.
    m_playerBroke = true;
    QTimer::singleShot(0, this, [this, player = QPointer<QMediaPlayer>(m_player)] {
        if (player && player == m_player && m_playerBroke)
            discardPlayer();
    });
    const bool isNew = !std::exchange(m_outputLost, true);
    Q_EMIT positionChanged(std::max<qint64>(m_resumeUs, 0));
    Q_EMIT outputFailed(isNew);
}

void QtPlaybackBackend::updateStatus()
{
    Status status = Status::unknown;
    if (!m_player) {
        status = Status::unknown;
    } else if (m_player->error() != QMediaPlayer::NoError) {
        status = Status::failed;
    } else {
        switch (m_player->mediaStatus()) {
        case QMediaPlayer::NoMedia:
        case QMediaPlayer::LoadingMedia:
            status = Status::unknown;
            break;
        case QMediaPlayer::InvalidMedia:
            status = Status::failed;
            break;
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::StalledMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia:
        case QMediaPlayer::EndOfMedia:
            status = Status::readyToPlay;
            break;
        }
    }
    // With Qt 6.4 on GStreamer, a pipeline whose sound output cannot reach the sound server (it
    // ended, or was never there) fails as a file that cannot be read does: a resource error, with
    // the sink's words. Which one it was is told by asking the server itself: a failure while none
    // answers is the sound output's, and the source is not taken for broken.
    if (status == Status::failed && m_player && (m_outputGone || !soundServerAnswers())) {
        outputDidFail();
        return;
    }
    if (m_reloading) {
        // Loading the ended source again: it stays ready to play unless the load fails.
        if (status == Status::unknown)
            return;
        m_reloading = false;
        if (status == Status::readyToPlay) {
            if (m_pendingSeek >= 0)
                seek(std::exchange(m_pendingSeek, -1));
            return;
        }
    }
    if (status == m_status)
        return;
    m_status = status;
    if (m_status == Status::readyToPlay && m_pendingSeek >= 0) {
        const qint64 target = std::exchange(m_pendingSeek, -1);
        seek(target);
    } else if (m_status == Status::failed && (m_pendingSeek >= 0 || m_seeksAwaitingPipeline > 0)) {
        // Nothing will take them: they are over.
        if (std::exchange(m_pendingSeek, -1) >= 0)
            Q_EMIT seekFinished();
        for (; m_seeksAwaitingPipeline > 0; --m_seeksAwaitingPipeline)
            Q_EMIT seekFinished();
    }
    Q_EMIT statusChanged();
}

} // namespace tarnik
