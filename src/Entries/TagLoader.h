#pragma once

#include "Import/Metadata.h"

#include <QString>
#include <QVariantMap>
#include <optional>

namespace tarnik {

// Loads the tags that a media file's entry and its row show, as one typed Metadata: the file's
// own tags, with the fields of a record that stands in for them put over them. A record is the
// downloader add-on's for a track it fetched, or one a caller hands in (the import of a track
// whose details came with it). Its keys are read here and nowhere else.
//
// Any thread; blocks while the file and the records file are read.
class TagLoader
{
public:
    TagLoader() = delete;

    // A record's fields, each present only when the record holds it with the expected type.
    struct Record
    {
        std::optional<QString> title;
        std::optional<QString> artist;
        std::optional<QString> genre;
        std::optional<qint64> year;
        // A local file that holds the artwork.
        std::optional<QString> artworkPath;
    };

    // The downloader add-on's record of the file at `path` (its artwork as a file URL), if any.
    static std::optional<Record> downloaderRecord(const QString &path);
    // A record handed in by a caller (its artwork as a file path).
    static Record callerRecord(const QVariantMap &trackInfo);

    // The file's tags (one read; `duration` in seconds when already known, else none and the
    // length stays unknown), with the record's fields over them. `name` gives the title of a file
    // without a title tag. A record's artwork that cannot be read leaves the file's own.
    static Metadata load(const QString &path, std::optional<double> duration, const QString &name,
        const std::optional<Record> &record = std::nullopt);
};

} // namespace tarnik
