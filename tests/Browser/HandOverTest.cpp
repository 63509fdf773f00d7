/*
 * Tests how a directory level hands a single file to the import editor. The fixture registers a
 * storyboard factory so that presenting the editor identifier builds an ImportViewController.
 * editorItem finds that editor as the root of a navigation controller presented by the level or by
 * the level's own navigation controller. Each test writes files under the test directory or the
 * inbox, then calls importReceivedFile or importHandOver. It then ticks and drains the main queue
 * until the editor's item appears, or until it is clear that no editor appeared. The cases cover
 * refused inputs, the item's kind and isOpenIn flag, the AAC copy offer, the copy loader, a reused
 * inbox name and a huge tag read while the window keeps answering.
 */
#include "Controls/Loaders/LoaderView.h"
#include "ImportEditor/ImportViewController.h"
#include "BrowserSupport.h"
#include "Import/AACConversion.h"
#include "Import/ImportItem.h"
#include "ImportEditor/ImportActivity.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Storyboard.h"
#include "Shell/IncomingDocuments.h"
#include "Import/Metadata.h"
#include "Support/EventLoopGaps.h"
#include "Support/MediaFixtures.h"
#include "Support/MediaTagFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <sys/stat.h>

namespace tarnik::test {
namespace {

class HandOverTest : public BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        // The factory must be registered before any test shows the browser, or presenting the
        // editor would not build an ImportViewController.
        Storyboard::registerFactory(
            MainStoryboard::kName, ImportActivity::editorIdentifier, [] { return new ImportViewController; });
    }
    void TearDown() override
    {
        // Teardown runs in reverse order: the factory goes first, then the base fixture, so the
        // next test starts without it.
        Storyboard::unregisterFactory(MainStoryboard::kName, ImportActivity::editorIdentifier);
        BrowserTest::TearDown();
    }
    // The item the editor was opened with, if it was.
    static std::optional<ImportItem> editorItem(ViewController *level)
    {
        // The level itself is checked first; its navigation controller is asked only when the
        // level presents nothing.
        ViewController *shown = level->presentedViewController();
        if (!shown && level->navigationController())
            shown = level->navigationController()->presentedViewController();
        // Only a presented NavigationController counts, so an alert shown instead of the editor
        // yields nullopt.
        auto *navigation = qobject_cast<NavigationController *>(shown);
        if (!navigation || navigation->viewControllers().isEmpty())
            return std::nullopt;
        auto *editor = qobject_cast<ImportViewController *>(navigation->viewControllers().first());
        // If the navigation root is some other controller, the result is nullopt rather than a
        // crash.
        return editor ? editor->importItem() : std::nullopt;
    }
};

TEST_F(HandOverTest, OnlyReadableFilesOpenTheEditor)
{
    // A FIFO, a folder, a missing path and an empty file all carry an .mp3 name, so the extension
    // alone must not admit any of them; mkfifo returns 0 on success.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe.mp3"))).constData(), 0644), 0);
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("folder.mp3"))));
    QFile empty(path(QStringLiteral("empty.mp3")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    auto *nav = showBrowser(dir.path());
    DirectoryViewController *level = top(nav);
    const QStringList refused { path(QStringLiteral("pipe.mp3")), path(QStringLiteral("folder.mp3")),
        path(QStringLiteral("missing.mp3")),
        // No media and no picture: a plain file has no metadata to import.
        path(QStringLiteral("empty.mp3")) };
    // Each refused path goes through both entry points, and after a second of ticks no editor may
    // be shown; the path is streamed into any failure message.
    for (const QString &file : refused) {
        level->importReceivedFile(file);
        level->importHandOver({ { QStringLiteral("filePath"), file } }, MediaKind::song);
        tick(1.0);
        EXPECT_FALSE(editorItem(level).has_value()) << qPrintable(file);
    }
    // A hand-over dictionary with no filePath key at all must also leave the editor closed.
    level->importHandOver({ { QStringLiteral("title"), QStringLiteral("No path") } }, MediaKind::song);
    tick(1.0);
    EXPECT_FALSE(editorItem(level).has_value());
}

TEST_F(HandOverTest, AHandOverOpensTheEditorWithItsKindAndNeverMarksTheUsersFileForDeletion)
{
    // An 8 by 8 PNG has no audio, yet per this test a picture is enough for a hand-over to open
    // the editor.
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(path(QStringLiteral("pic.png"))));
    auto *nav = showBrowser(dir.path());
    DirectoryViewController *level = top(nav);
    level->importHandOver({ { QStringLiteral("filePath"), path(QStringLiteral("pic.png")) } }, MediaKind::ringtone);
    tick(1.0);
    // Each poll runs the queued main-thread work before looking for the editor.
    ASSERT_TRUE(waitUntil([&] {
        drainMainQueue();
        return editorItem(level).has_value();
    }));
    const ImportItem item = *editorItem(level);
    EXPECT_EQ(item.mediaKind, MediaKind::ringtone);
    EXPECT_EQ(item.path, path(QStringLiteral("pic.png")));
    // isOpenIn false means the editor treats the handed-over file as the user's own and does not
    // delete it on Cancel.
    EXPECT_FALSE(item.isOpenIn);
}

