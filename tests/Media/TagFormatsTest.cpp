// The reader over files of every tag format it knows, written by the ffmpeg command and by
// TagLib: one table of format x field, dates written as years, and the choice among several
// pictures.
#include "Import/MetadataReader.h"
#include "Import/Metadata.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaMetadata.h"
#include "Support/MediaFixtures.h"
#include "Support/MediaTagFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarnik;
using namespace tarnik::test::media;

namespace {

class TagFormats : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        ASSERT_TRUE(s_folder->isValid());
        ASSERT_TRUE(makePicture(file("front.jpg"), 40, 30, QStringLiteral("blue")));
        ASSERT_TRUE(makePicture(file("back.jpg"), 30, 40, QStringLiteral("red")));
        ASSERT_TRUE(makePicture(file("artist.jpg"), 20, 20, QStringLiteral("green")));
    }

    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    static QString file(const QString &name) { return s_folder->filePath(name); }
    static QString file(const char *name) { return file(QString::fromUtf8(name)); }

    static QTemporaryDir *s_folder;
};

QTemporaryDir *TagFormats::s_folder = nullptr;

// What each format can carry of the fields below, as ordinary tools write it.
enum Field : unsigned {
    kAlbumArtist = 1u << 0,
    kLyrics = 1u << 1,
    kArtwork = 1u << 2,
};

TEST_F(TagFormats, EveryFormatFillsTheCommonFields)
{
    const QStringList tags
        = args({ "-metadata", "title=Süße Nacht", "-metadata", "artist=The Tester", "-metadata", "album=Fixtures",
            "-metadata", "album_artist=The Band", "-metadata", "genre=Rock", "-metadata", "date=2011-05-03",
            "-metadata", "track=7/12", "-metadata", "comment=Made for tests", "-metadata", "lyrics=La la la" });
    const struct
    {
        const char *name;
        QStringList encoding;
        bool ffmpegCover; // the ffmpeg command attaches the cover; else TagLib adds it, where it can
        unsigned fields;
    } formats[] = {
        // ID3 keeps its album artist in a frame the platform does not map to that key.
        { "id3v24.mp3", args({ "-id3v2_version", "4" }), true, kLyrics | kArtwork },
        { "id3v23.mp3", args({ "-id3v2_version", "3" }), true, kLyrics | kArtwork },
        { "id3v1.mp3", args({ "-write_id3v1", "1" }), false, 0 },
        { "atoms.m4a", args({ "-c:a", "aac" }), true, kAlbumArtist | kLyrics | kArtwork },
        { "vorbis.flac", {}, true, kAlbumArtist | kLyrics | kArtwork },
        { "vorbis.ogg", args({ "-c:a", "libvorbis" }), false, kAlbumArtist | kLyrics | kArtwork },
        { "comments.opus", args({ "-c:a", "libopus" }), false, kAlbumArtist | kLyrics | kArtwork },
        { "info.wav", {}, false, 0 },
    };
    const QByteArray front = readFile(file("front.jpg"));
    for (const auto &format : formats) {
        SCOPED_TRACE(format.name);
        const QString path = file(format.name);
        ASSERT_TRUE(format.ffmpegCover ? makeToneWithCover(path, file("front.jpg"), 1.0, format.encoding + tags)
                                       : makeTone(path, 1.0, format.encoding + tags));
        const QString name = QString::fromUtf8(format.name);
        if (!format.ffmpegCover && (format.fields & kArtwork)) {
            ASSERT_TRUE(addXiphPictures(path, { TypedPicture { front, 3 } }));
        }
        // ffmpeg writes an MP3's comment as a user text frame and no lyrics frame; TagLib adds both.
        if (name.startsWith(QLatin1String("id3v2"))) {
            ASSERT_TRUE(writeId3Frames(path,
                { { "COMM", QStringLiteral("Made for tests") }, { "USLT", QStringLiteral("La la la") } },
                name.contains(u'3') ? 3 : 4));
        }
        // ffmpeg writes ID3v1 only beside ID3v2; an MP3 with only the older tag is what remains.
        if (name == QLatin1String("id3v1.mp3")) {
            ASSERT_TRUE(stripId3v2(path));
        }

        const QVariantMap dictionary = MetadataReader::metadataDictionary(path);
        const Metadata metadata = Metadata::fromDictionary(dictionary);
        EXPECT_EQ(metadata.title, QStringLiteral("Süße Nacht"));
        EXPECT_EQ(metadata.artist, QStringLiteral("The Tester"));
        EXPECT_EQ(metadata.albumName, QStringLiteral("Fixtures"));
        EXPECT_EQ(metadata.genre, QStringLiteral("Rock"));
        EXPECT_EQ(metadata.year, 2011);
        EXPECT_EQ(metadata.trackNumber, 7);
        EXPECT_EQ(metadata.comment, QStringLiteral("Made for tests"));
        EXPECT_EQ(metadata.albumArtist,
            format.fields & kAlbumArtist ? std::optional<QString>(QStringLiteral("The Band")) : std::nullopt);
        EXPECT_EQ(metadata.lyric,
            format.fields & kLyrics ? std::optional<QString>(QStringLiteral("La la la")) : std::nullopt);
        EXPECT_EQ(metadata.artwork, format.fields & kArtwork ? std::optional<QByteArray>(front) : std::nullopt);
        // The length comes with the tags or from the probe, in milliseconds either way.
        ASSERT_TRUE(metadata.duration.has_value());
        EXPECT_NEAR(*metadata.duration, 1000.0, 60.0);
        EXPECT_NEAR(*metadata.duration, *MediaAsset(path).duration() * 1000.0, 60.0);
    }
}

