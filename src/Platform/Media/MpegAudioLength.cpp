#include "Platform/Media/MpegAudioLength.h"

#include "Platform/Media/MpegAudioHeader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarnik {

namespace {

constexpr int64_t kBlockBytes = 256 * 1024;
// Junk a stream may hold between its frames (a damaged stretch, a tag in the middle) before the
// file counts as no MP3: a file of zeros is not read to its end byte by byte.
constexpr int64_t kMostJunkBytes = 4 * 1024 * 1024;

// The file's bytes through one block held at a time.
class BlockReader
{
public:
    explicit BlockReader(const RegularFile &file)
        : m_file(file)
        , m_size(file.size())
    {
    }

    int64_t size() const { return m_size; }
    bool failed() const { return m_failed; }

    // The `count` bytes at `offset`, or nullptr past the end (count at most 16).
    const unsigned char *at(int64_t offset, int count)
    {
        if (offset < 0 || offset + count > m_size)
            return nullptr;
        if (offset < m_start || offset + count > m_start + int64_t(m_block.size())) {
            m_block.resize(size_t(std::min(kBlockBytes, m_size - offset)));
            const int64_t read = m_file.readAt(offset, m_block.data(), int64_t(m_block.size()));
            if (read < count) {
                m_failed = true;
                m_block.clear();
                return nullptr;
            }
            m_block.resize(size_t(read));
            m_start = offset;
        }
        return m_block.data() + (offset - m_start);
    }

private:
    const RegularFile &m_file;
    int64_t m_size;
    std::vector<unsigned char> m_block;
    int64_t m_start = 0;
    bool m_failed = false;
};

int sampleRateOf(const MpegAudioHeader &header)
{
    static constexpr int kMpeg1Rates[3] = { 44100, 48000, 32000 };
    return kMpeg1Rates[header.rateIndex()] >> (header.mpeg1 ? 0 : header.version == 2 ? 1 : 2);
}

bool sameStream(const MpegAudioHeader &a, const MpegAudioHeader &b)
{
    return a.version == b.version && a.layer == b.layer && a.rateIndex() == b.rateIndex();
}

// A Xing, Info or VBRI frame describes the stream and holds no sound of its own.
bool isInformationFrame(BlockReader &reader, int64_t offset, const MpegAudioHeader &header)
{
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
    BlockReader reader(file);
    int64_t offset = 0;
    // ID3v2 tags lead, one after another; their sizes say where they end.
    while (const unsigned char *tag = reader.at(offset, 10)) {
        if (std::memcmp(tag, "ID3", 3) != 0)
            break;
        const int64_t size = (int64_t(tag[6] & 0x7f) << 21) | (int64_t(tag[7] & 0x7f) << 14)
            | (int64_t(tag[8] & 0x7f) << 7) | int64_t(tag[9] & 0x7f);
        offset += 10 + size + ((tag[5] & 0x10) ? 10 : 0);
    }
    qint64 samples = 0;
    int rate = 0;
    MpegAudioHeader first;
    int64_t junk = 0;
    int64_t checked = 0;
    while (const unsigned char *bytes = reader.at(offset, 4)) {
        if (offset - checked >= kBlockBytes) {
            if (cancelled.load())
                return std::nullopt;
            checked = offset;
        }
        const MpegAudioHeader header = MpegAudioHeader::of(bytes);
        const int length = header.layer3Length();
        bool frame = length > 4 && (!first.valid || sameStream(header, first));
        if (frame) {
            // A header is a frame's when the next frame's header follows it (the last one ends the file).
            if (const unsigned char *next = reader.at(offset + length, 4)) {
                const MpegAudioHeader following = MpegAudioHeader::of(next);
                frame = following.layer3Length() > 4 && sameStream(header, following);
            } else {
                frame = offset + length <= reader.size() && first.valid;
            }
        }
        if (!frame) {
            if (++junk > kMostJunkBytes)
                return std::nullopt;
            ++offset;
            continue;
        }
        junk = 0;
        if (!first.valid) {
            first = header;
            rate = sampleRateOf(header);
            if (isInformationFrame(reader, offset, header)) {
                offset += length;
                continue;
            }
        }
        samples += header.mpeg1 ? 1152 : 576;
        offset += length;
    }
    if (reader.failed() || samples <= 0 || rate <= 0 || cancelled.load())
        return std::nullopt;
    return samples * 1'000'000 / rate;
}

} // namespace tarnik
