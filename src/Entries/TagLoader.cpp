/*
 * Combines a media file's own tags and an optional record into one Metadata. Both record makers
 * turn an untyped map into a Record through commonFields, keeping a field only when its value has
 * the expected type. load reads the file's tags first and then writes each field the record holds
 * over them. The two kinds of record differ only in how artwork is given: as a local file URL or
 * as a text path.
 */
#include "Entries/TagLoader.h"

#include "Import/MetadataReader.h"
#include "App/Preferences.h"
#include "Entries/ImageFile.h"
#include "Platform/Media/MediaMetadata.h"
#include "Platform/Media/RegularFile.h"

#include <QUrl>

namespace tarnik {

namespace {

// A missing key and a value of any other type both give nullopt, so load leaves that field of the
// file's tags as it was.
std::optional<QString> textValue(const QVariantMap &record, const QString &key)
{
    const QVariant value = record.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// The fields both kinds of record share; only their artwork is given in two forms.
TagLoader::Record commonFields(const QVariantMap &record)
{
    TagLoader::Record typed;
    typed.title = textValue(record, QStringLiteral("title"));
    typed.artist = textValue(record, QStringLiteral("artist"));
    typed.genre = textValue(record, QStringLiteral("genre"));
    const QVariant year = record.value(QStringLiteral("year"));
    // Only integer types count as a year; a year stored as text or as a double stays unset and is
    // not parsed.
    switch (year.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        typed.year = year.toLongLong();
        break;
    default:
        break;
    }
    return typed;
}

} // namespace

std::optional<TagLoader::Record> TagLoader::downloaderRecord(const QString &path)
{
    // Downloader records are found by the file's URL, so the path is turned into a file URL first.
    const std::optional<QVariantMap> record = Preferences::downloaderMetadata(QUrl::fromLocalFile(path));
    if (!record)
        return std::nullopt;
    Record typed = commonFields(*record);
    const QVariant artworkUrl = record->value(QStringLiteral("artworkUrl"));
    // A remote URL, or a value that is not a QUrl, gives no artwork path, so load keeps the file's
    // own artwork.
    if (artworkUrl.typeId() == QMetaType::QUrl && artworkUrl.toUrl().isLocalFile())
        typed.artworkPath = artworkUrl.toUrl().toLocalFile();
    return typed;
}

TagLoader::Record TagLoader::callerRecord(const QVariantMap &trackInfo)
{
    Record typed = commonFields(trackInfo);
    typed.artworkPath = textValue(trackInfo, QStringLiteral("artworkPath"));
    return typed;
}

Metadata TagLoader::load(
    const QString &path, std::optional<double> duration, const QString &name, const std::optional<Record> &record)
{
    Metadata metadata
        = Metadata::fromDictionary(MetadataReader::metadataDictionary(MediaMetadata::read(path), duration, name));
    if (!record)
        return metadata;
    if (record->title)
        metadata.title = *record->title;
    if (record->artist)
        metadata.artist = *record->artist;
    if (record->genre)
        metadata.genre = *record->genre;
    if (record->year)
        metadata.year = *record->year;
    // Only a regular file is read, and none larger than any picture the app shows.
    if (record->artworkPath) {
        // When the read fails, the artwork from the file's tags stays in place.
        if (std::optional<QByteArray> bytes = RegularFile::readAll(*record->artworkPath, ImageFile::kMaxBytes))
            metadata.artwork = *bytes;
    }
    return metadata;
}

} // namespace tarnik
