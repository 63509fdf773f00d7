/*
 * Drives the directory browser through its navigation stack: the split from a path into levels,
 * showing a folder or a file, launching with or without a remembered folder, the browser tab's
 * re-tap and edit mode, the guide tab's landscape step, and where the share popovers are anchored.
 * Most tests build a window through BrowserTest or a subclass, call browseToFile or launch, wait
 * for the top level's first listing, and then inspect the stack through directories() and top().
 * BrowserLaunchTest swaps HOME and clears the remembered folder, and BrowserTabTest puts the
 * browser second in a tab bar.
 */
#include "BrowserSupport.h"

#include "Browser/EntryImageView.h"
#include "Entries/EntryViewModel.h"
#include "ImportEditor/OpenInActivity.h"
#include "Platform/UI/NavigationItem.h"
#include "Platform/UI/ActivityViewController.h"
#include "Platform/UI/DeviceProfile.h"
#include "Platform/UI/PopoverPresentationController.h"
#include "Platform/UI/TabBarController.h"
#include "Support/MediaFixtures.h"
#include "Settings/PagingViewController.h"

#include <QFile>

#include <unistd.h>

namespace tarnik::test {
namespace {

// Each path gives one level per component, starting at "/"; a trailing slash, as in "/var/", adds
// no empty level, so it gives the same levels as "/var".
TEST(DirectoryNavigationLevels, RunFromRootDownToTheDirectory)
{
    const struct
    {
        QString directory;
        QStringList levels;
    } rows[] = {
        { QStringLiteral("/"), { QStringLiteral("/") } },
        { QStringLiteral("/var/mobile"), { QStringLiteral("/"), QStringLiteral("/var"), QStringLiteral("/var/mobile") } },
        { QStringLiteral("/var/"), { QStringLiteral("/"), QStringLiteral("/var") } },
        { QStringLiteral("/a/b/c"),
            { QStringLiteral("/"), QStringLiteral("/a"), QStringLiteral("/a/b"), QStringLiteral("/a/b/c") } },
    };
    for (const auto &row : rows)
        EXPECT_EQ(DirectoryNavigationController::levels(row.directory), row.levels) << row.directory.toStdString();
}

// Collects the directory of each level in the stack in order, skipping any controller that is not
// a DirectoryViewController, so the result can be compared with levels().
QStringList directories(NavigationController *nav)
{
    QStringList result;
    for (ViewController *vc : nav->viewControllers())
        if (auto *level = qobject_cast<DirectoryViewController *>(vc))
            result.append(level->directory());
    return result;
}

TEST_F(BrowserTest, AFolderGivesOneLevelPerComponentAndOnlyRootHidesBack)
{
    QDir().mkpath(path(QStringLiteral("a/b")));
    // Showing a folder also stores it as the root directory preference, as the last check here
    // expects.
    auto *nav = showBrowser(path(QStringLiteral("a/b")));
    EXPECT_EQ(directories(nav), DirectoryNavigationController::levels(path(QStringLiteral("a/b"))));
    EXPECT_FALSE(top(nav)->navigationItem()->hidesBackButton());
    EXPECT_EQ(top(nav)->filePath(), std::nullopt);
    EXPECT_EQ(Preferences::rootDircetory(), path(QStringLiteral("a/b")));

    nav->browseToFile(QStringLiteral("/"));
    // Browsing to "/" replaces the whole stack at once with a single level, before that level's
    // listing has arrived.
    ASSERT_EQ(nav->viewControllers().size(), 1);
    ASSERT_TRUE(waitForListing(top(nav)));
    EXPECT_TRUE(top(nav)->navigationItem()->hidesBackButton());
}

TEST_F(BrowserTest, AFilePathListsItsFolderAndSelectsItsRow)
{
    for (char c = 'a'; c <= 'z'; ++c)
        ASSERT_TRUE(touch(path(QString(QLatin1Char(c)) + QStringLiteral(".txt"))));
    // The 26 files "a.txt" to "z.txt" list in name order, so "h.txt" is row 7, with "a.txt" as row
    // 0.
    auto *nav = showBrowser(path(QStringLiteral("h.txt")));
    DirectoryViewController *level = top(nav);
    EXPECT_EQ(level->directory(), dir.path());
    EXPECT_EQ(level->filePath(), path(QStringLiteral("h.txt")));
    // Moves the virtual clocks 1.5 seconds; the checks below expect the row to be selected and
    // scrolled to by then.
    tick(1.5);
    const QList<IndexPath> selected = level->collectionView()->indexPathsForSelectedItems();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().item, 7);
    // The row is expected at the top of the visible area, within 8 points.
    EXPECT_NEAR(level->collectionView()->contentOffsetY(),
        level->collectionView()->frameForItem(IndexPath { 7, 0 })->top(), 8.0);
}

TEST_F(BrowserTest, APathThatDoesNotExistLeavesTheStack)
{
    auto *nav = showBrowser(dir.path());
    const QList<ViewController *> before = nav->viewControllers();
    // Neither a missing path nor a symbolic link to a missing target may change the stack, so it
    // must equal the one captured before.
    nav->browseToFile(path(QStringLiteral("missing/file.mp3")));
    QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("dangling")));
    nav->browseToFile(path(QStringLiteral("dangling")));
    EXPECT_EQ(nav->viewControllers(), before);
}

