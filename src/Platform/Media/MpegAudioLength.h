#pragma once

#include "Platform/Media/RegularFile.h"

#include <QtGlobal>
#include <atomic>
#include <optional>

namespace tarnik {

// The exact length of an MP3 whose container tells none (no Xing or VBRI frame, or junk inside it):
// FFmpeg then only estimates one from the first frames' bit rate, which a variable bit rate or a
// stretch of junk makes wrong by seconds. Its Layer III frames are counted by their headers, each
// one confirmed by the next, stepping over tags and junk. Reads through the descriptor it is
// given, a block at a time; any thread (a worker: a long file takes a while).
class MpegAudioLength
{
public:
    // The length in microseconds; none when the file holds no run of frames, its frames change
    // their rate, too much of it is no audio, or `cancelled` was set.
    static std::optional<qint64> of(const RegularFile &file, const std::atomic<bool> &cancelled);
};

} // namespace tarnik
