/*
 * Tests ImportSelection, which imports the rows chosen in edit mode and offers or makes AAC copies
 * of audio the player cannot read. SetUp installs a RecordingUserManager as the shared
 * UserManager, so each import shows up in its calls list. Tests read that list under its mutex
 * while polling. Select-all and single taps ask a worker whether each file is readable, and an
 * unreadable one stops the walk with an offer alert. convertToAAC and offerConversion write a
 * _AAC.m4a copy beside the source and relist the folder, or show a conversion error alert. Several
 * tests use EventLoopGaps to show that slow tag reads keep the GUI thread free.
 */
#include "BrowserSupport.h"
#include "Import/AACConversion.h"
#include "Browser/ImportSelection.h"

#include "Import/Metadata.h"
#include "Import/MetadataReader.h"
#include "Import/UserManager.h"
#include "Controls/Loaders/RefresherView.h"
#include "Controls/Loaders/SpinnerView.h"
#include "Controls/PassThroughView.h"
#include "Import/ImportItem.h"
#include "Import/MediaKind.h"
#include "Platform/PartialFiles.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/UI/AlertControllerAction.h"
#include "Platform/UI/BarButtonItem.h"
#include "Entries/MediaProbe.h"
#include "Support/EventLoopGaps.h"
#include "Support/GatedMediaModule.h"
#include "Support/MediaFixtures.h"
#include "Support/MediaTagFixtures.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <sys/mount.h>
#include <unistd.h>
#include <QLabel>
#include <QPushButton>
#include <QMutex>
#include <QTest>

#include "Controls/Loaders/LoaderView.h"

namespace tarnik::test {
namespace {

// Records every importMedia batch and calls the completion right away, so the import flow finishes
// without doing any real import.
class RecordingUserManager : public UserManager
{
public:
    // The lock covers only the append, so the completion never runs while the mutex is held.
    void importMedia(const QList<ImportItem> &items, std::function<void()> completion) override
    {
        {
            QMutexLocker lock(&mutex);
            calls.append(items);
        }
        completion();
    }
    // Guards calls, which the tests read from their polling lambdas.
    QMutex mutex;
    // Holds one entry per importMedia call, each being the list of items passed to that call.
    QList<QList<ImportItem>> calls;
};

class ImportSelectionTest : public BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        // The fixture keeps its own pointer so tests can inspect the recorded calls after the app
        // code has used the shared manager.
        manager = std::make_shared<RecordingUserManager>();
        UserManager::setShared(manager);
    }
    void TearDown() override
    {
        // The shared manager is cleared before the base teardown so no later code reaches this
        // fixture's recorder.
        UserManager::setShared(nullptr);
        BrowserTest::TearDown();
    }
    QStringList actionTitles(AlertController *alert)
    {
        QStringList titles;
        for (AlertControllerAction *action : alert->actions())
            titles.append(action->title());
        return titles;
    }
    // Returns nullptr when no action has that title; callers tap the result without checking it.
    AlertControllerAction *action(AlertController *alert, const QString &title)
    {
        for (AlertControllerAction *a : alert->actions())
            if (a->title() == title)
                return a;
        return nullptr;
    }
    std::shared_ptr<RecordingUserManager> manager;
};