// A launch of the browser tab with a home folder of its own and no remembered folder unless the
// test stores one.
class BrowserLaunchTest : public BrowserTest
{
protected:
    // Saves HOME for TearDown and clears the last directory, so launch() starts from the home
    // folder unless a test stores one.
    void SetUp() override
    {
        BrowserTest::SetUp();
        savedHome = qgetenv("HOME");
        Preferences::setValue(std::nullopt, Preferences::Key::lastDirectory);
    }
    void TearDown() override
    {
        // Gives the owner back read, write and execute on the home folder, which the unreadable
        // case strips, so the temporary folder can be removed.
        if (!home.isEmpty())
            QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", savedHome);
        BrowserTest::TearDown();
    }
    void useHome(const QString &folder)
    {
        home = folder;
        ASSERT_TRUE(QDir().mkpath(home));
        qputenv("HOME", QFile::encodeName(home));
    }
    // Unlike showBrowser, this never calls browseToFile, so the controller picks its starting
    // folder itself from the preferences or from HOME.
    DirectoryNavigationController *launch()
    {
        makeWindow();
        auto *nav = new DirectoryNavigationController;
        window->setRootViewController(nav);
        waitForListing(top(nav));
        return nav;
    }
    // Reads the file names in the order the model shows its rows, not the order of the files on
    // disk.
    static QStringList listed(DirectoryViewController *level)
    {
        QStringList names;
        EntryViewModelController &model = level->entryViewModelController();
        for (int row : model.viewModelIndices())
            names.append(QFileInfo(model.viewModel(row)->url()).fileName());
        return names;
    }

    QByteArray savedHome;
    QString home;
};

TEST_F(BrowserLaunchTest, AFirstLaunchListsTheHomeFolder)
{
    const bool root = ::geteuid() == 0; // root lists a folder whatever its permissions
    const struct
    {
        const char *name;
        QStringList files;
        bool unreadable;
    } rows[] = {
        { "with files", { QStringLiteral("Music/"), QStringLiteral("notes.txt") }, false },
        { "empty", {}, false },
        { "unreadable", { QStringLiteral("secret.txt") }, true },
    };
    for (const auto &row : rows) {
        // Only the unreadable row is skipped under root; the other rows still run.
        if (row.unreadable && root)
            continue;
        SCOPED_TRACE(row.name);
        useHome(path(QLatin1String(row.name)));
        // A name ending in "/" becomes a folder and any other name an empty file, both inside the
        // current home.
        for (const QString &file : row.files)
            ASSERT_TRUE(file.endsWith(QLatin1Char('/')) ? QDir().mkpath(home + QLatin1Char('/') + file)
                                                         : touch(home + QLatin1Char('/') + file));
        if (row.unreadable) {
            // Empty permissions make the home folder unreadable, so its listing fails.
            ASSERT_TRUE(QFile::setPermissions(home, QFileDevice::Permissions()));
        }

        DirectoryNavigationController *nav = launch();
        EXPECT_EQ(directories(nav), DirectoryNavigationController::levels(home));
        AlertController *alert = presentedAlert(window->rootViewController());
        if (row.unreadable) {
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->alertTitle(), QStringLiteral("Error Occurred"));
            EXPECT_EQ(alert->message(),
                QStringLiteral("Failed to populate a list of files in the directory: ") + home
                    + QStringLiteral(".\nError: Permission denied"));
            // The failed listing leaves the level with no rows, though the stack still reaches the
            // home folder.
            EXPECT_EQ(top(nav)->collectionView()->numberOfItems(0), 0);
            // Tapping the alert's first action and settling dismisses it before the window is torn
            // down.
            alert->tapAction(alert->actions().first());
            settle();
        } else {
            EXPECT_EQ(alert, nullptr);
            QStringList expected;
            for (const QString &file : row.files)
                expected.append(file.endsWith(QLatin1Char('/')) ? file.chopped(1) : file);
            EXPECT_EQ(listed(top(nav)), expected);
        }
        // Each row tears down its window and clears the last directory again, because a launch
        // stores the shown folder and the next row would otherwise start from it.
        window.reset();
        drainMainQueue();
        Preferences::setValue(std::nullopt, Preferences::Key::lastDirectory);
    }
}

