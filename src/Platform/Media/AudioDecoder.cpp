#include "Platform/Media/AudioDecoder.h"

#include "Platform/Media/FrameResampler.h"
#include "Platform/Media/FFmpegInput.h"
#include "Platform/Media/PlausibleDuration.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace tarnik {

namespace {

// Each step of decoding may read for this long before FFmpeg is interrupted.
constexpr std::chrono::milliseconds kStepTimeLimit { 5000 };
// A seek starts decoding this long before its position: decoders that carry state from frame to
// frame (MP3's bit reservoir, AAC's overlap) give silence or noise for their first frame.
constexpr double kPrerollSeconds = 0.2;
// Damage is stepped over, as players do: a packet that does not decode, or that the demuxer cannot
// read, and the reading goes on at the next one (a raw stream's demuxer finds the next frame), for
// as long as the search moves on through the file. A damaged stretch of any length is crossed so;
// searching this long with nothing decoded is no damaged audio but no audio (a file of junk, or a
// demuxer that hands out packets without getting anywhere): it ends. A count of packets would not
// do: an MPEG-4 file's index hands out a damaged stretch packet by packet, some forty a second of
// sound, each failing in microseconds.
constexpr std::chrono::milliseconds kSearchTimeLimit { 1000 };
// A search that has read less than this since it began goes on for up to kSlowSearchTimeLimit: a
// stretch of damage of a minute or so is crossed however slow the machine (a sanitized build takes
// a second over 2,000 ADTS headers), and a demuxer that stands still still ends.
constexpr int64_t kSlowSearchBytes = 1024 * 1024;
constexpr std::chrono::milliseconds kSlowSearchTimeLimit { 5000 };
// Frames that must decode in a row, of one format, after a long stretch of damage (more failures
// in a row than kShortDamage) before they count as sound. After a short one (a few damaged packets
// of a bad copy) a frame that decodes is sound.
constexpr size_t kFramesAfterDamage = 4;
constexpr int kShortDamage = 32;
// A seek finds its place within this, or lands where it can: a demuxer that looks for it by reading
// (an MP3 without a frame table reads every frame before it) finds nothing in hundreds of
// megabytes of zeros, and a player must not wait on that.
constexpr std::chrono::milliseconds kSeekTimeLimit { 1000 };
constexpr AVChannelLayout kStereo = AV_CHANNEL_LAYOUT_STEREO;

} // namespace

struct AudioDecoder::State
{
    explicit State(RegularFile file)
        : input(std::move(file))
    {
    }

    // Opens the file's first audio stream; false when it has none that decodes.
    bool open();

    FFmpegInput input;
    int streamIndex = -1;
    AVStream *stream = nullptr;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> decoder;
    std::unique_ptr<AVFrame, FrameDeleter> frame { av_frame_alloc() };
    std::unique_ptr<AVPacket, PacketDeleter> packet { av_packet_alloc() };
    FrameResampler resampler;
    int rate = 0;
    // The rate read() gives.
    int outputRate = 0;
    // The resampler gave what it held back at the end of the audio.
    bool drained = false;
    // Decoded samples not read yet, from `pendingOffset` on (in samples, not frames).
    std::vector<qint16> pending;
    size_t pendingOffset = 0;
    // After a seek: the position whose earlier samples are dropped, in seconds.
    double dropBefore = -1;
    // Where the next frame starts when it carries no time stamp.
    double nextTime = 0;
    // The time stamp of the stream's first sample (an MP3's encoder delay): positions count from it.
    double startTime = 0;
    bool flushed = false; // the decoder was told the stream ended
    bool ended = false; // and gave all it had
    bool hasVideo = false;
    // Where the first packet read lies in the file, for a container that cannot seek by time.
    int64_t firstPacketPosition = -1;
    // Frames are placed by counting samples from the start, not by their time stamps.
    bool countsSamples = false;
    // The stream's time stamps tell where its frames lie: none went back or stood still, and its
    // format never changed (a chained stream's later parts keep the first part's time base).
    bool trustsTimestamps = true;
    // The frame decoded last, to check the next one against: its rate, channels, time and length.
    int lastRate = 0;
    int lastChannels = 0;
    double lastTime = 0;
    int lastSamples = 0;
    // Where reading started is exactly where the last seek asked for.
    bool landedExactly = true;
    // The last seek went by time stamps (not from the first packet), and its position is still
    // being looked for while dropBefore is set.
    bool timeSeek = false;
    // The demuxer was moved since it was opened, and nothing was read since it was opened.
    bool moved = false;
    bool untouched = true;
    // Records a packet or frame that failed; false once the search for one that decodes has gone
    // on too long (see kSearchTimeLimit).
    bool stepOver();

