#pragma once

#include "Platform/Media/MetadataItem.h"

#include <QString>
#include <optional>
#include <vector>

namespace tarnik {

// The tag items of one media file, read with TagLib where it has a reader for
// the format: every ID3v2 frame of an MPEG, WAVE, AIFF or TrueAudio file,
// every iTunes atom of an MP4 file, the Vorbis comments and pictures of FLAC
// (every comment block), Ogg Vorbis, Opus, Speex and Ogg FLAC files, the RIFF
// INFO fields of a WAVE file, the APEv2 items of Monkey's Audio, WavPack and
// Musepack files, the attributes and pictures of Windows Media files, the song
// name of tracker modules, and an MP3's ID3v1 fields that its ID3v2 tag lacks.
// For every other container, and for a file whose own tag gives nothing (none
// written, a block TagLib refuses), FFmpeg's reading of the container's and its
// streams' tags and the attached picture, over the same descriptor. Items are in
// the order the tag holds them, each with its key space, common key and field
// (MetadataItem); several values of one key are one item, joined with "/" in
// file order. An ID3v2 frame TagLib cannot take costs only its own field.
//
// On request the same read also gives the file's length where TagLib reads it
// exactly from the stream's headers (sample counts, a VBR header, an MP4
// sound track's header in a file without video), or, where FFmpeg's reading
// stood in, the longest stream's length its headers give, so a reader that
// wants tags and length opens the file once.
//
// Reading opens only regular files (see RegularFile) and never fails: a file
// without tags, damaged tags or no file at all give no items. A file whose boxes
// send TagLib before the start or past what a position holds, or that makes it
// read more bytes than any tag needs, stops TagLib's read, and nothing of it is
// kept; FFmpeg's reading stands in.
// A plain value; read() may run on any thread and blocks while the tags are
// read, a bounded time.
class MediaMetadata
{
public:
    enum class ReadLength { no, yes };
    static MediaMetadata read(const QString &path);
    static MediaMetadata read(const QString &path, ReadLength readLength);

    MediaMetadata() = default;
    // Tags from elsewhere (a test, a cache, the reading), in file order, and the length when known.
    explicit MediaMetadata(std::vector<MetadataItem> items, std::optional<double> duration = std::nullopt)
        : m_items(std::move(items))
        , m_duration(duration)
    {
    }

    // Every item, in file order.
    const std::vector<MetadataItem> &items() const { return m_items; }

    // The items that have a common key, across all key spaces.
    std::vector<MetadataItem> commonMetadata() const;

    // The key spaces that hold at least one item, in the order they were read.
    std::vector<MetadataKeySpace> availableMetadataFormats() const;

    // The items of one key space, in file order.
    std::vector<MetadataItem> metadata(MetadataKeySpace keySpace) const;

    // The length in seconds when it was asked for and the read knows it (see above).
    std::optional<double> duration() const { return m_duration; }

private:
    std::vector<MetadataItem> m_items;
    std::optional<double> m_duration;
};

} // namespace tarnik
