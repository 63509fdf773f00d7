#pragma once

// Internal to src/Platform/Media/: the one place that opens a file with FFmpeg.
// Other folders use MediaAsset instead.

#include "Platform/Media/RegularFile.h"

#include <QString>
#include <chrono>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tarnik {

// Owners of FFmpeg's decoding objects, for std::unique_ptr.
struct CodecContextDeleter
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameDeleter
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketDeleter
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};

// Where a stream's first sample lies, in seconds (an MP3's encoder delay, for one); 0 when the
// stream does not say. Positions in a file count from it, so that the previews and the export
// agree on what a time means.
inline double streamStartSeconds(const AVStream *stream)
{
    return stream->start_time != AV_NOPTS_VALUE && stream->start_time > 0
        ? double(stream->start_time) * av_q2d(stream->time_base)
        : 0.0;
}

// An FFmpeg demuxer over a RegularFile. FFmpeg reads through our own I/O
// callbacks on the descriptor, never by path, so it cannot be steered to a
// device, a FIFO or another file (playlists and references are refused), and a
// time limit interrupts a demuxer that spins on hostile input. While the file
// is classified, a run of reads without a seek stops after a few MiB: a file
// whose first frames are not found by then is no media, and the raw formats'
// parsers would otherwise scan a huge file of zeros to its end. FFmpeg's search
// for the streams' formats also stops after a bounded count of packets, each of
// which it keeps in memory however small.
//
// A leading ID3v2 tag of thousands of frames (user text, comments) is skipped by its size: FFmpeg
// reads the file from the first byte after it, as if the tag were not there. FFmpeg turns each
// frame into an entry of a dictionary whose every insertion scans the others, so such a tag alone
// costs it seconds, and nothing read here needs its frames (tags come from TagLib). What the tag
// said of cover art is kept (hasCoverArtInSkippedTag()).
//
// Not copyable. Any thread, one at a time.
class FFmpegInput
{
public:
    // Opens `path` and, when `findStreamInfo` is set, reads enough packets to
    // know every stream's codec parameters and the duration.
    explicit FFmpegInput(const QString &path, bool findStreamInfo = true);
    // The same over a file already open (whose tags were read through the same descriptor); its
    // path only names it.
    explicit FFmpegInput(RegularFile file, bool findStreamInfo = true);
    ~FFmpegInput();
    FFmpegInput(const FFmpegInput &) = delete;
    FFmpegInput &operator=(const FFmpegInput &) = delete;

    // For an input opened without it: reads the packets the stream information needs, as the
    // constructor does with `findStreamInfo`. Closes the input when that fails; returns isOpen().
    bool findStreamInfo();

    bool isOpen() const { return m_context != nullptr; }
    AVFormatContext *context() const { return m_context; }

    // FFmpeg's short name of the demuxer ("mp3", "mov,mp4,m4a,3gp,3g2,mj2", …).
    QString containerName() const;

    // Images, text art, playlists and the like that FFmpeg can open but that
    // are no media container of their own, and noise FFmpeg guesses a format
    // for. A weak guess counts as media only when the file's extension names
    // the format found and its audio decodes, or, for an MP3, FFmpeg found
    // its frames' rate and channels (an MP3 whose tag header is damaged, or a
    // long tag before a few frames, is still an MP3).
    bool isPseudoFormat() const;

    // FFmpeg's guess of the format was weak: without the stream information,
    // isPseudoFormat() cannot tell such a file from noise.
    bool isWeakGuess() const;

    // The first bytes of the file as FFmpeg reads it (fewer when it is shorter).
    QByteArray head(int length) const { return bytesAt(0, length); }
    // The bytes at `offset` (fewer near the end), read beside FFmpeg's reader without moving it.
    // Offsets are FFmpeg's: they count from the end of a skipped tag.
    QByteArray bytesAt(int64_t offset, int length) const;

    // A leading ID3v2 tag of more frames than FFmpeg reads quickly: its length (0 when the file
    // starts with no such tag) and whether it holds a picture. Readers of their own skip it too
    // (the format option "skip_initial_bytes" does it before FFmpeg reads tags).
    struct CrowdedTag
    {
        int64_t length = 0;
        bool hasPicture = false;
    };
    static CrowdedTag crowdedTag(const RegularFile &file);

    // Bytes of a leading tag FFmpeg was not given to read (see the class comment); 0 for most files.
    int64_t skippedTagLength() const { return m_origin; }
    // The skipped tag held a picture frame: FFmpeg would have shown it as cover art.
    bool hasCoverArtInSkippedTag() const { return m_skippedTagHasPicture; }
    // A second descriptor of the file this input reads, for a reader that starts over.
    RegularFile duplicateFile() const { return m_file.duplicate(); }

    // Restarts the time limit for a further long step (decoding a still).
    void extendTimeLimit(std::chrono::milliseconds limit);

    // Quietens FFmpeg's console log once per process; damaged files are
    // expected here and are reported as values, not as log lines.
    static void configureLogging();

private:
    // FFmpeg's MPEG audio reader gave a stream its rate and channels: it found frames that agree
    // with each other where the tag ends, which noise does not show (its stream keeps no rate). A
    // short MP3 (a long tag and a few frames, two tags in a row) is guessed weakly but is this.
    bool isPlayableMp3() const;
    bool decodesAudio();
    // Gives each audio stream of `context` (a demuxer of `file`, its stream information found)
    // whose rate the stream information left unknown the rate of its first frames that decode,
    // when some do. `file` is read through a descriptor of its own; `context` is not moved.
    static void learnUnstatedAudioFormats(AVFormatContext *context, const RegularFile &file);

    // FFmpeg's own guess of the format, made cheaply for a file that starts with a large ID3v2
    // tag (an MP3 with a cover): the rounds of the guess whose bytes end within the tag cannot
    // decide, so their demuxer probes are skipped. Gives the score and `format` exactly as
    // FFmpeg's guess does, with the reader left as it leaves it; a negative FFmpeg error when
    // the guess fails; kNotGuessed (and no format) for any other file, which FFmpeg guesses.
    static constexpr int kNotGuessed = -0x7fff;
    int guessFormatPastTag(AVFormatContext *context, const char *name, const AVInputFormat **format);

    static int readPacket(void *opaque, uint8_t *buffer, int size);
    static int64_t seek(void *opaque, int64_t offset, int whence);
    static int interrupt(void *opaque);

    RegularFile m_file;
    // The file's offset of FFmpeg's byte 0 (the length of a skipped tag), and FFmpeg's position.
    int64_t m_origin = 0;
    bool m_skippedTagHasPicture = false;
    int64_t m_position = 0;
    // While the file is being classified: bytes read since the last seek, and
    // whether that run is bounded at all (see kScanLimit).
    int64_t m_scanned = 0;
    bool m_scanIsBounded = false;
    // A weak probe of a file whose extension names the format found, made good
    // by audio that decodes.
    bool m_audioConfirmed = false;
    bool m_streamInfoFound = false;
    // FFmpeg's stream search is under way, and how many times it asked whether to stop.
    bool m_searchesStreams = false;
    int m_searchedPackets = 0;
    AVIOContext *m_io = nullptr;
    AVFormatContext *m_context = nullptr;
    std::chrono::steady_clock::time_point m_deadline;
};

} // namespace tarnik
