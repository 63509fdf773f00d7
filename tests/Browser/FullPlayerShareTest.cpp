// The full player's share button opens the share sheet of the playing entry over the full
// player, from whichever browser level is on top.

#include "BrowserSupport.h"
#include "ImportEditor/ImportActivity.h"
#include "ImportEditor/ImportViewController.h"
#include "Platform/UI/Activity.h"
#include "Platform/UI/ActivityViewController.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Storyboard.h"
#include "Browser/EntryImageView.h"
#include "Entries/EntryViewModel.h"
#include "Entries/MediaProbe.h"
#include "Import/ImportItem.h"
#include "Platform/UI/AlertControllerAction.h"
#include "Support/MediaFixtures.h"
#include "Support/EventLoopGaps.h"
#include "Support/GatedMediaModule.h"
#include "Support/MediaTagFixtures.h"

#include <QFile>
#include <QLabel>

#include <QToolButton>

namespace tarnik::test {
namespace {

// Gives the test host a share button and registers the import editor's factory, so the sheet
// offers the import actions; TearDown unregisters it and clears the playing entry so later tests
// start without them.
class FullPlayerShareTest : public BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        // host.shareButton points at the fixture's own button, which lives as long as the fixture;
        // clicking it is how each test asks the player to share.
        host.shareButton = &shareButton;
        // The import actions show only when the editor they open exists.
        Storyboard::registerFactory(
            MainStoryboard::kName, ImportActivity::editorIdentifier, [] { return new ImportViewController; });
    }
    void TearDown() override
    {
        Storyboard::unregisterFactory(MainStoryboard::kName, ImportActivity::editorIdentifier);
        host.current.reset();
        BrowserTest::TearDown();
    }
    // Shows the browser, then a stand-in for the full player over it.
    DirectoryViewController *showBrowserAndPlayer()
    {
        DirectoryNavigationController *nav = showBrowser(dir.path());
        auto *player = new ViewController;
        nav->present(player, false);
        settle();
        // host.player tells the share path which screen to present over.
        host.player = player;
        return top(nav);
    }
    // Searches the level's exportable entries by file name, returning null when none matches,
    // which the callers assert against.
    std::shared_ptr<Entry> entryNamed(DirectoryViewController *level, const QString &name)
    {
        for (const auto &entry : level->entryViewModelController().exportableEntries())
            if (entry->name() == name)
                return entry;
        return nullptr;
    }
    // Clicks the share button and lets the entry's metadata load.
    ViewController *clickShare(std::chrono::milliseconds wait = std::chrono::seconds(5))
    {
        shareButton.click();
        // The wait ends once the player presents something or the timeout passes; queued work and
        // presentation are then run so the result is final.
        waitUntil([&] { return host.player && host.player->presentedViewController(); }, wait);
        drainMainQueue();
        settle();
        // Null when no player is set or nothing was presented, which is how a test sees that the
        // click did nothing.
        return host.player ? host.player->presentedViewController() : nullptr;
    }

    QToolButton shareButton;
};

// A readable mp3 gets the activity sheet over the player, and its first five activities must be
// the app's own, in this order, ahead of any others.
TEST_F(FullPlayerShareTest, ThePlayingSongGetsItsSheetOverThePlayer)
{
    ASSERT_TRUE(media::makeTone(path(QStringLiteral("song.mp3")), 0.3, media::args({ "-metadata", "title=Tune" })));
    DirectoryViewController *level = showBrowserAndPlayer();
    host.current = entryNamed(level, QStringLiteral("song.mp3"));
    ASSERT_NE(host.current, nullptr);

    auto *sheet = qobject_cast<ActivityViewController *>(clickShare());
    ASSERT_NE(sheet, nullptr);
    QStringList titles;
    for (Activity *activity : sheet->shownActivities())
        titles << activity->activityTitle();
    const QStringList ours { QStringLiteral("Import to Music"), QStringLiteral("Import as Ringtone"),
        QStringLiteral("Import as Podcast"), QStringLiteral("Preview"), QStringLiteral("Open In...") };
    EXPECT_EQ(titles.mid(0, ours.size()), ours);
}

// An ogg Vorbis file gets an alert instead of the sheet, and the alert's message names the file as
// malformed.
TEST_F(FullPlayerShareTest, UnreadableAudioGetsTheConversionOfferOverThePlayer)
{
    ASSERT_TRUE(media::makeTone(path(QStringLiteral("song.ogg")), 0.3, media::args({ "-c:a", "libvorbis" })));
    DirectoryViewController *level = showBrowserAndPlayer();
    host.current = entryNamed(level, QStringLiteral("song.ogg"));
    ASSERT_NE(host.current, nullptr);

    auto *offer = qobject_cast<AlertController *>(clickShare());
    ASSERT_NE(offer, nullptr);
    EXPECT_FALSE(qobject_cast<ActivityViewController *>(offer));
    EXPECT_TRUE(offer->message().startsWith(QStringLiteral("The file \"song.ogg\" is malformed")));
}

