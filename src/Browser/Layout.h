#pragma once

#include <QSizeF>

namespace tarnik {

// How a browser level shows its directory: one wide row per entry, or tiles.
enum class Layout { list, grid };

// How many entries a line of that layout holds in the window as it is now: more on a pad, and
// on a wide phone held sideways.
double itemsPerRow(Layout layout);
// One entry's size in a level viewWidth points wide: the width shares the line with 7 points
// around each item; the height follows the device's class.
QSizeF itemSize(Layout layout, double viewWidth);

} // namespace tarnik
