// The companion's answers in process: imports driven by the app's own records,
// with the library under a home folder of the test's own.
#include "SaltrigService.h"

#include "Import/MetadataReader.h"
#include "App/Preferences.h"
#include "CompanionSupport.h"
#include "ImportJournal.h"
#include "Import/AudioConverter.h"
#include "Import/ImportObject.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/PartialFiles.h"
#include "Platform/PropertyList.h"
#include "Settings/PreferenceViewController.h"
#include "SaltrigImporter.h"
#include "Support/Decoy.h"
#include "Support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <QScopeGuard>
#include <sys/mount.h>
#include <sys/stat.h>
#include <tuple>

namespace tarnik {
namespace {

namespace media = test::media;
using test::companion::decodedSamples;
using test::companion::importRequestItems;
using test::companion::kSampleRate;
using test::companion::rmsLevel;
using test::companion::treeOf;

// Builds the dictionary the service takes for an import: identifier 21 with the items under
// "items". This overload takes any QVariant, so cases can send items of the wrong type, or an
// empty QVariant for no items at all.
QVariantMap importRequest(const QVariant &items)
{
    return { { QStringLiteral("identifier"), 21u }, { QStringLiteral("items"), items } };
}

// The usual form: a list of byte arrays, as importRequestItems gives them, with the envelope at
// index 0 and one record per item after it.
QVariantMap importRequest(const QByteArrayList &items)
{
    return importRequest(QVariant::fromValue(items));
}

// Each test gets a fresh SaltrigService whose home, sources and journal are three temporary
// folders of its own. Notices are collected as "summary|body" strings in notices instead of
// reaching the desktop, so tests can compare them exactly.
class SaltrigServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && sources.isValid());
        // Both preferences are set here and set back in TearDown, since some tests turn completion
        // notices off and the preferences outlast a single test.
        Preferences::Saltrig::setShouldAddFadeInFadeOut(true);
        Preferences::Saltrig::setShouldNotifyOnCompletion(true);
        SaltrigService::Environment environment;
        // Every library path the service writes comes from this home, so library() below and
        // treeOf(home.path()) see exactly what the service wrote.
        environment.homeDirectory = [this] { return home.path(); };
        environment.converter = &AudioConverter::shared();
        environment.notify = [this](const QString &summary, const QString &body) {
            notices.append(summary + QLatin1Char('|') + body);
        };
        environment.machineIdPath = sources.filePath(QStringLiteral("machine-id"));
        // The journal lies in a third folder, so treeOf(home) and treeOf(sources) never count
        // journal files. journalFolder() names the same path on each call, so a second SetUp
        // within one test gets a service that finds what the first one journaled.
        environment.journalFolder = journalFolder();
        service = std::make_unique<SaltrigService>(environment);
    }

    void TearDown() override
    {
        // The service goes first, before the preferences are restored and before the temporary
        // folders it writes into are removed with the fixture.
        service.reset();
        Preferences::Saltrig::setShouldAddFadeInFadeOut(true);
        Preferences::Saltrig::setShouldNotifyOnCompletion(true);
    }

    // One request, answered: the reply dictionary.
    QVariantMap ask(const QVariantMap &userInfo)
    {
        // The reply and the answer count live in shared pointers, so the callback stays valid even
        // if it runs after ask has returned.
        auto reply = std::make_shared<QVariantMap>();
        auto answered = std::make_shared<std::atomic<int>>(0);
        service->handle(userInfo, QString(), [reply, answered](const QVariantMap &answer) {
            *reply = answer;
            answered->fetch_add(1);
        });
        // Waits up to 120 s for an answer, then for any import that goes on after a pending
        // answer. The count must then be exactly one: a request answered twice fails here.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered->load() > 0; }, 120000));
        service->waitForImports();
        EXPECT_EQ(answered->load(), 1);
        return *reply;
    }

    // Gives nullopt when the reply holds no Boolean result, as with the empty reply to an unknown
    // request, so EXPECT_EQ against true or false fails on that too.
    std::optional<bool> importResult(const QVariantMap &userInfo)
    {
        const QVariant result = ask(userInfo).value(QStringLiteral("result"));
        if (result.typeId() != QMetaType::Bool)
            return std::nullopt;
        return result.toBool();
    }

    QString source(const QString &name) const { return sources.filePath(name); }
    QString library(const QString &relative) const { return home.filePath(relative); }
    QString journalFolder() const { return journal.filePath(QStringLiteral("Imports under way")); }

    QTemporaryDir home;
    QTemporaryDir sources;
    QTemporaryDir journal;
    QStringList notices;
    std::unique_ptr<SaltrigService> service;
};

TEST_F(SaltrigServiceTest, ASongWithATrimRangeVolumeAndFadesLandsAsAnM4AWithThoseLevelsAndTags)
{
    const QString tone = source(QStringLiteral("tone.wav"));
    ASSERT_TRUE(media::makeTone(tone, 10.0));
    const QString cover = source(QStringLiteral("cover.png"));
    ASSERT_TRUE(media::makePicture(cover, 32, 32));
    QFile coverFile(cover);
    ASSERT_TRUE(coverFile.open(QIODevice::ReadOnly));

    Metadata metadata(QStringLiteral("Trimmed Song"));
    metadata.artist = QStringLiteral("The Artist");
    metadata.genre = QStringLiteral("Rock");
    metadata.year = 2016;
    metadata.albumName = QStringLiteral("The Album");
    metadata.artwork = coverFile.readAll();
    ImportItem record(MediaKind::song, tone, metadata);
    // Trimming 2 s to 8 s of the 10 s tone leaves 6 s, the duration expected below.
    record.timeRange = MediaTimeRange::fromTimeToTime(MediaTime::fromSeconds(2.0), MediaTime::fromSeconds(8.0));
    record.volume = 0.5f;

    EXPECT_EQ(importResult(importRequest(importRequestItems({ record }))), true);

    const QString song = library(QStringLiteral("Media/Library/Music/Trimmed Song.m4a"));
    ASSERT_TRUE(QFile::exists(song)) << treeOf(home.path()).join(QLatin1Char(' ')).toStdString();
    const MediaAsset asset(song);
    ASSERT_TRUE(asset.hasAudioTrack());
    EXPECT_EQ(asset.tracks().front().codecName, QStringLiteral("aac"));
    EXPECT_NEAR(asset.duration().value_or(0), 6.0, 0.15);

    // Half the level in the middle, silence rising and falling at the ends.
    const std::vector<float> in = decodedSamples(tone);
    const std::vector<float> out = decodedSamples(song);
    // The output's 2–4 s is the source's 4–6 s after the 2 s trim, and both stretches lie well
    // inside the fades. Their ratio therefore measures the volume of 0.5 alone.
    const double sourceLevel = rmsLevel(in, 4.0, 6.0);
    const double middle = rmsLevel(out, 2.0, 4.0);
    ASSERT_GT(sourceLevel, 0.01);
    EXPECT_NEAR(middle / sourceLevel, 0.5, 0.05);
    // The first 50 ms and 5.95–5.99 s, near the end of the 6 s file, must stay under a fifth of
    // the middle level. At 0.15–0.183 s the level is expected at about half, so the fade is still
    // rising there.
    EXPECT_LT(rmsLevel(out, 0.0, 0.05), 0.2 * middle);
    EXPECT_NEAR(rmsLevel(out, 0.15, 0.183) / middle, 0.5, 0.15);
    EXPECT_LT(rmsLevel(out, 5.95, 5.99), 0.2 * middle);

    const QVariantMap tags = MetadataReader::metadataDictionary(song);
    EXPECT_EQ(tags.value(QStringLiteral("title")).toString(), QStringLiteral("Trimmed Song"));
    EXPECT_EQ(tags.value(QStringLiteral("artist")).toString(), QStringLiteral("The Artist"));
    // The genre comes back under "type" and the year under "creationDate", the same names
    // SaltrigImporter::metadataDictionary gives them in the last test.
    EXPECT_EQ(tags.value(QStringLiteral("type")).toString(), QStringLiteral("Rock"));
    EXPECT_EQ(tags.value(QStringLiteral("albumName")).toString(), QStringLiteral("The Album"));
    EXPECT_EQ(tags.value(QStringLiteral("creationDate")).toString(), QStringLiteral("2016"));
    EXPECT_EQ(tags.value(QStringLiteral("artwork")).toByteArray(), metadata.artwork);

    // Completion notices are on from SetUp, so a fully imported request gives exactly one notice.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().startsWith(QStringLiteral("Import Complete|1 of 1 imported.")));
    // Only the song: no half-written or temporary file stays behind.
    EXPECT_EQ(
        treeOf(library(QStringLiteral("Media/Library/Music"))), QStringList { QStringLiteral("Trimmed Song.m4a") });
}

