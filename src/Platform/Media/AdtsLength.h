#pragma once

#include "Platform/Media/RegularFile.h"

#include <QtGlobal>
#include <atomic>
#include <optional>

namespace tarnik {

// The length of an AAC stream in ADTS frames (a raw .aac file), whose container tells none: FFmpeg
// only estimates one from the first frames' bit rate, wrong by a minute for a variable bit rate.
// Its frames are counted by their headers, each carrying its own length, stepping over tags and
// junk; each counts 1024 samples, as FFmpeg's decoder plays one raw data block of a frame whatever
// count of them its header claims; a header with nothing after it plays none and counts none. A
// frame whose length field is damaged (a bad copy: 8191, the field's largest) still decodes, as
// FFmpeg's decoder takes whatever follows its header; it counts, and the count goes on at the next
// run of whole frames instead of stopping there. A run starts only where three headers follow one
// another. Reads through the descriptor it is given, a block at a time; any thread (a worker: a
// two-hour file is over 100 MB).
class AdtsLength
{
public:
    // The length in microseconds; none when the file holds no run of frames, more than 64 MB of it
    // is junk, or `cancelled` was set.
    static std::optional<qint64> of(const RegularFile &file, const std::atomic<bool> &cancelled);
};

} // namespace tarnik
