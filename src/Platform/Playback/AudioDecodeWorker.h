#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace tarnik {

class AudioDecoder;
class OperationQueue;

// The decoding half of DecodedAudioBackend, on a thread of the backend's own: it opens the file
// (reading its headers and tags may take seconds) and decodes it ahead of playback into a bounded
// queue of blocks the backend takes on the GUI thread. Playback from a place, with a loop range,
// is one generation: a new start, a stop or a new source makes a new one, and blocks of an older
// one are dropped, queued or not.
//
// open() and start() run on the worker's thread (invoked queued); restart() and take() are for
// the GUI thread and touch only the queue, under its lock. Signals are emitted on the worker's
// thread.
class AudioDecodeWorker final : public QObject
{
    Q_OBJECT
public:
    // A stretch of the played stream: frames of the source from `source` on, or, for an empty
    // loop range, silence standing at `source`.
    struct Block
    {
        qint64 source = 0;
        qint64 frames = 0;
        bool silence = false;
        // The source's audio ends after this block (no loop range).
        bool end = false;
        // The source's audio ended, and the file holds none at all: not one frame of samples
        // decodes from its start. Such a block ends the stream.
        bool noSound = false;
        // What decoding this block taught of the source's length, in frames: kNothingLearned, or
        // kLengthUnknown when the audio went on past the length the file claims (its real length
        // is known only at its end), or the real length when the audio ended after this block
        // somewhere else than the file claims.
        qint64 learnedLength = kNothingLearned;
        std::vector<qint16> samples;
    };
    static constexpr qint64 kNothingLearned = -1;
    static constexpr qint64 kLengthUnknown = 0;

    AudioDecodeWorker();
    ~AudioDecodeWorker() override;

    // Worker thread. Opens the file (an empty path lets the open one go); opened() follows
    // unless the path is empty. Its audio is decoded at its own rate when that lies within
    // [lowestDirectRate, highestDirectRate] (the output takes it), else converted to outputRate; a
    // file whose own rate no conversion serves (below kMinimumRate or above kMaximumRate: a header
    // that lies, or decoding that would take minutes and gigabytes) does not open.
    void open(const QString &path, quint64 serial, int outputRate, int lowestDirectRate, int highestDirectRate);

    static constexpr int kMinimumRate = 1000;
    static constexpr int kMaximumRate = 1'536'000;
    // Worker thread. Decodes from source frame `from` for the generation; a loop range in frames,
    // loopEnd < 0 for none.
    void start(quint64 generation, qint64 from, qint64 loopStart, qint64 loopEnd);

    // Worker thread. The length counted for the source opened with serial, 0 for none (see
    // lengthCounted).
    void takeCountedLength(quint64 serial, qint64 durationUs);

    // GUI thread. From now on only blocks of this generation are queued or taken: what was queued goes.
    void restart(quint64 generation);
    // GUI thread. The next queued block of the generation, if any.
    std::optional<Block> take(quint64 generation);

Q_SIGNALS:
    // sampleRate is that of the decoded blocks. lengthFollows: the length is being counted, and
    // lengthCounted() follows with the one to show instead of durationUs.
    void opened(quint64 serial, bool isOpen, bool hasVideo, int sampleRate, qint64 durationUs, bool lengthFollows);
    // The first block of a generation is queued.
    void started(quint64 generation);
    // The length of the source opened with serial, whose frames were counted on a thread of the
    // worker's own, through a descriptor of the open file, after it opened: the count, or the
    // file's claim where the count agrees with it or found none; 0 when neither tells one, or
    // decoding went past the count already (the length is known only at the audio's end).
    void lengthCounted(quint64 serial, qint64 durationUs);

private:
    void produce(quint64 generation);
    Block decodeBlock();

    void seekDecoder(qint64 frame);
    // estimated: claimedUs is only FFmpeg's estimate, not a claim of the file's.
    void countLength(quint64 serial, qint64 claimedUs, bool estimated);
    void learnLength(Block &block, bool atEnd);
    bool holdsNoSound();

    // Worker thread.
    std::unique_ptr<AudioDecoder> m_decoder;
    quint64 m_serial = 0;
    // Set to stop the count of the open source's length (a new source, or the worker goes).
    std::shared_ptr<std::atomic<bool>> m_countCancelled;
    // Where lengths are counted, one at a time: a thread of the worker's own, joined as it goes.
    std::unique_ptr<OperationQueue> m_counting;
    int m_rate = 0;
    qint64 m_decodeFrame = 0;
    // The source's length in frames as last told: the file's claim, then what decoding learned; 0
    // while unknown.
    qint64 m_lengthFrames = 0;
    // The audio went on past m_lengthFrames, which is told to be unknown until the audio ends.
    bool m_pastLength = false;
    // Frames were read since the last seek, which succeeded, and the decoder landed exactly on its
    // position: where the audio ends is its real length.
    bool m_countsFromExactPlace = false;
    bool m_readSinceSeek = false;
    // The source frame the decoder last sought, and whether any frame was decoded since the source
    // opened.
    qint64 m_seekFrame = 0;
    bool m_decodedAny = false;
    qint64 m_loopStart = 0;
    qint64 m_loopEnd = -1;

    // Any thread: the generation blocks are made for.
    std::atomic<quint64> m_generation { 0 };
    // Under m_lock.
    QMutex m_lock;
    std::deque<Block> m_queue;
    qint64 m_queuedFrames = 0;
    // The worker stopped with a full queue: a take that makes room sets it going again.
    bool m_waiting = false;
};

} // namespace tarnik
