/*
 * Answers for a media file's tags. read() hands the path to MediaModule's readMetadata, and each
 * accessor builds a fresh vector from m_items, either filtered or deduplicated, in stored order.
 */
#include "Platform/Media/MediaMetadata.h"

#include "Platform/MediaModule.h"

#include <algorithm>
#include <iterator>

namespace tarnik {

MediaMetadata MediaMetadata::read(const QString &path)
{
    // Asks for no length, so duration() stays empty unless the reading gives one anyway.
    return read(path, ReadLength::no);
}

MediaMetadata MediaMetadata::read(const QString &path, ReadLength readLength)
{
    return MediaModule::get().readMetadata(path, readLength);
}

std::vector<MetadataItem> MediaMetadata::commonMetadata() const
{
    std::vector<MetadataItem> common;
    // An empty common key means the item has no common counterpart, so it is left out.
    std::copy_if(m_items.begin(), m_items.end(), std::back_inserter(common),
        [](const MetadataItem &item) { return !item.commonKey.isEmpty(); });
    return common;
}

std::vector<MetadataKeySpace> MediaMetadata::availableMetadataFormats() const
{
    std::vector<MetadataKeySpace> formats;
    for (const MetadataItem &item : m_items) {
        // Keeps only each key space's first appearance: items in id3, id3, container give {id3,
        // container}.
        if (std::find(formats.begin(), formats.end(), item.keySpace) == formats.end())
            formats.push_back(item.keySpace);
    }
    return formats;
}

std::vector<MetadataItem> MediaMetadata::metadata(MetadataKeySpace keySpace) const
{
    std::vector<MetadataItem> items;
    std::copy_if(m_items.begin(), m_items.end(), std::back_inserter(items),
        [keySpace](const MetadataItem &item) { return item.keySpace == keySpace; });
    return items;
}

} // namespace tarnik
