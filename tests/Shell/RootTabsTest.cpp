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
#include "Platform/UI/TabBarItem.h"
#include "Support/UiTestSupport.h"

#include <gtest/gtest.h>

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

// The tabs started as the app starts them: every navigation bar has the app's style, the one of the
// tab the window loads first included, and layouts can set the view properties by name.
TEST_F(ScreenTest, TheLaunchStylesEveryTabsBarTheFirstOneIncluded)
{
    NavigationController::setViewDidLoadHook({});
    MainStoryboard::registerScreens();
    makeWindow();
    AppDelegate delegate;
    delegate.sleep = [](double) { };
    launch(delegate, *window);
    auto *tabs = qobject_cast<TabBarController *>(window->rootViewController());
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
    NavigationController::setViewDidLoadHook({});
}
