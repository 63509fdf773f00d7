#pragma once

#include "Platform/MediaModule.h"

namespace tarnik::MediaFileProbing {

// FFmpeg's answers behind MediaAsset, in the media library (see MediaModule for each). Any thread.
std::shared_ptr<const MediaFileProbe> probe(const QString &path, RegularFile file);
MediaModule::HeaderProbe probeHeaders(const QString &path);
MediaModule::HeaderDuration durationFromHeaders(const QString &path);
std::optional<QImage> still(RegularFile file, int streamIndex, double seconds);

} // namespace tarnik::MediaFileProbing
