// The browser inside the app's root tab bar: the full player's share button reaches the
// browser's share sheet.

#include "Browser/DirectoryNavigationController.h"
#include "Browser/DirectoryViewController.h"
#include "Browser/EntryCell.h"
#include "Entries/EntryViewModel.h"
#include "Entries/EntryViewModelController.h"
#include "Platform/UI/ActivityViewController.h"
#include "Platform/UI/AlertControllerAction.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/TabBar.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"
#include "Support/EntriesSupport.h"
#include "Support/MediaFixtures.h"
#include "PlayerViews/BrowserInTabsSupport.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using namespace tarnik;
using namespace tarnik::test;

namespace {

TEST_F(BrowserInTabsTest, TheFullPlayersShareButtonOpensTheSheetOfThePlayingSong)
{
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    ASSERT_TRUE(media::makeTone(song, 0.5, media::args({ "-metadata", "title=Tune" })));
    ASSERT_NE(showFolder(dir.path()), nullptr);
    auto entry = std::make_shared<Entry>(song, QStringLiteral("song.mp3"), EntryType::exportable, IndexPath {});
    mini()->play(Player::EntryList { entry }, 0);
    wait(0.3);
    host->miniPlayerViewTapped();
    wait(0.6);

    maxi()->shareButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return host->playerViewController()->presentedViewController() != nullptr;
    }));
    wait(0.6);
    auto *sheet = qobject_cast<ActivityViewController *>(host->playerViewController()->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    ASSERT_FALSE(sheet->shownActivities().isEmpty());
    EXPECT_EQ(sheet->shownActivities().first()->activityTitle(), QStringLiteral("Import to Music"));
}

// Whether a screen reader walking the window's tree, past nothing it is told is not visible,
// reaches the object.
bool readOut(QWidget *window, QObject *object)
{
    QList<QAccessibleInterface *> stack { QAccessible::queryAccessibleInterface(window) };
    while (!stack.isEmpty()) {
        QAccessibleInterface *node = stack.takeLast();
        if (!node || node->state().invisible || node->state().offscreen)
            continue;
        if (node->object() == object)
            return true;
        for (int i = 0; i < node->childCount(); ++i)
            stack.append(node->child(i));
    }
    return false;
}

// While the full player covers the window, a screen reader finds only it: the rows and the tabs it
// blurs behind it are not on screen to it, and they are back as it closes. A title with a line
// break is drawn on one line, and read so.
TEST_F(BrowserInTabsTest, ScreenReadersReadOnlyTheFullPlayerOverTheRowsAndTitlesOnOneLine)
{
    QTemporaryDir dir;
    QFile(dir.filePath(QStringLiteral("First\nSecond.txt"))).open(QIODevice::WriteOnly);
    DirectoryViewController *level = showFolder(dir.path());
    ASSERT_NE(level, nullptr);
    waitForDetails(level, 1);
    level->collectionView()->layoutIfNeeded();
    auto *cell = dynamic_cast<EntryCell *>(level->collectionView()->cellForItem(IndexPath { 0, 0 }));
    ASSERT_NE(cell, nullptr);
    const QString name = QAccessible::queryAccessibleInterface(cell)->text(QAccessible::Name);
    EXPECT_TRUE(name.startsWith(QStringLiteral("First Second"))) << name.toStdString();
    EXPECT_FALSE(name.contains(QLatin1Char('\n')));

    QWidget *tab = host->tabBar();
    EXPECT_TRUE(readOut(window.get(), cell));
    EXPECT_TRUE(readOut(window.get(), tab));
    mini()->play(entries(1), 0);
    wait(0.3);
    host->miniPlayerViewTapped();
    wait(0.6);
    ASSERT_EQ(host->presentedViewController(), host->playerViewController());
    EXPECT_TRUE(cell->isVisible()); // still drawn, under the player's frosted backdrop
    EXPECT_FALSE(readOut(window.get(), cell));
    EXPECT_FALSE(readOut(window.get(), mini()));
    EXPECT_TRUE(readOut(window.get(), maxi()->closeButton()));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(host->view())->state().invisible);

    host->closeButtonTapped();
    wait(0.6);
    ASSERT_EQ(host->presentedViewController(), nullptr);
    EXPECT_TRUE(readOut(window.get(), cell));
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(host->view())->state().invisible);
}

TEST_F(BrowserInTabsTest, ASizeChangeInEditModePutsTheMiniPlayerBackWithoutItsSlide)
{
    QTemporaryDir dir;
    QFile(dir.filePath(QStringLiteral("notes.txt"))).open(QIODevice::WriteOnly);
    DirectoryViewController *level = showFolder(dir.path());
    ASSERT_NE(level, nullptr);
    mini()->play(entries(1), 0);
    wait(0.3);
    const QTransform raised = QTransform::fromTranslate(0, -miniPlayerHeight);
    ASSERT_EQ(View::transform(mini()), raised);

    // Outside edit mode a new size leaves the raised player where it is.
    level->viewWillTransition(QSizeF(500, 700));
    EXPECT_EQ(View::transform(mini()), raised);

    // Edit mode slides it away; a new size halfway puts it back at rest at once.
    level->setEditMode(true);
    settle();
    wait(0.1);
    ASSERT_NE(View::transform(mini()), QTransform());
    ASSERT_NE(View::transform(mini()), raised);
    level->viewWillTransition(QSizeF(500, 700));
    EXPECT_EQ(View::transform(mini()), QTransform());
    EXPECT_EQ(mini()->y(), host->tabBar()->y());
    wait(0.3);
    EXPECT_EQ(mini()->animate(), PlayerViewAnimation::none);
    EXPECT_TRUE(mini()->isHidden());
    EXPECT_EQ(View::transform(mini()), QTransform());
}

} // namespace
