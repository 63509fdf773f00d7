#include "Platform/Media/AdtsLength.h"

#include "Platform/Media/FileBlockReader.h"

#include <cstdint>
#include <cstring>

namespace tarnik {

namespace {

// The samples a frame plays: FFmpeg's decoder decodes a frame's first raw data block only, whatever
// count of them its header claims (a header claiming four around one block's bytes would count
// four times the sound heard).
constexpr int kFrameSamples = 1024;

// Junk is stepped over by a byte search, which is cheap; past this much of it the file is left to
// FFmpeg's estimate.
constexpr int64_t kMostJunkBytes = 64 * 1024 * 1024;
// A run of frames starts where this many headers follow one another.
constexpr int kRunStart = 3;

// The fixed and variable header of an ADTS frame.
struct AdtsHeader
{
    bool valid = false;
    // What stays the same from frame to frame of one stream: the version, the profile, the rate's
    // index and the channels.
    uint32_t stream = 0;
    int rate = 0;
    int length = 0;
    // A header and nothing else (what a download cut into headers leaves): it plays nothing.
    bool empty = false;

    static AdtsHeader of(const unsigned char *bytes)
    {
        static constexpr int kRates[13]
            = { 96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350 };
        AdtsHeader header;
        if (bytes[0] != 0xff || (bytes[1] & 0xf6) != 0xf0)
            return header; // no sync, or a layer other than 0
        const int rateIndex = (bytes[2] >> 2) & 15;
        if (rateIndex >= 13)
            return header;
        const bool crc = !(bytes[1] & 1);
        header.length = ((bytes[3] & 3) << 11) | (bytes[4] << 3) | (bytes[5] >> 5);
        if (header.length < (crc ? 9 : 7))
            return header;
        header.valid = true;
        header.empty = header.length == (crc ? 9 : 7);
        header.stream = (uint32_t(bytes[1] & 0x08) << 16) | (uint32_t(bytes[2] & 0xc0) << 8)
            | (uint32_t(rateIndex) << 4) | uint32_t(((bytes[2] & 1) << 2) | (bytes[3] >> 6));
        header.rate = kRates[rateIndex];
        return header;
    }
};

} // namespace

std::optional<qint64> AdtsLength::of(const RegularFile &file, const std::atomic<bool> &cancelled)
{
    if (!file.isOpen())
        return std::nullopt;
    FileBlockReader reader(file);
    int64_t offset = reader.afterLeadingTags();
    const int64_t end = reader.beforeTrailingTag();
    const auto headerAt = [&](int64_t at) {
        const unsigned char *bytes = at + 7 <= end ? reader.at(at, 7) : nullptr;
        return bytes ? AdtsHeader::of(bytes) : AdtsHeader {};
    };

    double seconds = 0;
    bool counted = false;
    int64_t junk = 0;
    int64_t checked = offset;
    // The stream of the last run, whose frame with a damaged length counts where the run breaks.
    uint32_t lastStream = 0;
    bool afterRun = false;
    while (offset + 7 <= end) {
        if (offset - checked >= FileBlockReader::kBlockBytes) {
            if (cancelled.load())
                return std::nullopt;
            checked = offset;
        }
        const AdtsHeader header = headerAt(offset);
        bool starts = header.valid;
        if (starts) {
            int64_t at = offset;
            int length = header.length;
            for (int chained = 1; chained < kRunStart; ++chained) {
                at += length;
                if (at >= end) {
                    starts = at == end || chained > 1;
                    break;
                }
                const AdtsHeader next = headerAt(at);
                if (!next.valid || next.stream != header.stream) {
                    starts = false;
                    break;
                }
                length = next.length;
            }
        }
        if (!starts) {
            // Where a run broke off, a header of its stream whose length leads nowhere is a frame
            // with a damaged length: it decodes all the same.
            if (afterRun && header.valid && header.stream == lastStream && !header.empty) {
                seconds += double(kFrameSamples) / header.rate;
                counted = true;
            }
            afterRun = false;
            const int64_t sync = reader.nextSync(offset + 1, end);
            junk += sync - offset;
            if (junk > kMostJunkBytes)
                return std::nullopt;
            offset = sync;
            continue;
        }
        qint64 samples = 0;
        AdtsHeader frame = header;
        for (;;) {
            if (!frame.empty)
                samples += kFrameSamples;
            offset += frame.length;
            if (offset - checked >= FileBlockReader::kBlockBytes) {
                if (cancelled.load())
                    return std::nullopt;
                checked = offset;
            }
            const AdtsHeader next = headerAt(offset);
            if (!next.valid || next.stream != header.stream)
                break;
            // Its length must lead to the next header (or to the end): else it is damaged, and
            // what follows its header is looked through for the frames it hides.
            const int64_t after = offset + next.length;
            if (after > end)
                break;
            if (after < end) {
                const AdtsHeader following = headerAt(after);
                if (!following.valid || following.stream != header.stream)
                    break;
            }
            frame = next;
        }
        seconds += double(samples) / header.rate;
        counted = true;
        lastStream = header.stream;
        afterRun = true;
    }
    if (reader.failed() || !counted || seconds <= 0 || cancelled.load())
        return std::nullopt;
    return qint64(seconds * 1e6 + 0.5);
}

} // namespace tarnik
