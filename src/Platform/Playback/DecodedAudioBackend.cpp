#include "Platform/Playback/DecodedAudioBackend.h"

#include "Platform/Audio/ApplicationOutputVolume.h"
#include "Platform/Audio/PulseAudioOutput.h"
#include "Platform/Media/AudioDecoder.h"
#include "Platform/Playback/AudioDecodeWorker.h"
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tarnik {

namespace {

// The sink holds about this much ahead of what is heard: enough to ride out a busy GUI thread, short
// enough that a moved loop end is heard soon. A pause or a seek drops it at once.
constexpr int kBufferMs = 300;
constexpr int kFeedIntervalMs = 20;
// A stream that plays nothing for this long while it should does not show "playing" in silence:
// an output that stopped taking sound (a suspended sink, a server that stopped answering) pauses
// the song as a lost server does; decoding that gave it nothing fails the song. Shorter stops (a
// sink suspended for a moment) play on by themselves.
constexpr qint64 kStallMs = 5'000;
constexpr int kBytesPerFrame = AudioDecoder::kBytesPerFrame;

} // namespace

DecodedAudioBackend::DecodedAudioBackend(QObject *parent)
    : PlaybackBackend(parent)
    , m_worker(new AudioDecodeWorker)
    , m_output(new PulseAudioOutput(this))
{
    connect(m_output, &PulseAudioOutput::failed, this, [this] {
        m_restingFrame = m_heardFrame;
        outputDidFail();
    });
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &AudioDecodeWorker::opened, this, &DecodedAudioBackend::opened);
    // A sink started with nothing to play is given the first decoded stretch at once.
    connect(m_worker, &AudioDecodeWorker::started, this, [this](quint64 generation) {
        if (generation == m_generation && m_written == 0)
            feed();
    });
    // The length of a file whose frames are counted is told once the count is in.
    connect(m_worker, &AudioDecodeWorker::lengthCounted, this, [this](quint64 serial, qint64 durationUs) {
        if (serial != m_sourceSerial || !m_open || !m_countsLength)
            return;
        m_countsLength = false;
        m_durationUs = durationUs;
        Q_EMIT durationChanged(m_durationUs);
        Q_EMIT durationCounted(m_durationUs);
    });
    m_thread.start();
    m_feedTimer.setTimerType(Qt::PreciseTimer);
    m_feedTimer.setInterval(kFeedIntervalMs);
    connect(&m_feedTimer, &QTimer::timeout, this, &DecodedAudioBackend::feed);
    // The app's own volume applies to every player of the process.
    auto &appVolume = ApplicationOutputVolume::shared();
    connect(&appVolume, &SystemVolume::volumeChanged, this, &DecodedAudioBackend::applyVolume);
    connect(&appVolume, &SystemVolume::mutedChanged, this, &DecodedAudioBackend::applyVolume);
    applyVolume();
}

DecodedAudioBackend::~DecodedAudioBackend()
{
    stopSink();
    m_worker->disconnect(this);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

qint64 DecodedAudioBackend::framesOf(qint64 us) const
{
    return m_rate > 0 ? qint64(std::llround(double(us) * m_rate / 1e6)) : 0;
}

qint64 DecodedAudioBackend::microsecondsOf(qint64 frames) const
{
    return m_rate > 0 ? qint64(std::llround(double(frames) * 1e6 / m_rate)) : 0;
}

void DecodedAudioBackend::setSource(const QString &path)
{
    Q_ASSERT(QThread::currentThread() == thread());
    stopSink();
    ++m_sourceSerial;
    m_playing = false;
    m_source = path;
    m_open = false;
    m_restingFrame = 0;
    m_openingSeekUs = 0;
    m_decodeFrame = 0;
    m_durationUs = 0;
    m_countsLength = !path.isEmpty();
    m_sourceHasVideo = false;
    m_errorString.clear();
    m_status = Status::unknown;
    // The worker converts the file's audio to the rate the sound server's sink plays at, unless the
    // output takes the file's own rate.
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, path, serial = m_sourceSerial, rate = m_output->preferredSampleRate()] {
            worker->open(path, serial, rate, PulseAudioOutput::kLowestStreamRate, PulseAudioOutput::kHighestStreamRate);
        },
        Qt::QueuedConnection);
    if (path.isEmpty())
        Q_EMIT statusChanged();
}

