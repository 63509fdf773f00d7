/*
 * Places a popover inside its container. frameIn sizes the content, finds the anchor (a bar button
 * item's view first, else the source view and rectangle) and maps it into container coordinates.
 * It then centres the popover on the anchor, or sets it below or above, kept 10 inside the
 * container's edges. reposition lets the delegate move the anchor before the frame is worked out
 * again.
 */
#include "Platform/UI/PopoverPresentationController.h"

#include "Platform/UI/BarButtonItem.h"

#include <QWidget>
#include <algorithm>

namespace tarnik {

// The presented controller is the QObject parent, so this controller goes when it does.
PopoverPresentationController::PopoverPresentationController(ViewController *presented)
    : QObject(presented)
{
}

bool PopoverPresentationController::hasAnchor() const
{
    return m_sourceView || (m_barButtonItem && m_barButtonItem->view());
}

QRect PopoverPresentationController::frameIn(QWidget *container, const QSizeF &size) const
{
    const QRect bounds = container->rect();
    // Content without a valid size gets 320 x 480; any size stays within the container less 10 per
    // side, and never below 1 x 1.
    QSize s = size.isValid() && !size.isEmpty() ? size.toSize() : QSize(320, 480);
    s = s.boundedTo(bounds.size() - QSize(20, 20)).expandedTo(QSize(1, 1));

    QRectF anchor;
    QWidget *anchorView = nullptr;
    if (m_barButtonItem && m_barButtonItem->view()) {
        anchorView = m_barButtonItem->view();
        anchor = QRectF(anchorView->rect());
    } else if (m_sourceView) {
        anchorView = m_sourceView;
        anchor = m_sourceRect;
    }
    if (!anchorView) {
        // No anchor: centred in the container.
        return QRect(bounds.x() + (bounds.width() - s.width()) / 2, bounds.y() + (bounds.height() - s.height()) / 2,
            s.width(), s.height());
    }
    // The anchor view need not sit inside the container, so both positions go through the window.
    const QPointF inWindow = QPointF(anchorView->mapTo(container->window(), QPoint(0, 0))) + anchor.topLeft();
    const QPointF origin = inWindow - QPointF(container->mapTo(container->window(), QPoint(0, 0)));
    const QRectF a(origin, anchor.size());
    QRect frame;
    if (permittedArrowDirections == 0) {
        frame = QRect(
            qRound(a.center().x() - s.width() / 2.0), qRound(a.center().y() - s.height() / 2.0), s.width(), s.height());
    } else {
        const int x = qRound(a.center().x() - s.width() / 2.0);
        // Example: container 800 x 600, content 320 x 480, anchor (100, 50, 40, 20): x = 120 − 160
        // = −40; 70 + 10 + 480 ≤ 599, so y = 80; the clamp then moves x to 10.
        const bool roomBelow = a.bottom() + 10 + s.height() <= bounds.bottom();
        const int y = qRound(roomBelow ? a.bottom() + 10 : a.top() - 10 - s.height());
        frame = QRect(QPoint(x, y), s);
    }
    // The max keeps the clamp's range valid when the frame is wider than the room, pinning it at
    // the left margin.
    frame.moveLeft(
        std::clamp(frame.left(), bounds.left() + 10, std::max(bounds.left() + 10, bounds.right() - 10 - s.width())));
    frame.moveTop(
        std::clamp(frame.top(), bounds.top() + 10, std::max(bounds.top() + 10, bounds.bottom() - 10 - s.height())));
    return frame;
}

void PopoverPresentationController::reposition()
{
    PopoverPresentationControllerDelegate *current = delegate();
    if (!current)
        return;
    // The delegate edits copies; whatever it leaves in them becomes the anchor.
    QRectF rect = m_sourceRect;
    QWidget *view = m_sourceView;
    current->popoverPresentationControllerWillReposition(this, rect, view);
    m_sourceRect = rect;
    m_sourceView = view;
}

QWidget *makeCentreAnchor(QWidget *view)
{
    auto *anchor = new QWidget(view);
    anchor->setGeometry(view->width() / 2, view->height() / 2, 1, 1);
    anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
    anchor->show();
    return anchor;
}

} // namespace tarnik