// An ID3v2 frame of version 3 (plain size) or 4 (syncsafe size).
QByteArray id3Frame(int version, const char *id, const QByteArray &body)
{
    const int size = int(body.size());
    QByteArray header(id);
    for (int i = 0; i < 4; ++i)
        header += char(version == 4 ? (size >> (21 - 7 * i)) & 0x7f : (size >> (24 - 8 * i)) & 0xff);
    return header + QByteArray(2, '\0') + body;
}

// An ID3v2 tag of these frames and a little padding.
QByteArray id3Tag(int version, const QList<QByteArray> &frames)
{
    const QByteArray body = frames.join() + QByteArray(64, '\0');
    QByteArray tag = QByteArrayLiteral("ID3") + char(version) + QByteArray(2, '\0');
    for (int i = 0; i < 4; ++i)
        tag += char((body.size() >> (21 - 7 * i)) & 0x7f);
    return tag + body;
}

// Half a second of MP3 frames without any tag, made once.
QByteArray mpegFrames()
{
    static const QByteArray frames = [] {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("frames.mp3"));
        return makeTone(path, 0.5, args({ "-id3v2_version", "0", "-write_xing", "0" })) ? readFile(path) : QByteArray();
    }();
    return frames;
}

// A DSD stream file of two channels, a few blocks of silence long, with an ID3v2 tag at its end
// holding `frames`.
QByteArray dsdStreamFile(const QList<QByteArray> &frames)
{
    const auto le = [](quint64 value, int bytes) -> QByteArray {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xff);
        return out;
    };
    constexpr int kChannels = 2, kBlock = 4096, kBlocks = 4;
    const QByteArray format = QByteArrayLiteral("fmt ") + le(52, 8) + le(1, 4) + le(0, 4) + le(2, 4) + le(kChannels, 4)
        + le(2822400, 4) + le(1, 4) + le(quint64(kBlock) * 8 * kBlocks, 8) + le(kBlock, 4) + le(0, 4);
    const QByteArray samples(kChannels * kBlock * kBlocks, char(0x69));
    const QByteArray data = QByteArrayLiteral("data") + le(12 + quint64(samples.size()), 8) + samples;
    const QByteArray tag = id3Tag(4, frames);
    const quint64 tagAt = 28 + quint64(format.size() + data.size());
    return QByteArrayLiteral("DSD ") + le(28, 8) + le(tagAt + quint64(tag.size()), 8) + le(tagAt, 8) + format + data
        + tag;
}