// How long a landed file takes to rise to its level at the start and to fall from it at the end,
// in seconds: a linear ramp passes from a quarter to three quarters of the level in half its length.
std::pair<double, double> fadeLengths(const std::vector<float> &samples, double level)
{
    // The level is taken in 10 ms windows, each divided by the steady level, so the envelope runs
    // from about 0 during silence to about 1 at full level.
    constexpr double kWindow = 0.01;
    const double length = double(samples.size()) / kSampleRate;
    std::vector<double> envelope;
    for (double at = 0.0; at + kWindow <= length; at += kWindow)
        envelope.push_back(rmsLevel(samples, at, at + kWindow) / level);
    // first(share) is the start time of the first window at or above share. last(share) is the end
    // time of the last such window, both counted from the start of the file.
    const auto first = [&](double share) {
        const auto it = std::find_if(envelope.begin(), envelope.end(), [share](double e) { return e >= share; });
        return double(it - envelope.begin()) * kWindow;
    };
    const auto last = [&](double share) {
        const auto it = std::find_if(envelope.rbegin(), envelope.rend(), [share](double e) { return e >= share; });
        return double(envelope.rend() - it) * kWindow;
    };
    // A linear ramp of length L crosses 25% and 75% of the level half a ramp apart, so twice that
    // gap is L. For example, a 0.3 s fade-in crosses 0.25 at 0.075 s and 0.75 at 0.225 s, and 2 ×
    // 0.15 gives 0.3.
    return { 2.0 * (first(0.75) - first(0.25)), 2.0 * (last(0.25) - last(0.75)) };
}

// The settings promise the length of the fades a trimmed ringtone gets; the landed file has them.
TEST_F(SaltrigServiceTest, ATrimmedRingtoneFadesAsLongAsTheSettingsSay)
{
    // The fade length comes from the "<n>ms fade" text in the footer of the settings screen's
    // second item, so the check follows whatever the settings tell the user. A footer reading
    // "300ms fade" would give 0.3 s.
    const QString footer = PreferenceViewController().items().at(1).footerTitle.value_or(QString());
    const QRegularExpressionMatch promised = QRegularExpression(QStringLiteral("(\\d+)ms fade")).match(footer);
    ASSERT_TRUE(promised.hasMatch()) << footer.toStdString();
    const double fade = promised.captured(1).toDouble() / 1000.0;

    const QString tone = source(QStringLiteral("ring.wav"));
    ASSERT_TRUE(media::makeTone(tone, 12.0));
    ImportItem record(MediaKind::ringtone, tone, Metadata(QStringLiteral("Faded")));
    // A trimmed ringtone, 3 s to 9 s of the 12 s tone, is the case whose fades are measured.
    record.timeRange = MediaTimeRange::fromTimeToTime(MediaTime::fromSeconds(3.0), MediaTime::fromSeconds(9.0));
    EXPECT_EQ(importResult(importRequest(importRequestItems({ record }))), true);

    const QString ringtone = library(QStringLiteral("Media/Purchases/Faded.m4r"));
    ASSERT_TRUE(QFile::exists(ringtone)) << treeOf(home.path()).join(QLatin1Char(' ')).toStdString();
    const std::vector<float> samples = decodedSamples(ringtone);
    // The level is measured at 2–4 s of the 6 s result, away from both fades.
    const double level = rmsLevel(samples, 2.0, 4.0);
    ASSERT_GT(level, 0.01);
    const auto [fadeIn, fadeOut] = fadeLengths(samples, level);
    EXPECT_NEAR(fadeIn, fade, 0.04);
    EXPECT_NEAR(fadeOut, fade, 0.04);
}

TEST_F(SaltrigServiceTest, AnM4ASourceWithAVolumeIsReencodedSoTheLevelApplies)
{
    // Copying the stream would keep the level: the volume would be lost.
    const QString tone = source(QStringLiteral("tone.m4a"));
    // The source is made with the aac encoder, as the .m4a kind the comment above is about.
    ASSERT_TRUE(media::makeTone(tone, 3.0, { QStringLiteral("-c:a"), QStringLiteral("aac") }));
    Preferences::Saltrig::setShouldNotifyOnCompletion(false);
    ImportItem record(MediaKind::podcast, tone, Metadata(QStringLiteral("Quiet")));
    record.volume = 0.25f;

    EXPECT_EQ(importResult(importRequest(importRequestItems({ record }))), true);
    const QString podcast = library(QStringLiteral("Media/Library/Podcasts/Quiet.m4a"));
    ASSERT_TRUE(QFile::exists(podcast));
    // There is no trim, so 1–2 s of the output and of the source are the same stretch, and their
    // level ratio is the volume of 0.25.
    EXPECT_NEAR(rmsLevel(decodedSamples(podcast), 1.0, 2.0) / rmsLevel(decodedSamples(tone), 1.0, 2.0), 0.25, 0.04);
    // Completion notices were turned off above and nothing was refused, so no notice comes.
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(SaltrigServiceTest, ARingtoneLandsInTheCatalogueAndAsAFileNextToIt)
{
    const QString tone = source(QStringLiteral("bell.wav"));
    ASSERT_TRUE(media::makeTone(tone, 5.0));
    const QString catalogue = library(QStringLiteral("Media/Purchases/Ringtones.plist"));
    ASSERT_TRUE(QDir().mkpath(library(QStringLiteral("Media/Purchases"))));
    // An entry already in the catalogue and a top-level key beside "Ringtones"; both must come
    // through each write unchanged.
    const QVariantMap earlier { { QStringLiteral("Name"), QStringLiteral("Earlier") },
        { QStringLiteral("PID"), qint64(7) } };
    ASSERT_TRUE(PropertyList::write(catalogue,
        QVariantMap { { QStringLiteral("Ringtones"), QVariantMap { { QStringLiteral("Earlier.m4r"), earlier } } },
            { QStringLiteral("Other"), QStringLiteral("kept") } }));

    // Both the ringtone and the tone kinds land as .m4r files in Purchases, each with a catalogue
    // entry named after its title.
    for (const MediaKind kind : { MediaKind::ringtone, MediaKind::tone }) {
        const QString title = kind == MediaKind::ringtone ? QStringLiteral("My Ringtone") : QStringLiteral("My Tone");
        EXPECT_EQ(importResult(importRequest(importRequestItems({ ImportItem(kind, tone, Metadata(title)) }))), true);

        const QString file = title + QStringLiteral(".m4r");
        EXPECT_TRUE(QFile::exists(library(QStringLiteral("Media/Purchases/") + file)));
        const auto root = PropertyList::readDictionary(catalogue);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->value(QStringLiteral("Other")).toString(), QStringLiteral("kept"));
        const QVariantMap ringtones = root->value(QStringLiteral("Ringtones")).toMap();
        EXPECT_EQ(ringtones.value(QStringLiteral("Earlier.m4r")).toMap(), earlier);
        const QVariantMap entry = ringtones.value(file).toMap();
        EXPECT_EQ(entry.value(QStringLiteral("Name")).toString(), title);
        // Total Time is in milliseconds: the 5 s tone gives about 5000.
        EXPECT_NEAR(entry.value(QStringLiteral("Total Time")).toDouble(), 5000.0, 100.0);
        EXPECT_EQ(entry.value(QStringLiteral("GUID")).toString().size(), 16);
        EXPECT_GT(entry.value(QStringLiteral("PID")).toLongLong(), 0);
    }
    // A name the catalogue already lists is taken even without its file; nothing else is left.
    EXPECT_EQ(importResult(importRequest(
                  importRequestItems({ ImportItem(MediaKind::ringtone, tone, Metadata(QStringLiteral("Earlier"))) }))),
        true);
    // "Earlier" is taken because the catalogue lists Earlier.m4r, although no such file exists.
    // The new file therefore becomes "Earlier 2.m4r", while its Name stays "Earlier".
    EXPECT_EQ(PropertyList::readDictionary(catalogue)
                  ->value(QStringLiteral("Ringtones"))
                  .toMap()
                  .value(QStringLiteral("Earlier 2.m4r"))
                  .toMap()
                  .value(QStringLiteral("Name")),
        QStringLiteral("Earlier"));
    // Hidden files are included so that any temporary file left by the writes would show. Only the
    // three ringtones and the catalogue may be there.
    EXPECT_EQ(QDir(library(QStringLiteral("Media/Purchases"))).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        QStringList({ QStringLiteral("Earlier 2.m4r"), QStringLiteral("My Ringtone.m4r"), QStringLiteral("My Tone.m4r"),
            QStringLiteral("Ringtones.plist") }));
}

