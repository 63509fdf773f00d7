/*
 * Routes each input to the view's other methods: keys and a pager's wheel notches become
 * scrollByPages calls, Control-wheel zooms through zoomAround between the delegate's begin and end
 * zooming calls, and a plain wheel stops any running motion and sets a clamped offset directly.
 */
#include "Platform/UI/ScrollView.h"

#include <QKeyEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

// ScrollView's keyboard and wheel input: page steps for pagers, wheel
// scrolling (a page per notch when paging) and Control-wheel zooming.

namespace tarnik {

void ScrollView::keyPressEvent(QKeyEvent *event)
{
    if (!m_pagingEnabled || !m_scrollEnabled) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Page count along the longer axis, rounded up: content 1000 wide in a 300-wide view gives 4,
    // so Home and End move four pages each way.
    const int pages = int(std::ceil(
        std::max(m_contentSize.width() / std::max(1, width()), m_contentSize.height() / std::max(1, height()))));
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        scrollByPages(-1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        scrollByPages(1);
        break;
    case Qt::Key_Home:
        scrollByPages(-pages);
        break;
    case Qt::Key_End:
        scrollByPages(pages);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ScrollView::wheelEvent(QWheelEvent *event)
{
    if ((event->modifiers() & Qt::ControlModifier) && zoomingView()) {
        event->accept();
        // Qt reports 120 per standard notch; each notch scales by 1.25, so two notches up give
        // 1.5625 times the scale.
        const double notches = event->angleDelta().y() / 120.0;
        if (notches == 0.0)
            return;
        // isZooming() reads true only around this single zoom step.
        m_zooming = true;
        if (m_delegate)
            m_delegate->scrollViewWillBeginZooming(this, zoomingView());
        zoomAround(m_zoomScale * std::pow(1.25, notches), event->position(), true);
        m_zooming = false;
        if (m_delegate)
            m_delegate->scrollViewDidEndZooming(this, zoomingView(), m_zoomScale);
        return;
    }
    if (!m_scrollEnabled || (!canScrollHorizontally() && !canScrollVertically())) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_pagingEnabled) {
        // A pager turns a page per notch, whichever way the wheel turns.
        const QPoint angle = event->angleDelta();
        const bool horizontal = canScrollHorizontally();
        // The pager's axis comes first, with the other axis as fallback, so a vertical wheel still
        // turns a horizontal pager.
        const int amount
            = horizontal ? (angle.x() != 0 ? angle.x() : angle.y()) : (angle.y() != 0 ? angle.y() : angle.x());
        // A change of direction drops what was gathered the other way.
        if ((amount > 0) != (m_wheelPageDelta > 0))
            m_wheelPageDelta = 0;
        m_wheelPageDelta += amount;
        // Small trackpad deltas add up: three of 40 make one page; positive deltas (up or left) go
        // back a page.
        if (std::abs(m_wheelPageDelta) >= 120) {
            const int pages = m_wheelPageDelta > 0 ? -1 : 1;
            m_wheelPageDelta = 0;
            scrollByPages(pages);
        }
        return;
    }
    QPointF delta = event->pixelDelta();
    if (delta.isNull())
        delta = QPointF(event->angleDelta()) / 120.0 * 3.0 * 20.0; // three 20-point lines a notch
    if (event->modifiers() & Qt::ShiftModifier)
        delta = QPointF(delta.y(), delta.x());
    if (!canScrollHorizontally())
        delta.setX(0);
    if (!canScrollVertically())
        delta.setY(0);
    // A running glide or animation would otherwise overwrite the offset set here.
    if (m_motionId)
        stopMotion();
    applyOffset(clampOffset(m_offset - delta));
    flashIndicators();
}

} // namespace tarnik