// A four-channel ProTracker module of one empty pattern, named `title`.
QByteArray protrackerModule(const QByteArray &title)
{
    QByteArray bytes = title.left(20).leftJustified(20, '\0');
    for (int sample = 0; sample < 31; ++sample)
        bytes += QByteArray(22, '\0') + QByteArrayLiteral("\0\0\0\x40\0\0\0\x01");
    bytes += QByteArrayLiteral("\x01\x7f") + QByteArray(128, '\0') + "M.K." + QByteArray(64 * 4 * 4, '\0');
    return bytes;
}

// A four-channel extended module of one empty pattern and no instruments, named `title`.
QByteArray extendedModule(const QByteArray &title)
{
    const auto le16 = [](int value) -> QByteArray { return QByteArray(1, char(value & 0xff)) + char(value >> 8); };
    const auto le32 = [&](int value) -> QByteArray { return le16(value & 0xffff) + le16(value >> 16); };
    QByteArray bytes = QByteArrayLiteral("Extended Module: ") + title.left(20).leftJustified(20, '\0') + '\x1a'
        + QByteArray("Fixture").leftJustified(20, '\0') + le16(0x0104);
    bytes += le32(276) + le16(1) + le16(0) + le16(4) + le16(1) + le16(0) + le16(1) + le16(6) + le16(125)
        + QByteArray(256, '\0');
    bytes += le32(9) + '\0' + le16(64) + le16(0);
    return bytes;
}

