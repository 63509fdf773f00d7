#pragma once

#include "Platform/Playback/PlaybackBackend.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QVideoSink>

class QAudioOutput;
class QMediaPlayer;
class QUrl;

namespace tarnik {

// PlaybackBackend on Qt Multimedia: a QMediaPlayer with its QAudioOutput on the default device.
// They are made when first used (a source to load, a play, a seek): making them starts the media
// framework and its device monitoring, which an app that has played nothing yet does without.
class QtPlaybackBackend final : public PlaybackBackend
{
    Q_OBJECT
public:
    explicit QtPlaybackBackend(QObject *parent = nullptr);
    ~QtPlaybackBackend() override;

    void setSource(const QString &path) override;
    QString source() const override { return m_source; }
    void play() override;
    void pause() override;
    bool isPlaying() const override;
    void setPlaybackRate(double rate) override;
    qint64 position() const override;
    void seek(qint64 positionUs) override;
    qint64 duration() const override;
    Status status() const override { return m_status; }
    QString errorString() const override;
    void setVideoSink(QObject *sink) override;

private:
    // The player and its outputs, made on the first call.
    QMediaPlayer *mediaPlayer();
    void updateStatus();
    void reloadAfterEnd();
    void loadAgain();
    // Lets the player and its outputs go; mediaPlayer() makes new ones.
    void discardPlayer();
    // Whether a sound server with a sink answers now (a bounded wait).
    static bool soundServerAnswers();
    // The pipeline failed because its sound output did: it stands where it was, the source is not
    // taken for broken, and outputFailed() tells of it (once, until the sound plays again).
    void outputDidFail();
    // Sets the player's source without the deadlock its start can run into (see PipelineLoadGate).
    void load(const QUrl &url);
    // Hands the position waiting for the pipeline to it, and reports the seeks that waited for it.
    void takePositionNow();
    void reportSeekFinished();
    // Loads the source again where it stands when the playing pipeline's position stopped moving.
    void checkForStall();
    // The position to report for the pipeline's own: the clock's while it catches up after a move.
    qint64 reportedPosition(qint64 pipelineUs) const;
    // Notes where the pipeline stands after a move, and ends the catching up once it has caught up.
    void followCatchUp(qint64 pipelineUs);
    // Where the sound is by the clock, once the pipeline first moved past a move's target.
    qint64 catchUpClockUs() const;
    void endCatchUp();

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audioOutput = nullptr;
    QVideoSink *m_frames = nullptr;
    QPointer<QVideoSink> m_output;
    QString m_source;
    Status m_status = Status::unknown;
    // The player failed while its source played (its sound stream was cut): the next load makes a
    // new one.
    bool m_playerBroke = false;
    // The sound output failed under the current source (see outputDidFail()); the next play loads
    // it anew, from m_resumeUs.
    bool m_outputGone = false;
    qint64 m_resumeUs = -1;
    // The loss of the output was told and the sound has not played since: a play that meets it
    // again is no news.
    bool m_outputLost = false;
    static constexpr double kServerCheckSeconds = 0.5;
    // A seek asked for before the source finished loading; applied once it is loaded.
    qint64 m_pendingSeek = -1;
    // A position asked for while the player stands loaded, or while it starts: taken once its
    // pipeline plays (see play()); position() reports it meanwhile.
    qint64 m_seekWhenPlaying = -1;
    // Seeks asked for while playing whose position the pipeline has yet to take: they finish when
    // it does (takePositionNow()).
    int m_seeksAwaitingPipeline = 0;
    // Counts sources, so that a seek report of an earlier source is dropped.
    quint64 m_sourceSerial = 0;
    // The source played to its end. Playing or moving it again loads it anew (see reloadAfterEnd()).
    bool m_ended = false;
    // That fresh load is under way: the item stays ready to play meanwhile, and keeps its duration.
    bool m_reloading = false;
    // The paused pipeline was moved: it is loaded anew when it plays (see seek()).
    bool m_movedWhilePaused = false;
    qint64 m_durationMs = 0;
    // Watches the position while the pipeline plays: standing still for kStallChecks checks in a
    // row (about four seconds), the pipeline is taken as stalled (see checkForStall()).
    static constexpr int kStallCheckMs = 500;
    static constexpr int kStallChecks = 8;
    QTimer m_stallWatch;
    qint64 m_watchedPositionMs = -1;
    int m_standingChecks = 0;
    // After a move while playing (see followCatchUp()): its target, where the pipeline first moved
    // past it and when, on a clock started by the move; reports every kCatchUpTickMs meanwhile.
    static constexpr int kCatchUpMs = 3000;
    static constexpr int kCatchUpSettleMs = 400;
    static constexpr qint64 kCatchUpToleranceUs = 20'000;
    static constexpr int kCatchUpTickMs = 100;
    qint64 m_catchUpFromUs = -1;
    qint64 m_catchUpStartUs = -1;
    qint64 m_catchUpStartMs = 0;
    QElapsedTimer m_catchUpClock;
    QTimer m_catchUpTick;
};

} // namespace tarnik