TEST_F(ImportSelectionTest, ChosenMediaImportAsTheDestinationPicked)
{
    // b.mp3 and c.mp3 are byte copies of a.mp3, so every readable item should carry the title
    // Alpha.
    ASSERT_TRUE(media::makeTone(path(QStringLiteral("a.mp3")), 0.3, media::args({ "-metadata", "title=Alpha" })));
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("a.mp3")), path(QStringLiteral("b.mp3"))));
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("a.mp3")), path(QStringLiteral("c.mp3"))));
    auto *nav = showBrowser(dir.path());
    DirectoryViewController *level = top(nav);
    // Edit mode is required for taps to select rows; rows 0 to 2 are then tapped.
    level->toggleEditMode();
    drainMainQueue();
    for (int i = 0; i < 3; ++i)
        tapItem(level, i);
    ASSERT_EQ(level->selectedEntries().size(), 3);
    // c.mp3 is removed after it was selected, so it is still chosen but missing when the import
    // runs.
    QFile::remove(path(QStringLiteral("c.mp3"))); // vanishes before the import

    // Triggering the import button presents the sheet of destinations.
    level->importBarButtonItem()->trigger();
    settle();
    AlertController *sheet = presentedAlert(window->rootViewController());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->alertTitle(), QStringLiteral("Choose an Import destination"));
    EXPECT_EQ(actionTitles(sheet),
        (QStringList { QStringLiteral("Song"), QStringLiteral("Ringtone"), QStringLiteral("Podcast"),
            QStringLiteral("Music Video"), QStringLiteral("Movie"), QStringLiteral("TV Episode"), QStringLiteral("Cancel") }));
    // Every button's text must equal its action's title, so a test can find the button through
    // buttonFor by title.
    for (AlertControllerAction *a : sheet->actions())
        EXPECT_EQ(sheet->buttonFor(a)->text(), a->title()) << "a button reachable by its title";
    // A double click on the destination: the second press must neither import again nor bring
    // the selection mode back.
    QTest::mouseDClick(sheet->buttonFor(action(sheet, QStringLiteral("Ringtone"))), Qt::LeftButton);
    level->importSelection().importSelectedEntries(MediaKind::ringtone);
    settle();
    drainMainQueue();
    // Edit mode must end after the import and not come back after the second choice.
    EXPECT_FALSE(level->editMode());
    // A loader view must be present on the level once the import has started.
    LoaderView *loader = level->loaderView();
    ASSERT_NE(loader, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        QMutexLocker lock(&manager->mutex);
        return !manager->calls.isEmpty();
    }));
    QList<ImportItem> items;
    {
        QMutexLocker lock(&manager->mutex);
        ASSERT_EQ(manager->calls.size(), 1) << "one import however often it is chosen";
        items = manager->calls.first();
    }
    // The vanished file goes too, for the companion to name it among the files not imported.
    ASSERT_EQ(items.size(), 3);
    QStringList paths;
    for (const ImportItem &item : items) {
        EXPECT_EQ(item.mediaKind, MediaKind::ringtone);
        paths.append(item.path);
        // c.mp3 no longer exists, so its metadata is not checked.
        if (item.path == path(QStringLiteral("c.mp3")))
            continue;
        ASSERT_TRUE(item.metadata.has_value());
        EXPECT_EQ(item.metadata->title, QStringLiteral("Alpha"));
    }
    // The order of items is not part of the contract, so the paths are sorted before comparing.
    paths.sort();
    EXPECT_EQ(paths,
        (QStringList { path(QStringLiteral("a.mp3")), path(QStringLiteral("b.mp3")), path(QStringLiteral("c.mp3")) }));
}

// A chosen file with a huge tag takes the media libraries seconds to read: its tags are read on a
// worker, the window answering meanwhile, and it is imported with them beside the others.
TEST_F(ImportSelectionTest, AChosenFileWithAHugeTagImportsWhileTheWindowAnswers)
{
    ASSERT_TRUE(media::makeCrowdedMp3(path(QStringLiteral("crowded.mp3")), QStringLiteral("Crowded")));
    ASSERT_TRUE(media::makeTone(path(QStringLiteral("plain.mp3")), 0.3, media::args({ "-metadata", "title=Plain" })));
    auto *nav = showBrowser(dir.path());
    DirectoryViewController *level = top(nav);
    level->toggleEditMode();
    drainMainQueue();
    for (int i = 0; i < 2; ++i)
        tapItem(level, i);
    ASSERT_EQ(level->selectedEntries().size(), 2);
    // Emptying the metadata cache forces the tags to be read from disk again during the import.
    metadataCache().removeAllObjects();

    EventLoopGaps gaps;
    gaps.start();
    // importSelectedEntries is called directly, skipping the destination sheet.
    level->importSelection().importSelectedEntries(MediaKind::song);
    // The poll ticks 10 ms each round and allows up to 60 seconds for the crowded file.
    EXPECT_TRUE(waitUntil(
        [&] {
            tick(0.01);
            QMutexLocker lock(&manager->mutex);
            return !manager->calls.isEmpty();
        },
        std::chrono::seconds(60)));
    EXPECT_LT(gaps.longestBusyMs(), 100) << "the GUI thread read the file";
    EXPECT_LT(gaps.longestWallMs(), 1000) << "the GUI thread waited for the file";
    QMutexLocker lock(&manager->mutex);
    ASSERT_EQ(manager->calls.size(), 1);
    QStringList titles;
    for (const ImportItem &item : manager->calls.first())
        titles.append(item.metadata ? item.metadata->title.value_or(QString()) : QString());
    titles.sort();
    EXPECT_EQ(titles, (QStringList { QStringLiteral("Crowded"), QStringLiteral("Plain") }));
}

