#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarnik {

// What a stream of a media file carries.
enum class MediaType { audio, video, subtitle, other };

// One stream of a media file as the asset reports it. Cover art is not a track.
struct MediaTrack
{
    int streamIndex = -1;
    MediaType mediaType = MediaType::other;
    QString codecName; // FFmpeg's codec name: "aac", "mp3", "h264", …
    bool isDecodable = false; // a decoder exists and the parameters are complete
    int sampleRate = 0; // audio
    int channelCount = 0; // audio
    int width = 0; // video, in pixels
    int height = 0; // video, in pixels
    std::int64_t bitRate = 0; // bits per second, 0 when unknown
};

// What a probe of a media file found (see MediaAsset, which answers from it).
struct MediaFileProbe
{
    QString path;
    bool isMedia = false;
    QString containerName;
    std::vector<MediaTrack> tracks;
    bool hasCoverArt = false;
    std::optional<double> duration;
    std::optional<QString> audioFileFormat;
};

} // namespace tarnik
