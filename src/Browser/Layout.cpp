/*
 * Sizes a browser level's entries for the device and orientation at hand. itemsPerRow picks how
 * many entries share a line, and itemSize splits the view's width among them and picks a height by
 * device class.
 */
#include "Browser/Layout.h"

#include "App/Constants.h"
#include "Platform/UI/DeviceProfile.h"

#include <algorithm>

namespace tarnik {

double itemsPerRow(Layout layout)
{
    const Device::ScreenFacts facts = Device::screenFactsFor(DeviceProfile::idiom(), DeviceProfile::screenSize());
    const bool portrait = DeviceProfile::isPortrait();
    const bool list = layout == Layout::list;
    if (facts.isPad() || (facts.isIPhoneX() && !portrait))
        return list ? 2 : 4;
    if (list)
        return 1;
    return portrait ? 3 : 4;
}

QSizeF itemSize(Layout layout, double viewWidth)
{
    const double n = itemsPerRow(layout);
    // The phone adds the safe area's left inset twice; a desktop window has none.
    const double spacing = (n + 1) * 7.0;
    // Example: a grid level 375 points wide with 3 per line has spacing 28 and width (375 − 28) /
    // 3 ≈ 115.7. Its height is then 1.2 × 115.7 ≈ 138.8, raised to the branch's floor.
    const double width = (viewWidth - spacing) / n;
    const Device::ScreenFacts facts = Device::screenFactsFor(DeviceProfile::idiom(), DeviceProfile::screenSize());
    const bool list = layout == Layout::list;
    double height = 0;
    if (facts.isIPhone5() || facts.isIPhone4orLess())
        height = list ? 77.0 : std::max(width * 1.2, 170.0);
    else if (facts.isIPhone6())
        height = list ? 88.0 : std::max(width * 1.2, 180.0);
    else if (facts.isPad())
        height = list ? 120.0 : std::max(width * 1.1, 220.0);
    else
        height = list ? 98.0 : std::max(width * 1.2, 190.0);
    // A view narrower than the spacing would give a negative width, which is clamped to 0; the
    // height is kept as computed.
    return QSizeF(std::max(0.0, width), height);
}

} // namespace tarnik