    // Since when packets failed with no frame decoded between (none: the last one decoded), where
    // the reading stood then, and how many failed; and where in the file the last read that failed
    // left the reading.
    std::optional<std::chrono::steady_clock::time_point> failingSince;
    int64_t failingFrom = 0;
    int failures = 0;
    int64_t failedReadAt = -1;
    // Frames decoded after damage, held until kFramesAfterDamage of one format decoded in a row;
    // and frames that did, to be taken before the decoder gives another, the first of them
    // (`confirmedAfterDamage`) not taken yet.
    std::deque<std::unique_ptr<AVFrame, FrameDeleter>> held;
    std::deque<std::unique_ptr<AVFrame, FrameDeleter>> confirmed;
    bool confirmedAfterDamage = false;
    // The samples in `pending` start after a skip over damage, at this position (in seconds from
    // the stream's first sample); and the position of the first frame the last read gave, when it
    // started after one.
    std::optional<double> pendingSkip;
    std::optional<double> givenSkip;
};

bool AudioDecoder::State::stepOver()
{
    const auto now = std::chrono::steady_clock::now();
    const int64_t at = avio_tell(input.context()->pb);
    if (!failingSince) {
        failingSince = now;
        failingFrom = at;
        failures = 0;
    }
    ++failures;
    held.clear();
    const auto searched = now - *failingSince;
    return searched <= kSearchTimeLimit || (at - failingFrom < kSlowSearchBytes && searched <= kSlowSearchTimeLimit);
}

bool AudioDecoder::State::open()
{
    if (!input.isOpen() || !frame || !packet)
        return false;
    AVFormatContext *context = input.context();
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *candidate = context->streams[i];
        if (candidate->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
            && !(candidate->disposition & AV_DISPOSITION_ATTACHED_PIC))
            hasVideo = true;
    }
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return false;
    AVStream *found = context->streams[index];
    const AVCodec *codec = avcodec_find_decoder(found->codecpar->codec_id);
    if (!codec)
        return false;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> made(avcodec_alloc_context3(codec));
    if (!made || avcodec_parameters_to_context(made.get(), found->codecpar) < 0)
        return false;
    made->pkt_timebase = found->time_base;
    if (avcodec_open2(made.get(), codec, nullptr) < 0)
        return false;
    const int sampleRate = made->sample_rate > 0 ? made->sample_rate : found->codecpar->sample_rate;
    if (sampleRate <= 0)
        return false;
    streamIndex = index;
    stream = found;
    decoder = std::move(made);
    rate = sampleRate;
    outputRate = sampleRate;
    startTime = streamStartSeconds(found);
    // Packets of other streams (cover art, video) are not even read.
    for (unsigned i = 0; i < context->nb_streams; ++i)
        context->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    return true;
}

AudioDecoder::AudioDecoder(const QString &path)
    : d(std::make_unique<State>(RegularFile(path)))
{
    if (!d->open())
        d->decoder.reset();
}

AudioDecoder::~AudioDecoder() = default;

bool AudioDecoder::isOpen() const
{
    return d->decoder != nullptr;
}

bool AudioDecoder::hasVideo() const
{
    return d->hasVideo;
}

