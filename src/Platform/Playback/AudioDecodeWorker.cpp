#include "Platform/Playback/AudioDecodeWorker.h"

#include "Platform/Dispatch.h"
#include "Platform/OperationQueue.h"
#include "Platform/Media/AdtsLength.h"
#include "Platform/Media/AudioDecoder.h"
#include "Platform/Media/MpegAudioLength.h"

#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace tarnik {

namespace {

constexpr qint64 kChunkFrames = 2048;
// How far decoding runs ahead of what the backend took, on top of what its sink holds.
constexpr qint64 kQueueMs = 500;
// How far the audio may end from the length the file claims before the claim counts as wrong: a
// codec's padding and a container's rounding are well within it.
constexpr qint64 kLengthSlackMs = 500;
// How far decoding may run past the claimed length before it is told to be unknown: less than the
// decoder runs ahead of what is heard, so the news comes before the sound passes the claim.
constexpr qint64 kPastLengthMs = 200;

qint64 microsecondsOf(qint64 frames, int rate)
{
    return qint64(std::llround(double(frames) * 1e6 / rate));
}

} // namespace

AudioDecodeWorker::AudioDecodeWorker()
    : m_counting(std::make_unique<OperationQueue>(QStringLiteral("Length count"), 1))
{
}

AudioDecodeWorker::~AudioDecodeWorker()
{
    if (m_countCancelled)
        m_countCancelled->store(true);
    // The queue waits for a count under way, which stops at its next block.
    m_counting.reset();
}

void AudioDecodeWorker::open(
    const QString &path, quint64 serial, int outputRate, int lowestDirectRate, int highestDirectRate)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_decoder.reset();
    m_rate = 0;
    m_serial = serial;
    if (m_countCancelled)
        m_countCancelled->store(true);
    m_countCancelled.reset();
    if (path.isEmpty())
        return;
    auto decoder = std::make_unique<AudioDecoder>(path);
    const int fileRate = decoder->isOpen() ? decoder->sampleRate() : 0;
    const bool isOpen = fileRate >= kMinimumRate && fileRate <= kMaximumRate && outputRate >= kMinimumRate
        && outputRate <= kMaximumRate;
    const bool hasVideo = decoder->hasVideo();
    // Converting costs the player CPU time: a rate the output takes plays as it is.
    const bool direct = fileRate >= lowestDirectRate && fileRate <= highestDirectRate;
    const int rate = !isOpen ? 0 : direct ? fileRate : outputRate;
    if (isOpen)
        decoder->setOutputRate(rate);
    const qint64 duration = isOpen ? decoder->durationUs() : 0;
    // A length FFmpeg only estimated, and an MP3's or ADTS stream's claim, give way to a count of
    // the frames: their headers may claim more or fewer than the file holds (an MP3's frame table
    // short of its frames, ADTS frames claiming raw blocks the decoder never plays). Until the count
    // comes (within moments) the length is unknown rather than a claim it may replace, and decoding
    // does not check its audio against the claim.
    const bool estimated = isOpen && decoder->lengthIsEstimated();
    const bool counts = isOpen && (estimated || decoder->isMpegAudio() || decoder->isAdts());
    m_lengthFrames = 0;
    m_pastLength = false;
    m_decodedAny = false;
    if (isOpen) {
        m_decoder = std::move(decoder);
        m_rate = rate;
        if (!counts)
            m_lengthFrames = qint64(std::llround(double(duration) * rate / 1e6));
    }
    Q_EMIT opened(serial, isOpen, hasVideo, rate, duration, counts);
    if (counts)
        countLength(serial, duration, estimated);
}

