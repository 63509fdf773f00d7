#include "Platform/Media/MpegAudioLength.h"

#include "Platform/Media/FileBlockReader.h"
#include "Platform/Media/MpegAudioHeader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarnik {

namespace {

// Junk is stepped over by a byte search, which is cheap: the count reads this much of it before
// it gives up and leaves the length to FFmpeg's estimate (a file of zeros named .mp3 is not read
// to its end).
constexpr int64_t kMostJunkBytes = 64 * 1024 * 1024;
// A run of frames starts where this many headers follow one another, each where the one before
// it ends: two chained by chance inside junk (a picture, a damaged stretch) are no stream.
constexpr int kRunStart = 3;
// Free-format frames (no bit rate in their header) decode, but the count cannot measure them:
// junk this full of their headers is audio the count would leave out.
constexpr int kFewestFreeFormatHeaders = 8;
constexpr int64_t kJunkBytesPerFreeFormatHeader = 4096;

int samplesOf(const MpegAudioHeader &header)
{
    if (header.layer == 1)
        return 384;
    return header.layer == 3 && !header.mpeg1 ? 576 : 1152;
}

bool sameStream(const MpegAudioHeader &a, const MpegAudioHeader &b)
{
    return a.version == b.version && a.layer == b.layer && a.rateIndex() == b.rateIndex();
}

bool isFreeFormat(const unsigned char *bytes)
{
    const uint32_t bits = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8);
    return (bits & 0xffe00000u) == 0xffe00000u && ((bits >> 19) & 3) != 1 && ((bits >> 17) & 3) != 0
        && ((bits >> 12) & 15) == 0 && ((bits >> 10) & 3) != 3;
}

// A Xing, Info or VBRI frame describes the stream and holds no sound of its own.
bool isInformationFrame(FileBlockReader &reader, int64_t offset, const MpegAudioHeader &header)
{
    if (header.layer != 3)
        return false;
    const bool mono = ((header.bits >> 6) & 3) == 3;
    const int sideInfo = header.mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    if (const unsigned char *tag = reader.at(offset + 4 + sideInfo, 4);
        tag && (std::memcmp(tag, "Xing", 4) == 0 || std::memcmp(tag, "Info", 4) == 0))
        return true;
    const unsigned char *vbri = reader.at(offset + 36, 4);
    return vbri && std::memcmp(vbri, "VBRI", 4) == 0;
}

} // namespace

std::optional<qint64> MpegAudioLength::of(const RegularFile &file, const std::atomic<bool> &cancelled)
{
    if (!file.isOpen())
        return std::nullopt;
    FileBlockReader reader(file);
    int64_t offset = reader.afterLeadingTags();
    const int64_t end = reader.beforeTrailingTag();

    // Every run of frames counts at its own rate: a short stream of another rate before the song,
    // or two streams one after the other, play whole.
    double seconds = 0;
    bool counted = false;
    bool first = true;
    int64_t junk = 0;
    int freeFormatHeaders = 0;
    int64_t checked = offset;
    // The frame at `at`, when a whole header lies before the end.
    const auto headerAt = [&](int64_t at) {
        const unsigned char *bytes = at + 4 <= end ? reader.at(at, 4) : nullptr;
        return bytes ? MpegAudioHeader::of(bytes) : MpegAudioHeader {};
    };
    const auto frameLength = [](const MpegAudioHeader &header) { return header.frameLength(); };
    while (offset + 4 <= end) {
        if (offset - checked >= FileBlockReader::kBlockBytes) {
            if (cancelled.load())
                return std::nullopt;
            checked = offset;
        }
        const MpegAudioHeader header = headerAt(offset);
        // A run starts where kRunStart headers follow one another, or where they lead to the end.
        bool starts = frameLength(header) > 4;
        if (starts) {
            int64_t at = offset;
            MpegAudioHeader last = header;
            for (int chained = 1; chained < kRunStart; ++chained) {
                at += frameLength(last);
                if (at >= end) {
                    // The file ends: on a frame's end, or within one confirmed by the one before.
                    starts = at == end || chained > 1;
                    break;
                }
                const MpegAudioHeader next = headerAt(at);
                if (frameLength(next) <= 4 || !sameStream(next, header)) {
                    starts = false;
                    break;
                }
                last = next;
            }
        }
        if (!starts) {
            if (const unsigned char *bytes = reader.at(offset, 4); bytes && isFreeFormat(bytes))
                ++freeFormatHeaders;
            const int64_t sync = reader.nextSync(offset + 1, end);
            junk += sync - offset;
            if (junk > kMostJunkBytes)
                return std::nullopt;
            offset = sync;
            continue;
        }
        // The run: its frames one after another, as long as the next header goes on the stream.
        const int rate = header.sampleRate();
        qint64 samples = 0;
        MpegAudioHeader frame = header;
        for (;;) {
            if (first && samples == 0 && isInformationFrame(reader, offset, frame)) {
                // Only the file's first frame describes it; FFmpeg plays any later one.
            } else {
                samples += samplesOf(frame);
            }
            first = false;
            offset += frameLength(frame);
            if (offset - checked >= FileBlockReader::kBlockBytes) {
                if (cancelled.load())
                    return std::nullopt;
                checked = offset;
            }
            const MpegAudioHeader next = headerAt(offset);
            if (frameLength(next) <= 4 || !sameStream(next, header))
                break;
            frame = next;
        }
        seconds += double(samples) / rate;
        counted = true;
    }
    if (reader.failed() || !counted || seconds <= 0 || cancelled.load())
        return std::nullopt;
    // Junk full of frames the count cannot measure is audio it left out: the count is not the
    // length.
    if (freeFormatHeaders >= kFewestFreeFormatHeaders && int64_t(freeFormatHeaders) * kJunkBytesPerFreeFormatHeader > junk)
        return std::nullopt;
    return qint64(seconds * 1e6 + 0.5);
}

} // namespace tarnik
