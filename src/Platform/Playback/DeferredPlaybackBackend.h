#pragma once

#include "Platform/Playback/PlaybackBackend.h"

#include <QPointer>
#include <optional>
#include <utility>

namespace tarnik {

// A PlaybackBackend that makes the one it stands for when it is first given something to play:
// a source, a play or a seek. Until then it answers as an empty backend does (no source, paused
// at 0, status unknown) and keeps the rate, the loop range and the video sink it is given for the
// real one. The shared player exists from the launch on, and its real backend would load the
// media library and its framework into a launch that may never play anything. GUI thread.
class DeferredPlaybackBackend final : public PlaybackBackend
{
    Q_OBJECT
public:
    explicit DeferredPlaybackBackend(Factory make, QObject *parent = nullptr);

    // The backend stood for, once made.
    PlaybackBackend *made() const { return m_real.get(); }

    void setSource(const QString &path) override;
    QString source() const override { return m_real ? m_real->source() : QString(); }
    void play() override { real().play(); }
    void pause() override;
    bool isPlaying() const override { return m_real && m_real->isPlaying(); }
    void setPlaybackRate(double rate) override;
    qint64 position() const override { return m_real ? m_real->position() : 0; }
    void seek(qint64 positionUs) override { real().seek(positionUs); }
    qint64 duration() const override { return m_real ? m_real->duration() : 0; }
    bool countsLength() const override { return m_real && m_real->countsLength(); }
    Status status() const override { return m_real ? m_real->status() : Status::unknown; }
    QString errorString() const override { return m_real ? m_real->errorString() : QString(); }
    void setVideoSink(QObject *sink) override;
    void setLoopRange(qint64 startUs, qint64 endUs) override;
    void clearLoopRange() override;

private:
    PlaybackBackend &real();

    Factory m_make;
    std::unique_ptr<PlaybackBackend> m_real;
    std::optional<double> m_rate;
    std::optional<std::pair<qint64, qint64>> m_loopRange;
    QPointer<QObject> m_sink;
};

} // namespace tarnik