// A length that may be wrong is counted: the count reads the whole file, on a thread of the
// worker's own so that decoding starts at once (and never on Qt's global pool, where the GUI
// thread's drawing waits for its turn), through a descriptor of the file already open.
void AudioDecodeWorker::countLength(quint64 serial, qint64 claimedUs, bool estimated)
{
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_countCancelled = cancelled;
    auto file = std::make_shared<RegularFile>(m_decoder->duplicateFile());
    const QPointer<AudioDecodeWorker> self(this);
    // MP3 and ADTS frames are counted by their headers: FFmpeg's own stamps follow its estimate,
    // and its ADTS packets swallow the frames after a damaged length. Another stream's packets
    // tell where its audio ends.
    m_counting->cancelAllOperations();
    const bool isMpegAudio = m_decoder->isMpegAudio();
    const bool isAdts = m_decoder->isAdts();
    m_counting->addOperation([file, cancelled, self, serial, isMpegAudio, isAdts, claimedUs, estimated] {
        std::optional<qint64> length = isMpegAudio ? MpegAudioLength::of(*file, *cancelled)
            : isAdts                               ? AdtsLength::of(*file, *cancelled)
                                                   : AudioDecoder::countedDurationUs(std::move(*file), *cancelled);
        if (cancelled->load())
            return;
        // A claim the count agrees with stands (FFmpeg's own takes the encoder's delay and padding
        // off an MP3); where they part by far, the count is what plays. With no count, the claim
        // is all there is.
        if (!length || (!estimated && claimedUs > 0 && std::abs(*length - claimedUs) <= kLengthSlackMs * 1000))
            length = claimedUs;
        // By way of the GUI thread, where the worker is destroyed: there it is known to be alive
        // when the call to it is queued.
        Dispatch::main([cancelled, self, serial, us = *length] {
            if (!self || cancelled->load())
                return;
            AudioDecodeWorker *worker = self.data();
            QMetaObject::invokeMethod(
                worker, [worker, serial, us] { worker->takeCountedLength(serial, us); }, Qt::QueuedConnection);
        });
    });
}

void AudioDecodeWorker::takeCountedLength(quint64 serial, qint64 durationUs)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (serial != m_serial || !m_decoder || m_rate <= 0)
        return;
    const qint64 frames = qint64(std::llround(double(std::max<qint64>(durationUs, 0)) * m_rate / 1e6));
    // Decoding went past it already: the count missed audio, and the length stays unknown until
    // the audio ends.
    if (durationUs <= 0 || m_decodeFrame > frames + qint64(m_rate) * kPastLengthMs / 1000) {
        Q_EMIT lengthCounted(serial, 0);
        return;
    }
    // Decoding checks its audio against this length from now on, as against a file's claim.
    m_lengthFrames = frames;
    m_pastLength = false;
    Q_EMIT lengthCounted(serial, durationUs);
}

void AudioDecodeWorker::start(quint64 generation, qint64 from, qint64 loopStart, qint64 loopEnd)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_decoder || generation != m_generation.load())
        return;
    m_loopStart = loopStart;
    m_loopEnd = loopEnd;
    m_decodeFrame = from;
    seekDecoder(from);
    produce(generation);
}

void AudioDecodeWorker::produce(quint64 generation)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const qint64 capacity = std::max<qint64>(qint64(m_rate) * kQueueMs / 1000, kChunkFrames);
    bool first = true;
    for (;;) {
        {
            QMutexLocker locker(&m_lock);
            if (generation != m_generation.load())
                return;
            if (m_queuedFrames >= capacity) {
                m_waiting = true;
                return;
            }
        }
        Block block = decodeBlock();
        const bool end = block.end;
        {
            QMutexLocker locker(&m_lock);
            if (generation != m_generation.load())
                return;
            m_queuedFrames += block.frames;
            m_queue.push_back(std::move(block));
        }
        if (first)
            Q_EMIT started(generation);
        first = false;
        if (end)
            return;
    }
}