// A file with a huge tag takes the media libraries seconds to read: its sheet, from its row or
// over the player, comes once a worker has read it, the window answering all the while.
TEST_F(FullPlayerShareTest, AFileWithAHugeTagGetsItsSheetWhileTheWindowAnswers)
{
    ASSERT_TRUE(media::makeCrowdedMp3(path(QStringLiteral("crowded.mp3")), QStringLiteral("Crowded")));
    DirectoryNavigationController *nav = showBrowser(dir.path());
    DirectoryViewController *level = top(nav);
    const std::shared_ptr<Entry> listed = entryNamed(level, QStringLiteral("crowded.mp3"));
    ASSERT_NE(listed, nullptr);
    // Each case asks for the sheet one way and returns the screen the sheet should appear over.
    struct Case
    {
        const char *what;
        std::function<ViewController *()> tap; // the screen the sheet comes over
    };
    const Case cases[] = {
        { "from its row",
            [&]() -> ViewController * {
                // Taps the first row's accessory as its cell would, passing the cell shown at item
                // 0.
                level->accessoryButtonTapped(level->entryViewModelController().viewModel(0)->identifier(),
                    dynamic_cast<EntryCell *>(level->collectionView()->cellForItem(IndexPath { 0, 0 })));
                return level;
            } },
        { "over the player",
            [&]() -> ViewController * {
                auto *player = new ViewController;
                nav->present(player, false);
                settle();
                host.player = player;
                // An entry loaded by nothing yet, as the row's may be by now.
                host.current = listed->unloadedCopy();
                shareButton.click();
                return player;
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both caches are emptied, so each case reads the file afresh instead of reusing the
        // previous case's result.
        metadataCache().removeAllObjects();
        MediaProbe::clear();
        // The file's read stalls until the gate opens, as on a share that hangs: a GUI thread
        // that read it is caught by the thread it reads on, and would be held for seconds.
        GatedMediaModule gate;
        gate.close(QStringLiteral("crowded.mp3"));
        // Records how long the event loop goes without running from here until the sheet shows.
        EventLoopGaps gaps;
        gaps.start();
        ViewController *presenter = c.tap();
        ActivityViewController *sheet = nullptr;
        const auto sheetShows = [&] {
            sheet = qobject_cast<ActivityViewController *>(presenter->presentedViewController());
            return sheet != nullptr;
        };
        // First waits until a reader is held at the gate, ticking the virtual clock so timed steps
        // keep running; the sheet must not be up yet.
        EXPECT_TRUE(waitUntil(
            [&] {
                tick(0.01);
                return gate.waiters() > 0;
            },
            std::chrono::seconds(60)));
        EXPECT_FALSE(sheetShows()) << "the sheet came before the file was read";
        gate.open();
        // With the gate open the read completes, and the sheet should follow.
        EXPECT_TRUE(waitUntil(
            [&] {
                tick(0.01);
                return sheetShows();
            },
            std::chrono::seconds(60)));
        EXPECT_EQ(gate.guiThreadReads(), 0) << "the GUI thread read the file";
        // A GUI thread that waited on the file's read would be held for the gate's ten seconds.
        EXPECT_LT(gaps.longestWallMs(), 2000) << "the GUI thread waited for the file";
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->shownActivities().value(0)->activityTitle(), QStringLiteral("Import to Music"));
        // The sheet is dismissed and settled so the next case presents over a clear screen.
        sheet->dismiss(false);
        settle();
    }
}

// In two situations the share does nothing: with no playing entry, and when showShareOptions is
// called on a level no longer on top. Once an entry plays, the top level presents the sheet.
TEST_F(FullPlayerShareTest, NothingWithoutAPlayingEntryOrFromALevelBelowTheTop)
{
    ASSERT_TRUE(media::makeTone(path(QStringLiteral("song.mp3")), 0.3));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("deeper")));
    DirectoryNavigationController *nav = showBrowser(dir.path());
    DirectoryViewController *first = top(nav);
    const std::shared_ptr<Entry> song = entryNamed(first, QStringLiteral("song.mp3"));
    ASSERT_NE(song, nullptr);
    tapItem(first, 0); // folders come first
    settle();
    DirectoryViewController *second = top(nav);
    ASSERT_NE(second, first);
    ASSERT_EQ(second->directory(), path(QStringLiteral("deeper")));
    // The deeper level's listing must be in before it can answer the share.
    waitForListing(second);
    auto *player = new ViewController;
    nav->present(player, false);
    settle();
    host.player = player;

    // A short wait suffices, since nothing is expected to appear.
    EXPECT_EQ(clickShare(std::chrono::milliseconds(300)), nullptr) << "no playing entry";
    host.current = song;
    first->showShareOptions();
    // This wait is expected to time out; a sheet from the lower level would show over the player.
    waitUntil([&] { return player->presentedViewController() != nullptr; }, std::chrono::milliseconds(300));
    EXPECT_EQ(player->presentedViewController(), nullptr) << "a level below the top stays quiet";
    EXPECT_TRUE(qobject_cast<ActivityViewController *>(clickShare())) << "the top level answers";
}