TEST_F(ImportSelectionTest, SelectAllStopsAtUnreadableAudioUntilTheOfferIsAnswered)
{
    ASSERT_TRUE(media::makeTone(path(QStringLiteral("a.mp3")), 0.3));
    ASSERT_TRUE(media::makeTone(path(QStringLiteral("b.ogg")), 0.3));
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("a.mp3")), path(QStringLiteral("c.mp3"))));
    auto *nav = showBrowser(dir.path());
    DirectoryViewController *level = top(nav);
    tick(1.0); // past the listing's own selection step, as a user's first tap always is
    level->toggleEditMode();
    drainMainQueue();
    // Select-all walks the listed files; reaching b.ogg raises the offer and pauses the walk
    // there.
    level->selectAllBarButtonItem()->trigger();
    // The walk steps on as a worker answers for each file.
    ASSERT_TRUE(waitUntil([&] {
        drainMainQueue();
        return presentedAlert(window->rootViewController()) != nullptr;
    }));
    settle();
    AlertController *offer = presentedAlert(window->rootViewController());
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->message(),
        QStringLiteral("The file \"b.ogg\" is malformed, or is not a valid instance of an audio file of its type.\n"
                       "Would you like Tarnik to attempt fixing it by creating an AAC version of it?"));
    EXPECT_EQ(actionTitles(offer), (QStringList { QStringLiteral("NO"), QStringLiteral("YES. Create it") }));
    // The count of 2 here must not change while the offer is open, after a second of ticks, or
    // after declining.
    EXPECT_EQ(level->selectedEntries().size(), 2) << "the walk waits at the offer";

    tick(1.0);
    EXPECT_EQ(level->selectedEntries().size(), 2);
    // Declining leaves b.ogg out, so the selection is a.mp3 and c.mp3.
    offer->tapAction(action(offer, QStringLiteral("NO")));
    settle();
    tick(0.5);
    EXPECT_EQ(level->selectedEntries().size(), 2);
    QStringList names;
    for (const auto &entry : level->selectedEntries())
        names.append(entry->name());
    names.sort();
    EXPECT_EQ(names, (QStringList { QStringLiteral("a.mp3"), QStringLiteral("c.mp3") }));
    QList<IndexPath> rows = level->collectionView()->indexPathsForSelectedItems();
    // Selected index paths are sorted by item, so the expected rows are items 0 and 2, skipping
    // b.ogg at item 1.
    std::sort(rows.begin(), rows.end(), [](const IndexPath &l, const IndexPath &r) { return l.item < r.item; });
    EXPECT_EQ(rows, (QList<IndexPath> { IndexPath { 0, 0 }, IndexPath { 2, 0 } })) << "the rows show what is chosen";
}

// Choosing a row asks a worker whether the player reads its file: a file slow to read leaves the
// window answering, the row is chosen at once and the offer of a copy comes with the answer.
TEST_F(ImportSelectionTest, ChoosingARowSlowToReadOffersTheCopyWhenTheFileAnswers)
{
    ASSERT_TRUE(media::makeTone(path(QStringLiteral("a.mp3")), 0.3));
    ASSERT_TRUE(media::makeTone(path(QStringLiteral("b.ogg")), 0.3));
    auto *nav = showBrowser(dir.path());
    DirectoryViewController *level = top(nav);
    tick(1.0);
    level->toggleEditMode();
    drainMainQueue();
    // Nothing known of the file: choosing it must read it.
    MediaProbe::clear();
    // The gate blocks reads of the named file until open is called; waiters counts the reads
    // currently held.
    GatedMediaModule gate;
    gate.close(QStringLiteral("b.ogg"));
    EventLoopGaps gaps;
    gaps.start();
    // Row 1 is b.ogg in the listing.
    tapItem(level, 1);
    // A waiter on the gate shows the read runs on a worker while the GUI thread goes on.
    ASSERT_TRUE(waitUntil([&] { return gate.waiters() > 0; }));
    drainMainQueue();
    // The row is already selected and no alert is shown while the read is still blocked.
    EXPECT_LT(gaps.longestWallMs(), 1000) << "the window waited for the file";
    EXPECT_EQ(level->selectedEntries().size(), 1);
    EXPECT_EQ(presentedAlert(window->rootViewController()), nullptr);

    // Once the gate opens, the read finishes and the offer is presented.
    gate.open();
    ASSERT_TRUE(waitUntil([&] {
        drainMainQueue();
        return presentedAlert(window->rootViewController()) != nullptr;
    }));
    EXPECT_EQ(presentedAlert(window->rootViewController())->message(),
        QStringLiteral("The file \"b.ogg\" is malformed, or is not a valid instance of an audio file of its type.\n"
                       "Would you like Tarnik to attempt fixing it by creating an AAC version of it?"));
}