// Every container the app plays has its tags read: TagLib's reader where it has one for the
// format, FFmpeg's reading of the container and its streams for the others and for a tag the
// format's own reader does not know (FFmpeg writes AIFF-C names as chunks, TrueAudio tags as
// APEv2).
TEST_F(TagFormats, EveryPlayableFormatGivesItsTitleArtistAlbumAndCover)
{
    const QByteArray front = readFile(file("front.jpg"));
    const QStringList tags
        = args({ "-metadata", "title=Süße Nacht", "-metadata", "artist=The Tester", "-metadata", "album=Fixtures" });
    const QString tone = file("format tone.wav");
    ASSERT_TRUE(makeTone(tone, 1.0));
    enum Made { ffmpegTone, ffmpegVideo, bytesWritten };
    const struct
    {
        const char *name;
        Made made;
        QStringList arguments; // for ffmpeg: the encoding and tags
        QByteArray bytes; // written as they stand
        bool album;
        bool cover; // added with TagLib (WMA, WavPack) or by ffmpeg (Matroska)
    } formats[] = {
        { "album track.wma", ffmpegTone, args({ "-c:a", "wmav2" }) + tags, {}, true, true },
        { "lossless.wv", ffmpegTone, args({ "-c:a", "wavpack" }) + tags, {}, true, true },
        { "lossless.tta", ffmpegTone, args({ "-c:a", "tta" }) + tags, {}, true, false },
        { "speech.spx", ffmpegTone, args({ "-c:a", "libspeex", "-ar", "16000" }) + tags, {}, true, false },
        { "audio.mka", ffmpegTone,
            args({ "-attach", "FRONT", "-metadata:s:t", "mimetype=image/jpeg", "-c:a", "flac" }) + tags, {}, true,
            true },
        { "names.aifc", ffmpegTone,
            args({ "-c:a", "pcm_f32be", "-f", "aiff", "-metadata", "title=Süße Nacht", "-metadata",
                "author=The Tester" }),
            {}, false, false },
        { "direct stream.dsf", bytesWritten, {},
            dsdStreamFile({ id3Frame(4, "TIT2", "\x03" + QStringLiteral("Süße Nacht").toUtf8()),
                id3Frame(4, "TPE1", QByteArrayLiteral("\x03The Tester")),
                id3Frame(4, "TALB", (QByteArrayLiteral("\x03") + "Fixtures")) }),
            true, false },
        { "theora.ogv", ffmpegVideo, args({ "-c:v", "libtheora" }) + tags, {}, true, false },
        { "multiplexed.ogg", ffmpegVideo, args({ "-c:v", "libtheora", "-c:a", "libvorbis" }) + tags, {}, true, false },
    };
    for (const auto &format : formats) {
        SCOPED_TRACE(format.name);
        const QString path = file(format.name);
        QStringList arguments = format.arguments;
        arguments.replaceInStrings(QStringLiteral("FRONT"), file("front.jpg"));
        switch (format.made) {
        case bytesWritten:
            ASSERT_TRUE(writeFile(path, format.bytes));
            break;
        case ffmpegTone:
            ASSERT_TRUE(runFfmpeg(args({ "-i" }) << tone << args({ "-map", "0:a" }) << arguments << path));
            break;
        case ffmpegVideo:
            ASSERT_TRUE(
                makeVideo(path, 1.0, QString::fromLatin1(format.name).endsWith(QLatin1String(".ogg")), arguments));
            break;
        }
        if (format.cover && !QString::fromLatin1(format.name).endsWith(QLatin1String(".mka"))) {
            ASSERT_TRUE(addCover(path, front));
        }
        // A file the app offers to play and to convert.
        ASSERT_TRUE(MediaAsset(path).isExportable());
        const Metadata metadata = Metadata::fromDictionary(MetadataReader::metadataDictionary(path));
        EXPECT_EQ(metadata.title, QStringLiteral("Süße Nacht"));
        EXPECT_EQ(metadata.artist, QStringLiteral("The Tester"));
        EXPECT_EQ(metadata.albumName, format.album ? std::optional<QString>(QStringLiteral("Fixtures")) : std::nullopt);
        EXPECT_EQ(metadata.artwork, format.cover ? std::optional<QByteArray>(front) : std::nullopt);
    }
}

// Tracker modules carry a song name and nothing else; it is the title.
TEST_F(TagFormats, TrackerModulesAreTitledBySongName)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
    } modules[] = {
        { "song.mod", protrackerModule("Space Debris") },
        { "song.xm", extendedModule("Space Debris") },
    };
    for (const auto &module : modules) {
        SCOPED_TRACE(module.name);
        const QString path = file(module.name);
        ASSERT_TRUE(writeFile(path, module.bytes));
        const Metadata metadata = Metadata::fromDictionary(MetadataReader::metadataDictionary(path));
        EXPECT_EQ(metadata.title, QStringLiteral("Space Debris"));
        EXPECT_EQ(MediaMetadata::read(path).availableMetadataFormats(),
            std::vector<MetadataKeySpace> { MetadataKeySpace::module });
    }
}

TEST_F(TagFormats, YearsWrittenAsDates)
{
    // An ID3v2.4 recording time, an iTunes day with a time, and an ID3v2.3 year with its day and
    // month in a second frame, which TagLib folds into one date.
    const QString id3v24 = file("date24.mp3");
    ASSERT_TRUE(makeTone(id3v24, 0.5, args({ "-id3v2_version", "4", "-metadata", "date=2011-05-03" })));
    const QString m4a = file("date.m4a");
    ASSERT_TRUE(makeTone(m4a, 0.5, args({ "-c:a", "aac", "-metadata", "date=1999-01-01T08:00:00Z" })));
    const QString id3v23 = file("date23.mp3");
    ASSERT_TRUE(makeTone(id3v23, 0.5));
    ASSERT_TRUE(writeId3Frames(id3v23, { { "TDRC", QStringLiteral("1987-03-05") } }, 3));
    ASSERT_TRUE(readFile(id3v23).contains("TDAT"));
    const struct
    {
        QString path;
        qint64 year;
    } files[] = { { id3v24, 2011 }, { m4a, 1999 }, { id3v23, 1987 } };
    for (const auto &each : files) {
        SCOPED_TRACE(each.path.toStdString());
        EXPECT_EQ(Metadata::fromDictionary(MetadataReader::metadataDictionary(each.path)).year, each.year);
    }
}

