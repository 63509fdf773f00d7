#pragma once

#include <QObject>
#include <QtGlobal>
#include <memory>

namespace tarnik {

// A playback stream of interleaved 16-bit samples on the PulseAudio server, through libpulse.
// Qt's audio layer keeps one server connection for the process and never makes it again: once the
// server went away, nothing it plays is heard until a restart. This output has a connection of its
// own, on a mainloop thread of its own, and connects again by itself whenever the server is gone
// (or was never there), so a later start() is heard.
//
// What it says was heard is the sample at the speaker end: the server's own buffers and the
// sink's latency are counted, so the end of a song comes when its last sample was heard.
//
// GUI thread: every member is called there and every signal is emitted there. Destroying it stops
// its mainloop thread.
class PulseAudioOutput final : public QObject
{
    Q_OBJECT
public:
    explicit PulseAudioOutput(QObject *parent = nullptr);
    ~PulseAudioOutput() override;

    // The rate of the server's default sink (48 kHz while the server has not told it): what a
    // stream plays without conversion, and a rate the server always takes.
    int preferredSampleRate() const;
    // The highest rate a stream may have (the server converts it to its sink's): a source at a rate
    // up to this plays as it is, without a conversion of our own. The server takes rates up to
    // 384 kHz, but a stream it converts from far above its sink's rate loses its start (and the
    // start after every seek) while counting it as played, the more the higher the rate: a quarter
    // of a second at 192 kHz, up to half a second at 352.8 kHz. A source above this is converted
    // to the sink's rate.
    static constexpr int kHighestStreamRate = 96'000;
    // The lowest rate a stream may have. Below it the server shrinks a stream's buffer to a few
    // hundred frames (170 of the 300 ms asked for at 1 kHz) and hands out room in steps that
    // coarse: a writer waiting for a useful stretch of room waits for good, or lets the stream run
    // dry between writes. A source at a lower rate is converted to the sink's.
    static constexpr int kLowestStreamRate = 8'000;

    // Opens a stream of `channels` 16-bit samples at `sampleRate`, holding about `bufferMs` ahead
    // of what is heard. False when no server answers (or it refuses the stream) within a bounded
    // wait; then nothing is open.
    bool start(int sampleRate, int channels, int bufferMs);
    // Closes the stream; what it held is dropped. Nothing is reported of it any more.
    void stop();
    bool isStarted() const;

    // Bytes the stream takes now.
    qint64 bytesFree() const;
    // Hands over up to `bytes`; how many it took (whole frames only).
    qint64 write(const char *data, qint64 bytes);
    // Plays what was written even when it is less than a stream waits for before it starts: the
    // last stretch of a short sound.
    void playWhatWasWritten();
    // How many of the frames written have been heard.
    qint64 heardFrames() const;
    // The server holds the stream back: its sink is suspended (pasuspender, a mixer's suspend) or
    // the stream is corked. A stream whose server stopped answering cannot say so; false then.
    bool isHeldBack() const;

    struct Connection;

Q_SIGNALS:
    // The open stream failed, or the server went away under it. The stream is closed already.
    void failed();

private:
    void streamFailed(quint64 stream);

    std::unique_ptr<Connection> m_connection;
};

} // namespace tarnik