void DecodedAudioBackend::opened(
    quint64 serial, bool isOpen, bool hasVideo, int sampleRate, qint64 durationUs, bool lengthFollows)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (serial != m_sourceSerial)
        return;
    m_sourceHasVideo = hasVideo;
    m_countsLength = isOpen && lengthFollows;
    if (!isOpen) {
        m_playing = false;
        m_status = Status::failed;
        m_errorString = QStringLiteral("The file holds no audio that can be decoded.");
        Q_EMIT statusChanged();
        return;
    }
    m_rate = sampleRate;
    m_durationUs = m_countsLength ? 0 : durationUs;
    m_open = true;
    m_restingFrame = framesOf(m_openingSeekUs);
    m_status = Status::readyToPlay;
    Q_EMIT durationChanged(m_durationUs);
    Q_EMIT statusChanged();
    // A play given while it opened.
    if (serial == m_sourceSerial && m_playing && !m_sink)
        startSink();
}

void DecodedAudioBackend::play()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_playing || m_status == Status::failed || m_source.isEmpty())
        return;
    m_playing = true;
    if (!m_open)
        return; // the sink starts once the file is open
    // The audio output starts once the caller is done: opening it talks to the sound server, and
    // a tap that plays answers first (the shared player reports it plays, the media controls hear
    // it) rather than after that round trip.
    QTimer::singleShot(0, this, [this, serial = m_sourceSerial] {
        if (serial == m_sourceSerial && m_playing && !m_sink)
            startSink();
    });
}

void DecodedAudioBackend::pause()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_playing)
        return;
    m_restingFrame = heardFrame();
    m_playing = false;
    stopSink();
    Q_EMIT positionChanged(position());
}

qint64 DecodedAudioBackend::position() const
{
    if (!m_open)
        return m_openingSeekUs;
    return microsecondsOf(m_sink ? heardFrame() : m_restingFrame);
}

void DecodedAudioBackend::seek(qint64 positionUs)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_open)
        m_openingSeekUs = std::max<qint64>(positionUs, 0);
    m_restingFrame = framesOf(std::max<qint64>(positionUs, 0));
    if (m_playing) {
        // What the sink holds is dropped: the new place is heard at once.
        stopSink();
        startSink();
    }
    Q_EMIT positionChanged(position());
    QTimer::singleShot(0, this, [this, serial = m_sourceSerial] {
        if (serial == m_sourceSerial)
            Q_EMIT seekFinished();
    });
}

void DecodedAudioBackend::setLoopRange(qint64 startUs, qint64 endUs)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const qint64 start = std::max<qint64>(startUs, 0);
    const qint64 end = std::max(endUs, start);
    if (start == m_loopStartUs && end == m_loopEndUs)
        return;
    m_loopStartUs = start;
    m_loopEndUs = end;
    // What the worker decoded ahead followed the old range: it decodes again from where the sink
    // was given up to, so the new range is heard as soon as what the sink holds played.
    if (m_sink && !m_draining)
        startDecoding(m_decodeFrame);
}

void DecodedAudioBackend::clearLoopRange()
{
    Q_ASSERT(QThread::currentThread() == thread());
    const bool had = hasLoop();
    m_loopStartUs = 0;
    m_loopEndUs = -1;
    if (had && m_sink && !m_draining)
        startDecoding(m_decodeFrame);
}

