/*
 * Builds the storyboard "Main". registerScreens records each screen class under the storyboard's
 * name, plus makeRoot as the factory for the initial root. When that root is instantiated,
 * makeRoot builds a CustomTabBarController with one tab per entry of tabTitles. Each tab's screen
 * is instantiated by name from the same storyboard, so every name makeRoot asks for must already
 * be registered.
 */
#include "Shell/MainStoryboard.h"

#include "Browser/DirectoryNavigationController.h"
#include "Browser/DirectoryViewController.h"
#include "ImportEditor/ImageQueryController.h"
#include "ImportEditor/ImageViewerController.h"
#include "ImportEditor/ImportViewController.h"
#include "Platform/Bundle.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/SvgIcon.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/TabBarItem.h"
#include "Player/CustomTabBarController.h"
#include "Player/PlayerViewController.h"
#include "Player/StandalonePlayerViewController.h"
#include "Player/VideoPlayerViewController.h"
#include "Settings/FirstViewController.h"
#include "Settings/GuideViewController.h"
#include "Settings/PagingViewController.h"
#include "Settings/PreferenceViewController.h"
#include "Tools/RingtoneViewController.h"
#include "Tools/TrimmerViewController.h"
#include "Tools/VolumeEditorViewController.h"

#include <QStringList>

namespace tarnik::MainStoryboard {

namespace {

// The tab's drawing from the bundle: grey, or in the tint colour when selected.
QIcon tabIcon(int index, bool selected)
{
    // The names follow the order of tabTitles. qBound clamps any index outside 0..3 to the nearer
    // end, so index 7 draws the Settings icon.
    static const char *const kNames[] = { "tabHome", "tabFiles", "tabRingtones", "tabSettings" };
    // For example, tab 2 asks for "tabRingtonesSelected" when selected and for "tabRingtones"
    // otherwise.
    const QString name = QString::fromLatin1(kNames[qBound(0, index, 3)])
        + (selected ? QStringLiteral("Selected") : QString());
    const auto path = Bundle::main().pathForResource(name, QStringLiteral("svg"), QStringLiteral("images"));
    // A drawing missing from the bundle gives an empty icon rather than failing.
    return path ? svgIcon(*path) : QIcon();
}

ViewController *makeRoot()
{
    auto *root = new CustomTabBarController;
    QList<ViewController *> tabs;
    const QStringList titles = tabTitles();
    const Storyboard storyboard(kName);
    // The titles decide the number of tabs: four titles give four tabs, tagged 0 to 3 by their
    // index.
    for (int i = 0; i < titles.size(); ++i) {
        // Each tab holds its screen. Every one of them is registered above: a missing
        // registration is a programming error, and instantiating reports it at start.
        ViewController *nav = nullptr;
        // The Files tab's screen is used as the tab itself, with no NavigationController wrapped
        // around it.
        if (i == 1) {
            nav = storyboard.instantiateViewController(QStringLiteral("DirectoryNavigationController"));
        } else {
            // Slot 1 is never read, because the Files tab takes the branch above.
            static const char *const kScreens[] = { "PagingViewController", nullptr, "RingtoneViewController",
                "PreferenceViewController" };
            ViewController *screen = storyboard.instantiateViewController(QLatin1String(kScreens[qBound(0, i, 3)]));
            // Every other tab gets a NavigationController with the storyboard screen as its root.
            auto *navigation = new NavigationController(screen);
            if (i == 0)
                navigation->setNavigationBarHidden(true, false); // the guide's slides fill the tab
            nav = navigation;
        }
        nav->tabBarItem()->setTitle(titles[i]);
        nav->tabBarItem()->setImage(tabIcon(i, false));
        nav->tabBarItem()->setSelectedImage(tabIcon(i, true));
        // The tag is the tab's index, the same number tabIcon picks the drawing by.
        nav->tabBarItem()->setTag(i);
        tabs.append(nav);
    }
    root->setViewControllers(tabs);
    return root;
}

} // namespace

QStringList tabTitles()
{
    return { QStringLiteral("Home"), QStringLiteral("Files"), QStringLiteral("Ringtones"), QStringLiteral("Settings") };
}

void registerScreens()
{
    Storyboard::registerClass<RingtoneViewController>(kName);
    Storyboard::registerClass<PreferenceViewController>(kName);
    Storyboard::registerClass<GuideViewController>(kName);
    Storyboard::registerClass<FirstViewController>(kName);
    Storyboard::registerClass<PagingViewController>(kName);

    Storyboard::registerClass<DirectoryNavigationController>(kName);
    Storyboard::registerClass<DirectoryViewController>(kName);
    // The root is registered as a factory rather than a class. makeRoot runs when the root is
    // instantiated, and every screen it names is registered in this function.
    Storyboard::registerFactory(kName, QStringLiteral("RootTabBarController"), &makeRoot);
    // The root tab bar is what the storyboard hands out as its initial screen.
    Storyboard::setInitialIdentifier(kName, QStringLiteral("RootTabBarController"));
    Storyboard::registerClass<ImageViewerController>(kName);
    Storyboard::registerClass<ImageQueryController>(kName);
    Storyboard::registerClass<PlayerViewController>(kName);
    Storyboard::registerClass<VideoPlayerViewController>(kName);
    Storyboard::registerClass<StandalonePlayerViewController>(kName);

    Storyboard::registerClass<TrimmerViewController>(kName);
    Storyboard::registerClass<VolumeEditorViewController>(kName);

    Storyboard::registerClass<ImportViewController>(kName);
}

} // namespace tarnik::MainStoryboard
