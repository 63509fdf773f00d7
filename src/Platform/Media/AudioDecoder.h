#pragma once

#include "Platform/Media/RegularFile.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <memory>
#include <optional>

namespace tarnik {

// The audio of a file decoded with FFmpeg, as interleaved 16-bit stereo at the
// file's own sample rate (or one set with setOutputRate), read forward from any position. A seek is exact to
// the sample: the decoder starts at the packet before the position and drops
// what comes before it. For players that loop or move within a file without a
// media pipeline to flush.
//
// A stream may change its format midway (chained Ogg streams, as streaming recorders write them,
// each with its own rate and channels): every part is resampled to the first part's rate, so it
// plays at its own pitch. Such a stream's time stamps, and those of a container whose stamps do
// not advance (RealAudio 14.4), say nothing about where its audio lies: once the decoder has seen
// that, a seek reads again from the first packet and counts samples up to the position.
//
// Not copyable. Any thread, one at a time.
class AudioDecoder
{
public:
    static constexpr int kChannels = 2;
    static constexpr int kBytesPerFrame = kChannels * int(sizeof(qint16));

    // Opens the file's first audio stream; isOpen() tells whether it decodes.
    explicit AudioDecoder(const QString &path);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    bool isOpen() const;
    // The file holds a video stream that is not an attached picture (cover art), whether or not
    // its audio decodes.
    bool hasVideo() const;
    // The file's own rate.
    int sampleRate() const;
    // What read() gives is converted to this rate (a positive one) from the next read on, so a
    // player needs no output that takes the file's own.
    void setOutputRate(int rate);
    // The stream's or the container's duration; 0 when neither tells. Only a claim: the audio may
    // end before it or go on after it (a damaged file, a chained stream).
    qint64 durationUs() const;
    // The duration is only FFmpeg's estimate from the bit rate of the first frames (an MP3 without
    // a Xing frame, an ADTS AAC stream), or an MP3's frame table claims more than its bytes can
    // hold: countedDurationUs, or MpegAudioLength for MP3, tells it.
    bool lengthIsEstimated() const;
    bool isMpegAudio() const;
    // A raw AAC stream in ADTS frames (a .aac file): AdtsLength counts it.
    bool isAdts() const;
    // The length of the first audio stream of `file` from the time stamps of all its packets, read
    // to its end without decoding; none when they tell none, it is no length (see
    // PlausibleDuration) or `cancelled` was set. For a worker: it reads the whole file.
    static std::optional<qint64> countedDurationUs(RegularFile file, const std::atomic<bool> &cancelled);
    // A second descriptor of the file being decoded, for a reader of its own on another thread.
    RegularFile duplicateFile() const;

    // The next read starts at positionUs (at least 0). A container that cannot
    // seek to it (a RealMedia file without a usable index) is read again from its
    // first packet, up to the position. False when that fails too; reads then go
    // on from where they were. A demuxer that does not find the place within a second (it reads
    // for it through junk) leaves it unfound: the seek lands at the end of what it could reach,
    // and the audio ends there (landedExactly() is false).
    bool seek(qint64 positionUs);
    // Decodes up to `frames` frames into `out` (frames × kChannels samples), consecutive in the
    // stream. Fewer at the end of the audio (0 there, and on a read error), and before a skip.
    //
    // Damage is stepped over: packets that do not decode, or that the demuxer cannot read. Where
    // the file's time goes on over them (an MPEG-4 file's index counts their time), the audio
    // skips ahead: a read stops before it, and the next read gives the frames after it, which
    // skippedTo() places.
    qint64 read(qint16 *out, qint64 frames);
    // The position, as seek() takes it, of the first frame the last read gave, when that read
    // started after a skip over damage; none when it went on where the one before it ended.
    std::optional<qint64> skippedTo() const;

    // Where the last seek's reading started is exactly its position: it decoded from the first
    // packet, or it sought to the start. A time seek in a file whose stamps or index are estimates
    // (an MP3 without a frame table) may land elsewhere.
    bool landedExactly() const;

private:
    struct State;
    bool decodeMore();
    bool rewindToFirstPacket();
    bool seekByDecoding(double seconds);
    bool stopsBeforeFileEnd() const;

    std::unique_ptr<State> d;
};

} // namespace tarnik