TEST_F(ImportSelectionTest, SelectAllThenDeselectAll)
{
    ASSERT_TRUE(media::makeTone(path(QStringLiteral("a.mp3")), 0.3));
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("a.mp3")), path(QStringLiteral("b.mp3"))));
    // c.txt is not media, so select-all must choose only the two mp3 files.
    ASSERT_TRUE(touch(path(QStringLiteral("c.txt"))));
    auto *nav = showBrowser(dir.path());
    DirectoryViewController *level = top(nav);
    level->toggleEditMode();
    drainMainQueue();
    level->selectAllBarButtonItem()->trigger();
    // The walk steps on as a worker answers for each file.
    ASSERT_TRUE(waitUntil([&] {
        drainMainQueue();
        // The button title becomes Deselect All only when the walk has finished.
        return level->selectAllBarButtonItem()->title() == QStringLiteral("Deselect All");
    }));
    EXPECT_EQ(level->selectedEntries().size(), 2);
    // A second trigger clears both the model selection and the collection view's rows, and
    // disables the import button.
    level->selectAllBarButtonItem()->trigger();
    drainMainQueue();
    EXPECT_TRUE(level->selectedEntries().isEmpty());
    EXPECT_TRUE(level->collectionView()->indexPathsForSelectedItems().isEmpty());
    EXPECT_FALSE(level->importBarButtonItem()->isEnabled());
}

TEST(ConvertedPathTest, SitsBesideTheSource)
{
    // Only the extension of the file name is replaced: the dot in the folder b.c is kept, and
    // x.tar.ogg keeps .tar, giving x.tar_AAC.m4a.
    EXPECT_EQ(AACConversion::convertedPath(QStringLiteral("/a/b/Song.mp3")), QStringLiteral("/a/b/Song_AAC.m4a"));
    EXPECT_EQ(AACConversion::convertedPath(QStringLiteral("/a/b.c/Song")), QStringLiteral("/a/b.c/Song_AAC.m4a"));
    EXPECT_EQ(AACConversion::convertedPath(QStringLiteral("/a/x.tar.ogg")), QStringLiteral("/a/x.tar_AAC.m4a"));
}