void DecodedAudioBackend::startDecoding(qint64 from)
{
    m_decodeFrame = from;
    m_worker->restart(++m_generation);
    const qint64 loopStart = framesOf(m_loopStartUs);
    const qint64 loopEnd = hasLoop() ? framesOf(m_loopEndUs) : -1;
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, generation = m_generation, from, loopStart, loopEnd] {
            worker->start(generation, from, loopStart, loopEnd);
        },
        Qt::QueuedConnection);
}

void DecodedAudioBackend::setVolume(float volume)
{
    m_volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    applyVolume();
}

void DecodedAudioBackend::applyVolume()
{
    const auto &appVolume = ApplicationOutputVolume::shared();
    m_gain = appVolume.isMuted() ? 0.0f : float(double(m_volume) * std::clamp(appVolume.volume(), 0.0, 1.0));
}

void DecodedAudioBackend::startSink()
{
    if (!m_open)
        return;
    if (hasLoop() && m_restingFrame >= framesOf(m_loopEndUs) && m_loopEndUs > m_loopStartUs)
        m_restingFrame = framesOf(m_loopStartUs);
    // The decoder has run ahead by what the last sink held: it starts again where playback stands.
    startDecoding(m_restingFrame);
    m_runs.clear();
    m_written = 0;
    m_unwritten.clear();
    m_draining = false;
    m_endWritten = false;
    m_audioEnd = -1;
    m_heardFrame = m_restingFrame;
    if (!m_output->start(m_rate, AudioDecoder::kChannels, kBufferMs)) {
        // No sound server: nothing is heard, and the position stays where it is.
        qWarning("DecodedAudioBackend: the audio output did not start");
        stopSink();
        outputDidFail();
        return;
    }
    m_sink = true;
    m_progressFrame = -1;
    m_sinceProgress.start();
    feed();
    m_feedTimer.start();
}

void DecodedAudioBackend::outputDidFail()
{
    stopSink();
    if (!std::exchange(m_playing, false))
        return;
    const bool isNew = !std::exchange(m_outputLost, true);
    m_errorString = QStringLiteral("No sound output is available.");
    Q_EMIT positionChanged(position());
    Q_EMIT outputFailed(isNew);
}

void DecodedAudioBackend::outputDidStall()
{
    qWarning("DecodedAudioBackend: nothing of %s was played for %lld ms", qPrintable(m_source), kStallMs);
    m_restingFrame = heardFrame();
    // The output holds audio it did not play, refused audio it was offered, or says the server
    // holds it back: the output stopped, not the song. The song waits where it was heard, as for a
    // lost server, and plays on from there once the output takes sound again.
    const qint64 given = m_written - qint64(m_unwritten.size()) / kBytesPerFrame;
    if (m_output->isHeldBack() || !m_unwritten.isEmpty() || playedFrames() < given) {
        outputDidFail();
        return;
    }
    // Everything the output was given was played, and decoding gave it nothing more.
    stopSink();
    m_playing = false;
    m_status = Status::failed;
    m_errorString = QStringLiteral("Decoding gave nothing to play.");
    Q_EMIT positionChanged(position());
    Q_EMIT statusChanged();
}

void DecodedAudioBackend::noSound()
{
    m_restingFrame = 0;
    stopSink();
    m_playing = false;
    m_status = Status::failed;
    m_errorString = QStringLiteral("The file holds no sound.");
    Q_EMIT positionChanged(position());
    Q_EMIT statusChanged();
}

void DecodedAudioBackend::stopSink()
{
    m_feedTimer.stop();
    // What the worker decodes or decoded for this sink is dropped.
    m_worker->restart(++m_generation);
    m_sink = false;
    m_output->stop();
    m_runs.clear();
    m_written = 0;
    m_unwritten.clear();
    m_draining = false;
    m_endWritten = false;
    m_audioEnd = -1;
}

void DecodedAudioBackend::learnLength(qint64 frames)
{
    m_durationUs = microsecondsOf(frames);
    Q_EMIT durationChanged(m_durationUs);
    Q_EMIT durationLearned(m_durationUs);
}

