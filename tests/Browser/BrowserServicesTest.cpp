/*
 * Checks that directoryViewController returns the top of the first navigation controller among a
 * tab bar's children whose top is a directory level. It returns null for an empty tab bar, a null
 * pointer, or once the fake browser's top is no longer a level.
 */
#include "Browser/BrowserServices.h"

#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TabBarController.h"
#include "Support/ShellFakes.h"
#include "Support/UiTestSupport.h"

using namespace tarnik;
using namespace tarnik::test;

TEST(BrowserServicesTest, DirectoryViewControllerIsTheFirstNavigationTopThatIsALevel)
{
    TabBarController tabs;
    EXPECT_EQ(directoryViewController(&tabs), nullptr);
    EXPECT_EQ(directoryViewController(nullptr), nullptr);
    auto *plain = new NavigationController(new ViewController);
    auto *browser = new FakeDirectoryNavigationController;
    tabs.setViewControllers({ new ViewController, plain, browser });
    EXPECT_EQ(directoryViewController(&tabs), browser->topViewController());
    // With levelsOnBrowse off, browsing to "/" leaves a top that is not a level, so the lookup
    // below finds none.
    browser->levelsOnBrowse = false;
    browser->browseToFile(QStringLiteral("/"));
    EXPECT_EQ(directoryViewController(&tabs), nullptr);
}