TEST_F(BrowserLaunchTest, ARememberedFolderWinsUntilItIsGone)
{
    useHome(path(QStringLiteral("home")));
    const QString remembered = path(QStringLiteral("elsewhere/deeper"));
    ASSERT_TRUE(QDir().mkpath(remembered));
    ASSERT_TRUE(touch(remembered + QStringLiteral("/song.txt")));
    Preferences::setRootDircetory(remembered);
    DirectoryNavigationController *nav = launch();
    EXPECT_EQ(directories(nav), DirectoryNavigationController::levels(remembered));
    EXPECT_EQ(listed(top(nav)), QStringList { QStringLiteral("song.txt") });
    window.reset();
    drainMainQueue();

    // Once the remembered folder is gone, the next launch falls back to the home folder without
    // showing an alert.
    ASSERT_TRUE(QDir(path(QStringLiteral("elsewhere"))).removeRecursively());
    nav = launch();
    EXPECT_EQ(directories(nav), DirectoryNavigationController::levels(home));
    EXPECT_EQ(presentedAlert(window->rootViewController()), nullptr);
    EXPECT_EQ(Preferences::rootDircetory(), home) << "the home level, once shown, is remembered";
}

class BrowserTabTest : public BrowserTest
{
protected:
    // The browser sits at index 1 behind a plain "Home" tab and is selected before it browses, so
    // tab taps in the tests reach it as the current tab.
    DirectoryNavigationController *showInTabs(const QString &start)
    {
        makeWindow();
        Preferences::setRootDircetory(dir.path());
        tabs = new TabBarController;
        auto *first = new NavigationController(new ViewController);
        first->setTitle(QStringLiteral("Home"));
        auto *nav = new DirectoryNavigationController;
        tabs->setViewControllers({ first, nav });
        window->setRootViewController(tabs);
        tabs->setSelectedIndex(1);
        nav->browseToFile(start);
        waitForListing(top(nav));
        settle();
        return nav;
    }
    TabBarController *tabs = nullptr;
};

TEST_F(BrowserTabTest, TappingTheBrowserTabAgainGoesHomeOrToTheTop)
{
    const QString home = Preferences::browserHomeDirectory();
    QDir().mkpath(home + QStringLiteral("/deep/er"));
    auto *nav = showInTabs(home + QStringLiteral("/deep/er"));
    // A first tap on the already selected browser tab, while it is deep under the home folder,
    // brings the top back to the home folder.
    tabs->tapTab(1);
    settle();
    drainMainQueue();
    EXPECT_EQ(top(nav)->directory(), home);
    const int depth = int(nav->viewControllers().size());
    tabs->tapTab(1);
    settle();
    EXPECT_EQ(int(nav->viewControllers().size()), depth) << "home stays where it is";

    // The path "x/y" lies outside the home folder, and there the tab tap goes to a single "/"
    // level instead.
    QDir().mkpath(path(QStringLiteral("x/y")));
    nav->browseToFile(path(QStringLiteral("x/y")));
    waitForListing(top(nav));
    tabs->tapTab(1);
    settle();
    drainMainQueue();
    ASSERT_EQ(nav->viewControllers().size(), 1);
    EXPECT_EQ(top(nav)->directory(), QStringLiteral("/"));
    EXPECT_EQ(tabs->selectedIndex(), 1);
}

TEST_F(BrowserTabTest, SwitchingToAnotherTabLeavesEditMode)
{
    auto media = path(QStringLiteral("song.mp3"));
    ASSERT_TRUE(test::touch(media));
    auto *nav = showInTabs(dir.path());
    DirectoryViewController *level = top(nav);
    level->toggleEditMode();
    drainMainQueue();
    ASSERT_TRUE(level->editMode());
    // Switching to tab 0 is enough to leave edit mode on the level that was in it.
    tabs->tapTab(0);
    drainMainQueue();
    EXPECT_FALSE(level->editMode());
    EXPECT_EQ(tabs->selectedIndex(), 0);
}

