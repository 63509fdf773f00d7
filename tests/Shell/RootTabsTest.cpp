#include "Shell/AppDelegate.h"
#include "Shell/ApplicationMain.h"
#include "App/Constants.h"
#include "Shell/MainStoryboard.h"
#include "Controls/InspectableProperties.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/TabBar.h"
#include "Platform/UI/TabBarItem.h"
#include "Player/CustomTabBarController.h"
#include "Player/PlayerView.h"
#include "Player/PlayerViewController.h"
#include "Support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

using namespace tarnik;
using namespace tarnik::test;

// The root's tabs carry their titles and both of their drawings, so no tab is an empty square in
// either state (the drawings come from the bundle and fail quietly when one is missing).
TEST_F(ScreenTest, RootTabsHaveTitlesAndDrawingsInBothStates)
{
    MainStoryboard::registerScreens();
    std::unique_ptr<ViewController> root(Storyboard(MainStoryboard::kName).instantiateInitialViewController());
    auto *tabs = qobject_cast<TabBarController *>(root.get());
    ASSERT_NE(tabs, nullptr);
    const QStringList titles = MainStoryboard::tabTitles();
    ASSERT_EQ(tabs->viewControllers().size(), titles.size());
    for (int i = 0; i < titles.size(); ++i) {
        TabBarItem *item = tabs->viewControllers()[i]->tabBarItem();
        EXPECT_EQ(item->title(), titles[i]);
        EXPECT_FALSE(item->image().isNull()) << i;
        EXPECT_FALSE(item->selectedImage().isNull()) << i;
        EXPECT_NE(item->image().cacheKey(), item->selectedImage().cacheKey()) << i;
    }
}

// The app launched into a phone's window as it launches itself, without the launch's pause.
class LaunchTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        NavigationController::setViewDidLoadHook({});
    }
    void TearDown() override
    {
        NavigationController::setViewDidLoadHook({});
        ScreenTest::TearDown();
    }
    CustomTabBarController *launchApp()
    {
        MainStoryboard::registerScreens();
        makeWindow();
        delegate.sleep = [](double) { };
        launch(delegate, *window);
        return qobject_cast<CustomTabBarController *>(window->rootViewController());
    }
    AppDelegate delegate;
};

// The tabs started as the app starts them: every navigation bar has the app's style, the one of the
// tab the window loads first included, and layouts can set the view properties by name.
TEST_F(LaunchTest, TheLaunchStylesEveryTabsBarTheFirstOneIncluded)
{
    TabBarController *tabs = launchApp();
    ASSERT_NE(tabs, nullptr);
    // What each bar looked like before any other tab was shown.
    QList<NavigationController *> navigations;
    for (ViewController *tab : tabs->viewControllers())
        if (auto *navigation = qobject_cast<NavigationController *>(tab))
            navigations.append(navigation);
    ASSERT_FALSE(navigations.isEmpty());
    ASSERT_TRUE(navigations.first()->isViewLoaded()) << "the window loads the first tab at launch";
    for (int i = 0; i < tabs->viewControllers().size(); ++i) {
        tabs->setSelectedIndex(i);
        settle();
    }
    for (NavigationController *navigation : navigations) {
        SCOPED_TRACE(navigation->metaObject()->className());
        ASSERT_TRUE(navigation->isViewLoaded());
        NavigationBar *bar = navigation->navigationBar();
        EXPECT_TRUE(bar->isTranslucent());
        EXPECT_EQ(bar->tintColor(), Common::greyColor());
        EXPECT_EQ(bar->barTintColor(), QColor(Qt::white));
        EXPECT_EQ(bar->titleTextAttributes().foregroundColor, Common::blackColor());
        EXPECT_EQ(bar->titleTextAttributes().font, Common::defaultFont());
    }
    QWidget *view = navigations.first()->view();
    view->setProperty("cornerRadius", 6.0);
    view->setProperty("masksToBounds", true);
    EXPECT_DOUBLE_EQ(Inspectable::cornerRadius(view), 6.0);
    EXPECT_FALSE(view->mask().isEmpty()) << "set by name, the radius clips the view";
}

// The players come with the root but show only once something plays: the launch's first frame is
// drawn without them, and they are there, hidden under the bar, as soon as that frame is out, or
// earlier for whatever asks for them first.
TEST_F(LaunchTest, ThePlayersAreBuiltAfterTheFirstFrameOrWhenFirstAskedFor)
{
    CustomTabBarController *tabs = launchApp();
    ASSERT_NE(tabs, nullptr);
    EXPECT_FALSE(tabs->hasBuiltPlayers()) << "built before the first frame";
    EXPECT_TRUE(tabs->hasMiniPlayer()) << "the screens' host answers for the players from the start";

    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->hasBuiltPlayers(); }, 5'000)) << "not built after the first frame";
    PlayerView *mini = tabs->miniPlayerView();
    ASSERT_NE(mini, nullptr);
    EXPECT_TRUE(mini->isHidden()) << "nothing plays yet";
    EXPECT_EQ(mini->parentWidget(), tabs->view());
    const QWidgetList stack = tabs->view()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_LT(stack.indexOf(mini), stack.indexOf(tabs->tabBar())) << "the mini player lies under the tab bar";
    ASSERT_NE(tabs->playerViewController(), nullptr);
    EXPECT_NE(tabs->fullPlayerShareButton(), nullptr);

    // A root whose view never painted builds them the moment one is asked for.
    std::unique_ptr<ViewController> unshown(Storyboard(MainStoryboard::kName).instantiateInitialViewController());
    auto *other = qobject_cast<CustomTabBarController *>(unshown.get());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->miniPlayerView(), nullptr) << "no view, no players";
    other->view();
    EXPECT_FALSE(other->hasBuiltPlayers());
    EXPECT_NE(other->playerViewController(), nullptr);
    EXPECT_NE(other->miniPlayerView(), nullptr);
    EXPECT_TRUE(other->hasBuiltPlayers());
}