TEST(TagDates, OnlyYearsAndDatesGiveAYear)
{
    const struct
    {
        QVariant value;
        std::optional<qint64> year;
    } cases[] = {
        { QStringLiteral("2016"), 2016 },
        { QStringLiteral("2011-05-03"), 2011 },
        { QStringLiteral("1987-03"), 1987 },
        { QStringLiteral("1999-01-01T08:00:00Z"), 1999 },
        { QStringLiteral("2004-07-12T10:00:00+02:00"), 2004 },
        { QStringLiteral("2004-07-12 10:00"), 2004 },
        { QStringLiteral("sometime in 1999"), std::nullopt },
        { QStringLiteral("1999/01/01"), std::nullopt },
        { QStringLiteral("2011-13-01"), std::nullopt },
        { QStringLiteral("2011-05-03 and more"), std::nullopt },
        { QStringLiteral("99-01-01"), std::nullopt },
        { QStringLiteral(""), std::nullopt },
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.value.toString().toStdString());
        const MediaMetadata tags({ MetadataItem {
            MetadataKeySpace::id3, QStringLiteral("TDRC"), QStringLiteral("creationDate"), row.value } });
        const QVariantMap result = MetadataReader::metadataDictionary(tags, std::nullopt, QStringLiteral("/a.mp3"));
        EXPECT_EQ(Metadata::fromDictionary(result).year, row.year);
    }
}

TEST_F(TagFormats, FrontCoverWinsOverOtherPictures)
{
    const QByteArray front = readFile(file("front.jpg"));
    const QByteArray back = readFile(file("back.jpg"));
    const QByteArray artist = readFile(file("artist.jpg"));
    const TypedPicture frontCover { front, 3 };
    const TypedPicture backCover { back, 4 };
    const TypedPicture artistPhoto { artist, 8 };

    // One untagged file of each format, copied afresh for every case.
    const QString plain[] = { file("plain.mp3"), file("plain.flac"), file("plain.ogg") };
    ASSERT_TRUE(makeTone(plain[0], 0.5));
    ASSERT_TRUE(makeTone(plain[1], 0.5));
    ASSERT_TRUE(makeTone(plain[2], 0.5, args({ "-c:a", "libvorbis" })));
    const QString mp3 = file("pictures.mp3");
    const QString flac = file("pictures.flac");
    const QString ogg = file("pictures.ogg");
    const auto fresh = [](const QString &from, const QString &to) {
        QFile::remove(to);
        return QFile::copy(from, to) && QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::WriteOwner);
    };
    const struct
    {
        const char *name;
        QList<TypedPicture> pictures;
        QByteArray expected;
    } cases[] = {
        { "front last", { backCover, artistPhoto, frontCover }, front },
        { "front first", { frontCover, backCover }, front },
        { "no front: the first", { artistPhoto, backCover }, artist },
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(fresh(plain[0], mp3) && fresh(plain[1], flac) && fresh(plain[2], ogg));
        QList<QPair<QByteArray, QVariant>> frames;
        for (const TypedPicture &picture : row.pictures)
            frames.append({ "APIC", QVariant::fromValue(picture) });
        ASSERT_TRUE(writeId3Frames(mp3, frames));
        ASSERT_TRUE(addXiphPictures(flac, row.pictures));
        ASSERT_TRUE(addXiphPictures(ogg, row.pictures));
        for (const QString &path : { mp3, flac, ogg }) {
            SCOPED_TRACE(path.toStdString());
            EXPECT_EQ(
                MetadataReader::metadataDictionary(path).value(QStringLiteral("artwork")).toByteArray(), row.expected);
        }
    }
}

