#include "SaltrigImporter.h"

#include "App/Preferences.h"
#include "Import/AudioConverter.h"
#include "Import/MediaKind.h"
#include "Import/Metadata.h"
#include "LibraryFileNames.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/Mp4TagWriter.h"
#include "Platform/Media/RegularFile.h"
#include "Platform/MediaTime.h"
#include "Platform/OwnFolder.h"
#include "Platform/PartialFiles.h"
#include "RingtoneCatalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QRegularExpression>
#include <cerrno>
#include <cmath>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnik {

namespace {

// The reasons are written for the person who asked for the import: the companion's notice and its
// log show them as they stand.
SaltrigImporter::Outcome refused(const QString &reason)
{
    return { false, QString(), reason };
}

QString folderNotWritable(const QString &folder)
{
    return QStringLiteral("Nothing can be written into the library folder \u201C%1\u201D: it is read-only or full.")
        .arg(QDir::toNativeSeparators(folder));
}

// A library folder that cannot be used: something that is no folder is in its place.
QString folderUnusable(const QString &folder, const OwnFolder::Opened &opened)
{
    if (opened.blocked.isEmpty())
        return folderNotWritable(folder);
    return QStringLiteral("The library folder \u201C%1\u201D cannot be used: %2 is in the place of \u201C%3\u201D. "
                          "Move or rename it, and try again.")
        .arg(QDir::toNativeSeparators(folder), opened.blockedKind, QDir::toNativeSeparators(opened.blocked));
}

// A write into the library that failed: for want of room, or for `reason`.
SaltrigImporter::Outcome failedWriting(const PartialFiles::PartialFile &file, const QString &reason)
{
    if (file.isOnFullDisk())
        return { false, QString(), QStringLiteral("The disk is full."), true };
    return refused(reason);
}

SaltrigImporter::Outcome failedCreating(const QString &folder)
{
    if (errno == ENOSPC || errno == EDQUOT)
        return { false, QString(), QStringLiteral("The disk is full."), true };
    return refused(folderNotWritable(folder));
}

QVariantMap timeDictionary(const SaltrigProtocol::DecodedTime &time)
{
    return {
        { QStringLiteral("value"), time.value },
        { QStringLiteral("timescale"), time.timescale },
        { QStringLiteral("flags"), time.flags },
        { QStringLiteral("epoch"), time.epoch },
    };
}

// The record's trim range; the zero range (the whole file) when it has none.
std::optional<MediaTimeRange> timeRangeOf(const SaltrigProtocol::DecodedImportRecord &record)
{
    if (!record.timeRange)
        return MediaTimeRange::zero();
    const std::optional<MediaTimeRange> range = MediaTimeRange::fromDictionary(QVariantMap {
        { QStringLiteral("start"), timeDictionary(record.timeRange->start) },
        { QStringLiteral("duration"), timeDictionary(record.timeRange->duration) },
    });
    if (!range || !range->isValid())
        return std::nullopt;
    if (*range == MediaTimeRange::zero())
        return MediaTimeRange::zero();
    // A range must lie within real time: a numeric, non-negative start and a
    // numeric, positive length.
    if (!range->start.isNumeric() || range->start.seconds() < 0 || !range->duration.isNumeric()
        || !(range->duration.seconds() > 0))
        return std::nullopt;
    return range;
}

// The names imports write to until a file is complete: partial files, and the
// names earlier versions used.
bool isStaleTemporaryName(const QString &name)
{
    // The second form is the export session's from before partial files had their own names.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\.saltrig-[A-Za-z0-9]{6}\\.[A-Za-z0-9]{1,8}|\\.\\.saltrig-[A-Za-z0-9]{6}\\.[A-Za-z0-9]{1,8}"
                       "\\.[0-9a-z]+\\.m4a)$"));
    return pattern.match(name).hasMatch() || PartialFiles::isPartialName(name);
}

