#pragma once

#include "Platform/Media/MetadataItem.h"
#include "Platform/Media/RegularFile.h"

#include <optional>
#include <vector>

namespace tarnik::ContainerMetadata {

// What FFmpeg reads of the container's tags and its streams' tags, and the first attached
// picture: for the formats TagLib has no reader for (Matroska, DSF, TAK, multiplexed Ogg, …) and
// the files whose own tag gives nothing. In the media library; any thread.
void readContainerMetadata(RegularFile file, std::vector<MetadataItem> &items, std::optional<double> *duration);

} // namespace tarnik::ContainerMetadata