TEST_F(HandOverTest, AReceivedFileOutsideTheInboxIsNotTheEditorsToDelete)
{
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(path(QStringLiteral("pic.png"))));
    auto *nav = showBrowser(dir.path());
    DirectoryViewController *level = top(nav);
    // This file lives in the test folder, not the inbox, so the item gets the default song kind
    // and isOpenIn stays false.
    level->importReceivedFile(path(QStringLiteral("pic.png")));
    tick(1.0);
    ASSERT_TRUE(waitUntil([&] {
        drainMainQueue();
        return editorItem(level).has_value();
    }));
    EXPECT_EQ(editorItem(level)->mediaKind, MediaKind::song);
    EXPECT_FALSE(editorItem(level)->isOpenIn);
}


// A file handed over ends in the editor with its tags, whatever its format: one the player reads
// opens at once, one it cannot read (Ogg Vorbis, Opus) is offered the AAC copy and, once the user
// accepts, the hand-over goes on with the copy, as the kind it came with.
TEST_F(HandOverTest, HandedOverFilesEndInTheEditorWithTheirTags)
{
    namespace media = test::media;
    // The sources are written into the inbox, so a received document counts as an inbox copy and
    // gets isOpenIn true.
    const QString inbox = Preferences::inboxPath();
    ASSERT_TRUE(QDir().mkpath(inbox));
    // codec holds the encoder arguments, converted says whether an AAC offer must come first,
    // viaScheme picks importHandOver over importReceivedFile, and kind is the expected media kind.
    struct Case
    {
        const char *name;
        QStringList codec;
        bool converted;
        bool viaScheme;
        MediaKind kind;
    };
    // Three cases are received documents of kind song; the scheme case uses ringtone, to show that
    // the kind survives the conversion.
    const Case cases[] = {
        { "vorbis.ogg", media::args({ "-c:a", "libvorbis" }), true, false, MediaKind::song },
        { "opus.opus", media::args({ "-c:a", "libopus" }), true, false, MediaKind::song },
        { "plain.mp3", media::args({ "-id3v2_version", "3" }), false, false, MediaKind::song },
        { "scheme.ogg", media::args({ "-c:a", "libvorbis" }), true, true, MediaKind::ringtone },
    };
    auto *nav = showBrowser(dir.path());
    DirectoryViewController *level = top(nav);
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QString file = inbox + QLatin1Char('/') + name;
        const QString title = QStringLiteral("Title of ") + name;
        // A one-second tone carries title and artist tags so the editor's metadata can be compared
        // afterwards.
        ASSERT_TRUE(media::makeTone(file, 1.0,
            c.codec + QStringList { QStringLiteral("-metadata"), QStringLiteral("title=") + title,
                QStringLiteral("-metadata"), QStringLiteral("artist=Ana") }))
            << c.name;
        if (c.viaScheme)
            level->importHandOver({ { QStringLiteral("filePath"), file } }, c.kind);
        else
            level->importReceivedFile(file);
        tick(1.0);
        // For a format the player cannot read, an alert must appear before any editor does.
        if (c.converted) {
            AlertController *offer = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                drainMainQueue();
                offer = presentedAlert(window->rootViewController());
                return offer != nullptr;
            })) << c.name;
            EXPECT_FALSE(editorItem(level).has_value()) << c.name << ": the offer comes first";
            // This relies on the accepting action being the last one in the alert.
            offer->tapAction(offer->actions().last()); // "YES. Create it"
        }
        // Conversion can take a while, so the poll waits up to 20 seconds, ticking 50 ms each
        // round.
        ASSERT_TRUE(waitUntil([&] {
            tick(0.05);
            return editorItem(level).has_value();
        }, std::chrono::seconds(20)))
            << c.name;
        const ImportItem item = *editorItem(level);
        // For example, inbox/vorbis.ogg is expected as inbox/vorbis_AAC.m4a, following the rule
        // shown in ConvertedPathTest.
        const QString expectedPath = c.converted ? AACConversion::convertedPath(file) : file;
        EXPECT_EQ(item.path, expectedPath) << c.name;
        EXPECT_TRUE(QFile::exists(expectedPath)) << c.name;
        EXPECT_EQ(item.mediaKind, c.kind) << c.name;
        // A received document's copy is in the inbox, so the editor may delete it on Cancel;
        // a scheme hand-over never is.
        EXPECT_EQ(item.isOpenIn, !c.viaScheme) << c.name;
        ASSERT_TRUE(item.metadata) << c.name;
        EXPECT_EQ(item.metadata->title.value_or(QString()), title) << c.name;
        EXPECT_EQ(item.metadata->artist.value_or(QString()), QStringLiteral("Ana")) << c.name;
        // The editor is dismissed from whichever controller presented it, so the next case starts
        // with no editor shown.
        level->navigationController()->presentedViewController()
            ? level->navigationController()->dismiss(false)
            : level->dismiss(false);
        tick(0.5);
        ASSERT_FALSE(editorItem(level).has_value()) << c.name;
    }
}