TEST_F(SaltrigServiceTest, VideosAreCopiedAndTaggedWhereTheContainerTakesTags)
{
    const QString mp4 = source(QStringLiteral("clip.mp4"));
    const QString mkv = source(QStringLiteral("clip.mkv"));
    ASSERT_TRUE(media::makeVideo(mp4, 2.0, true));
    ASSERT_TRUE(media::makeVideo(mkv, 2.0, false));

    EXPECT_EQ(importResult(importRequest(importRequestItems({
                  ImportItem(MediaKind::musicVideo, mp4, Metadata(QStringLiteral("The Video"))),
                  ImportItem(MediaKind::tvEpisode, mkv, Metadata(QStringLiteral("Episode 1"))),
              }))),
        true);

    // Videos land under Videos/<kind> with their own extension, and the mp4 is tagged with the
    // title.
    const QString video = library(QStringLiteral("Media/Library/Videos/musicVideo/The Video.mp4"));
    ASSERT_TRUE(QFile::exists(video));
    EXPECT_TRUE(MediaAsset(video).hasVideoTrack());
    EXPECT_EQ(MetadataReader::metadataDictionary(video).value(QStringLiteral("title")).toString(),
        QStringLiteral("The Video"));

    // The mkv is copied byte for byte under its new name; nothing is written into it.
    const QString episode = library(QStringLiteral("Media/Library/Videos/tvEpisode/Episode 1.mkv"));
    QFile copied(episode);
    QFile original(mkv);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), original.readAll());
}

TEST_F(SaltrigServiceTest, NamesNeverReplaceAFileNorLeaveTheLibrary)
{
    const QString tone = source(QStringLiteral("short.wav"));
    ASSERT_TRUE(media::makeTone(tone, 1.0));
    // Two records with the same title, a title holding path parts, and one with no metadata at
    // all.
    const QList<ImportItem> records {
        ImportItem(MediaKind::song, tone, Metadata(QStringLiteral("Same"))),
        ImportItem(MediaKind::song, tone, Metadata(QStringLiteral("Same"))),
        ImportItem(MediaKind::song, tone, Metadata(QStringLiteral("../../../Escape"))),
        ImportItem(MediaKind::song, tone, std::nullopt),
    };
    EXPECT_EQ(importResult(importRequest(importRequestItems(records))), true);
    // The second "Same" is numbered "Same 2". The title with path parts stays inside Music, named
    // with underscores in place of the "../" parts, and the record without metadata is named after
    // its source, short.
    EXPECT_EQ(treeOf(library(QStringLiteral("Media/Library/Music"))),
        (QStringList { QStringLiteral("Same 2.m4a"), QStringLiteral("Same.m4a"), QStringLiteral("_____Escape.m4a"),
            QStringLiteral("short.m4a") }));
    // Importing only reads the sources: nothing is added to or taken from their folder.
    EXPECT_EQ(treeOf(sources.path()), QStringList { QStringLiteral("short.wav") });

    // A source every program may read gives a library file every program may read.
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(library(QStringLiteral("Media/Library/Music/Same.m4a"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(SaltrigServiceTest, TheLibraryCopyIsNoMoreReadableThanItsSource)
{
    const QString tone = source(QStringLiteral("tone.wav"));
    const QString clip = source(QStringLiteral("clip.mkv"));
    ASSERT_TRUE(media::makeTone(tone, 0.5));
    ASSERT_TRUE(media::makeVideo(clip, 0.5, false));
    // The expected modes are masked by the umask the library file is created under. With umask
    // 022, the rows 0640 and 0644 stay as they are; with umask 077, both become 0600.
    const mode_t umask = PartialFiles::currentUmask();
    const struct
    {
        mode_t source;
        mode_t library; // before the umask
    } rows[] = {
        { 0600, 0600 },
        { 0640, 0640 },
        { 0644, 0644 },
        { 0400, 0600 }, // the owner keeps writing their own library
        { 0755, 0644 }, // never executable
    };
    // Each mode is tried on an audio source, which becomes an .m4a, and on an mkv, which keeps its
    // container, so both ways of writing the copy follow the table.
    for (const auto &row : rows) {
        for (const auto &[kind, file, folder] : { std::tuple(MediaKind::song, tone, QStringLiteral("Music")),
                 std::tuple(MediaKind::tvEpisode, clip, QStringLiteral("Videos/tvEpisode")) }) {
            SCOPED_TRACE(QStringLiteral("%1 from %2").arg(folder).arg(row.source, 0, 8).toStdString());
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), row.source), 0);
            // The title carries the octal mode, for example "Mode 640", so each import lands under
            // a new name and not as a numbered duplicate.
            const QString title = QStringLiteral("Mode %1").arg(row.source, 0, 8);
            EXPECT_EQ(importResult(importRequest(importRequestItems({ ImportItem(kind, file, Metadata(title)) }))), true);
            const QString copy = library(QStringLiteral("Media/Library/") + folder + QLatin1Char('/') + title
                + (kind == MediaKind::song ? QStringLiteral(".m4a") : QStringLiteral(".mkv")));
            struct stat info = {};
            ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, row.library & ~umask);
        }
    }
}