TEST_F(ImportSelectionTest, ConversionWritesAPlayableCopyBesideTheSourceAndListsIt)
{
    // Three sources use three codecs and containers, each with its own title tag.
    const struct
    {
        const char *name;
        QStringList extra;
    } sources[] = {
        { "vorbis.ogg", media::args({ "-c:a", "libvorbis", "-metadata", "title=Vorbis Song" }) },
        { "opus.opus", media::args({ "-c:a", "libopus", "-metadata", "title=Opus Song" }) },
        { "flac.mka", media::args({ "-c:a", "flac", "-metadata", "title=Flac Song" }) },
    };
    for (const auto &source : sources)
        ASSERT_TRUE(media::makeTone(path(QString::fromLatin1(source.name)), 0.5, source.extra)) << source.name;
    // A stale vorbis_AAC.m4a holding plain text must be replaced; the later hasAudioTrack check
    // shows the new copy is real audio.
    ASSERT_TRUE(media::writeFile(path(QStringLiteral("vorbis_AAC.m4a")), "an older copy"));
    auto *nav = showBrowser(dir.path());
    DirectoryViewController *level = top(nav);
    for (const auto &source : sources) {
        const QString name = QString::fromLatin1(source.name);
        const QByteArray before = media::readFile(path(name));
        std::shared_ptr<Entry> entry;
        for (const auto &candidate : level->entryViewModelController().exportableEntries())
            if (candidate->name() == name)
                entry = candidate;
        ASSERT_NE(entry, nullptr) << source.name;
        // appliedListings counts folder listings; waitForListing waits for the count to grow past
        // this value, which marks the relist after the copy.
        const int listings = level->appliedListings();
        level->importSelection().convertToAAC(entry);
        const bool relisted = waitForListing(level, listings);
        AlertController *failure = presentedAlert(window->rootViewController());
        // On failure, the message of any presented alert is added to the output.
        ASSERT_TRUE(relisted) << source.name << " " << (failure ? failure->message().toStdString() : std::string());
        const QString copy = AACConversion::convertedPath(path(name));
        const MediaAsset asset(copy);
        EXPECT_TRUE(asset.hasAudioTrack()) << source.name;
        // The copy keeps its source's tags where the tag reader reads them (it has no Matroska support,
        // so that copy takes its title from the file name).
        const Metadata copied = Metadata::fromDictionary(MetadataReader::metadataDictionary(copy));
        if (!name.endsWith(QLatin1String(".mka"))) {
            // mid(6) removes the six characters of the title= prefix, so title=Vorbis Song becomes
            // Vorbis Song.
            EXPECT_EQ(copied.title.value_or(QString()), source.extra.last().mid(6)) << source.name;
        }
        QFile original(path(name));
        original.open(QIODevice::ReadOnly);
        EXPECT_EQ(original.readAll(), before) << "the source is never changed";
        bool listed = false;
        for (const QString &file : level->entryViewModelController().files())
            listed = listed || file == QFileInfo(copy).fileName();
        EXPECT_TRUE(listed) << source.name;
    }
    // Hidden files are included so that a partial copy of any name is caught.
    for (const QString &file : QDir(dir.path()).entryList(QDir::Hidden | QDir::Files))
        EXPECT_FALSE(PartialFiles::isPartialName(file)) << "no partial copies are left: " << file.toStdString();
}

