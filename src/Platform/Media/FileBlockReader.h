#pragma once

// Internal to src/Platform/Media/: a file's bytes read a block at a time, for the counts that walk
// a whole file's frame headers (MpegAudioLength, AdtsLength).

#include "Platform/Media/RegularFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tarnik {

// The file's bytes through one block held at a time. Not copyable; one thread at a time.
class FileBlockReader
{
public:
    static constexpr int64_t kBlockBytes = 256 * 1024;

    explicit FileBlockReader(const RegularFile &file)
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

    // Where the file's content starts: after the ID3v2 tags that lead it, one after another (their
    // sizes say where they end).
    int64_t afterLeadingTags()
    {
        int64_t offset = 0;
        while (const unsigned char *tag = at(offset, 10)) {
            if (std::memcmp(tag, "ID3", 3) != 0)
                break;
            const int64_t size = (int64_t(tag[6] & 0x7f) << 21) | (int64_t(tag[7] & 0x7f) << 14)
                | (int64_t(tag[8] & 0x7f) << 7) | int64_t(tag[9] & 0x7f);
            offset += 10 + size + ((tag[5] & 0x10) ? 10 : 0);
        }
        return offset;
    }

    // Where the file's content ends: before the ID3v1 tag that closes it, if one does.
    int64_t beforeTrailingTag()
    {
        const int64_t end = size();
        const unsigned char *tag = at(end - 128, 3);
        return tag && std::memcmp(tag, "TAG", 3) == 0 ? end - 128 : end;
    }

    // The first offset from `offset` on, before `end`, whose byte is 0xff (a frame header's first
    // byte); `end` when there is none.
    int64_t nextSync(int64_t offset, int64_t end)
    {
        while (offset < end) {
            const unsigned char *bytes = at(offset, 1);
            if (!bytes)
                return end;
            const int64_t available = std::min(m_start + int64_t(m_block.size()), end) - offset;
            const void *found = std::memchr(bytes, 0xff, size_t(available));
            if (found)
                return offset + (static_cast<const unsigned char *>(found) - bytes);
            offset += available;
        }
        return end;
    }

private:
    const RegularFile &m_file;
    int64_t m_size;
    std::vector<unsigned char> m_block;
    int64_t m_start = 0;
    bool m_failed = false;
};

} // namespace tarnik