TEST_F(SaltrigServiceTest, AFileSwappedAfterItWasCheckedIsNeverImportedInsteadOfIt)
{
    // The offered file lies in a folder someone else may write; a private recording of the user's
    // lies elsewhere. Right when the export starts (when the file used to be opened again by its
    // name), a link to the private file is renamed over the offered one.
    const QString offered = source(QStringLiteral("offered.wav"));
    ASSERT_TRUE(media::makeTone(offered, 1.0));
    QTemporaryDir privateFolder;
    const QString recording = privateFolder.filePath(QStringLiteral("recording.wav"));
    ASSERT_TRUE(media::makeTone(recording, 3.0));
    const QString link = source(QStringLiteral("link.wav"));
    ASSERT_TRUE(QFile::link(recording, link));

    // The converter is built from its default environment with makeExportSession wrapped. The
    // wrapper renames the link over the offered file first and then calls the original factory, so
    // the swap happens right as the export begins.
    AudioConverter::Environment converterEnvironment = AudioConverter::defaultEnvironment();
    const auto makeExportSession = converterEnvironment.makeExportSession;
    int swaps = 0;
    converterEnvironment.makeExportSession = [&](const MediaAsset &asset, AudioExport::Preset preset) {
        // rename returns 0 on success, so swaps counts only the renames that took; exactly one
        // must have.
        swaps += ::rename(QFile::encodeName(link).constData(), QFile::encodeName(offered).constData()) == 0;
        return makeExportSession(asset, preset);
    };
    AudioConverter swapping(converterEnvironment);
    SaltrigService::Environment environment;
    environment.homeDirectory = [this] { return home.path(); };
    environment.converter = &swapping;
    environment.machineIdPath = sources.filePath(QStringLiteral("machine-id"));
    // The fixture's service is replaced by one that uses the swapping converter. No journal folder
    // is set on this environment.
    service = std::make_unique<SaltrigService>(environment);

    const std::optional<bool> result = importResult(
        importRequest(importRequestItems({ ImportItem(MediaKind::song, offered, Metadata(QStringLiteral("Offered"))) })));
    ASSERT_EQ(swaps, 1);
    const QString song = library(QStringLiteral("Media/Library/Music/Offered.m4a"));
    // Either answer passes as long as the recording never lands: a true result must hold the 1 s
    // offered tone, not the 3 s recording, and a refusal must leave no file.
    if (result == true)
        EXPECT_NEAR(MediaAsset(song).duration().value_or(0), 1.0, 0.1) << "the offered file, not the recording";
    else
        EXPECT_FALSE(QFile::exists(song));
}

TEST_F(SaltrigServiceTest, AFullDiskIsNamedInTheNoticeAndLeavesNothing)
{
    // A library on a file system of its own, far too small for what is imported.
    QTemporaryDir small;
    // A 64 KiB tmpfs needs root to mount, so the test is skipped without it. The guard detaches
    // the mount when the test ends, however it ends.
    if (::geteuid() != 0 || ::mount("tmpfs", QFile::encodeName(small.path()).constData(), "tmpfs",
                                MS_NOSUID | MS_NODEV, "size=64k") != 0)
        GTEST_SKIP() << "a small file system of its own needs root";
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(small.path()).constData(), MNT_DETACH); });
    const QString tone = source(QStringLiteral("long.wav"));
    ASSERT_TRUE(media::makeTone(tone, 6.0));
    SaltrigService::Environment environment;
    environment.homeDirectory = [&] { return small.path(); };
    environment.converter = &AudioConverter::shared();
    environment.notify = [this](const QString &summary, const QString &body) {
        notices.append(summary + QLatin1Char('|') + body);
    };
    environment.machineIdPath = sources.filePath(QStringLiteral("machine-id"));
    service = std::make_unique<SaltrigService>(environment);

    // A song and a TV episode, each from the 6 s tone, must both fail against a file system far
    // smaller than what they need.
    for (const MediaKind kind : { MediaKind::song, MediaKind::tvEpisode }) {
        SCOPED_TRACE(MediaKind(kind).rawValue().toStdString());
        notices.clear();
        EXPECT_EQ(importResult(importRequest(importRequestItems({ ImportItem(kind, tone, Metadata(QStringLiteral("Long"))) }))),
            false);
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices.first().contains(QStringLiteral("The disk is full."))) << notices.first().toStdString();
        // Only folders may remain in the small file system; any file left there, partial or whole,
        // fails the case.
        for (const QString &file : treeOf(small.path()))
            EXPECT_TRUE(QFileInfo(small.filePath(file)).isDir()) << "left behind: " << file.toStdString();
    }
    // The service ends here, before the guard declared above detaches the file system it writes
    // to.
    service.reset();
}