TEST_F(TagFormats, Id3v1FillsOnlyWhatId3v2Lacks)
{
    // ffmpeg writes both tags; the ID3v2 one, complete and untruncated, is the one read.
    const QString both = file("both.mp3");
    ASSERT_TRUE(makeTone(both, 0.5,
        args({ "-write_id3v1", "1", "-metadata", "title=A title longer than the thirty characters of ID3v1" })));
    const MediaMetadata tags = MediaMetadata::read(both);
    EXPECT_EQ(tags.availableMetadataFormats(), std::vector<MetadataKeySpace> { MetadataKeySpace::id3 });
    EXPECT_EQ(MetadataReader::metadataDictionary(both).value(QStringLiteral("title")),
        QStringLiteral("A title longer than the thirty characters of ID3v1"));

    // An ID3v2 tag without the album, an ID3v1 tag with it (and an older, shorter title).
    const QString gaps = file("gaps.mp3");
    const QByteArray id3v1 = QByteArrayLiteral("TAG") + QByteArray("Old title").leftJustified(30, '\0')
        + QByteArray("Old artist").leftJustified(30, '\0') + QByteArray("Old album").leftJustified(30, '\0') + "1999"
        + QByteArray(30, '\0') + char(17);
    ASSERT_TRUE(writeFile(gaps,
        id3Tag(3,
            { id3Frame(3, "TIT2", QByteArrayLiteral("\0New title")),
                id3Frame(3, "TPE1", QByteArrayLiteral("\0New artist")) })
            + mpegFrames() + id3v1));
    const Metadata metadata = Metadata::fromDictionary(MetadataReader::metadataDictionary(gaps));
    EXPECT_EQ(metadata.title, QStringLiteral("New title"));
    EXPECT_EQ(metadata.artist, QStringLiteral("New artist"));
    EXPECT_EQ(metadata.albumName, QStringLiteral("Old album"));
    EXPECT_EQ(metadata.year, 1999);
    EXPECT_EQ(metadata.genre, QStringLiteral("Rock"));
}

// An MP3 without an ID3v2 tag is read from its frames on. A file that only starts like one (junk
// of bytes 0xff, as a bad copy pads a file) is not searched byte by byte for a tag: TagLib's MPEG
// reader would look through all of it, seconds for tens of megabytes, and find a tag buried in it.
TEST_F(TagFormats, OnlyAFileThatStartsWithFramesIsSearchedAsAnMp3)
{
    const QByteArray id3v1 = QByteArrayLiteral("TAG") + QByteArray("Old title").leftJustified(30, '\0')
        + QByteArray(30 + 30 + 4 + 30, '\0') + char(17);
    const QByteArray buried = id3Tag(3, { id3Frame(3, "TIT2", QByteArrayLiteral("\0Buried")) });
    const QByteArray junk(2 * 1024 * 1024, char(0xff));
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *title;
    } rows[] = {
        { "frames.mp3", mpegFrames() + id3v1, "Old title" },
        { "junk.mp3", junk + buried + junk, "junk" }, // named by its file
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = file(row.name);
        ASSERT_TRUE(writeFile(path, row.bytes));
        EXPECT_EQ(MetadataReader::metadataDictionary(path).value(QStringLiteral("title")).toString(),
            QString::fromUtf8(row.title));
    }
}

