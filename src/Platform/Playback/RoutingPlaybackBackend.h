#pragma once

#include "Platform/Playback/PlaybackBackend.h"

#include <QPointer>
#include <optional>
#include <utility>

namespace tarnik {

class DecodedAudioBackend;
class QtPlaybackBackend;

// The shared player's engine: a source without a picture track plays through our own FFmpeg
// decoding into an audio output (DecodedAudioBackend), a video through Qt Multimedia
// (QtPlaybackBackend). The decoded path plays every container FFmpeg reads, where the media
// framework's pipeline lacks demuxers for some (WMA, CAF, RealAudio) and would play them in
// silence; it seeks inside the decoded stream with no pipeline to flush, so a move while playing
// cannot stall; and its position is that of the sample being heard, where the pipeline's runs
// ahead of the sound.
//
// It owns both backends and hands each call to the one playing the current source; signals come
// only from that one. The choice waits for the decoded path to open the file on its worker: until
// then calls go to it, and a play or a seek given meanwhile is handed to the pipeline if the
// file turns out to hold a picture. The rate, the loop range and the video sink are kept and given to whichever
// takes over. GUI thread.
class RoutingPlaybackBackend final : public PlaybackBackend
{
    Q_OBJECT
public:
    explicit RoutingPlaybackBackend(QObject *parent = nullptr);
    ~RoutingPlaybackBackend() override;

    void setSource(const QString &path) override;
    QString source() const override { return m_source; }
    void play() override { active().play(); }
    void pause() override { active().pause(); }
    bool isPlaying() const override { return active().isPlaying(); }
    void setPlaybackRate(double rate) override;
    qint64 position() const override { return active().position(); }
    void seek(qint64 positionUs) override { active().seek(positionUs); }
    qint64 duration() const override { return active().duration(); }
    bool countsLength() const override { return active().countsLength(); }
    Status status() const override { return active().status(); }
    QString errorString() const override { return active().errorString(); }
    void setVideoSink(QObject *sink) override;
    void setLoopRange(qint64 startUs, qint64 endUs) override;
    void clearLoopRange() override;

private:
    PlaybackBackend &active() const { return *m_active; }
    // Hands the backend's signals on while it is the active one.
    void follow(PlaybackBackend *backend);
    void switchTo(PlaybackBackend *backend);
    // The decoded path opened the file (or failed to): it plays it, or the pipeline takes over.
    void decide();

    DecodedAudioBackend *m_decoded;
    QtPlaybackBackend *m_pipeline;
    PlaybackBackend *m_active;
    QString m_source;
    // The decoded path is opening m_source to tell which backend plays it.
    bool m_deciding = false;
    std::optional<double> m_rate;
    std::optional<std::pair<qint64, qint64>> m_loopRange;
};

} // namespace tarnik