// The record's fields that the export's key map leaves out, in the atoms players read them
// from: a podcast's name (shown as its album), its address, and a show's series, season and
// episode. Without them what the user typed for a podcast would never reach the library.
QList<MetadataItem> libraryOnlyItems(const QVariantMap &metadata)
{
    using K = Metadata::Key;
    static const std::pair<K, const char *> kAtoms[] = {
        { K::podcastName, "@alb" },
        { K::podcastUrl, "purl" },
        { K::seriesName, "tvsh" },
        { K::seasonNumber, "tvsn" },
        { K::episodeNumber, "tves" },
    };
    QList<MetadataItem> items;
    for (const auto &[key, atom] : kAtoms) {
        const QVariant value = metadata.value(Metadata::rawValue(key));
        if (value.isValid())
            items.append(MetadataItem::iTunesAtom(QString::fromLatin1(atom), value));
    }
    return items;
}

} // namespace

SaltrigImporter::SaltrigImporter(AudioConverter &converter, QString homeDirectory)
    : m_converter(converter)
    , m_home(std::move(homeDirectory))
{
}

void SaltrigImporter::removeStaleTemporaryFiles() const
{
    // Ringtones a crash stopped on their way into place: finished where their entry was saved.
    RingtoneCatalogue(ringtoneCataloguePath(), m_home).finishPendingFiles();
    QStringList folders { musicFolder(), podcastsFolder(), purchasesFolder() };
    for (const MediaKind kind :
        { MediaKind::videoPodcast, MediaKind::musicVideo, MediaKind::featureMovie, MediaKind::tvEpisode })
        folders.append(videosFolder(MediaKind(kind).rawValue()));
    for (const QString &folder : folders) {
        // A library folder that is a link, or lies behind one, leads out of the library: nothing is
        // removed there.
        const OwnFolder::Opened opened = openLibraryFolder(folder, OwnFolder::Making::existing);
        if (!opened.isOpen())
            continue;
        const int folderFd = opened.fd;
        for (const QByteArray &name : OwnFolder::names(folderFd)) {
            // Only files: a link or a folder of that name is nothing the importer made.
            if (isStaleTemporaryName(QFile::decodeName(name))
                && OwnFolder::kindOf(folderFd, name) == OwnFolder::Kind::regular)
                ::unlinkat(folderFd, name.constData(), 0);
        }
        ::close(folderFd);
    }
}

OwnFolder::Opened SaltrigImporter::openLibraryFolder(const QString &folder, OwnFolder::Making making) const
{
    // From the home, itself the app's own, every folder is opened without following a link.
    return OwnFolder::openOwnBelow(m_home, folder, making, 0777);
}

QString SaltrigImporter::musicFolder() const
{
    return m_home + QStringLiteral("/Media/Library/Music");
}

QString SaltrigImporter::podcastsFolder() const
{
    return m_home + QStringLiteral("/Media/Library/Podcasts");
}

QString SaltrigImporter::purchasesFolder() const
{
    return m_home + QStringLiteral("/Media/Purchases");
}

QString SaltrigImporter::ringtoneCataloguePath() const
{
    return purchasesFolder() + QStringLiteral("/Ringtones.plist");
}

QString SaltrigImporter::videosFolder(const QString &kind) const
{
    return m_home + QStringLiteral("/Media/Library/Videos/") + kind;
}

std::optional<QVariantMap> SaltrigImporter::metadataDictionary(
    const std::optional<QJsonObject> &json, const std::optional<QByteArray> &artwork)
{
    QVariantMap dictionary;
    if (json) {
        for (const Metadata::Key key : Metadata::allKeys()) {
            // The JSON never carries artwork; the envelope does.
            if (key == Metadata::Key::artwork)
                continue;
            const QJsonValue value = json->value(Metadata::codingKey(key));
            if (value.isString())
                dictionary.insert(Metadata::rawValue(key), value.toString());
            else if (value.isDouble() && std::isfinite(value.toDouble()))
                dictionary.insert(Metadata::rawValue(key), value.toDouble());
        }
    }
    // The metadata record settles the types: texts stay texts, numbers become
    // integers where the field is one, anything else is dropped.
    Metadata metadata = Metadata::fromDictionary(dictionary);
    if (artwork && !artwork->isEmpty())
        metadata.artwork = *artwork;
    return metadata.dictionaryRepresentation();
}

