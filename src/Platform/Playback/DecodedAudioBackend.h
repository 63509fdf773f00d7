#pragma once

#include "Platform/Playback/PlaybackBackend.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <deque>
#include <memory>
#include <vector>

namespace tarnik {

class AudioDecodeWorker;
class PulseAudioOutput;

// A PlaybackBackend for a file's audio, used by previews and, for sources
// without a picture, by the shared player (RoutingPlaybackBackend): our FFmpeg
// layer decodes it and the backend writes the samples to a sound server output of its own (PulseAudioOutput). A seek or a
// loop moves in the decoded stream, so no media pipeline is ever flushed while
// it plays (on GStreamer and PulseAudio such a flush may leave the stream
// silent for good, or skip ahead after a restart). With a loop range, playback
// goes on at the range's start the moment it reaches the range's end (or the
// end of the file), without a gap, until it is paused; an empty range plays
// silence at its start. Audio only: a video sink is ignored.
//
// The file is opened and decoded on a thread of the backend's own (AudioDecodeWorker), so a huge
// or hostile file never holds the GUI thread: setSource() answers at once and the status follows;
// a play or a seek given meanwhile takes effect once the file is open. The output is fed on the GUI
// thread from what the worker decoded ahead.
//
// The position is that of the sample being heard, as the sound server times it: the end of a
// source comes when its last sample was heard. GUI thread only; the worker's thread is stopped and joined when it goes.
class DecodedAudioBackend final : public PlaybackBackend
{
    Q_OBJECT
public:
    explicit DecodedAudioBackend(QObject *parent = nullptr);
    ~DecodedAudioBackend() override;

    void setSource(const QString &path) override;
    QString source() const override { return m_source; }
    void play() override;
    void pause() override;
    bool isPlaying() const override { return m_playing; }
    // Previews play at their own speed; other rates are not offered.
    void setPlaybackRate(double) override { }
    qint64 position() const override;
    void seek(qint64 positionUs) override;
    qint64 duration() const override { return m_durationUs; }
    bool countsLength() const override { return m_countsLength; }
    Status status() const override { return m_status; }
    QString errorString() const override { return m_errorString; }
    void setVideoSink(QObject *) override { }
    void setLoopRange(qint64 startUs, qint64 endUs) override;
    void clearLoopRange() override;

    // 0 to 1, applied on top of the app's own output volume to what is written from then on (the
    // sink holds a few hundred milliseconds already written).
    void setVolume(float volume);
    float volume() const { return m_volume; }

    // The source holds a picture track (not cover art): its audio plays here, its picture nowhere.
    bool sourceHasVideo() const { return m_sourceHasVideo; }

private:
    // A run of written frames that came from consecutive frames of the source.
    struct Run
    {
        qint64 written; // index of its first frame in what the sink was given
        qint64 source; // the source frame it starts at
        qint64 frames;
    };

    void opened(quint64 serial, bool isOpen, bool hasVideo, int sampleRate, qint64 durationUs, bool lengthFollows);
    // The output failed to start, or went away while it played: playback pauses where it is.
    void outputDidFail();
    // Nothing was played for a while: the output's failure when it holds or refused audio, else
    // the source's.
    void outputDidStall();
    // Decoding found no sound in the file: it fails.
    void noSound();
    // Decoding starts again for what is played from the source frame `from` on.
    void startDecoding(qint64 from);
    void startSink();
    void stopSink();
    void feed();
    void applyVolume();
    // Decoding found the source's length other than the file claimed (see AudioDecodeWorker::Block).
    void learnLength(qint64 frames);
    qint64 playedFrames() const;
    qint64 heardFrame() const;
    qint64 framesOf(qint64 us) const;
    qint64 microsecondsOf(qint64 frames) const;
    bool hasLoop() const { return m_loopEndUs >= 0; }

    // All members but these two: GUI thread.
    QThread m_thread;
    // Lives on m_thread; deleted once it is joined.
    AudioDecodeWorker *m_worker;

    QString m_source;
    // The file is open on the worker (status readyToPlay).
    bool m_open = false;
    // The rate of what the worker decodes, which the output plays.
    int m_rate = 0;
    PulseAudioOutput *m_output;
    // The output's stream is open.
    bool m_sink = false;
    // The output failed and nothing was heard since: its next failure is not told again.
    bool m_outputLost = false;
    // The source frame heard at the last feed, where playback stands if the output goes away.
    qint64 m_heardFrame = 0;
    // How many frames the output had played when that count last moved, and since when.
    qint64 m_progressFrame = -1;
    QElapsedTimer m_sinceProgress;
    QTimer m_feedTimer;
    Status m_status = Status::unknown;
    QString m_errorString;
    qint64 m_durationUs = 0;
    // From setSource() until the file is open, or its frames are counted (see countsLength()).
    bool m_countsLength = false;
    bool m_sourceHasVideo = false;
    bool m_playing = false;
    float m_volume = 1.0f;
    // What the samples are multiplied by: the volume and the app's own volume.
    float m_gain = 1.0f;
    qint64 m_loopStartUs = 0;
    qint64 m_loopEndUs = -1;

    // Where playback stands while the sink is not running, in source frames.
    qint64 m_restingFrame = 0;
    // A seek given while the file was opening, in microseconds.
    qint64 m_openingSeekUs = 0;
    // The source frame the next block taken from the worker holds.
    qint64 m_decodeFrame = 0;
    // What the blocks taken from the worker are made for; a stop or a restart makes a new one.
    quint64 m_generation = 0;
    qint64 m_written = 0;
    std::deque<Run> m_runs;
    // Decoded bytes the sink did not take yet.
    QByteArray m_unwritten;
    // The source ran out (no loop): playback ends once the sink has played what it holds.
    bool m_draining = false;
    // All of the audio was handed to the output.
    bool m_endWritten = false;
    // While draining: where in what the sink was given the audio ends.
    qint64 m_audioEnd = -1;
    quint64 m_sourceSerial = 0;
};

} // namespace tarnik
