/*
 * Finds the browser's current level among a tab bar's screens by casting each tab's top screen.
 */
#include "Browser/BrowserServices.h"

#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TabBarController.h"

namespace tarnik {

ViewController *directoryViewController(TabBarController *tabBarController)
{
    if (!tabBarController)
        return nullptr;
    for (ViewController *vc : tabBarController->viewControllers()) {
        auto *nav = qobject_cast<NavigationController *>(vc);
        ViewController *top = nav ? nav->topViewController() : nullptr;
        // BrowserLevel is no QObject, so qobject_cast cannot test for it.
        if (top && dynamic_cast<BrowserLevel *>(top))
            return top;
    }
    return nullptr;
}

} // namespace tarnik