TEST_F(SaltrigServiceTest, BadRequestsAreRefusedWithoutWritingAnything)
{
    const QString tone = source(QStringLiteral("good.wav"));
    ASSERT_TRUE(media::makeTone(tone, 1.0));
    const QString text = source(QStringLiteral("notes.mp3"));
    ASSERT_TRUE(media::writeFile(text, "these are no sounds\n"));
    const QString picture = source(QStringLiteral("picture.png"));
    ASSERT_TRUE(media::makePicture(picture, 8, 8));
    const QString silentVideo = source(QStringLiteral("silent.mp4"));
    ASSERT_TRUE(media::makeVideo(silentVideo, 1.0, false));
    const QString fifo = source(QStringLiteral("pipe.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = source(QStringLiteral("zero.wav"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));
    // Taken after every source is made; each case below must leave the sources exactly like this.
    const QStringList sourcesBefore = treeOf(sources.path());

    // song(path) gives the envelope at index 0 and the record at index 1, which is why the edits
    // below change index 1.
    const auto song = [](const QString &path) { return importRequestItems({ ImportItem(MediaKind::song, path) }); };
    QByteArrayList badKind = song(tone);
    // The edits work on the record's JSON text: the kind becomes "album", and the default volume
    // of 1 becomes -1, 1e308 or 1.5.
    badKind[1].replace("\"song\"", "\"album\"");
    QByteArrayList badVolume = song(tone);
    badVolume[1].replace("\"volume\":1", "\"volume\":-1");
    // A level past full scale overflows the float the converter takes and plays at unity gain.
    QByteArrayList hugeVolume = song(tone);
    hugeVolume[1].replace("\"volume\":1", "\"volume\":1e308");
    QByteArrayList loudVolume = song(tone);
    loudVolume[1].replace("\"volume\":1", "\"volume\":1.5");
    QByteArrayList badRange = song(tone);
    ImportItem ranged(MediaKind::song, tone);
    // The range starts at -5 s, before the file begins.
    ranged.timeRange = { MediaTime::fromSeconds(-5.0), MediaTime::fromSeconds(1.0) };
    badRange = importRequestItems({ ranged });
    QByteArrayList hugeRecord = song(tone);
    // The padding alone is kMaximumRecordBytes long, so the record as a whole is over the limit.
    hugeRecord[1].insert(1, "\"padding\":\"" + QByteArray(SaltrigService::kMaximumRecordBytes, 'x') + "\",");
    QByteArrayList tooMany = song(tone);
    // The loop stops at kMaximumRecords + 2 items: the envelope and kMaximumRecords + 1 records,
    // one record past the limit.
    while (tooMany.size() <= SaltrigService::kMaximumRecords + 1)
        tooMany.append(tooMany.at(1));
    // The envelope plus one array of kMaximumRequestBytes + 1 bytes puts the request as a whole
    // over the limit.
    QByteArrayList tooLarge { ImportObject().data().value(),
        QByteArray(SaltrigService::kMaximumRequestBytes + 1, '{') };

    const struct
    {
        const char *name;
        QVariantMap userInfo;
    } cases[] = {
        { "a missing file", importRequest(song(source(QStringLiteral("missing.wav")))) },
        { "a folder", importRequest(song(sources.path())) },
        { "a device", importRequest(song(QStringLiteral("/dev/zero"))) },
        { "a link to a device", importRequest(song(link)) },
        { "a pipe", importRequest(song(fifo)) },
        { "a path inside /proc", importRequest(song(QStringLiteral("/proc/self/environ"))) },
        { "a relative path", importRequest(song(QStringLiteral("good.wav"))) },
        { "a path with a NUL", importRequest(song(tone + QChar(0) + QStringLiteral("x"))) },
        { "a text file", importRequest(song(text)) },
        { "a picture", importRequest(song(picture)) },
        { "a video without sound as a song", importRequest(song(silentVideo)) },
        { "an unknown kind", importRequest(badKind) },
        { "a negative volume", importRequest(badVolume) },
        { "a volume of 1e308", importRequest(hugeVolume) },
        { "a volume above one", importRequest(loudVolume) },
        { "a range before the start", importRequest(badRange) },
        { "a malformed envelope", importRequest(QByteArrayList { "{\"bundle\":1}", song(tone).at(1) }) },
        { "garbage bytes", importRequest(QByteArrayList { media::noise(512), media::noise(4096, 2) }) },
        { "a garbage record", importRequest(QByteArrayList { song(tone).at(0), media::noise(300) }) },
        { "a record too large", importRequest(hugeRecord) },
        { "too many records", importRequest(tooMany) },
        { "too many bytes", importRequest(tooLarge) },
        { "no items", importRequest(QVariant()) },
        { "items of texts", importRequest(QVariantList { QStringLiteral("{}"), QStringLiteral("{}") }) },
        { "an empty list", importRequest(QByteArrayList {}) },
    };
    // Each refusal must answer false, write nothing at all in the home, not even an empty library
    // folder, and leave the sources as they were.
    for (const auto &c : cases) {
        EXPECT_EQ(importResult(c.userInfo), false) << c.name;
        EXPECT_EQ(treeOf(home.path()), QStringList {}) << c.name;
        EXPECT_EQ(treeOf(sources.path()), sourcesBefore) << c.name;
    }
    // A good record beside bad ones is imported, and the answer tells that not all were.
    EXPECT_EQ(
        importResult(importRequest(QByteArrayList { song(tone).at(0), song(tone).at(1), media::noise(64) })), false);
    // The good record lands although the answer is false. The notice counts 2 records, the good
    // one and the noise, with the envelope not counted.
    EXPECT_TRUE(QFile::exists(library(QStringLiteral("Media/Library/Music/good.m4a"))));
    EXPECT_TRUE(notices.last().startsWith(QStringLiteral("Import Incomplete|1 of 2 imported.")));
}

TEST_F(SaltrigServiceTest, TheNoticeNamesEachRefusedFileAndWhyEvenWithCompletionNoticesOff)
{
    const QString tone = source(QStringLiteral("Song.wav"));
    ASSERT_TRUE(media::makeTone(tone, 1.0));
    const QString text = source(QStringLiteral("notes.mp3"));
    ASSERT_TRUE(media::writeFile(text, "these are no sounds\n"));
    ImportItem empty(MediaKind::song, tone);
    // A range from 0.5 s back to 0 s, which holds nothing.
    empty.timeRange = { MediaTime::fromSeconds(0.5), MediaTime::fromSeconds(0.0) };
    QByteArrayList items = importRequestItems({ ImportItem(MediaKind::song, tone),
        ImportItem(MediaKind::song, source(QStringLiteral("gone.wav"))), ImportItem(MediaKind::song, text), empty });
    // A fifth item of noise. It has no file name, so the notice names it "Item 5".
    items.append(media::noise(40));
    Preferences::Saltrig::setShouldNotifyOnCompletion(false);

    // Refused items are named by their source file names, in request order, each with its reason.
    // This notice comes even with completion notices off.
    EXPECT_EQ(importResult(importRequest(items)), false);
    ASSERT_EQ(notices.size(), 1) << "a refusal is no completion";
    EXPECT_EQ(notices.first(),
        QStringLiteral("Import Incomplete|1 of 5 imported.\nSong.m4a\n\nNot imported:\n"
                       "gone.wav: The file is missing, or is not a regular file.\n"
                       "notes.mp3: The file cannot be read, or holds no sound.\n"
                       "Song.wav: The part of the file chosen is empty or not valid.\n"
                       "Item 5: The request for it was damaged."));

    // A library folder that cannot be made (a file stands where it belongs).
    notices.clear();
    ASSERT_TRUE(QDir(library(QStringLiteral("Media"))).removeRecursively());
    // A plain file where Media belongs keeps Purchases from being made. The notice names both
    // folders, and the file itself is left untouched.
    ASSERT_TRUE(media::writeFile(library(QStringLiteral("Media")), "in the way"));
    EXPECT_EQ(importResult(importRequest(importRequestItems({ ImportItem(MediaKind::ringtone, tone) }))), false);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first(),
        QStringLiteral("Import Incomplete|0 of 1 imported.\n\nNot imported:\nSong.wav: The library folder "
                       "\u201C%1\u201D cannot be used: a file is in the place of \u201C%2\u201D. Move or rename it, "
                       "and try again.")
            .arg(library(QStringLiteral("Media/Purchases")), library(QStringLiteral("Media"))));
    EXPECT_EQ(media::readFile(library(QStringLiteral("Media"))), QByteArray("in the way"));

    // Everything imported, with completion notices off: no notice.
    notices.clear();
    // With the file gone, the import succeeds; completion notices are still off, so no notice
    // comes.
    ASSERT_TRUE(QFile::remove(library(QStringLiteral("Media"))));
    EXPECT_EQ(importResult(importRequest(importRequestItems({ ImportItem(MediaKind::song, tone) }))), true);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(SaltrigServiceTest, PartialFilesOfImportsCutShortAreRemovedAtStartAndNothingElse)
{
    // What a companion killed mid-import leaves: the converter's partial output beside the
    // importer's placeholder, in each kind of library folder.
    const QStringList stale {
        QStringLiteral("Media/Library/Music/.saltrig-Ab12Cd.m4a"),
        QStringLiteral("Media/Library/Music/..saltrig-Ab12Cd.m4a.3k9zq1x.m4a"),
        QStringLiteral("Media/Library/Podcasts/.saltrig-Zz0000.m4a"),
        QStringLiteral("Media/Purchases/..saltrig-x1Y2z3.m4r.1a2b3c.m4a"),
        QStringLiteral("Media/Purchases/.saltrig-x1Y2z3.m4r"),
        QStringLiteral("Media/Purchases/..saltrig-x1Y2z3.tarnik-partial-0123456789abc.m4r"),
        QStringLiteral("Media/Library/Videos/musicVideo/.saltrig-Qq7Rr8.mp4"),
        // Killed after the ringtone took its pending name, before its entry was saved.
        QStringLiteral("Media/Purchases/.saltrig-pending-Orphan.m4r"),
    };
    // Names close to the stale ones that must stay: no leading dot, another suffix, or a folder
    // outside the library's folders, such as Media/Other or Documents.
    const QStringList kept {
        QStringLiteral("Media/Library/Music/Song.m4a"),
        QStringLiteral("Media/Library/Music/.saltrig-notes.txt"),
        QStringLiteral("Media/Library/Music/saltrig-Ab12Cd.m4a"),
        QStringLiteral("Media/Purchases/Ringtones.plist"),
        QStringLiteral("Media/Other/.saltrig-Ab12Cd.m4a"),
        QStringLiteral("Documents/..saltrig-Ab12Cd.m4a.3k9zq1x.m4a"),
    };
    for (const QString &relative : stale + kept) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(library(relative)).path()));
        ASSERT_TRUE(media::writeFile(library(relative), "partial"));
    }
    // Killed after the entry was saved, before the file took its name: the file goes into place.
    const QString catalogue = library(QStringLiteral("Media/Purchases/Ringtones.plist"));
    ASSERT_TRUE(PropertyList::write(catalogue,
        QVariantMap { { QStringLiteral("Ringtones"),
            QVariantMap { { QStringLiteral("Saved.m4r"), QVariantMap { { QStringLiteral("Name"), QStringLiteral("Saved") } } } } } }));
    // This pending ringtone has its entry, Saved.m4r, in the catalogue, so the sweep moves it into
    // place. Orphan has no entry and is removed.
    ASSERT_TRUE(media::writeFile(library(QStringLiteral("Media/Purchases/.saltrig-pending-Saved.m4r")), "ring"));
    // A folder of such a name is nobody's partial file.
    ASSERT_TRUE(QDir().mkpath(library(QStringLiteral("Media/Library/Music/.saltrig-Folder.m4a"))));

    // The sweep is called on its own here, with no import running and no journal entry.
    service->removeStaleTemporaryFiles();

    for (const QString &relative : stale)
        EXPECT_FALSE(QFileInfo::exists(library(relative))) << relative.toStdString();
    for (const QString &relative : kept)
        EXPECT_TRUE(QFileInfo::exists(library(relative))) << relative.toStdString();
    // A folder with a partial file's name is nobody's partial file and stays.
    EXPECT_TRUE(QFileInfo(library(QStringLiteral("Media/Library/Music/.saltrig-Folder.m4a"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(library(QStringLiteral("Media/Purchases/.saltrig-pending-Saved.m4r"))));
    QFile saved(library(QStringLiteral("Media/Purchases/Saved.m4r")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("ring"));
}

TEST_F(SaltrigServiceTest, ALinkInPlaceOfALibraryFolderLeadsNoSweepNorImportOutOfTheLibrary)
{
    // The person's own folder put behind a link where the purchases, the media or the music folder
    // belongs, holding files named as the start's sweeps and the catalogue's writes look for.
    const QString tone = source(QStringLiteral("tone.wav"));
    ASSERT_TRUE(media::makeTone(tone, 1.0));
    const QStringList purchasesNames { QStringLiteral(".saltrig-pending-Old.m4r"),
        QStringLiteral("Ringtones.plist.Ab12Cd"), QStringLiteral(".saltrig-x1Y2z3.m4r"), QStringLiteral("Ring.m4r") };
    QStringList mediaNames;
    for (const QString &name : purchasesNames)
        mediaNames.append(QStringLiteral("Purchases/") + name);
    mediaNames.append(QStringLiteral("Library/Music/.saltrig-Ab12Cd.m4a"));
    const struct
    {
        const char *name;
        QString link;
        QStringList alsoNamed;
    } rows[] = {
        { "the purchases folder", QStringLiteral("Media/Purchases"), purchasesNames },
        { "the media folder", QStringLiteral("Media"), mediaNames },
        { "the music folder", QStringLiteral("Media/Library/Music"), { QStringLiteral(".saltrig-Ab12Cd.m4a") } },
    };
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row may have left Media as a folder or as a link, so both removals run
        // before the row begins.
        QDir(library(QStringLiteral("Media"))).removeRecursively();
        QFile::remove(library(QStringLiteral("Media")));
        // The decoy folder elsewhere holds the row's names. Its contents() must equal original()
        // after the sweep and again after the imports.
        const test::Decoy decoy(elsewhere.filePath(QString::fromLatin1(row.name)), row.alsoNamed);
        ASSERT_TRUE(decoy.isMade());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(library(row.link)).path()));
        // The link is made at the row's library folder, with its parent folders made first.
        ASSERT_TRUE(decoy.linkFrom(library(row.link)));

        service->removeStaleTemporaryFiles();
        EXPECT_EQ(decoy.contents(), decoy.original()) << "the start's sweep";

        // Imports give the link way to a real folder of the library's and land there.
        EXPECT_EQ(importResult(importRequest(importRequestItems({
                      ImportItem(MediaKind::ringtone, tone, Metadata(QStringLiteral("Ring"))),
                      ImportItem(MediaKind::song, tone, Metadata(QStringLiteral("Song"))),
                  }))),
            true);
        EXPECT_EQ(decoy.contents(), decoy.original()) << "the imports";
        const QFileInfo link(library(row.link));
        // After the imports, the place holds a real folder of the library's instead of the link.
        EXPECT_TRUE(link.isDir() && !link.isSymLink());
        EXPECT_TRUE(QFileInfo::exists(library(QStringLiteral("Media/Purchases/Ring.m4r"))));
        EXPECT_TRUE(QFileInfo::exists(library(QStringLiteral("Media/Library/Music/Song.m4a"))));
        EXPECT_TRUE(PropertyList::readDictionary(library(QStringLiteral("Media/Purchases/Ringtones.plist")))
                        .value_or(QVariantMap())
                        .value(QStringLiteral("Ringtones"))
                        .toMap()
                        .contains(QStringLiteral("Ring.m4r")));
    }

    // A link in the catalogue's own place: the catalogue written replaces it, and the file it
    // named keeps its content.
    const test::Decoy decoy(elsewhere.filePath(QStringLiteral("catalogue")));
    ASSERT_TRUE(decoy.isMade());
    const QString catalogue = library(QStringLiteral("Media/Purchases/Ringtones.plist"));
    ASSERT_TRUE(QFile::remove(catalogue));
    // The catalogue is replaced by a link to notes.txt in a second decoy. The ringtone write must
    // replace the link rather than write through it.
    ASSERT_TRUE(QFile::link(decoy.folder() + QStringLiteral("/notes.txt"), catalogue));
    EXPECT_EQ(importResult(importRequest(
                  importRequestItems({ ImportItem(MediaKind::ringtone, tone, Metadata(QStringLiteral("Again"))) }))),
        true);
    EXPECT_FALSE(QFileInfo(catalogue).isSymLink());
    EXPECT_TRUE(PropertyList::readDictionary(catalogue)
                    .value_or(QVariantMap())
                    .value(QStringLiteral("Ringtones"))
                    .toMap()
                    .contains(QStringLiteral("Again.m4r")));
    EXPECT_EQ(decoy.contents(), decoy.original());
}

