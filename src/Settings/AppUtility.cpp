/*
 * Passes an orientation lock mask on to the application delegate, and does nothing while there is
 * none.
 */
#include "Settings/AppUtility.h"

#include "App/ApplicationDelegate.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

namespace tarnik {

void AppUtility::lockOrientation(unsigned mask)
{
    if (ApplicationDelegate *delegate = applicationDelegate())
        delegate->setOrientationLock(mask);
}

void AppUtility::lockOrientation(unsigned mask, int orientation)
{
    // The orientation is ignored here; only the mask is applied.
    Q_UNUSED(orientation);
    lockOrientation(mask);
}

} // namespace tarnik
