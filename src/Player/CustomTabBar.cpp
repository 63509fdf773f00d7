#include "Player/CustomTabBar.h"

#include "Platform/UI/TabBarItem.h"

namespace tarnik {

CustomTabBar::CustomTabBar(QWidget *parent)
    : TabBar(parent)
{
}

void CustomTabBar::layoutItems()
{
    // Titles stay on a regular width; a compact bar shows only its icons,
    // lowered to the middle, and moves the titles far out of sight.
    const bool regular = isRegularWidth();
    const QMargins insets = regular ? QMargins() : QMargins(0, 6, 0, -6);
    const QPointF offset = regular ? QPointF() : QPointF(0, 30000);
    for (TabBarItem *item : items()) {
        if (!item)
            continue;
        item->setImageInsets(insets);
        item->setTitlePositionAdjustment(offset);
    }
}

} // namespace tarnik