int AudioDecoder::sampleRate() const
{
    return d->rate;
}

qint64 AudioDecoder::durationUs() const
{
    if (!isOpen())
        return 0;
    const AVFormatContext *context = d->input.context();
    double seconds = 0;
    if (d->stream->duration != AV_NOPTS_VALUE && d->stream->duration > 0)
        seconds = double(d->stream->duration) * av_q2d(d->stream->time_base);
    else if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        seconds = double(context->duration) / AV_TIME_BASE;
    // A claim no file of this size could play is a header that lies: the length is unknown.
    const std::optional<double> length = plausibleDuration(seconds, avio_size(context->pb));
    return length ? qint64(std::llround(*length * 1e6)) : 0;
}

bool AudioDecoder::lengthIsEstimated() const
{
    if (!isOpen())
        return false;
    AVFormatContext *context = d->input.context();
    if (context->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return true;
    // An MP3's frame table (Xing, VBRI) may claim far more frames than its bytes hold: a length
    // that leaves fewer bits a second than the lowest bit rate of its MPEG version (32 kbit/s for
    // MPEG-1 at 32 to 48 kHz, 8 for the lower rates) is no length either, and its frames are counted.
    if (!isMpegAudio())
        return false;
    const qint64 claimedUs = durationUs();
    const int64_t bytes = avio_size(context->pb);
    const double lowestBitsPerSecond = d->rate >= 32000 ? 32000 : 8000;
    return claimedUs > 0 && bytes > 0 && double(claimedUs) / 1e6 > double(bytes) * 8 / lowestBitsPerSecond;
}

bool AudioDecoder::isMpegAudio() const
{
    return isOpen() && d->stream->codecpar->codec_id == AV_CODEC_ID_MP3;
}

bool AudioDecoder::isAdts() const
{
    return isOpen() && d->stream->codecpar->codec_id == AV_CODEC_ID_AAC
        && d->input.containerName() == QStringLiteral("aac");
}

std::optional<qint64> AudioDecoder::countedDurationUs(RegularFile file, const std::atomic<bool> &cancelled)
{
    FFmpegInput input(std::move(file));
    if (!input.isOpen())
        return std::nullopt;
    AVFormatContext *context = input.context();
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return std::nullopt;
    for (unsigned i = 0; i < context->nb_streams; ++i)
        context->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVStream *stream = context->streams[index];
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    int64_t first = AV_NOPTS_VALUE;
    int64_t end = AV_NOPTS_VALUE;
    // A raw stream's packets (ADTS) may carry no stamps, only their lengths.
    int64_t lengths = 0;
    bool unstamped = false;
    while (packet && !cancelled.load()) {
        input.extendTimeLimit(kStepTimeLimit);
        if (av_read_frame(context, packet.get()) < 0)
            break;
        if (packet->stream_index == index) {
            if (packet->duration > 0)
                lengths += packet->duration;
            if (packet->pts == AV_NOPTS_VALUE) {
                unstamped = true;
            } else {
                if (first == AV_NOPTS_VALUE || packet->pts < first)
                    first = packet->pts;
                if (end == AV_NOPTS_VALUE || packet->pts + packet->duration > end)
                    end = packet->pts + packet->duration;
            }
        }
        av_packet_unref(packet.get());
    }
    const int64_t span = unstamped || first == AV_NOPTS_VALUE ? lengths : end - first;
    if (cancelled.load() || span <= 0)
        return std::nullopt;
    const std::optional<double> length
        = plausibleDuration(double(span) * av_q2d(stream->time_base), avio_size(context->pb));
    return length ? std::optional<qint64>(std::llround(*length * 1e6)) : std::nullopt;
}

RegularFile AudioDecoder::duplicateFile() const
{
    return d->input.duplicateFile();
}

void AudioDecoder::setOutputRate(int rate)
{
    if (rate <= 0 || rate == d->outputRate)
        return;
    d->outputRate = rate;
    d->resampler.reset();
}

bool AudioDecoder::seek(qint64 positionUs)
{
    if (!isOpen())
        return false;
    const double seconds = double(std::max<qint64>(positionUs, 0)) / 1e6 + d->startTime;
    // Stamps that proved wrong cannot find a place either: the file is read again from its start.
    if (!d->trustsTimestamps) {
        d->input.extendTimeLimit(kStepTimeLimit);
        return seekByDecoding(seconds);
    }
    // The start of a file nothing was read from yet is where its demuxer stands: it is not moved,
    // because FFmpeg's Ogg demuxer, once moved, ends at the end of a chained stream's first part.
    if (positionUs <= 0 && d->untouched) {
        d->dropBefore = seconds;
        d->landedExactly = true;
        return true;
    }
    d->moved = true;
    const auto stamp = int64_t(std::floor(std::max(seconds - kPrerollSeconds, 0.0) / av_q2d(d->stream->time_base)));
    const auto deadline = std::chrono::steady_clock::now() + kSeekTimeLimit;
    d->input.extendTimeLimit(kSeekTimeLimit);
    AVFormatContext *context = d->input.context();
    bool found = av_seek_frame(context, d->streamIndex, stamp, AVSEEK_FLAG_BACKWARD) >= 0;
    if (!found && std::chrono::steady_clock::now() <= deadline)
        found = av_seek_frame(context, d->streamIndex, stamp, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) >= 0;
    // The demuxer read for the place and was stopped before it found it: nothing it reads in time
    // leads there (an MP3 of a frame and hundreds of megabytes of zeros), so the seek lands at the
    // end of what could be reached, and the audio ends. A place found, however slowly (a slow
    // disk), is where the audio goes on.
    const bool outOfTime = !found && std::chrono::steady_clock::now() > deadline;
    if (!found && !outOfTime) {
        // The failed attempts may have left the reading anywhere in the file: it starts over, and
        // what comes before the position is decoded and dropped.
        d->input.extendTimeLimit(kStepTimeLimit);
        if (!rewindToFirstPacket())
            return false;
        // After a move by bytes a demuxer's time stamps may be anything: the samples are counted.
        d->countsSamples = true;
        d->nextTime = d->startTime;
        d->landedExactly = true;
        d->timeSeek = false;
    } else {
        d->countsSamples = false;
        d->nextTime = seconds;
        d->landedExactly = positionUs <= 0 && !outOfTime;
        d->timeSeek = true;
    }
    avcodec_flush_buffers(d->decoder.get());
    // What a converting resampler held back belongs before the position.
    d->resampler.reset();
    d->drained = false;
    d->pending.clear();
    d->pendingOffset = 0;
    // A seek that ran out of time looks no further.
    d->dropBefore = outOfTime ? -1 : seconds;
    d->flushed = outOfTime;
    d->ended = outOfTime;
    d->lastSamples = 0;
    d->failingSince.reset();
    d->failedReadAt = -1;
    d->pendingSkip.reset();
    d->givenSkip.reset();
    d->held.clear();
    d->confirmed.clear();
    d->confirmedAfterDamage = false;
    return true;
}

// Opens the file again (through a second descriptor of the same file) and decodes from its first
// packet up to `seconds`, counting samples. A fresh demuxer and decoder, because after a chained
// stream's later part neither can go back to the first part's headers. False when that fails;
// the reading then goes on from where it was.
bool AudioDecoder::seekByDecoding(double seconds)
{
    auto fresh = std::make_unique<State>(d->input.duplicateFile());
    if (!fresh->open() || fresh->streamIndex != d->streamIndex || fresh->rate != d->rate)
        return false;
    fresh->outputRate = d->outputRate;
    fresh->countsSamples = true;
    fresh->trustsTimestamps = d->trustsTimestamps;
    fresh->nextTime = fresh->startTime;
    fresh->dropBefore = seconds;
    fresh->landedExactly = true;
    d = std::move(fresh);
    return true;
}

// The demuxer reports the end of an Ogg file well before its last byte: more pages follow.
bool AudioDecoder::stopsBeforeFileEnd() const
{
    AVFormatContext *context = d->input.context();
    if (d->input.containerName() != QLatin1String("ogg"))
        return false;
    const int64_t size = avio_size(context->pb);
    const int64_t at = avio_tell(context->pb);
    return size > 0 && at >= 0 && size - at > 1024;
}

bool AudioDecoder::landedExactly() const
{
    return d->landedExactly;
}

qint64 AudioDecoder::read(qint16 *out, qint64 frames)
{
    qint64 done = 0;
    d->givenSkip.reset();
    while (done < frames && isOpen()) {
        const size_t available = d->pending.size() - d->pendingOffset;
        if (available == 0) {
            if (!decodeMore())
                break;
            continue;
        }
        if (d->pendingSkip) {
            // One read gives one run of consecutive frames: the next one starts after the skip.
            if (done > 0)
                break;
            d->givenSkip = std::exchange(d->pendingSkip, std::nullopt);
        }
        const size_t wanted = size_t(frames - done) * kChannels;
        const size_t take = std::min(available, wanted);
        std::memcpy(out + done * kChannels, d->pending.data() + d->pendingOffset, take * sizeof(qint16));
        d->pendingOffset += take;
        done += qint64(take / kChannels);
    }
    return done;
}

std::optional<qint64> AudioDecoder::skippedTo() const
{
    if (!d->givenSkip)
        return std::nullopt;
    return qint64(std::llround(*d->givenSkip * 1e6));
}

bool AudioDecoder::rewindToFirstPacket()
{
    AVFormatContext *context = d->input.context();
    if (d->firstPacketPosition < 0) {
        // Nothing was read yet: the next packet is the first one.
        if (av_read_frame(context, d->packet.get()) < 0)
            return false;
        d->firstPacketPosition = d->packet->pos;
        av_packet_unref(d->packet.get());
        if (d->firstPacketPosition < 0)
            return false;
    }
    return av_seek_frame(context, -1, d->firstPacketPosition, AVSEEK_FLAG_BYTE) >= 0;
}

// Decodes the next frame into `pending`; false at the end of the audio or on a read error.
bool AudioDecoder::decodeMore()
{
    State &s = *d;
    s.pending.clear();
    s.pendingOffset = 0;
    while (!s.ended) {
        AVFrame *frame = s.frame.get();
        int received = 0;
        // The first frame that decoded after damage (after a long stretch, once enough others did).
        bool afterDamage = false;
        if (!s.confirmed.empty()) {
            afterDamage = std::exchange(s.confirmedAfterDamage, false);
            av_frame_move_ref(frame, s.confirmed.front().get());
            s.confirmed.pop_front();
        } else {
            received = avcodec_receive_frame(s.decoder.get(), frame);
        }
        if (received == AVERROR_EOF) {
            s.ended = true;
            break;
        }
        if (received == 0) {
            const int rate = frame->sample_rate > 0 ? frame->sample_rate : s.rate;
            if (frame->nb_samples > 0 && !afterDamage) {
                // A frame no conversion takes (junk that decoded may claim 44 channels) is damage.
                // Output at one rate (the stream's first, or the one asked for), so the sink keeps one format.
                if (!s.resampler.follow(frame, rate, 1, kStereo, AV_SAMPLE_FMT_S16, s.outputRate)) {
                    av_frame_unref(frame);
                    if (!s.stepOver())
                        s.ended = true;
                    continue;
                }
                if (s.failingSince && s.failures <= kShortDamage) {
                    s.failingSince.reset();
                    afterDamage = true;
                } else if (s.failingSince) {
                    // Junk decodes now and then (a random AAC packet in a hundred or so does), seldom
                    // several times in a row: frames after damage wait until enough of one format
                    // decoded in a row, and go if damage comes first. Junk alone is no sound.
                    if (!s.held.empty()
                        && (s.held.back()->sample_rate != frame->sample_rate
                            || s.held.back()->ch_layout.nb_channels != frame->ch_layout.nb_channels))
                        s.held.clear();
                    std::unique_ptr<AVFrame, FrameDeleter> kept(av_frame_alloc());
                    if (!kept) {
                        av_frame_unref(frame);
                        continue;
                    }
                    av_frame_move_ref(kept.get(), frame);
                    s.held.push_back(std::move(kept));
                    if (s.held.size() == kFramesAfterDamage) {
                        s.failingSince.reset();
                        std::swap(s.held, s.confirmed);
                        s.confirmedAfterDamage = true;
                    }
                    continue;
                }
            }
            const bool stamped = frame->best_effort_timestamp != AV_NOPTS_VALUE;
            const double stamp = stamped ? double(frame->best_effort_timestamp) * av_q2d(s.stream->time_base) : 0.0;
            if (afterDamage && stamped && s.trustsTimestamps && !s.countsSamples) {
                // The file's time stamps go on past the damage where its index counts the damaged
                // packets' time (an MPEG-4 file's does): the audio skips ahead to this frame, and
                // what plays keeps the file's time.
                const double expected = s.dropBefore >= 0 ? s.dropBefore : std::max(s.nextTime, s.startTime);
                if (stamp > expected + 0.5 * double(frame->nb_samples) / rate)
                    s.pendingSkip = stamp - s.startTime;
            }
            if (frame->nb_samples > 0 && s.lastSamples > 0) {
                // A new format midway (the next part of a chained stream) keeps the first part's
                // time base and starts its stamps again; a stamp that goes back or stands still
                // (RealAudio 14.4 stamps every packet 0) places nothing.
                const bool formatChanged = rate != s.lastRate || frame->ch_layout.nb_channels != s.lastChannels;
                const bool standsOrGoesBack
                    = stamped && stamp < s.lastTime + 0.5 * double(s.lastSamples) / s.lastRate;
                if (formatChanged || (!s.countsSamples && standsOrGoesBack))
                    s.trustsTimestamps = false;
            }
            if (!s.trustsTimestamps && !s.countsSamples) {
                if (s.dropBefore >= 0) {
                    // Still looking for a seek's position by stamps that place nothing: it is found
                    // by decoding from the start instead.
                    av_frame_unref(frame);
                    if (!seekByDecoding(s.dropBefore))
                        return false;
                    return decodeMore();
                }
                // Playing on: the samples are counted from here, where the last good stamp led.
                s.countsSamples = true;
            }
            const double at = stamped && !s.countsSamples ? stamp : s.nextTime;
            if (s.timeSeek && s.dropBefore >= 0 && stamped && !s.countsSamples && !afterDamage
                && stamp > s.dropBefore + kPrerollSeconds) {
                // The seek went back from its position, yet landed after it (and not after damage
                // it stepped over): the file's index or stamps are wrong, and the position is found
                // by decoding from the start.
                av_frame_unref(frame);
                if (!seekByDecoding(s.dropBefore))
                    return false;
                return decodeMore();
            }
            if (frame->nb_samples > 0) {
                s.lastRate = rate;
                s.lastChannels = frame->ch_layout.nb_channels;
                s.lastTime = at;
                s.lastSamples = frame->nb_samples;
            }
            s.nextTime = at + double(frame->nb_samples) / rate;
            int first = 0;
            if (s.dropBefore >= 0) {
                first = int(std::clamp<double>(std::llround((s.dropBefore - at) * rate), 0, frame->nb_samples));
                if (first < frame->nb_samples)
                    s.dropBefore = -1;
            }
            const int count = frame->nb_samples - first;
            bool converted = false;
            if (count > 0) {
                // Held, this frame's format may have been left for the next one's.
                if (!s.resampler.follow(frame, rate, 1, kStereo, AV_SAMPLE_FMT_S16, s.outputRate)) {
                    av_frame_unref(frame);
                    continue;
                }
                const uint8_t *planes[AV_NUM_DATA_POINTERS] = {};
                const int capacity = swr_get_out_samples(s.resampler.context(), count);
                if (FrameResampler::planesFrom(frame, first, planes) && capacity > 0) {
                    s.pending.resize(size_t(capacity) * kChannels);
                    auto *target = reinterpret_cast<uint8_t *>(s.pending.data());
                    const int produced = swr_convert(s.resampler.context(), &target, capacity, planes, count);
                    s.pending.resize(size_t(std::max(produced, 0)) * kChannels);
                    converted = produced > 0;
                }
            }
            av_frame_unref(frame);
            if (converted)
                return true;
            continue;
        }
        if (received != AVERROR(EAGAIN)) {
            // A damaged frame: go on, unless the search has gone on too long.
            if (!s.stepOver())
                s.ended = true;
            continue;
        }
        if (s.flushed) {
            s.ended = true;
            break;
        }
        // While a seek looks for its place, a read that finds nothing for as long as a seek may take
        // ends the search (see kSeekTimeLimit).
        const bool seeking = s.timeSeek && s.dropBefore >= 0;
        s.input.extendTimeLimit(seeking ? kSeekTimeLimit : kStepTimeLimit);
        s.untouched = false;
        const int read = av_read_frame(s.input.context(), s.packet.get());
        if (read == AVERROR_EXIT && seeking) {
            // The seek lands at the end of what could be read in time.
            s.dropBefore = -1;
            s.ended = true;
            continue;
        }
        if (read < 0 && s.moved && !s.countsSamples && stopsBeforeFileEnd()) {
            // A moved Ogg demuxer ends where a chained stream's next part begins: the file is read
            // again from its start, without moving, and decoded up to here.
            const double here = s.nextTime;
            if (seekByDecoding(here))
                return decodeMore();
        }
        if (read < 0 && read != AVERROR_EOF && read != AVERROR_EXIT && !avio_feof(s.input.context()->pb)) {
            // A packet the demuxer could not read (a frame header that lies): the reading goes on
            // after it, as long as it moves on through the file.
            const int64_t at = avio_tell(s.input.context()->pb);
            if (at > s.failedReadAt && s.stepOver()) {
                s.failedReadAt = at;
                continue;
            }
        }
        if (read < 0) {
            // The end of the file, or one that cannot be read further: what the decoder holds still plays.
            avcodec_send_packet(s.decoder.get(), nullptr);
            s.flushed = true;
            continue;
        }
        if (s.firstPacketPosition < 0)
            s.firstPacketPosition = s.packet->pos;
        if (s.packet->stream_index == s.streamIndex) {
            // A damaged packet is skipped.
            const int sent = avcodec_send_packet(s.decoder.get(), s.packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN) && !s.stepOver()) {
                avcodec_send_packet(s.decoder.get(), nullptr);
                s.flushed = true;
            }
        }
        av_packet_unref(s.packet.get());
    }
    if (s.timeSeek && s.dropBefore >= 0) {
        // The stamps led to the end of the file without reaching the seek's position (RealAudio
        // 14.4 stamps its packets 0 and lands anywhere): the file is decoded from its start up to
        // the position instead, which is then past the end only when the audio really is.
        const double position = s.dropBefore;
        if (seekByDecoding(position))
            return decodeMore();
    }
    // A converting resampler holds the last few samples back until it is told the audio ended.
    if (!s.drained && s.resampler.context()) {
        s.drained = true;
        const int capacity = swr_get_out_samples(s.resampler.context(), 0);
        if (capacity > 0) {
            s.pending.resize(size_t(capacity) * kChannels);
            auto *target = reinterpret_cast<uint8_t *>(s.pending.data());
            const int produced = swr_convert(s.resampler.context(), &target, capacity, nullptr, 0);
            s.pending.resize(size_t(std::max(produced, 0)) * kChannels);
            if (produced > 0)
                return true;
        }
    }
    return false;
}

} // namespace tarnik