TEST_F(SaltrigServiceTest, AnImportCutShortIsFinishedAtTheNextStartThroughTheSameChecks)
{
    const QStringList titles { QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"),
        QStringLiteral("Four") };
    QList<ImportItem> records;
    for (const QString &title : titles) {
        const QString path = source(title.toLower() + QStringLiteral(".wav"));
        ASSERT_TRUE(media::makeTone(path, 1.0));
        records.append(ImportItem(MediaKind::song, path, Metadata(title)));
    }
    const QByteArrayList items = importRequestItems(records);
    // A journal over the same folder the services use; add writes an entry as a request cut short
    // would leave it.
    const ImportJournal unfinished(journalFolder());
    const QString music = library(QStringLiteral("Media/Library/Music"));
    // A file of the user's that links in the journal lead to: the journal never writes into it.
    const QString precious = library(QStringLiteral("precious.txt"));
    const QByteArray preciousText("the only copy\n");
    ASSERT_TRUE(media::writeFile(precious, preciousText));
    // A fixed modification time catches any write to the file, even one that puts the same content
    // back.
    const QDateTime preciousTime = QDateTime::fromSecsSinceEpoch(1'000'000'000, Qt::UTC);
    {
        QFile file(precious);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(preciousTime, QFileDevice::FileModificationTime));
    }
    // Each helper replaces the journal file named by entry plus suffix: with a link to precious,
    // with a folder that holds a file and a link out, or with a FIFO.
    const auto linkInPlaceOf = [&](const QString &entry, const QString &suffix) {
        const QString name = journalFolder() + QLatin1Char('/') + entry + suffix;
        QFile::remove(name);
        ASSERT_TRUE(QFile::link(precious, name));
    };
    const auto folderInPlaceOf = [&](const QString &entry, const QString &suffix) {
        const QString name = journalFolder() + QLatin1Char('/') + entry + suffix;
        QFile::remove(name);
        ASSERT_TRUE(QDir().mkpath(name + QStringLiteral("/inner")));
        ASSERT_TRUE(media::writeFile(name + QStringLiteral("/inner/held"), "x"));
        ASSERT_TRUE(QFile::link(precious, name + QStringLiteral("/link-out")));
    };
    const auto fifoInPlaceOf = [&](const QString &entry, const QString &suffix) {
        const QString name = journalFolder() + QLatin1Char('/') + entry + suffix;
        QFile::remove(name);
        ASSERT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    };

    // What a process killed after the first two songs leaves, with the case's change.
    const int manyStarts = SaltrigService::kMaximumStartsWithoutProgress;
    struct Case
    {
        const char *name;
        std::optional<int> starts; // none: killed before the first record was finished
        std::function<void(const QString &entry)> change;
        QString notice;
        // Media is emptied before each case, so only the files this start writes are present:
        // where the progress counts One and Two as done, they are not written again, yet the
        // notice still lists them.
        QStringList written;
    };
    // "source gone meanwhile" and the case at manyStarts both end 3 of 4, with Three named and
    // Four still imported. A damaged or replaced request leaves no songs and a single notice.
    const QList<Case> cases {
        { "resumed", 0, nullptr,
            QStringLiteral("Import Complete|4 of 4 imported.\nOne.m4a\nTwo.m4a\nThree.m4a\nFour.m4a"),
            { QStringLiteral("Four.m4a"), QStringLiteral("Three.m4a") } },
        { "killed before any record", std::nullopt, nullptr,
            QStringLiteral("Import Complete|4 of 4 imported.\nOne.m4a\nTwo.m4a\nThree.m4a\nFour.m4a"),
            { QStringLiteral("Four.m4a"), QStringLiteral("One.m4a"), QStringLiteral("Three.m4a"),
                QStringLiteral("Two.m4a") } },
        { "resumed a start short of giving up", manyStarts - 1, nullptr,
            QStringLiteral("Import Complete|4 of 4 imported.\nOne.m4a\nTwo.m4a\nThree.m4a\nFour.m4a"),
            { QStringLiteral("Four.m4a"), QStringLiteral("Three.m4a") } },
        { "source gone meanwhile", 0, [&](const QString &) { QFile::remove(source(QStringLiteral("three.wav"))); },
            QStringLiteral("Import Incomplete|3 of 4 imported.\nOne.m4a\nTwo.m4a\nFour.m4a\n\nNot imported:\n"
                           "three.wav: The file is missing, or is not a regular file."),
            { QStringLiteral("Four.m4a") } },
        { "the record the process ended on each time", manyStarts, nullptr,
            QStringLiteral("Import Incomplete|3 of 4 imported.\nOne.m4a\nTwo.m4a\nFour.m4a\n\nNot imported:\n"
                           "three.wav: The import stopped each time it came to this file."),
            { QStringLiteral("Four.m4a") } },
        { "damaged journal", 0,
            [&](const QString &entry) {
                media::writeFile(
                    journalFolder() + QLatin1Char('/') + entry + QStringLiteral(".import.plist"), "<plist>");
            },
            QStringLiteral("Import Incomplete|An import that was cut short could not be finished: its record is "
                           "damaged."),
            {} },
        // How far it got is unknown: it starts over, writing its progress beside the link's target.
        { "progress a link", 0, [&](const QString &entry) { linkInPlaceOf(entry, QStringLiteral(".progress.plist")); },
            QStringLiteral("Import Complete|4 of 4 imported.\nOne.m4a\nTwo.m4a\nThree.m4a\nFour.m4a"),
            { QStringLiteral("Four.m4a"), QStringLiteral("One.m4a"), QStringLiteral("Three.m4a"),
                QStringLiteral("Two.m4a") } },
        { "request a link", 0, [&](const QString &entry) { linkInPlaceOf(entry, QStringLiteral(".import.plist")); },
            QStringLiteral("Import Incomplete|An import that was cut short could not be finished: its record is "
                           "damaged."),
            {} },
        // What another program could put in a list's place: never waited on, never left for good.
        { "progress a folder", 0,
            [&](const QString &entry) { folderInPlaceOf(entry, QStringLiteral(".progress.plist")); },
            QStringLiteral("Import Complete|4 of 4 imported.\nOne.m4a\nTwo.m4a\nThree.m4a\nFour.m4a"),
            { QStringLiteral("Four.m4a"), QStringLiteral("One.m4a"), QStringLiteral("Three.m4a"),
                QStringLiteral("Two.m4a") } },
        { "progress a FIFO", 0, [&](const QString &entry) { fifoInPlaceOf(entry, QStringLiteral(".progress.plist")); },
            QStringLiteral("Import Complete|4 of 4 imported.\nOne.m4a\nTwo.m4a\nThree.m4a\nFour.m4a"),
            { QStringLiteral("Four.m4a"), QStringLiteral("One.m4a"), QStringLiteral("Three.m4a"),
                QStringLiteral("Two.m4a") } },
        { "request a folder", 0, [&](const QString &entry) { folderInPlaceOf(entry, QStringLiteral(".import.plist")); },
            QStringLiteral("Import Incomplete|An import that was cut short could not be finished: its record is "
                           "damaged."),
            {} },
        { "request a FIFO", 0, [&](const QString &entry) { fifoInPlaceOf(entry, QStringLiteral(".import.plist")); },
            QStringLiteral("Import Incomplete|An import that was cut short could not be finished: its record is "
                           "damaged."),
            {} },
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(QDir(library(QStringLiteral("Media"))).removeRecursively());
        for (const ImportItem &record : records) {
            if (!QFile::exists(record.path)) {
                ASSERT_TRUE(media::makeTone(record.path, 1.0));
            }
        }
        // A fresh entry for the same four records on each case, with ":1.7" as add's second
        // argument.
        const std::optional<QString> entry = unfinished.add(items, QStringLiteral(":1.7"));
        ASSERT_TRUE(entry) << c.name;
        if (c.starts) {
            // The progress: two records done, naming One.m4a and Two.m4a, and the case's count of
            // starts.
            ASSERT_TRUE(unfinished.setProgress(
                *entry, { 2, { QStringLiteral("One.m4a"), QStringLiteral("Two.m4a") }, {}, *c.starts }));
        }
        if (c.change)
            c.change(*entry);
        // Writes of the journal cut short, and the progress of an import whose removal was.
        const QStringList leftovers { QStringLiteral("000000000000001-000000.import.plist.Ab12Cd"),
            QStringLiteral("000000000000002-000000.progress.plist") };
        for (const QString &name : leftovers)
            ASSERT_TRUE(media::writeFile(journalFolder() + QLatin1Char('/') + name, "<plist>"));
        ASSERT_NO_FATAL_FAILURE(
            linkInPlaceOf(QStringLiteral("000000000000003-000000"), QStringLiteral(".progress.plist")));
        notices.clear();

        // The next start: a service of its own on the same folders.
        SetUp();
        service->removeStaleTemporaryFiles();
        service->resumeUnfinishedImports();
        service->waitForImports();

        EXPECT_EQ(notices, QStringList { c.notice }) << c.name;
        QStringList written = QDir(music).entryList(QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_EQ(written, c.written) << c.name;
        // The journal folder ends empty in every case, the leftovers and the links included.
        EXPECT_EQ(treeOf(journalFolder()), QStringList {}) << c.name;
        EXPECT_EQ(media::readFile(precious), preciousText) << c.name;
        // Neither the content nor the modification time of precious may change in any case, though
        // links to it lay in the journal.
        EXPECT_EQ(QFileInfo(precious).lastModified(), preciousTime) << c.name;
    }
}

TEST_F(SaltrigServiceTest, AFolderPutInTheProgresssPlaceNeverStopsTheProgressBeingSaved)
{
    QList<ImportItem> records;
    for (const QString &title : { QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three") }) {
        const QString path = source(title.toLower() + QStringLiteral(".wav"));
        ASSERT_TRUE(media::makeTone(path, 0.5));
        records.append(ImportItem(MediaKind::song, path, Metadata(title)));
    }
    const std::optional<QString> entry
        = ImportJournal(journalFolder()).add(importRequestItems(records), QStringLiteral(":1.7"));
    ASSERT_TRUE(entry);
    const QString progress = journalFolder() + QLatin1Char('/') + *entry + QStringLiteral(".progress.plist");

    // After each record: what the journal says is done, which is where a process ended right then
    // would go on from. After the first, another program puts a folder in the progress's place.
    QList<qint64> journaled;
    SaltrigService::Environment environment;
    environment.homeDirectory = [this] { return home.path(); };
    environment.notify = [this](const QString &summary, const QString &) { notices.append(summary); };
    environment.machineIdPath = sources.filePath(QStringLiteral("machine-id"));
    environment.journalFolder = journalFolder();
    // After each record, this reads the count the progress file holds, or -1 when it cannot be
    // read. After the first record, it puts a folder in the progress file's place.
    environment.recordFinished = [&](int finished) {
        const std::optional<QVariantMap> saved = PropertyList::readDictionary(progress);
        journaled.append(saved ? saved->value(QStringLiteral("done")).toLongLong() : -1);
        if (finished == 1) {
            QFile::remove(progress);
            QDir().mkpath(progress + QStringLiteral("/inner"));
        }
    };
    service = std::make_unique<SaltrigService>(environment);
    service->removeStaleTemporaryFiles();
    service->resumeUnfinishedImports();
    service->waitForImports();

    // 1, 2, 3: the progress was saved after each record, even after the folder had taken its
    // place.
    EXPECT_EQ(journaled, (QList<qint64> { 1, 2, 3 })) << "a record landed that the journal did not count";
    EXPECT_EQ(QDir(library(QStringLiteral("Media/Library/Music"))).entryList(QDir::Files),
        (QStringList { QStringLiteral("One.m4a"), QStringLiteral("Three.m4a"), QStringLiteral("Two.m4a") }));
    // This notify keeps only the summary, so one complete import gives exactly "Import Complete".
    EXPECT_EQ(notices, QStringList { QStringLiteral("Import Complete") });
    EXPECT_EQ(treeOf(journalFolder()), QStringList {}) << "the import stays in the journal";
}

TEST_F(SaltrigServiceTest, AnImportThatOutlastsTheReplyBudgetIsAnsweredPendingAndGoesOn)
{
    const QString tone = source(QStringLiteral("slow.wav"));
    ASSERT_TRUE(media::makeTone(tone, 2.0));
    SaltrigService::Environment environment;
    environment.homeDirectory = [this] { return home.path(); };
    environment.notify = [this](const QString &summary, const QString &) { notices.append(summary); };
    // With a budget of 0 ms the answer is pending, unless the import happens to end first; both
    // replies pass below.
    environment.replyBudgetMilliseconds = 0;
    service = std::make_unique<SaltrigService>(environment);

    // The budget's timer runs on this thread's event loop, which the import
    // cannot reach before the first event is processed.
    service->waitForImports();
    const QVariantMap reply = ask(
        importRequest(importRequestItems({ ImportItem(MediaKind::song, tone, Metadata(QStringLiteral("Later"))) })));
    EXPECT_TRUE(reply == (QVariantMap { { QStringLiteral("pending"), true } })
        || reply == (QVariantMap { { QStringLiteral("result"), true } }));
    // After a pending answer the import goes on; waiting again lets it finish before the file is
    // checked.
    service->waitForImports();
    EXPECT_TRUE(QFile::exists(library(QStringLiteral("Media/Library/Music/Later.m4a"))));
    EXPECT_EQ(notices, QStringList { QStringLiteral("Import Complete") });
}

TEST_F(SaltrigServiceTest, MutatedRequestsAreAnsweredAndNeverCrashTheService)
{
    const QString tone = source(QStringLiteral("fuzz.wav"));
    ASSERT_TRUE(media::makeTone(tone, 0.5));
    Preferences::Saltrig::setShouldNotifyOnCompletion(false);
    ImportItem record(MediaKind::ringtone, tone, Metadata(QStringLiteral("Fuzz")));
    record.timeRange = MediaTimeRange::fromTimeToTime(MediaTime::fromSeconds(0.1), MediaTime::fromSeconds(0.4));
    const QByteArrayList valid = importRequestItems({ record });

    // A fixed seed gives the same 150 mutations on every run.
    std::mt19937 random(8);
    for (int round = 0; round < 150; ++round) {
        QByteArrayList items = valid;
        // One item, the envelope or the record, is picked, and 1 to 4 of its bytes are set to
        // random values.
        QByteArray &item = items[random() % items.size()];
        for (int flips = 1 + random() % 4; flips > 0; --flips)
            item[random() % item.size()] = char(random() % 256);
        const QVariantMap reply = ask(importRequest(items));
        // Whatever the damage, the reply carries a Boolean result, and ask also fails if the
        // request was answered twice.
        EXPECT_EQ(reply.value(QStringLiteral("result")).typeId(), QMetaType::Bool) << round;
    }
    // Whatever was imported stayed inside the library folders.
    for (const QString &path : treeOf(home.path()))
        EXPECT_TRUE(path == QStringLiteral("Media") || path.startsWith(QStringLiteral("Media/"))) << path.toStdString();
}

TEST_F(SaltrigServiceTest, TheIdentifierRequestAndUnknownRequests)
{
    const QString identifier
        = ask({ { QStringLiteral("identifier"), 18u } }).value(QStringLiteral("result")).toString();
    // The identifier is 40 characters, and asking again with a signed 18 gives the same one.
    EXPECT_EQ(identifier.size(), 40);
    EXPECT_EQ(ask({ { QStringLiteral("identifier"), 18 } }).value(QStringLiteral("result")).toString(), identifier);

    // Any other identifier, or 18 as a string, a double or a negative, gets an empty reply.
    for (const QVariantMap &userInfo : {
             QVariantMap {},
             QVariantMap { { QStringLiteral("identifier"), 19u } },
             QVariantMap { { QStringLiteral("identifier"), QStringLiteral("18") } },
             QVariantMap { { QStringLiteral("identifier"), 18.0 } },
             QVariantMap { { QStringLiteral("identifier"), -18 } },
         })
        EXPECT_EQ(ask(userInfo), QVariantMap {});
    // Identifier requests create nothing in the home.
    EXPECT_EQ(treeOf(home.path()), QStringList {});
}

TEST(SaltrigImporterTest, MetadataJsonBecomesTheDictionaryTheConverterWrites)
{
    // JSON names map to the dictionary's own names: genre to type, year to creationDate,
    // albumArtist to creator, podcastUrl to podcastURL. Numbers come out as qint64. The non-text
    // artist, the JSON "type" key and the JSON artwork string are not in the result; the artwork
    // comes from the second argument.
    const QJsonObject json {
        { QStringLiteral("title"), QStringLiteral("T") },
        { QStringLiteral("genre"), QStringLiteral("G") },
        { QStringLiteral("year"), 2016 },
        { QStringLiteral("albumArtist"), QStringLiteral("AA") },
        { QStringLiteral("podcastUrl"), QStringLiteral("https://example.invalid/feed") },
        { QStringLiteral("trackNumber"), 3 },
        { QStringLiteral("duration"), 1234.5 },
        { QStringLiteral("artist"), 12 }, // no text: dropped
        { QStringLiteral("type"), QStringLiteral("dictionary key, not JSON") },
        { QStringLiteral("artwork"), QStringLiteral("bm90IGhlcmU=") },
    };
    const auto dictionary = SaltrigImporter::metadataDictionary(json, QByteArray("png"));
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(*dictionary,
        (QVariantMap {
            { QStringLiteral("title"), QStringLiteral("T") },
            { QStringLiteral("type"), QStringLiteral("G") },
            { QStringLiteral("creationDate"), qint64(2016) },
            { QStringLiteral("creator"), QStringLiteral("AA") },
            { QStringLiteral("podcastURL"), QStringLiteral("https://example.invalid/feed") },
            { QStringLiteral("trackNumber"), qint64(3) },
            { QStringLiteral("duration"), 1234.5 },
            { QStringLiteral("artwork"), QByteArray("png") },
        }));
    // With neither metadata nor artwork, no dictionary is made.
    EXPECT_FALSE(SaltrigImporter::metadataDictionary(std::nullopt, std::nullopt));
}

} // namespace
} // namespace tarnik