TEST_F(ImportSelectionTest, AConversionOnAFullDiskSaysSoAndLeavesNothing)
{
    // The folder is a small file system of its own, filled up but for the song.
    QTemporaryDir small;
    // Because of short-circuiting, the 128 KiB tmpfs is mounted only when running as root; any
    // other case skips the test.
    if (::geteuid() != 0 || ::mount("tmpfs", QFile::encodeName(small.path()).constData(), "tmpfs",
                                MS_NOSUID | MS_NODEV, "size=128k") != 0)
        GTEST_SKIP() << "a small file system of its own needs root";
    // The guard detaches the mount on every exit path, including a failed ASSERT.
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(small.path()).constData(), MNT_DETACH); });
    const QString song = small.filePath(QStringLiteral("full.ogg"));
    ASSERT_TRUE(media::makeTone(song, 1.0, media::args({ "-c:a", "libvorbis", "-metadata", "title=Full Song" })));
    {
        QFile filler(small.filePath(QStringLiteral(".filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // 4096-byte blocks are written until a write comes up short or a flush fails, which leaves
        // the file system full.
        while (filler.write(block) == block.size() && filler.flush()) { }
    }
    auto *nav = showBrowser(small.path());
    DirectoryViewController *level = top(nav);
    std::shared_ptr<Entry> entry;
    for (const auto &candidate : level->entryViewModelController().exportableEntries())
        if (candidate->name() == QStringLiteral("full.ogg"))
            entry = candidate;
    ASSERT_NE(entry, nullptr);
    level->importSelection().convertToAAC(entry);
    ASSERT_TRUE(waitUntil([&] { return presentedAlert(window->rootViewController()) != nullptr; }, std::chrono::seconds(30)));
    AlertController *alert = presentedAlert(window->rootViewController());
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("Convertion Error"));
    EXPECT_EQ(alert->message(), QStringLiteral("The disk is full. Free some space and try again."));
    alert->dismiss(false);
    tick(1.0);
    // Only the filler and the source may remain: no converted copy and no partial file.
    EXPECT_EQ(QDir(small.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        QStringList({ QStringLiteral(".filler"), QStringLiteral("full.ogg") }));
}

TEST_F(ImportSelectionTest, AFileWithoutAudioOrMetadataIsRefused)
{
    ASSERT_TRUE(media::makeVideo(path(QStringLiteral("silent.mp4")), 0.5, false));
    ASSERT_TRUE(media::makeTone(path(QStringLiteral("tone.ogg")), 0.5, media::args({ "-c:a", "libvorbis" })));
    ASSERT_TRUE(media::writeFile(path(QStringLiteral("notes.txt")), "text"));
    // Files with no tags at all.
    ASSERT_TRUE(media::makeTone(path(QStringLiteral("blank.ogg")), 0.5, media::args({ "-c:a", "libvorbis", "-map_metadata", "-1" })));
    ASSERT_TRUE(media::makeVideo(path(QStringLiteral("blank.mp4")), 0.5, false));
    auto *nav = showBrowser(dir.path());
    DirectoryViewController *level = top(nav);
    // notes.txt is not exportable, so the four media files are the whole list.
    ASSERT_EQ(level->entryViewModelController().exportableEntries().size(), 4);
    const auto listed = [&](const QString &name) -> std::shared_ptr<Entry> {
        for (const auto &entry : level->entryViewModelController().exportableEntries())
            if (entry->name() == name)
                return entry;
        return nullptr;
    };
    // An entry whose metadata never load (a plain file's, whose update does nothing).
    const auto unloaded = [&](const QString &name) {
        // The entry is built directly, never loads its metadata, and is typed regular.
        return std::make_shared<Entry>(path(name), name, EntryType::regular, IndexPath { 0, 0 });
    };
    // An entry whose record loaded but holds no field at all: nothing for the copy to carry.
    const auto emptied = [&](const QString &name) {
        std::shared_ptr<Entry> entry = listed(name);
        if (entry) {
            // The no-op update is followed by an empty Metadata, so the record counts as loaded
            // but holds no field.
            entry->updateMetadata([](const std::shared_ptr<Entry> &) { });
            entry->setMetadata(Metadata());
        }
        return entry;
    };
    struct Case
    {
        const char *what;
        std::shared_ptr<Entry> entry;
        QString message;
    };
    const Case cases[] = {
        // Its metadata load (the name gives a title), so the missing audio is what is said.
        { "a video without audio", listed(QStringLiteral("silent.mp4")), QStringLiteral("This file has no audio tracks.") },
        // The metadata check comes second and its message replaces the first.
        { "neither audio nor metadata", unloaded(QStringLiteral("notes.txt")), QStringLiteral("No metadata found.") },
        { "audio without metadata", unloaded(QStringLiteral("tone.ogg")), QStringLiteral("No metadata found.") },
        // Not converted under the title and artist the row shows instead.
        { "untagged audio, a record with no field", emptied(QStringLiteral("blank.ogg")), QStringLiteral("No metadata found.") },
        { "no audio, a record with no field", emptied(QStringLiteral("blank.mp4")), QStringLiteral("No metadata found.") },
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(c.entry) << c.what;
        // For each case, the alert must appear, be dismissed, and be gone before the next case
        // starts.
        level->importSelection().convertToAAC(c.entry);
        ASSERT_TRUE(waitUntil([&] { return presentedAlert(window->rootViewController()) != nullptr; })) << c.what;
        AlertController *alert = presentedAlert(window->rootViewController());
        EXPECT_EQ(alert->alertTitle(), QStringLiteral("Convertion Error")) << c.what;
        EXPECT_EQ(alert->message(), c.message) << c.what;
        alert->dismiss(false);
        tick(1.0);
        ASSERT_TRUE(waitUntil([&] { return presentedAlert(window->rootViewController()) == nullptr; })) << c.what;
    }
    // No refused case may leave a converted copy behind.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("silent_AAC.m4a"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("tone_AAC.m4a"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("blank_AAC.m4a"))));
}

// The AAC copy of a file slow to read (a tag of ten thousand user-text frames) takes its tags from a
// worker: the window answers from the tap on the offer's "YES" to the listed copy, which has them.
// The GUI thread still handles the loaded entry's tags, about a tenth of a second for ten thousand
// of them: under the sanitizers, which slow that handling more than the gaps' scale allows, the
// tag holds half as many frames (still seconds of reading on the worker).
TEST_F(ImportSelectionTest, TheCopyOfAFileSlowToReadIsMadeWhileTheWindowAnswers)
{
    // The tag holds 10000 frames normally and 5000 under the sanitizers.
    const int frames = EventLoopGaps::kUnderSanitizers ? 5000 : 10000;
    ASSERT_TRUE(media::makeCrowdedTagMp3(path(QStringLiteral("crowded.mp3")), QStringLiteral("Crowded"), frames, 0.5));
    auto *nav = showBrowser(dir.path());
    DirectoryViewController *level = top(nav);
    ASSERT_EQ(level->entryViewModelController().exportableEntries().size(), 1);
    // An entry whose tags nobody has read yet, as a row's may be.
    const std::shared_ptr<Entry> entry = level->entryViewModelController().exportableEntries().first()->unloadedCopy();
    metadataCache().removeAllObjects();
    // offerConversion presents the offer directly, without any selection walk.
    level->importSelection().offerConversion(entry);
    settle();
    AlertController *offer = presentedAlert(window->rootViewController());
    ASSERT_NE(offer, nullptr);

    const int listings = level->appliedListings();
    EventLoopGaps gaps;
    gaps.start();
    // Measurement starts before the tap, so it spans everything from YES to the relist.
    offer->tapAction(action(offer, QStringLiteral("YES. Create it")));
    const bool relisted = waitUntil(
        [&] {
            tick(0.01);
            return level->appliedListings() > listings;
        },
        std::chrono::seconds(60));
    // The main queue is drained before the gaps and alerts are read.
    drainMainQueue();
    EXPECT_LT(gaps.longestBusyMs(), 100) << "the GUI thread read the file";
    EXPECT_LT(gaps.longestWallMs(), 1000) << "the GUI thread waited for the file";
    AlertController *failure = presentedAlert(window->rootViewController());
    ASSERT_TRUE(relisted) << (failure ? failure->message().toStdString() : std::string());
    const Metadata copied = Metadata::fromDictionary(
        MetadataReader::metadataDictionary(AACConversion::convertedPath(path(QStringLiteral("crowded.mp3")))));
    EXPECT_EQ(copied.title, QStringLiteral("Crowded"));
}

TEST_F(ImportSelectionTest, TheCopyOfAFilePlayedBeforeCarriesAllItsTags)
{
    const QString source = path(QStringLiteral("tagged.ogg"));
    ASSERT_TRUE(media::makeTone(source, 0.5,
        media::args({ "-c:a", "libvorbis", "-metadata", "title=Tagged Song", "-metadata", "album=The Album",
            "-metadata", "date=1999", "-metadata", "genre=Jazz" })));
    const QString cover = path(QStringLiteral(".cover.png"));
    ASSERT_TRUE(media::makePicture(cover, 24, 12, QStringLiteral("blue")));
    QFile coverFile(cover);
    ASSERT_TRUE(coverFile.open(QIODevice::ReadOnly));
    // Picture type 3 is the front cover in the Xiph picture block types.
    ASSERT_TRUE(media::addXiphPictures(source, { media::TypedPicture { coverFile.readAll(), 3 } }));
    auto *nav = showBrowser(dir.path());
    DirectoryViewController *level = top(nav);
    ASSERT_EQ(level->entryViewModelController().exportableEntries().size(), 1);
    const std::shared_ptr<Entry> listed = level->entryViewModelController().exportableEntries().first();

    // Played before: another entry for the same file loaded the metadata, and the listed one
    // is answered with that entry from the cache.
    auto played = std::make_shared<Entry>(source, QStringLiteral("tagged.ogg"), EntryType::exportable, IndexPath { 0, 0 });
    // The album is read right after this call returns, so by then this load has filled played's
    // metadata.
    played->updateMetadata([](const std::shared_ptr<Entry> &) {});
    ASSERT_EQ(played->metadata()->albumName, QStringLiteral("The Album"));

    const int listings = level->appliedListings();
    level->importSelection().convertToAAC(listed);
    const bool relisted = waitForListing(level, listings);
    AlertController *failure = presentedAlert(window->rootViewController());
    ASSERT_TRUE(relisted) << (failure ? failure->message().toStdString() : std::string());
    const Metadata copied
        = Metadata::fromDictionary(MetadataReader::metadataDictionary(AACConversion::convertedPath(source)));
    EXPECT_EQ(copied.title, QStringLiteral("Tagged Song"));
    EXPECT_EQ(copied.albumName, QStringLiteral("The Album"));
    EXPECT_EQ(copied.genre, QStringLiteral("Jazz"));
    EXPECT_EQ(copied.year, 1999);
    ASSERT_TRUE(copied.artwork.has_value());
    // The artwork must carry over intact, still decoding to 24 by 12.
    EXPECT_EQ(QImage::fromData(*copied.artwork).size(), QSize(24, 12));
}

} // namespace
} // namespace tarnik::test
