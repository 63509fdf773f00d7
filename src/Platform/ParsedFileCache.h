#pragma once

#include "Platform/FileState.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace tarnik {

// What a parser made of files, kept per path for as long as the file's version (its FileState:
// one stat, no read) stays the same, so a file is parsed once per version however often it is
// asked for, and writes by other processes (a file edited, replaced by rename, removed or put
// back) are seen at the next request. "No file there" is a version too: what the parser made of
// a missing file is kept until one appears. A file that changed while it was parsed is answered
// from that parse but not kept, so the next request parses it again.
//
// Safe from any thread. The parser runs outside the lock, so two threads may parse one version at
// once (the later result is kept); Value is returned by copy, so it should be cheap to copy (an
// implicitly shared Qt value or a shared pointer to a const value).
template<typename Value> class ParsedFileCache
{
public:
    using Parser = std::function<Value(const QString &path)>;

    explicit ParsedFileCache(Parser parse)
        : m_parse(std::move(parse))
    {
    }
    ParsedFileCache(const ParsedFileCache &) = delete;
    ParsedFileCache &operator=(const ParsedFileCache &) = delete;

    // What the parser makes of the file as it is now.
    Value value(const QString &path)
    {
        const std::optional<FileState> before = FileState::of(path);
        {
            const QMutexLocker locker(&m_mutex);
            const auto found = m_kept.constFind(path);
            if (found != m_kept.constEnd() && found->state == before)
                return found->value;
        }
        Value parsed = m_parse(path);
        if (FileState::of(path) == before) {
            const QMutexLocker locker(&m_mutex);
            m_kept.insert(path, Kept { before, parsed });
        }
        return parsed;
    }

    // Forgets what is kept of the file, so the next request parses it. A writer in this process
    // calls it after replacing a file: the stat would catch the change too, unless it fell within
    // one tick of the file system's clock.
    void invalidate(const QString &path)
    {
        const QMutexLocker locker(&m_mutex);
        m_kept.remove(path);
    }

private:
    struct Kept
    {
        std::optional<FileState> state;
        Value value;
    };

    const Parser m_parse;
    QMutex m_mutex;
    QHash<QString, Kept> m_kept; // guarded by m_mutex
};

} // namespace tarnik