SaltrigImporter::Outcome SaltrigImporter::importRecord(
    const SaltrigProtocol::DecodedImportRecord &record, const std::optional<QByteArray> &artwork) const
{
    const std::optional<MediaKind> kind = MediaKind::fromRawValue(record.mediaKind);
    if (!kind)
        return refused(QStringLiteral("The kind of media asked for is unknown."));
    const QString &path = record.path;
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar(0)))
        return refused(QStringLiteral("The file's location is not a full path."));
    if (!std::isfinite(record.volume) || record.volume < 0 || record.volume > 1)
        return refused(QStringLiteral("The volume chosen for it is not valid."));
    // Opened once, here, a link resolved at this open: everything after (the checks, the probe,
    // the copy or the conversion) reads this very file, whatever is renamed over the path meanwhile.
    const RegularFile source(path);
    if (!source.isOpen())
        return refused(QStringLiteral("The file is missing, or is not a regular file."));

    const QVariantMap metadata = metadataDictionary(record.metadata, artwork).value_or(QVariantMap());
    switch (kind->value()) {
    case MediaKind::song:
        return importAudio(record, source, metadata, musicFolder(), QStringLiteral("m4a"), false);
    case MediaKind::podcast:
        return importAudio(record, source, metadata, podcastsFolder(), QStringLiteral("m4a"), false);
    case MediaKind::ringtone:
    case MediaKind::tone:
        return importAudio(record, source, metadata, purchasesFolder(), QStringLiteral("m4r"), true);
    case MediaKind::videoPodcast:
    case MediaKind::musicVideo:
    case MediaKind::featureMovie:
    case MediaKind::tvEpisode:
        return importVideo(record, source, metadata, videosFolder(kind->rawValue()));
    }
    return refused(QStringLiteral("The kind of media asked for is unknown."));
}

SaltrigImporter::Outcome SaltrigImporter::importAudio(const SaltrigProtocol::DecodedImportRecord &record,
    const RegularFile &source, const QVariantMap &metadata, const QString &folder, const QString &extension,
    bool isRingtone) const
{
    const MediaAsset asset(source);
    if (!asset.isExportable() || !asset.hasAudioTrack())
        return refused(QStringLiteral("The file cannot be read, or holds no sound."));
    const std::optional<MediaTimeRange> timeRange = timeRangeOf(record);
    if (!timeRange)
        return refused(QStringLiteral("The part of the file chosen is empty or not valid."));

    const bool trimmed = !(*timeRange == MediaTimeRange::zero());
    const float volume = float(record.volume);
    // A copied stream keeps its samples as they are, so any change of level
    // (a volume, or the fades of a trimmed file) needs the re-encode.
    const bool reencode = QFileInfo(record.path).suffix().toLower() != QStringLiteral("m4a") || volume != 1.0f
        || (trimmed && Preferences::Saltrig::shouldAddFadeInFadeOut());

    const QString title = metadata.value(Metadata::rawValue(Metadata::Key::title)).toString();
    const QString baseName = LibraryFileNames::safeBaseName(title, QFileInfo(record.path).completeBaseName());
    const OwnFolder::Opened opened = openLibraryFolder(folder, OwnFolder::Making::make);
    if (!opened.isOpen())
        return refused(folderUnusable(folder, opened));
    std::optional<PartialFiles::PartialFile> partial
        = PartialFiles::create(folder + QLatin1Char('/') + baseName + QLatin1Char('.') + extension, opened.fd);
    ::close(opened.fd);
    if (!partial)
        return failedCreating(folder);

    auto promise = std::make_shared<std::promise<bool>>();
    std::future<bool> written = promise->get_future();
    m_converter.convertInto(asset, partial->descriptor(), metadata, *timeRange, reencode, volume,
        [promise](bool ok) { promise->set_value(ok); });
    if (!written.get())
        return failedWriting(*partial, QStringLiteral("The sound could not be converted."));
    if (const QList<MetadataItem> extra = libraryOnlyItems(metadata);
        !extra.isEmpty() && !Mp4TagWriter::write(partial->descriptorPath(), extra))
        return failedWriting(*partial, QStringLiteral("Its title, artist and artwork could not be written."));
    if (!partial->takePermissionsOf(source.permissions()))
        return refused(folderNotWritable(folder));

    if (isRingtone) {
        // A ringtone file without its entry would only be clutter, and an entry without its file a
        // broken row: the catalogue puts both in place in an order that a crash cannot split.
        const double seconds = MediaAsset(partial->descriptorPath()).duration().value_or(0.0);
        const QString name = title.isEmpty() ? baseName : title;
        const RingtoneCatalogue catalogue(ringtoneCataloguePath(), m_home);
        const std::optional<QString> destination
            = catalogue.addRingtoneFile(*partial, baseName, extension, name, qint64(std::llround(seconds * 1000.0)));
        if (!destination)
            return refused(QStringLiteral("The list of ringtones could not be updated."));
        return { true, *destination, QString() };
    }
    const std::optional<QString> destination = LibraryFileNames::moveIntoPlace(*partial, folder, baseName, extension);
    if (!destination)
        return refused(QStringLiteral("There is no free name for it in the library folder \u201C%1\u201D.")
                           .arg(QDir::toNativeSeparators(folder)));
    return { true, *destination, QString() };
}

