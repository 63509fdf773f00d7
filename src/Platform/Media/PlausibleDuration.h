#pragma once

// Internal to src/Platform/Media/: a container's claim of its length, checked against what the
// file could hold.

#include <cmath>
#include <cstdint>
#include <optional>

namespace tarnik {

// The leanest sound a file holds still takes more bytes a second than this (a speech codec at a
// few hundred bits a second, a lossless codec's digital silence): a length the file's size cannot
// hold at this rate is a header that lies (an Ogg page claiming granule 2^62), not a length.
constexpr double kLeanestBytesPerSecond = 8;
// Beyond any file's length, and far inside what microseconds in 64 bits can count.
constexpr double kLongestSeconds = 1e9;

// The claim in seconds when it is a length: positive, finite and one a file of fileBytes could
// play (fileBytes <= 0: the size is unknown); none otherwise, for a length that is unknown.
inline std::optional<double> plausibleDuration(double seconds, int64_t fileBytes)
{
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > kLongestSeconds)
        return std::nullopt;
    if (fileBytes > 0 && seconds > double(fileBytes) / kLeanestBytesPerSecond)
        return std::nullopt;
    return seconds;
}

} // namespace tarnik