// While a handed-over file is copied into the inbox the level is covered by its loader, and the loader
// comes down when the copy ends.
TEST_F(HandOverTest, TheLoaderCoversTheLevelWhileAHandedOverFileIsCopied)
{
    auto *nav = showBrowser(dir.path());
    DirectoryViewController *level = top(nav);
    tick(1.0);
    // showCopyProgress is called through the BrowserLevel base rather than the
    // DirectoryViewController.
    BrowserLevel *shellSide = level;
    shellSide->showCopyProgress(true);
    tick(0.5);
    LoaderView *loader = level->loaderView();
    ASSERT_NE(loader, nullptr);
    EXPECT_TRUE(loader->isVisible());
    // The loader must sit inside the level's own view, not elsewhere in the window.
    EXPECT_EQ(loader->parentWidget(), level->view());
    shellSide->showCopyProgress(false);
    tick(1.0);
    // The check passes if the loader is hidden or is no longer a child of the level's view.
    EXPECT_FALSE(loader->isVisible() && loader->parentWidget() == level->view());
}


// The inbox copy of a cancelled hand-over is deleted, so the next file of the same name gets the
// same inbox path: what is shown must be the file handed over now.
TEST_F(HandOverTest, TheSameInboxNameHandedOverTwiceShowsTheSongHandedOverEachTime)
{
    // Both songs are named song.mp3 but have different titles and cover widths, 20 and 40, so
    // which file the editor shows can be told apart.
    const struct
    {
        const char *folder;
        const char *title;
        int coverWidth;
    } songs[] = { { "a", "First Song", 20 }, { "b", "Second Song", 40 } };
    for (const auto &song : songs) {
        const QString folder = path(QString::fromLatin1(song.folder));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(media::makePicture(folder + QStringLiteral("/cover.png"), song.coverWidth, 20));
        ASSERT_TRUE(media::makeToneWithCover(folder + QStringLiteral("/song.mp3"), folder + QStringLiteral("/cover.png"),
            0.3, { QStringLiteral("-metadata"), QStringLiteral("title=") + QString::fromLatin1(song.title) }));
    }
    auto *nav = showBrowser(dir.path());
    DirectoryViewController *level = top(nav);
    for (const auto &song : songs) {
        // copyIntoInbox returns the inbox path of the copy; the next check shows both rounds get
        // the same file name.
        const std::optional<QString> copy = IncomingDocuments::copyIntoInbox(
            path(QString::fromLatin1(song.folder) + QStringLiteral("/song.mp3")), Preferences::inboxPath());
        ASSERT_TRUE(copy) << song.title;
        EXPECT_EQ(QFileInfo(*copy).fileName(), QStringLiteral("song.mp3")) << song.title;
        level->importReceivedFile(*copy);
        tick(1.0);
        ASSERT_TRUE(waitUntil([&] {
            drainMainQueue();
            return editorItem(level).has_value();
        })) << song.title;
        const ImportItem item = *editorItem(level);
        EXPECT_TRUE(item.isOpenIn);
        ASSERT_TRUE(item.metadata.has_value()) << song.title;
        EXPECT_EQ(item.metadata->title, QString::fromLatin1(song.title));
        // On the second round a stale record for the same inbox path would still show a 20 by 20
        // cover instead of 40 by 20.
        EXPECT_EQ(item.metadata->artworkImage().size(), QSize(song.coverWidth, 20)) << song.title;

        // This is the same lookup editorItem does, repeated here because the editor itself is
        // needed to tap Cancel.
        auto *navigation = qobject_cast<NavigationController *>(level->presentedViewController()
                ? level->presentedViewController()
                : level->navigationController()->presentedViewController());
        ASSERT_NE(navigation, nullptr);
        auto *editor = qobject_cast<ImportViewController *>(navigation->viewControllers().first());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->importItem()->metadata->title, QString::fromLatin1(song.title));
        // Cancel must delete the inbox copy before the next round copies a file of the same name.
        editor->cancelButtonTapped();
        tick(1.0);
        ASSERT_TRUE(waitUntil([&] {
            drainMainQueue();
            return !editorItem(level).has_value();
        })) << song.title;
        EXPECT_FALSE(QFile::exists(*copy)) << "the cancelled editor removes its inbox copy";
    }
}

