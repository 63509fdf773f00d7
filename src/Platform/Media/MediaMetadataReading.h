#pragma once

#include "Platform/Media/MediaMetadata.h"

namespace tarnik::MediaMetadataReading {

// MediaMetadata::read's reading with TagLib, and FFmpeg's where TagLib gives nothing. In the media
// library; the app reaches it through MediaModule. Any thread.
MediaMetadata read(const QString &path, MediaMetadata::ReadLength readLength);

} // namespace tarnik::MediaMetadataReading
