#include "Platform/Media/ContainerMetadata.h"

#include "Platform/Media/FFmpegInput.h"
#include "Platform/Media/MediaMetadataInternal.h"

#include <algorithm>

namespace tarnik::ContainerMetadata {

// What FFmpeg reads of the container's tags and its streams' tags, and the first attached
// picture: for the formats TagLib has no reader for (Matroska, DSF, TAK, multiplexed Ogg, …) and
// the files whose own tag gives nothing. A stream's tag only fills a field the container's
// leaves empty (a Matroska track's name is no song title where the file has one).
void readContainerMetadata(RegularFile file, std::vector<MetadataItem> &items, std::optional<double> *duration)
{
    const FFmpegInput input(std::move(file), false);
    if (!input.isOpen() || input.isPseudoFormat())
        return;
    const AVFormatContext *context = input.context();
    std::vector<MetadataItem> found;
    const auto readDictionary = [&](const AVDictionary *dictionary, bool fillOnly) {
        const AVDictionaryEntry *entry = nullptr;
        const std::size_t before = found.size();
        while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) {
            if (!entry->value || !*entry->value)
                continue;
            MetadataItem item = detail::fieldItem(
                MetadataKeySpace::container, QString::fromUtf8(entry->key), QString::fromUtf8(entry->value));
            const bool filled = std::any_of(found.begin(), found.begin() + std::ptrdiff_t(before),
                [&](const MetadataItem &each) { return each.field == item.field; });
            if (fillOnly && (item.field == TagField::none || filled))
                continue;
            found.push_back(std::move(item));
        }
    };
    readDictionary(context->metadata, false);
    bool artwork = false;
    double longest = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            if (!artwork && stream->attached_pic.data && stream->attached_pic.size > 0) {
                MetadataItem item = detail::fieldItem(MetadataKeySpace::container, QStringLiteral("ATTACHED_PIC"),
                    QByteArray(reinterpret_cast<const char *>(stream->attached_pic.data), stream->attached_pic.size));
                const AVDictionaryEntry *comment = av_dict_get(stream->metadata, "comment", nullptr, 0);
                item.isFrontCover = comment && qstrcmp(comment->value, "Cover (front)") == 0;
                found.push_back(std::move(item));
                artwork = true;
            }
            continue;
        }
        const AVMediaType type = stream->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO)
            continue;
        readDictionary(stream->metadata, true);
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            longest = std::max(longest, stream->duration * av_q2d(stream->time_base));
    }
    items.insert(items.end(), found.begin(), found.end());
    // The same length the probe's header read gives, so the caller needs no second open.
    if (duration && longest > 0)
        *duration = longest;
}

} // namespace tarnik::ContainerMetadata