// A tag of twenty thousand user-text frames takes the media libraries seconds to read: the window
// answers all the while, and the editor then opens with the file's tags. Under the sanitizers, where
// every read costs several times as much, half as many frames take as long.
TEST_F(HandOverTest, AFileWithAHugeTagIsReadWhileTheWindowAnswers)
{
    const QString inbox = Preferences::inboxPath();
    ASSERT_TRUE(QDir().mkpath(inbox));
    const QString file = inbox + QStringLiteral("/crowded.mp3");
    // The frame count is 20000 normally and 10000 under the sanitizers, as the comment above
    // explains.
    const int frames = EventLoopGaps::kUnderSanitizers ? 10000 : 20000;
    ASSERT_TRUE(media::makeCrowdedMp3(file, QStringLiteral("Crowded"), frames));
    auto *nav = showBrowser(dir.path());
    DirectoryViewController *level = top(nav);

    // Starting the gap measurement before the import means any GUI-thread stall during the read is
    // recorded.
    EventLoopGaps gaps;
    gaps.start();
    level->importReceivedFile(file);
    const auto editorShown = [&] { return editorItem(level).has_value(); };
    // Up to 100 ticks of 10 ms keep the event loop turning for about a second before the long wait
    // takes over.
    for (int i = 0; i < 100 && !editorShown(); ++i)
        tick(0.01);
    ASSERT_TRUE(waitUntil(editorShown, std::chrono::seconds(120)));
    // A busy stretch of 100 ms or more, or a wall-clock gap of 1000 ms or more, fails the test.
    EXPECT_LT(gaps.longestBusyMs(), 100) << "the GUI thread worked on the file";
    EXPECT_LT(gaps.longestWallMs(), 1000) << "the GUI thread waited for the file";
    const ImportItem item = *editorItem(level);
    EXPECT_TRUE(item.isOpenIn);
    ASSERT_TRUE(item.metadata.has_value());
    EXPECT_EQ(item.metadata->title.value_or(QString()), QStringLiteral("Crowded"));
}

} // namespace
} // namespace tarnik::test