// A WAVE file with an ID3v2 tag and a RIFF INFO list is read as one tag: ID3v2 speaks for the
// song, INFO only fills the fields it lacks. The import writes the artist twice (artist and
// author), and both must be the same person.
TEST_F(TagFormats, RiffInfoFillsOnlyWhatId3v2Lacks)
{
    const QString path = file("both tags.wav");
    ASSERT_TRUE(makeTone(path, 0.5,
        args({ "-metadata", "title=Info title", "-metadata", "artist=Info artist", "-metadata", "album=Info album",
            "-metadata", "genre=Jazz" })));
    ASSERT_TRUE(writeId3Frames(path,
        { { "TIT2", QStringLiteral("Tag title") }, { "TPE1", QStringLiteral("Tag artist") },
            { "TALB", QStringLiteral("Tag album") } }));
    const QVariantMap dictionary = MetadataReader::metadataDictionary(path);
    const Metadata metadata = Metadata::fromDictionary(dictionary);
    EXPECT_EQ(metadata.title, QStringLiteral("Tag title"));
    EXPECT_EQ(metadata.artist, QStringLiteral("Tag artist"));
    EXPECT_EQ(dictionary.value(Metadata::rawValue(Metadata::Key::author)), QStringLiteral("Tag artist"));
    EXPECT_EQ(metadata.albumName, QStringLiteral("Tag album"));
    EXPECT_EQ(metadata.genre, QStringLiteral("Jazz"));
}

// A frame or block that no reader can take costs only its own field: the frames after a bad
// ID3v2 frame are read, and a FLAC file whose metadata has a block too short for its kind still
// gives its comments (through FFmpeg, which takes such a block in its stride).
TEST_F(TagFormats, ADamagedFrameOrBlockCostsOnlyItsField)
{
    const QString flacSource = file("damage source.flac");
    ASSERT_TRUE(makeTone(flacSource, 0.5,
        args({ "-metadata", "title=Title", "-metadata", "artist=Artist", "-metadata", "album=Album" })));
    QByteArray flac = readFile(flacSource);
    ASSERT_TRUE(flac.startsWith("fLaC"));
    ASSERT_EQ(flac[4] & 0x7f, 0); // the stream information comes first, 34 bytes long
    // An application block and a picture block of no bytes after the stream information.
    const QByteArray emptyApplication = QByteArrayLiteral("\x02\0\0\0");
    const QByteArray emptyPicture = QByteArrayLiteral("\x06\0\0\0");
    const auto after = [](const QByteArray &bytes, const QByteArray &block) -> QByteArray {
        return bytes.left(42) + block + bytes.mid(42);
    };
    const QByteArray title = id3Frame(4, "TIT2", QByteArrayLiteral("\x03Title"));
    const QByteArray rest = id3Frame(4, "TPE1", (QByteArrayLiteral("\x03") + "Artist"))
        + id3Frame(4, "TALB", (QByteArrayLiteral("\x03") + "Album"));
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        { "empty year frame.mp3", id3Tag(3, { title, QByteArrayLiteral("TYER\0\0\0\0\0\0"), rest }) + mpegFrames() },
        { "frame of no name.mp3",
            id3Tag(4,
                { title,
                    QByteArrayLiteral("TY\x01R\0\0\0\x05\0\0\0"
                                      "2011"),
                    rest })
                + mpegFrames() },
        { "empty application block.flac", after(flac, emptyApplication) },
        { "empty picture block.flac", after(flac, emptyPicture) },
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const QString path = file(row.name);
        ASSERT_TRUE(writeFile(path, row.bytes));
        const Metadata metadata = Metadata::fromDictionary(MetadataReader::metadataDictionary(path));
        EXPECT_EQ(metadata.title, QStringLiteral("Title"));
        EXPECT_EQ(metadata.artist, QStringLiteral("Artist"));
        EXPECT_EQ(metadata.albumName, QStringLiteral("Album"));
    }
}