// How many of the frames given to the output were heard, as the sound server times them.
qint64 DecodedAudioBackend::playedFrames() const
{
    const qint64 given = m_written - qint64(m_unwritten.size()) / kBytesPerFrame;
    return std::clamp<qint64>(m_output->heardFrames(), 0, given);
}

// The source frame being heard.
qint64 DecodedAudioBackend::heardFrame() const
{
    if (!m_sink || m_runs.empty())
        return m_runs.empty() ? m_restingFrame : m_runs.front().source;
    const qint64 played = playedFrames();
    for (const Run &run : m_runs) {
        if (played < run.written + run.frames)
            return run.frames > 0 ? run.source + std::max<qint64>(played - run.written, 0) : run.source;
    }
    const Run &last = m_runs.back();
    return last.source + last.frames;
}

void DecodedAudioBackend::feed()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_sink)
        return;
    for (;;) {
        if (!m_unwritten.isEmpty()) {
            const qint64 taken = m_output->write(m_unwritten.constData(), m_unwritten.size());
            if (taken > 0)
                m_unwritten.remove(0, taken);
            if (!m_unwritten.isEmpty())
                break;
        }
        if (m_draining)
            break;
        if (m_output->bytesFree() / kBytesPerFrame < 256)
            break;
        std::optional<AudioDecodeWorker::Block> block = m_worker->take(m_generation);
        if (!block)
            break; // the worker has not decoded further yet
        if (block->noSound) {
            // Decoding ended before it gave any sound: the file cannot be played, and says so
            // rather than passing in silence.
            noSound();
            return;
        }
        const qint64 at = m_written;
        const qint64 frames = block->frames;
        if (block->silence) {
            // An empty range, or one where the file has no audio: it stands at the range's start.
            m_runs.push_back({ at, block->source, 0 });
            m_decodeFrame = block->source;
        } else if (frames > 0) {
            Run *last = m_runs.empty() ? nullptr : &m_runs.back();
            if (last && last->frames > 0 && last->written + last->frames == at && last->source + last->frames == block->source)
                last->frames += frames;
            else
                m_runs.push_back({ at, block->source, frames });
            m_decodeFrame = block->source + frames;
        }
        if (frames > 0) {
            std::vector<qint16> &samples = block->samples;
            // The volume is applied here, to what is written from now on: the same on every sink.
            if (m_gain < 1.0f) {
                for (qint16 &sample : samples)
                    sample = qint16(std::lround(float(sample) * m_gain));
            }
            m_unwritten.append(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * sizeof(qint16)));
            m_written += frames;
        }
        if (block->learnedLength != AudioDecodeWorker::kNothingLearned)
            learnLength(block->learnedLength);
        if (block->end) {
            m_draining = true;
            // The end comes when the last frame of audio was heard.
            m_audioEnd = m_written;
        }
    }
    // The sound server starts a stream only once it holds a little: the last stretch of a short
    // sound would wait for ever.
    if (m_draining && m_unwritten.isEmpty() && !std::exchange(m_endWritten, true))
        m_output->playWhatWasWritten();
    // Runs wholly heard are forgotten, the one being heard stays.
    const qint64 heard = heardFrame();
    m_heardFrame = heard;
    const qint64 played = playedFrames();
    while (m_runs.size() > 1 && m_runs[1].written <= played)
        m_runs.pop_front();
    if (m_draining && played >= m_audioEnd) {
        // The file played to its end.
        m_restingFrame = heard;
        m_playing = false;
        stopSink();
        Q_EMIT positionChanged(position());
        Q_EMIT endOfMedia();
        return;
    }
    if (played != m_progressFrame) {
        m_progressFrame = played;
        m_sinceProgress.restart();
        // Heard: a later failure of the output is news again.
        if (played > 0)
            m_outputLost = false;
    } else if (m_sinceProgress.elapsed() >= kStallMs) {
        outputDidStall();
        return;
    }
    Q_EMIT positionChanged(microsecondsOf(heard));
}

} // namespace tarnik