// A file retagged on disk after it was listed must, after a refresh, show its new title and cover
// on its row and in the import editor, not what the first load read.
TEST_F(FullPlayerShareTest, AfterAPullARetaggedFilesRowAndImportEditorShowItsNewTags)
{
    const QString song = path(QStringLiteral("song.mp3"));
    const QString cover = path(QStringLiteral(".cover.png"));
    ASSERT_TRUE(media::makePicture(cover, 40, 40, QStringLiteral("red")));
    ASSERT_TRUE(media::makeToneWithCover(song, cover, 0.3, media::args({ "-metadata", "title=Before" })));
    DirectoryNavigationController *nav = showBrowser(dir.path());
    DirectoryViewController *level = top(nav);
    const auto rowShown = [&](const QString &title) {
        return waitUntil([&] {
            settle();
            auto *cell = dynamic_cast<EntryCell *>(level->collectionView()->cellForItem(IndexPath { 0, 0 }));
            return cell && cell->title()->text() == title;
        });
    };
    ASSERT_TRUE(rowShown(QStringLiteral("Before")));
    // Its metadata loaded too, as the share sheet loads them.
    entryNamed(level, QStringLiteral("song.mp3"))->updateMetadata([](const std::shared_ptr<Entry> &) {});

    // The new cover is 60 by 30, unlike the 40 by 40 original, so its size tells which cover is in
    // use.
    const QByteArray newCover = [&] {
        const QString file = path(QStringLiteral(".new.jpg"));
        media::makePicture(file, 60, 30, QStringLiteral("blue"));
        return media::readFile(file);
    }();
    ASSERT_FALSE(newCover.isEmpty());
    // TIT2 is the ID3 title frame and APIC the attached picture.
    ASSERT_TRUE(media::writeId3Frames(song, { { "TIT2", QStringLiteral("After") }, { "APIC", newCover } }));

    // The count taken before refresh lets waitForListing tell the refreshed listing from the
    // earlier ones.
    const int listings = level->appliedListings();
    level->refresh();
    tick(1.0);
    ASSERT_TRUE(waitForListing(level, listings));
    ASSERT_TRUE(rowShown(QStringLiteral("After")));
    auto *cell = dynamic_cast<EntryCell *>(level->collectionView()->cellForItem(IndexPath { 0, 0 }));
    ASSERT_NE(cell, nullptr);
    // The 60 by 30 cover keeps its 2:1 shape when fitted; a 100 by 100 picture size, for example,
    // would give 100 by 50.
    EXPECT_EQ(level->entryViewModelController().viewModel(0)->image().size(),
        QSize(60, 30).scaled(cell->picturePixelSize(), Qt::KeepAspectRatio))
        << "the new cover, fitted into the cell";

    level->accessoryButtonTapped(level->entryViewModelController().viewModel(0)->identifier(), cell);
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return qobject_cast<ActivityViewController *>(level->presentedViewController()) != nullptr;
    }));
    auto *sheet = qobject_cast<ActivityViewController *>(level->presentedViewController());
    ASSERT_FALSE(sheet->shownActivities().isEmpty());
    // Finds the Import to Music action by its title and taps it, as a user would on the sheet.
    AlertControllerAction *importToMusic = nullptr;
    for (AlertControllerAction *action : sheet->actions())
        if (action->title() == QStringLiteral("Import to Music"))
            importToMusic = action;
    ASSERT_NE(importToMusic, nullptr);
    sheet->tapAction(importToMusic);
    ImportViewController *editor = nullptr;
    // The editor arrives as the first controller of a navigation controller presented over the
    // level.
    ASSERT_TRUE(waitUntil([&] {
        tick(0.1);
        auto *navigation = qobject_cast<NavigationController *>(level->presentedViewController());
        editor = navigation && !navigation->viewControllers().isEmpty()
            ? qobject_cast<ImportViewController *>(navigation->viewControllers().first())
            : nullptr;
        return editor != nullptr;
    }));
    // The editor's presentation runs to its end, which ends the sheet's import activity too.
    tick(0.5);
    ASSERT_TRUE(editor->importItem().has_value());
    ASSERT_TRUE(editor->importItem()->metadata.has_value());
    // The import item must carry the retagged title After and the 60 by 30 cover, not the first
    // load's Before and 40 by 40 picture.
    EXPECT_EQ(editor->importItem()->metadata->title, QStringLiteral("After"));
    EXPECT_EQ(editor->importItem()->metadata->artworkImage().size(), QSize(60, 30));
}

} // namespace
} // namespace tarnik::test