// The app's tabs: the guide first, inside a navigation controller, then the browser. Once the
// browser has shown, it answers the tab bar, and it runs the guide's landscape step.
TEST_F(BrowserTabTest, TheGuideChosenOutsidePortraitHidesItsPagerWhoeverAnswersTheTabBar)
{
    makeWindow();
    Preferences::setRootDircetory(dir.path());
    tabs = new TabBarController;
    auto *guide = new PagingViewController;
    auto *home = new NavigationController(guide);
    auto *nav = new DirectoryNavigationController;
    tabs->setViewControllers({ home, nav });
    window->setRootViewController(tabs);
    settle();
    tabs->setSelectedIndex(1);
    nav->browseToFile(dir.path());
    waitForListing(top(nav));
    settle();
    ASSERT_TRUE(tabs->delegate());
    const struct
    {
        const char *what;
        QSizeF screen;
        bool hidden;
    } cases[] = {
        { "portrait", QSizeF(375, 667), false },
        { "landscape", QSizeF(667, 375), true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The flag is reset before each case, so the check after shouldSelect sees only what that
        // call set.
        guide->shouldRotateBackToPortraitIfRequired = false;
        // A screen wider than it is tall, 667 by 375, is treated as landscape and hides the
        // guide's pager (alpha 0); the portrait screen keeps it shown (alpha 1).
        DeviceProfile::setOverride(DeviceProfile::Override { UserInterfaceIdiom::phone, c.screen });
        EXPECT_TRUE(tabs->delegate()->shouldSelect(tabs, home));
        EXPECT_EQ(guide->shouldRotateBackToPortraitIfRequired, c.hidden);
        EXPECT_EQ(guide->alphaOf(guide->scrollView()), c.hidden ? 0.0 : 1.0);
    }
}

// On a wide window the share sheet is a popover; when the window changes size it points at the
// middle of the browser's screen, and a tap outside still answers the sheet as Cancel.
TEST_F(BrowserTabTest, TheSharePopoverMovesToTheMiddleOfTheScreenWhenTheWindowResizes)
{
    ASSERT_TRUE(media::makeTone(path(QStringLiteral("tone.mp3")), 0.3));
    auto *nav = showBrowser(dir.path(), UserInterfaceIdiom::pad);
    DirectoryViewController *level = top(nav);
    level->accessoryButtonTapped(level->entryViewModelController().viewModel(0)->identifier(),
        dynamic_cast<EntryCell *>(level->collectionView()->cellForItem(IndexPath { 0, 0 })));
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return qobject_cast<ActivityViewController *>(level->presentedViewController()) != nullptr;
    }));
    auto *sheet = qobject_cast<ActivityViewController *>(level->presentedViewController());
    PopoverPresentationController *popover = sheet->popoverPresentationController();
    ASSERT_TRUE(popover && popover->sourceView());
    QWidget *anchor = popover->sourceView();
    window->resize(900, 1000);
    settle();
    EXPECT_EQ(popover->sourceView(), anchor) << "the view stays";
    // After the resize the popover keeps its anchor view, and its source rectangle shrinks to a
    // single point.
    EXPECT_EQ(popover->sourceRect().size(), QSizeF(1, 1));
    // The expected point is the level view's centre, taken with integer halves of its width and
    // height and mapped into window coordinates; for a 900 by 1000 view it is (450, 500) before
    // mapping.
    const QPoint middle = level->view()->mapTo(window.get(), QPoint(level->view()->width() / 2, level->view()->height() / 2));
    EXPECT_EQ(anchor->mapTo(window.get(), popover->sourceRect().topLeft().toPoint()), middle);
    EXPECT_TRUE(popover->delegate());
    // Returning false keeps the popover open on an outside tap, which the sheet treats as its
    // Cancel.
    EXPECT_FALSE(popover->delegate()->popoverPresentationControllerShouldDismissPopover(popover))
        << "the sheet takes an outside tap as its Cancel";
}

// The share sheet of a row hands Open In the row's image as its anchor, so on a pad the menu
// points at the image, as the sheet itself does.
TEST_F(BrowserTabTest, OpenInFromARowIsAnchoredOnTheRowsImage)
{
    ASSERT_TRUE(media::makeTone(path(QStringLiteral("tone.mp3")), 0.3));
    auto *nav = showBrowser(dir.path(), UserInterfaceIdiom::pad);
    DirectoryViewController *level = top(nav);
    auto *cell = dynamic_cast<EntryCell *>(level->collectionView()->cellForItem(IndexPath { 0, 0 }));
    ASSERT_TRUE(cell);
    level->accessoryButtonTapped(level->entryViewModelController().viewModel(0)->identifier(), cell);
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return qobject_cast<ActivityViewController *>(level->presentedViewController()) != nullptr;
    }));
    auto *sheet = qobject_cast<ActivityViewController *>(level->presentedViewController());
    OpenInActivity *openIn = nullptr;
    // If several Open In activities were shown, the last one found is the one checked.
    for (Activity *activity : sheet->shownActivities())
        if (auto *candidate = qobject_cast<OpenInActivity *>(activity))
            openIn = candidate;
    ASSERT_TRUE(openIn);
    EXPECT_EQ(openIn->sourceView(), cell);
    // The sheet itself points at the row's cell, while the Open In menu points at the cell's image
    // view.
    EXPECT_EQ(openIn->anchorView(), cell->imageView());
}

} // namespace
} // namespace tarnik::test