// Several values of one field come out one way in every format: all of them, in file order,
// joined with "/".
TEST_F(TagFormats, SeveralValuesOfOneFieldAreAllKept)
{
    const QString plainFlac = file("values source.flac");
    ASSERT_TRUE(makeTone(plainFlac, 0.5, args({ "-metadata", "artist=Second" })));
    QByteArray twoBlocks = readFile(plainFlac);
    // Another comment block right after the stream information, before ffmpeg's own.
    const QByteArray vendor = "fixture";
    const auto le32 = [](int value) -> QByteArray {
        return QByteArray(1, char(value)) + char(value >> 8) + char(value >> 16) + char(value >> 24);
    };
    const QByteArray comment = "ARTIST=First";
    const QByteArray block = le32(int(vendor.size())) + vendor + le32(1) + le32(int(comment.size())) + comment;
    twoBlocks.insert(
        42, QByteArray(1, '\x04') + char(block.size() >> 16) + char(block.size() >> 8) + char(block.size()) + block);

    const QString twice = file("twice.flac");
    ASSERT_TRUE(makeTone(twice, 0.5, args({ "-metadata", "artist=First" })));
    ASSERT_TRUE(addXiphFields(twice, { { "ARTIST", QStringLiteral("Second") } }));

    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        { "two artist frames.mp3",
            id3Tag(3,
                { id3Frame(3, "TPE1", QByteArrayLiteral("\0First")),
                    id3Frame(3, "TPE1", QByteArrayLiteral("\0Second")) })
                + mpegFrames() },
        { "two comment blocks.flac", twoBlocks },
        { "one field twice.flac", readFile(twice) },
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const QString path = file(row.name);
        ASSERT_TRUE(writeFile(path, row.bytes));
        EXPECT_EQ(
            Metadata::fromDictionary(MetadataReader::metadataDictionary(path)).artist, QStringLiteral("First/Second"));
    }
}

TEST_F(TagFormats, ABoxSizeNoFileCanHoldEndsTheReadInsteadOfLoopingForEver)
{
    // An extra top-level box with a 64-bit size: TagLib steps past it by adding the size to its
    // start. Near the top of the range the sum wraps negative (TagLib went back to the start and
    // reread the file for ever, growing without bound); such a read is stopped and nothing of it
    // is kept, and FFmpeg's reading of the container gives the tags instead. A size that merely
    // runs past the end is a cut-off download, whose tags TagLib still reads.
    const QString source = file("box source.m4a");
    ASSERT_TRUE(makeTone(source, 0.5, args({ "-metadata", "title=Boxed" })));
    const struct
    {
        const char *name;
        quint64 size;
        MetadataKeySpace readFrom;
    } rows[] = {
        { "wrapping.m4a", 0x7FFFFFFFFFFFFFF0ull, MetadataKeySpace::container },
        { "top bit.m4a", 0xFFFFFFFFFFFFFFF0ull, MetadataKeySpace::container },
        { "past the end.m4a", 0x100000000ull, MetadataKeySpace::iTunes },
    };
    for (const auto &row : rows) {
        QByteArray box("\0\0\0\1free", 8);
        for (int shift = 56; shift >= 0; shift -= 8)
            box.append(char((row.size >> shift) & 0xFF));
        const QString path = file(row.name);
        ASSERT_TRUE(writeFile(path, readFile(source) + box));
        for (const auto length : { MediaMetadata::ReadLength::no, MediaMetadata::ReadLength::yes }) {
            const MediaMetadata tags = MediaMetadata::read(path, length);
            EXPECT_EQ(tags.availableMetadataFormats(), std::vector<MetadataKeySpace> { row.readFrom }) << row.name;
        }
        // The import's reader goes through the same stream and still gives a dictionary.
        const QVariantMap dictionary = MetadataReader::metadataDictionary(path);
        EXPECT_EQ(dictionary.value(QStringLiteral("title")).toString(), QStringLiteral("Boxed")) << row.name;
        EXPECT_GT(dictionary.value(QStringLiteral("duration")).toDouble(), 300) << row.name; // milliseconds
    }
}

} // namespace