SaltrigImporter::Outcome SaltrigImporter::importVideo(const SaltrigProtocol::DecodedImportRecord &record,
    const RegularFile &source, const QVariantMap &metadata, const QString &folder) const
{
    const MediaAsset asset(source);
    if (!asset.isExportable())
        return refused(QStringLiteral("The file cannot be read, or holds no sound or picture."));

    const QString extension = LibraryFileNames::safeExtension(QFileInfo(record.path).suffix());
    const QString title = metadata.value(Metadata::rawValue(Metadata::Key::title)).toString();
    const QString baseName = LibraryFileNames::safeBaseName(title, QFileInfo(record.path).completeBaseName());
    const OwnFolder::Opened opened = openLibraryFolder(folder, OwnFolder::Making::make);
    if (!opened.isOpen())
        return refused(folderUnusable(folder, opened));
    std::optional<PartialFiles::PartialFile> partial = PartialFiles::create(folder + QLatin1Char('/') + baseName
            + QLatin1Char('.') + (extension.isEmpty() ? QStringLiteral("media") : extension),
        opened.fd);
    ::close(opened.fd);
    if (!partial)
        return failedCreating(folder);
    if (!partial->copyContentsOf(source.descriptor()))
        return failedWriting(*partial, QStringLiteral("The file could not be copied."));
    // Tags go where the container takes them; other containers keep the file as it is.
    if (!metadata.isEmpty() && Mp4TagWriter::canTag(partial->descriptorPath())
        && !Mp4TagWriter::write(
            partial->descriptorPath(), AudioConverter::metadataItems(metadata) + libraryOnlyItems(metadata)))
        return failedWriting(*partial, QStringLiteral("Its title, artist and artwork could not be written."));
    if (!partial->takePermissionsOf(source.permissions()))
        return refused(folderNotWritable(folder));

    const std::optional<QString> destination = LibraryFileNames::moveIntoPlace(*partial, folder, baseName, extension);
    if (!destination)
        return refused(QStringLiteral("There is no free name for it in the library folder \u201C%1\u201D.")
                           .arg(QDir::toNativeSeparators(folder)));
    return { true, *destination, QString() };
}

} // namespace tarnik
