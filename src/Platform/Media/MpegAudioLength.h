#pragma once

#include "Platform/Media/RegularFile.h"

#include <QtGlobal>
#include <atomic>
#include <optional>

namespace tarnik {

// The exact length of an MP3 whose container tells none (no Xing or VBRI frame, one that lies, or
// junk inside it): FFmpeg then only estimates one from the first frames' bit rate, which a variable
// bit rate or a stretch of junk makes wrong by seconds. Its frames (of any layer) are counted by
// their headers, stepping over tags and junk. A run of frames starts only where three headers
// follow one another (two chained by chance inside junk are no stream), and every run counts at
// its own rate: a short stream of another rate before the song, or two streams one after the
// other, play whole, as FFmpeg plays them. Reads through the descriptor it is given, a block at a
// time; any thread (a worker: a long file takes a while).
class MpegAudioLength
{
public:
    // The length in microseconds; none when the file holds no run of frames, more than 64 MB of
    // it is junk (the count would not be cheap), its junk is full of frames no count can measure
    // (free format), or `cancelled` was set.
    static std::optional<qint64> of(const RegularFile &file, const std::atomic<bool> &cancelled);
};

} // namespace tarnik
