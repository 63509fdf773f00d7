#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>


namespace tarnik {

// The engine under a PlatformPlayer: one source at a time, times in microseconds. PlatformPlayer owns
// the player semantics (rate, item, observers, end of item); a backend only plays what it is told.
// The real one is QtPlaybackBackend; tests use FakePlaybackBackend. A backend lives on the GUI thread
// and emits its signals there.
class PlaybackBackend : public QObject
{
    Q_OBJECT
public:
    enum class Status { unknown, readyToPlay, failed };

    using Factory = std::function<std::unique_ptr<PlaybackBackend>()>;

    explicit PlaybackBackend(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    // Makes a backend with the installed factory: the Qt Multimedia backend unless a test installed another.
    static std::unique_ptr<PlaybackBackend> make();
    // Installs the factory make() uses; an empty factory restores the Qt Multimedia backend.
    static void setFactory(Factory factory);
    // Makes a backend for previews of a file's audio (DecodedAudioBackend), or what the installed
    // factory makes when a test installed one.
    static std::unique_ptr<PlaybackBackend> makeAudioPreview();

    // Loads the file at path (an empty path unloads). Loading is asynchronous: status() turns
    // readyToPlay or failed and statusChanged() follows. The playback position starts at 0, paused.
    virtual void setSource(const QString &path) = 0;
    virtual QString source() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    virtual void setPlaybackRate(double rate) = 0;
    virtual qint64 position() const = 0;
    // Moves to the position; seekFinished() follows once the move took effect.
    virtual void seek(qint64 positionUs) = 0;
    // 0 while unknown.
    virtual qint64 duration() const = 0;
    // The source's length is being found from its file (its frames counted): until it is, the
    // length is unknown, not what a header claims or what FFmpeg estimates (durationCounted()
    // follows within moments).
    virtual bool countsLength() const { return false; }
    virtual Status status() const = 0;
    virtual QString errorString() const = 0;
    // Where video frames go (a QVideoSink); null detaches the video output.
    virtual void setVideoSink(QObject *sink) = 0;
    // Plays [startUs, endUs) over and over: reaching endUs (or the end of the source) playback goes
    // on at startUs without a gap, until it is paused. A backend that cannot loop by itself ignores
    // it. The range is kept across seeks and sources until cleared.
    virtual void setLoopRange(qint64 startUs, qint64 endUs)
    {
        Q_UNUSED(startUs);
        Q_UNUSED(endUs);
    }
    virtual void clearLoopRange() { }

Q_SIGNALS:
    void positionChanged(qint64 positionUs);
    void durationChanged(qint64 durationUs);
    // Playing the source showed its length to be other than the file claimed (duration() follows):
    // durationUs is the real length once the audio ended elsewhere, or 0 when the audio went on
    // past the claimed length, which stays unknown until the audio ends.
    void durationLearned(qint64 durationUs);
    // The source's length counted from its file (its frames or packets), or the file's claim where
    // the count agrees with it or found none (0: neither tells one): better than the claim, yet
    // playing may still correct it (durationLearned follows when the audio goes on past it or ends
    // elsewhere). countsLength() is false from here on.
    void durationCounted(qint64 durationUs);
    void statusChanged();
    void seekFinished();
    // Playback reached the end of the source and stopped there.
    void endOfMedia();
    // Playback stopped by itself where the sound stopped: the sound output failed or went away
    // (isPlaying() is false); errorString() says why. isNew: the first time since the output last
    // played (a play while it is still gone fails again, and is not news).
    void outputFailed(bool isNew);
};

} // namespace tarnik