// The next stretch of the stream, turning at the loop range's end (or the file's, inside a range).
AudioDecodeWorker::Block AudioDecodeWorker::decodeBlock()
{
    Block block;
    block.source = m_decodeFrame;
    block.samples.assign(size_t(kChunkFrames) * AudioDecoder::kChannels, 0);
    int wraps = 0;
    while (block.frames < kChunkFrames) {
        if (m_loopEnd >= 0 && (m_loopEnd <= m_loopStart || wraps > 1)) {
            // An empty range, or one where the file has no audio: silence, standing at its start.
            if (block.frames == 0) {
                block.source = m_loopStart;
                block.frames = kChunkFrames;
                block.silence = true;
            }
            break;
        }
        bool turn = m_loopEnd >= 0 && m_decodeFrame >= m_loopEnd;
        qint64 wanted = 0;
        qint64 got = 0;
        if (!turn) {
            wanted = m_loopEnd >= 0 ? std::min(kChunkFrames - block.frames, m_loopEnd - m_decodeFrame)
                                    : kChunkFrames - block.frames;
            got = m_decoder->read(block.samples.data() + block.frames * AudioDecoder::kChannels, wanted);
            // The audio skipped ahead over damage whose time the file counts: it goes on from
            // there. (Only a block's first read can start after a skip: a read stops short before
            // one, and a short read ends its block.)
            const std::optional<qint64> skip = got > 0 ? m_decoder->skippedTo() : std::nullopt;
            if (skip && block.frames == 0) {
                m_decodeFrame = qint64(std::llround(double(*skip) * m_rate / 1e6));
                block.source = m_decodeFrame;
                if (m_loopEnd >= 0) {
                    // Past the range's end, it turns.
                    got = std::clamp<qint64>(m_loopEnd - m_decodeFrame, 0, got);
                    turn = got == 0;
                }
            }
        }
        if (got <= 0) {
            if (m_loopEnd < 0) {
                block.end = true;
                learnLength(block, true);
                block.noSound = holdsNoSound();
                break;
            }
            // The range's end, or the file ends inside the range: its end is the loop's end.
            if (!turn)
                learnLength(block, true);
            if (!turn && holdsNoSound()) {
                // No range of a file without sound holds any: it would turn in silence for ever.
                block.end = true;
                block.noSound = true;
                break;
            }
            seekDecoder(m_loopStart);
            m_decodeFrame = m_loopStart;
            ++wraps;
            // A block is one run of consecutive source frames.
            if (block.frames > 0)
                break;
            block.source = m_decodeFrame;
            continue;
        }
        wraps = 0;
        m_decodedAny = true;
        block.frames += got;
        m_decodeFrame += got;
        m_readSinceSeek = true;
        learnLength(block, false);
        // The end or a skip follows: the next block tells which.
        if (got < wanted)
            break;
    }
    block.samples.resize(size_t(block.frames) * AudioDecoder::kChannels);
    return block;
}

void AudioDecodeWorker::seekDecoder(qint64 frame)
{
    m_seekFrame = frame;
    // A seek that fails leaves the reading where it was, which no frame count can follow.
    m_countsFromExactPlace = m_decoder->seek(microsecondsOf(frame, m_rate));
    m_readSinceSeek = false;
}

// The audio ended before any of it was decoded: the file holds no sound when its start gives none
// either (a file whose data is empty, or whose every packet fails to decode). Sound is samples, not
// loudness: a recording of silence is sound. The reading, moved to the start for this, is moved
// again by the next start or turn.
bool AudioDecodeWorker::holdsNoSound()
{
    if (m_decodedAny)
        return false;
    if (m_seekFrame != 0) {
        seekDecoder(0);
        std::vector<qint16> first(size_t(kChunkFrames) * AudioDecoder::kChannels);
        m_decodedAny = m_decoder->read(first.data(), kChunkFrames) > 0;
    }
    return !m_decodedAny;
}

// The file's claim of its length is checked against the audio as it is decoded: audio past it
// makes the length unknown, and the audio's end, reached from a place known exactly, is the real
// length. A block carries what changed, for the backend to tell.
void AudioDecodeWorker::learnLength(Block &block, bool atEnd)
{
    const qint64 slack = qint64(m_rate) * kLengthSlackMs / 1000;
    if (!atEnd) {
        if (!m_pastLength && m_lengthFrames > 0 && m_decodeFrame > m_lengthFrames + qint64(m_rate) * kPastLengthMs / 1000) {
            m_pastLength = true;
            block.learnedLength = kLengthUnknown;
        }
        return;
    }
    // (Asked at the end: a seek by time stamps that proved wrong is made again from the start.)
    if (!m_countsFromExactPlace || !m_decoder->landedExactly() || !m_readSinceSeek || m_decodeFrame <= 0)
        return;
    const bool claimHeld = m_lengthFrames > 0 && !m_pastLength && std::abs(m_decodeFrame - m_lengthFrames) <= slack;
    if (claimHeld)
        return;
    m_lengthFrames = m_decodeFrame;
    m_pastLength = false;
    block.learnedLength = m_decodeFrame;
}

void AudioDecodeWorker::restart(quint64 generation)
{
    QMutexLocker locker(&m_lock);
    m_generation.store(generation);
    m_queue.clear();
    m_queuedFrames = 0;
    m_waiting = false;
}

std::optional<AudioDecodeWorker::Block> AudioDecodeWorker::take(quint64 generation)
{
    QMutexLocker locker(&m_lock);
    if (generation != m_generation.load() || m_queue.empty())
        return std::nullopt;
    Block block = std::move(m_queue.front());
    m_queue.pop_front();
    m_queuedFrames -= block.frames;
    if (m_waiting) {
        m_waiting = false;
        QMetaObject::invokeMethod(this, [this, generation] { produce(generation); }, Qt::QueuedConnection);
    }
    return block;
}

} // namespace tarnik
