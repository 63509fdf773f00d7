/*
 * Checks how TagLoader lays a downloader add-on's track record over a file's own tags. The test
 * writes a records property list at the preferences path, keyed by the track's base name. It puts
 * the song in a folder that holds the add-on's hidden folder, and places the artwork under
 * Artworks beside that managed folder. downloaderRecord reads the record and load merges it with
 * the file's tags. callerRecord builds a record from a caller's map with its own rules for artwork
 * and year.
 */
#include "Entries/TagLoader.h"

#include "App/Constants.h"
#include "App/Preferences.h"
#include "Platform/PropertyList.h"
#include "Support/MediaFixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tarnik;
namespace media = tarnik::test::media;

// A track the downloader add-on fetched: its record stands in for the file's tags field by
// field, and its artwork comes from the file its URL names; a caller's record names the artwork
// by path and never by URL.
TEST(TagLoaderTest, ARecordsFieldsStandInForTheFilesTags)
{
    QTemporaryDir dir;
    const QString managed = dir.filePath(QStringLiteral("Managed"));
    // The hidden folder marks Managed as a folder the add-on manages. plain.mp3 sits outside it
    // and so gets no record.
    ASSERT_TRUE(QDir().mkpath(managed + QLatin1Char('/') + DownloaderAddOn::hiddenFolderName()));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Artworks"))));
    const QString song = managed + QStringLiteral("/song.mp3");
    const QString plain = dir.filePath(QStringLiteral("plain.mp3"));
    // Both files carry the same tags, so any difference in what loads comes from the record.
    for (const QString &path : { song, plain })
        ASSERT_TRUE(media::makeTone(path, 0.5,
            media::args(
                { "-metadata", "title=File Title", "-metadata", "artist=File Artist", "-metadata", "genre=Jazz" })));
    const QString cover = dir.filePath(QStringLiteral("Artworks/song.jpg"));
    // The cover's bytes are read back so the loaded artwork can be compared byte for byte.
    ASSERT_TRUE(media::makePicture(cover, 6, 6, QStringLiteral("blue")));
    const QByteArray coverBytes = media::readFile(cover);
    // The record gives only a title, a year and an artworkPath, and that path points nowhere. An
    // artwork that loads must therefore come from somewhere else.
    ASSERT_TRUE(PropertyList::write(Preferences::downloaderRecordsPath(),
        QVariantMap { { QStringLiteral("tracks"),
            QVariantMap { { QStringLiteral("song"),
                QVariantMap { { QStringLiteral("title"), QStringLiteral("Record Title") },
                    { QStringLiteral("year"), QVariant::fromValue(qint64(1999)) },
                    { QStringLiteral("artworkPath"), QStringLiteral("/nowhere.jpg") } } } } } }));

    const std::optional<TagLoader::Record> record = TagLoader::downloaderRecord(song);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title, QStringLiteral("Record Title"));
    // The record has no artist, so the record's field stays empty instead of being filled from the
    // file.
    EXPECT_EQ(record->artist, std::nullopt);
    EXPECT_EQ(record->year, 1999);
    EXPECT_EQ(record->artworkPath, cover) << "the add-on's artwork is its URL, never a path of the record";
    EXPECT_FALSE(TagLoader::downloaderRecord(plain)) << "a folder the add-on does not manage";

    // The second argument is left empty, and the record is passed so its fields override the
    // file's.
    const Metadata loaded = TagLoader::load(song, std::nullopt, QStringLiteral("song.mp3"), record);
    EXPECT_EQ(loaded.title, QStringLiteral("Record Title"));
    EXPECT_EQ(loaded.artist, QStringLiteral("File Artist")) << "a field the record lacks stays the file's";
    EXPECT_EQ(loaded.genre, QStringLiteral("Jazz"));
    EXPECT_EQ(loaded.year, 1999);
    EXPECT_EQ(loaded.artwork, coverBytes);
    // Without a record, the same file answers with its own title.
    EXPECT_EQ(TagLoader::load(song, std::nullopt, QStringLiteral("song.mp3")).title, QStringLiteral("File Title"));

    // The map names only an artworkUrl and a textual year, so neither field is filled in.
    const TagLoader::Record caller
        = TagLoader::callerRecord({ { QStringLiteral("artworkUrl"), QUrl::fromLocalFile(cover) },
            { QStringLiteral("year"), QStringLiteral("2001") } });
    EXPECT_EQ(caller.artworkPath, std::nullopt);
    EXPECT_EQ(caller.year, std::nullopt) << "a year given as text";
    EXPECT_EQ(TagLoader::callerRecord({ { QStringLiteral("artworkPath"), cover } }).artworkPath, cover);
}
