/*
 * Implements a scrollable, zoomable container widget that moves its child widgets by hand whenever
 * the content offset changes. Left-button mouse input goes to touchBegan, touchMoved and
 * touchEnded. These track the finger, rubber-band the content past its edges and, on release, pass
 * the measured velocity to startGlide. startGlide simulates the glide ahead into a Motion, and the
 * shared AnimationDriver plays it back; a generation counter makes steps and completions from
 * replaced motions do nothing. Every offset change goes through applyOffset, which moves the
 * non-fixed children, updates the indicators, notifies the delegate and lays out. Paging, keyboard
 * page steps, pinch and programmatic zoom, and accessibility announcements of the centred page all
 * build on this shared offset and motion state.
 */
#include "Platform/UI/ScrollView.h"

#include "Platform/UI/GestureRecognizer.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnik {

namespace {

// Glides step in milliseconds, as the deceleration rate is given per millisecond.
constexpr double kStep = 0.001;
// Throw speeds above this, in offset units per second, are cut to it before a glide is simulated.
constexpr double kMaxVelocity = 8000.0;
// Inside the limits, a free glide ends once its speed falls below this.
constexpr double kRestVelocity = 2.0;
// Angular frequency of the spring that brings content back to an edge or
// onto a page: settles in about half a second without swinging past.
constexpr double kSpring = 12.0;
// A stiffer spring, used when a paging glide settles onto its page target.
constexpr double kPageSpring = 16.0;
// Length of plain animated scrolls and of zoom animations, in the same seconds as kStep.
constexpr double kScrollAnimationDuration = 0.3;
// Thickness of each indicator bar in pixels.
constexpr double kIndicatorWidth = 3.0;

// Maps how far the finger is past an edge to how far the content is shown past it. The shown
// distance grows with the overflow but never reaches dimension. Example: an overflow of 100 in a
// 500-high view gives (1 - 1/1.11) * 500, about 49.5. The sign of the overflow is kept, and a view
// with no size gives 0.
double rubberBandDistance(double overflow, double dimension)
{
    if (dimension <= 0.0)
        return 0.0;
    const double sign = overflow < 0 ? -1.0 : 1.0;
    const double d = std::abs(overflow);
    return sign * (1.0 - 1.0 / (d * 0.55 / dimension + 1.0)) * dimension;
}

// One axis of a glide, simulated ahead in fixed steps so every run with the
// same start is the same: exponential slow-down inside the limits, a
// critically damped spring back to the edge outside them (or onto a page).
std::vector<double> simulateAxis(
    double x, double v, double lo, double hi, double rate, bool bounces, std::optional<double> target, double omega)
{
    // out[i] is the position after i steps, so the first sample is the start position.
    std::vector<double> out;
    out.push_back(x);
    v = std::clamp(v, -kMaxVelocity, kMaxVelocity);
    // kStep * 1000 is 1, so each millisecond step multiplies the velocity by the rate, clamped to
    // [0.5, 0.99999]. With 0.998, one second of gliding leaves about 0.135 of the starting speed.
    const double perStep = std::pow(std::clamp(rate, 0.5, 0.99999), kStep * 1000.0);
    // Caps the path at twenty seconds of motion; an axis that has not settled by then just ends
    // where it is.
    const int maxSteps = 20000;
    for (int i = 0; i < maxSteps; ++i) {
        // With a page target, the spring pulls toward it from the first step, even inside the
        // limits. Without one, the spring engages only once x is past lo or hi.
        std::optional<double> anchor = target;
        if (!anchor) {
            if (x < lo - 1e-9)
                anchor = lo;
            else if (x > hi + 1e-9)
                anchor = hi;
        }
        if (anchor) {
            const double d = x - *anchor;
            // A critically damped spring: the pull is proportional to the distance, and damping of
            // 2 * omega stops it swinging. Velocity is updated before position on each step.
            const double a = -omega * omega * d - 2.0 * omega * v;
            v += a * kStep;
            const double next = x + v * kStep;
            // Settled, or crossed back over the edge it springs to.
            const bool crossed = !target && ((d < 0 && next > *anchor) || (d > 0 && next < *anchor));
            // The final sample is the anchor itself, so the path ends exactly on the edge or page
            // rather than up to 0.25 away.
            if (crossed || (std::abs(next - *anchor) < 0.25 && std::abs(v) < 10.0)) {
                out.push_back(*anchor);
                return out;
            }
            x = next;
        } else {
            v *= perStep;
            double next = x + v * kStep;
            // Without bouncing, the glide stops dead at the limit it would cross and ends on the
            // clamped value.
            if (!bounces && (next < lo || next > hi)) {
                out.push_back(std::clamp(next, lo, hi));
                return out;
            }
            x = next;
            // Resting ends the glide only inside the limits, so a slow glide that overshot still
            // springs back on later steps.
            if (std::abs(v) < kRestVelocity && x >= lo && x <= hi) {
                out.push_back(x);
                return out;
            }
        }
        out.push_back(x);
    }
    return out;
}

} // namespace

ScrollViewDelegate::~ScrollViewDelegate() = default;

// A precomputed path of the content offset over time.
class ScrollView::Motion
{
public:
    // Sampled offsets for each axis, one per kStep, as simulateAxis produces them. The two axes
    // may differ in length.
    std::vector<double> xs;
    std::vector<double> ys;
    // For a plain animated scroll: an eased move between two offsets.
    bool tween = false;
    // Start and end of a tween. scrollByPages reads the end value to chain page steps onto a slide
    // that is still running.
    QPointF from;
    QPointF to;
    double tweenDuration = kScrollAnimationDuration;

    // The longer axis sets the length; past its own end, the shorter axis holds its last value
    // through at().
    double duration() const
    {
        if (tween)
            return tweenDuration;
        return double(std::max(xs.size(), ys.size()) - 1) * kStep;
    }

    // Reads a sampled path at time t by linear interpolation between the neighbouring samples.
    // Before the start it returns the first sample, on or past the last interval the final one,
    // and an empty path gives 0. Example: t = 0.0025 lies halfway between samples 2 and 3.
    static double at(const std::vector<double> &v, double t)
    {
        if (v.empty())
            return 0.0;
        const double i = t / kStep;
        const size_t n = v.size();
        if (i <= 0.0)
            return v.front();
        const size_t k = size_t(i);
        if (k + 1 >= n)
            return v.back();
        const double f = i - double(k);
        return v[k] + (v[k + 1] - v[k]) * f;
    }

    QPointF position(double t) const
    {
        if (tween) {
            // Progress is clamped to [0, 1] and eased, so times outside the tween hold its end
            // points.
            const double p = TimingFunction::easeInOut().value(std::clamp(t / tweenDuration, 0.0, 1.0));
            return from + (to - from) * p;
        }
        return QPointF(at(xs, t), at(ys, t));
    }

    QPointF velocity(double t) const
    {
        const double dt = 0.004;
        // A forward difference over 4 ms of the path. Near the end, the later position is held at
        // the last sample, so the estimate falls toward zero.
        return (position(t + dt) - position(t)) / dt;
    }

    // Driver time at which a glide began; velocityNow uses it to find the current point on the
    // path. Tweens leave it at 0.
    double started = 0.0;
};

ScrollView::ScrollView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoMousePropagation, false);
    // The indicators are children just like the content, so isFixedChild keeps applyOffset from
    // moving them.
    m_verticalIndicator = new QWidget(this);
    m_horizontalIndicator = new QWidget(this);
    for (QWidget *indicator : { m_verticalIndicator, m_horizontalIndicator }) {
        indicator->setObjectName(QStringLiteral("scrollIndicator"));
        // Indicators ignore the mouse so presses reach the view beneath them. They start hidden
        // until flashIndicators shows them.
        indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
        indicator->setAutoFillBackground(true);
        QPalette p = indicator->palette();
        p.setColor(QPalette::Window, QColor(0, 0, 0, 90));
        indicator->setPalette(p);
        indicator->hide();
    }
}

ScrollView::~ScrollView()
{
    // m_destroying makes layout, indicator updates and glide restarts return early. Clearing the
    // delegate keeps teardown from calling out.
    m_destroying = true;
    m_delegate = nullptr;
    if (m_motionId)
        AnimationDriver::shared().stop(m_motionId);
    if (m_indicatorHide)
        AnimationDriver::shared().cancelScheduled(m_indicatorHide);
}

bool ScrollView::isFixedChild(const QWidget *child) const
{
    // Fixed children stay put while the content scrolls and are never taken as pages. The
    // indicators always count as fixed; other widgets count once addFixedChild has marked them.
    return child == m_verticalIndicator || child == m_horizontalIndicator
        || child->property("tarnikFixedChild").toBool();
}

void ScrollView::addFixedChild(QWidget *child)
{
    child->setProperty("tarnikFixedChild", true);
}

// Geometry

void ScrollView::contentBoundsChanged()
{
    // The restart runs first so a running glide bends toward the new limits. clampOffsetIfIdle
    // then acts only when nothing is moving.
    restartGlideIfNeeded();
    clampOffsetIfIdle();
    updateIndicators();
}

void ScrollView::setContentSize(const QSizeF &size)
{
    // An equal size does nothing, so repeated sets do not restart a glide.
    if (size == m_contentSize)
        return;
    m_contentSize = size;
    contentBoundsChanged();
}

void ScrollView::setContentInset(const EdgeInsets &insets)
{
    if (insets == m_contentInset)
        return;
    m_contentInset = insets;
    contentBoundsChanged();
}

void ScrollView::setContentInsetTop(double top)
{
    // Goes through setContentInset so an unchanged value is still ignored.
    EdgeInsets i = m_contentInset;
    i.top = top;
    setContentInset(i);
}

void ScrollView::setContentInsetBottom(double bottom)
{
    EdgeInsets i = m_contentInset;
    i.bottom = bottom;
    setContentInset(i);
}

void ScrollView::setScrollIndicatorInsets(const EdgeInsets &insets)
{
    m_indicatorInsets = insets;
    updateIndicators();
}

void ScrollView::setScrollEnabled(bool enabled)
{
    m_scrollEnabled = enabled;
    // Turning scrolling off mid-drag ends the drag as a cancel, which springs back if the content
    // is past an edge.
    if (!enabled && m_dragging)
        touchCancelled();
}

QPointF ScrollView::minimumContentOffset() const
{
    // Insets let the content be pulled past its origin: a top inset of 64 gives a minimum y of
    // -64.
    return QPointF(-m_contentInset.left, -m_contentInset.top);
}

QPointF ScrollView::maximumContentOffset() const
{
    const QPointF lo = minimumContentOffset();
    // The maximum is content size plus the trailing inset minus the view size, never below the
    // minimum. Example: content 1000 high, bottom inset 50, view 600 gives 450. Content only 300
    // high gives -250, which is raised to the minimum.
    return QPointF(std::max(lo.x(), m_contentSize.width() + m_contentInset.right - width()),
        std::max(lo.y(), m_contentSize.height() + m_contentInset.bottom - height()));
}

QPointF ScrollView::clampOffset(const QPointF &offset) const
{
    const QPointF lo = minimumContentOffset();
    const QPointF hi = maximumContentOffset();
    return QPointF(std::clamp(offset.x(), lo.x(), hi.x()), std::clamp(offset.y(), lo.y(), hi.y()));
}

bool ScrollView::canScrollHorizontally() const
{
    // alwaysBounceHorizontal lets this axis drag even when content plus insets fits in the view.
    return alwaysBounceHorizontal || m_contentSize.width() + m_contentInset.horizontal() > width();
}

bool ScrollView::canScrollVertically() const
{
    return alwaysBounceVertical || m_contentSize.height() + m_contentInset.vertical() > height();
}

void ScrollView::setContentFrame(QWidget *child, const QRectF &frame)
{
    if (!child)
        return;
    // A child not yet owned by the view is reparented before it is placed.
    if (child->parentWidget() != this)
        child->setParent(this);
    // Frames are in content coordinates; subtracting the applied whole-pixel offset gives widget
    // coordinates. Example: a frame at y 1200, with the view scrolled to 1000, lands at y 200.
    const QRectF r = frame.translated(-QPointF(m_applied));
    child->setGeometry(QRect(qRound(r.x()), qRound(r.y()), qRound(frame.width()), qRound(frame.height())));
}

QRectF ScrollView::contentFrame(const QWidget *child) const
{
    // The inverse of setContentFrame; a null child gives an empty rect.
    return child ? QRectF(child->geometry()).translated(QPointF(m_applied)) : QRectF();
}

// Offset

std::shared_ptr<BasicAnimation> ScrollView::motionAnimation(std::shared_ptr<Motion> motion, quint64 generation)
{
    QPointer<ScrollView> guard(this);
    // Each step turns the driver's progress fraction into a time along the path. A step whose
    // generation is no longer current does nothing, so a replaced or stopped motion cannot move
    // the view.
    auto anim = std::make_shared<BasicAnimation>([guard, motion, generation](double p) {
        if (guard && guard->m_motionGeneration == generation) {
            // Marks the step so that a stopMotion reached through applyOffset's callbacks does not
            // ask the driver to stop the animation that is running it.
            guard->m_inMotionStep = true;
            guard->applyOffset(motion->position(p * motion->duration()));
            // applyOffset calls the delegate, which may destroy the view, hence the second check.
            if (guard)
                guard->m_inMotionStep = false;
        }
    });
    return anim;
}

void ScrollView::setContentOffset(const QPointF &offset, bool animated)
{
    if (!animated) {
        // Only a tween is stopped. A running glide keeps its path, so its next step overrides this
        // offset.
        if (m_motionId && !m_motionIsGlide)
            stopMotion();
        applyOffset(offset);
        return;
    }
    stopMotion();
    // With no distance to travel, the end callback and the page announcement fire at once, as they
    // would when an animation finishes.
    if (offset == m_offset) {
        if (m_delegate)
            m_delegate->scrollViewDidEndScrollingAnimation(this);
        sayFocusedPage();
        return;
    }
    auto motion = std::make_shared<Motion>();
    motion->tween = true;
    motion->from = m_offset;
    motion->to = offset;
    m_motion = motion;
    m_motionIsGlide = false;
    // A fresh generation ties this animation and its completion to this motion alone.
    const quint64 generation = ++m_motionGeneration;
    QPointer<ScrollView> guard(this);
    auto anim = motionAnimation(motion, generation);
    anim->duration = motion->duration();
    m_motionId = AnimationDriver::shared().run(anim, 0.0, [guard, generation](bool finished) {
        if (guard)
            guard->finishGlide(generation, finished);
    });
}

void ScrollView::applyOffset(const QPointF &offset)
{
    // Returns early only when both the fractional offset and its rounded value are unchanged.
    if (offset == m_offset && m_applied == QPoint(qRound(offset.x()), qRound(offset.y())))
        return;
    m_offset = offset;
    const QPoint applied(qRound(offset.x()), qRound(offset.y()));
    // Children move by whole pixels while m_offset keeps the fraction, so slow drags do not drift.
    // Example: offsets 10.4 then 10.6 apply 10 then 11, moving the children by 1.
    const QPoint delta = applied - m_applied;
    m_applied = applied;
    if (!delta.isNull()) {
        for (QObject *object : children()) {
            auto *child = qobject_cast<QWidget *>(object);
            // Top-level windows and fixed children are left where they are.
            if (child && !child->isWindow() && !isFixedChild(child))
                child->move(child->pos() - delta);
        }
    }
    updateIndicators();
    // Even a sub-pixel change reaches the delegate and layout.
    didScroll();
}

void ScrollView::didScroll()
{
    if (m_delegate)
        m_delegate->scrollViewDidScroll(this);
    setNeedsLayout();
    // Layout runs now. The LayoutRequest posted just before later finds nothing pending.
    layoutIfNeeded();
}

void ScrollView::clampOffsetIfIdle()
{
    // While a touch or motion is active, bounds changes are left to the glide restart or to the
    // end of the touch.
    if (m_tracking || m_dragging || m_decelerating || m_motionId)
        return;
    const QPointF clamped = clampOffset(m_offset);
    if (clamped != m_offset)
        applyOffset(clamped);
}

void ScrollView::scrollRectToVisible(const QRectF &rect, bool animated)
{
    // rect is taken in view coordinates and compared with the area inside the content inset.
    const QRectF visible = EdgeInsets { m_contentInset }.inset(bounds());
    QPointF target = m_offset;
    // A rect wider than the visible area, or starting before it, is aligned by its leading edge.
    // Otherwise a rect past the trailing edge is aligned by that edge. Example: with 0–400
    // visible, a rect spanning 350–450 moves the offset by 50.
    if (rect.width() >= visible.width() || rect.left() < visible.left())
        target.setX(m_offset.x() + rect.left() - visible.left());
    else if (rect.right() > visible.right())
        target.setX(m_offset.x() + rect.right() - visible.right());
    if (rect.height() >= visible.height() || rect.top() < visible.top())
        target.setY(m_offset.y() + rect.top() - visible.top());
    else if (rect.bottom() > visible.bottom())
        target.setY(m_offset.y() + rect.bottom() - visible.bottom());
    // The target is clamped so scrolling never leaves the content past an edge.
    setContentOffset(clampOffset(target), animated);
}

// Layout

void ScrollView::setNeedsLayout()
{
    m_needsLayout = true;
    // Many requests made before the event loop runs coalesce into one posted LayoutRequest; no
    // event is posted once destruction has begun.
    if (!m_layoutPosted && !m_destroying) {
        m_layoutPosted = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }
}

void ScrollView::layoutIfNeeded()
{
    // m_inLayout stops layoutSubviews from re-entering through its own scrolling. A request made
    // during layout stays pending for the posted event.
    if (!m_needsLayout || m_inLayout || m_destroying)
        return;
    m_inLayout = true;
    // The flag is cleared before layoutSubviews so that a request made from inside it is not lost.
    m_needsLayout = false;
    layoutSubviews();
    m_inLayout = false;
}

bool ScrollView::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        m_layoutPosted = false;
        layoutIfNeeded();
        return true;
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *e = static_cast<QNativeGestureEvent *>(event);
        // Pinch is handled only when the delegate supplies a view to zoom; otherwise the event
        // falls through to QWidget.
        if (e->gestureType() == Qt::ZoomNativeGesture && zoomingView()) {
            if (!m_zooming) {
                m_zooming = true;
                if (m_delegate)
                    m_delegate->scrollViewWillBeginZooming(this, zoomingView());
            }
            // The gesture value is a relative step: at scale 2, a value of 0.05 gives 2.1, zoomed
            // around the gesture position.
            zoomAround(m_zoomScale * (1.0 + e->value()), e->position(), true);
            return true;
        }
        if (e->gestureType() == Qt::EndNativeGesture && m_zooming) {
            m_zooming = false;
            if (m_delegate)
                m_delegate->scrollViewDidEndZooming(this, zoomingView(), m_zoomScale);
            return true;
        }
    }
    return QWidget::event(event);
}

void ScrollView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The new size changes the limits first; layout then runs at once instead of waiting for the
    // posted event.
    contentBoundsChanged();
    setNeedsLayout();
    layoutIfNeeded();
}

void ScrollView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
}

// Dragging

void ScrollView::mousePressEvent(QMouseEvent *event)
{
    // Only the left button scrolls; other presses get QWidget's default handling.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    touchBegan(event->position());
}

void ScrollView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_tracking) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    touchMoved(event->position());
}

void ScrollView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_tracking) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    touchEnded(event->position());
}

void ScrollView::touchBegan(const QPointF &position)
{
    if (!shouldTrackTouch(position))
        return;
    // A press that halts a glide or animation only catches the content; no touch-down or tap
    // reaches the content for it.
    m_stoppedMotionOnPress = m_decelerating || m_motionId != 0;
    if (m_motionId)
        stopMotion();
    m_tracking = true;
    m_dragging = false;
    m_pressPosition = position;
    m_dragStartOffset = m_offset;
    m_samples.clear();
    // Samples are stamped with the driver's clock, so the measured velocity shares the glide's
    // time base.
    m_samples.push_back({ AnimationDriver::shared().currentTime(), position });
    if (!m_stoppedMotionOnPress)
        contentTouchDown(mapToContent(position));
}

void ScrollView::touchMoved(const QPointF &position)
{
    if (!m_tracking)
        return;
    const double now = AnimationDriver::shared().currentTime();
    m_samples.push_back({ now, position });
    // Keeps the samples from the last tenth of a second, but never fewer than two.
    while (m_samples.size() > 2 && now - m_samples.front().time > 0.1)
        m_samples.pop_front();
    if (!m_dragging) {
        const QPointF d = position - m_pressPosition;
        // Below the slop distance, the press may still be a tap.
        if (std::hypot(d.x(), d.y()) < kDragSlop)
            return;
        // A recogniser attached to this view that took the drag (a pan that
        // dismisses a picture, say) keeps it; the content stays put.
        bool claimed = false;
        for (auto *recognizer : findChildren<GestureRecognizer *>(Qt::FindDirectChildrenOnly)) {
            const auto state = recognizer->state();
            claimed = claimed || state == GestureRecognizer::State::began || state == GestureRecognizer::State::changed;
        }
        // This check repeats on every move past the slop, so a drag can still begin later if the
        // block lifts.
        if (claimed || !m_scrollEnabled || (!canScrollHorizontally() && !canScrollVertically())) {
            // Not a tap any more, but nothing to scroll either.
            contentTouchCancelled();
            // Makes the release skip the tap.
            m_stoppedMotionOnPress = true;
            return;
        }
        m_dragging = true;
        // The drag is measured from here, so the content does not jump by the slop distance.
        m_dragOrigin = position;
        m_dragStartOffset = m_offset;
        // Paging allows at most one page either way from where this drag began.
        m_pageAtDragStart = m_offset;
        contentTouchCancelled();
        QPointer<ScrollView> guard(this);
        if (m_delegate)
            m_delegate->scrollViewWillBeginDragging(this);
        // The delegate may destroy the view or cancel the touch.
        if (!guard || !m_tracking)
            return;
        flashIndicators();
    }
    // The offset moves opposite to the finger: dragging down 30 px lowers the offset by 30, which
    // shows content above.
    QPointF raw = m_dragStartOffset - (position - m_dragOrigin);
    if (!canScrollHorizontally())
        raw.setX(m_dragStartOffset.x());
    if (!canScrollVertically())
        raw.setY(m_dragStartOffset.y());
    // Without bouncing, the content stops at the limits.
    applyOffset(bounces ? rubberBand(raw) : clampOffset(raw));
}

QPointF ScrollView::rubberBand(const QPointF &raw) const
{
    // Past an edge the content follows the finger ever more reluctantly.
    const QPointF lo = minimumContentOffset();
    const QPointF hi = maximumContentOffset();
    // Example: with a minimum y of -64 in a 500-high view, a raw y of -164 overflows by -100. That
    // is shown as -49.5, giving y = -113.5.
    auto axis = [](double v, double min, double max, double dimension) {
        if (v < min)
            return min + rubberBandDistance(v - min, dimension);
        if (v > max)
            return max + rubberBandDistance(v - max, dimension);
        return v;
    };
    // The drag started inside the limits, so the raw overflow is the finger's.
    return QPointF(axis(raw.x(), lo.x(), hi.x(), width()), axis(raw.y(), lo.y(), hi.y(), height()));
}

void ScrollView::touchEnded(const QPointF &position)
{
    if (!m_tracking)
        return;
    // Cleared first so any re-entrant call sees the touch as over.
    m_tracking = false;
    // A tap or the end of a drag may close the screen that owns the view.
    QPointer<ScrollView> guard(this);
    if (!m_dragging) {
        if (!m_stoppedMotionOnPress)
            contentTapped(mapToContent(position));
        if (guard)
            clampOffsetIfIdle();
        return;
    }
    m_dragging = false;
    // Velocity over the last tenth of a second; a finger that rested before
    // lifting throws nothing.
    const double now = AnimationDriver::shared().currentTime();
    QPointF velocity;
    // Needs at least two samples, and the last one must be under 0.1 old. The velocity spans the
    // kept window and is negated into offset terms. Example: a finger moving 80 px up over 0.08
    // gives +1000 on y.
    if (m_samples.size() >= 2 && now - m_samples.back().time < 0.1) {
        const Sample &a = m_samples.front();
        const Sample &b = m_samples.back();
        if (b.time - a.time > 0.0)
            velocity = -(b.position - a.position) / (b.time - a.time);
    }
    if (!canScrollHorizontally())
        velocity.setX(0);
    if (!canScrollVertically())
        velocity.setY(0);
    const QPointF clamped = clampOffset(m_offset);
    const bool outside = clamped != m_offset;
    // A release slower than 20 per second does not glide unless the content is past an edge or off
    // a page.
    const bool moving = std::hypot(velocity.x(), velocity.y()) > 20.0;
    const bool offPage = m_pagingEnabled && pagingTarget(velocity) != m_offset;
    const bool willDecelerate = outside || moving || offPage;
    if (m_delegate)
        m_delegate->scrollViewDidEndDragging(this, willDecelerate);
    if (!guard)
        return;
    if (willDecelerate)
        startGlide(velocity);
    else
        flashIndicators();
}

void ScrollView::touchCancelled()
{
    if (!m_tracking)
        return;
    const bool wasDragging = m_dragging;
    m_tracking = false;
    m_dragging = false;
    // A cancelled press that never became a drag only cancels the content's touch.
    if (!wasDragging) {
        contentTouchCancelled();
        return;
    }
    const bool outside = clampOffset(m_offset) != m_offset;
    if (m_delegate)
        m_delegate->scrollViewDidEndDragging(this, outside);
    // A cancel throws nothing, so it glides only to spring back to an edge.
    if (outside)
        startGlide({});
}

QPointF ScrollView::pagingTarget(const QPointF &velocity) const
{
    // The page size is the view size, at least 1 so the divisions below stay finite.
    const double w = std::max(1.0, double(width()));
    const double h = std::max(1.0, double(height()));
    auto axis = [](double offset, double start, double v, double page, double lo, double hi) {
        const double startPage = std::round(start / page);
        double target = std::round(offset / page);
        // A throw faster than 200 either way moves at least one page past the start page;
        // otherwise the nearest page wins.
        if (v > 200.0)
            target = std::max(target, startPage + 1);
        else if (v < -200.0)
            target = std::min(target, startPage - 1);
        // The result is never more than one page from where the drag began.
        target = std::clamp(target, startPage - 1, startPage + 1);
        // The last page reachable is the largest multiple of the page size not past the maximum,
        // never below the minimum. Example: width 400, dragged from 800 to 900 at velocity 500.
        // Rounding gives page 2, the throw raises it to 3, so the target is 1200 if the maximum
        // allows. At rest, the same drag returns to 800.
        return std::clamp(target * page, lo, std::max(lo, std::floor(hi / page) * page));
    };
    const QPointF lo = minimumContentOffset();
    const QPointF hi = maximumContentOffset();
    return QPointF(axis(m_offset.x(), m_pageAtDragStart.x(), velocity.x(), w, lo.x(), hi.x()),
        axis(m_offset.y(), m_pageAtDragStart.y(), velocity.y(), h, lo.y(), hi.y()));
}

// Gliding

void ScrollView::startGlide(const QPointF &velocity)
{
    stopMotion();
    auto motion = std::make_shared<Motion>();
    const QPointF lo = minimumContentOffset();
    const QPointF hi = maximumContentOffset();
    // Paging glides spring onto the chosen page with the stiffer spring. Free glides decay and
    // spring only back to an edge.
    if (m_pagingEnabled) {
        const QPointF target = pagingTarget(velocity);
        motion->xs = simulateAxis(
            m_offset.x(), velocity.x(), lo.x(), hi.x(), decelerationRate, bounces, target.x(), kPageSpring);
        motion->ys = simulateAxis(
            m_offset.y(), velocity.y(), lo.y(), hi.y(), decelerationRate, bounces, target.y(), kPageSpring);
    } else {
        motion->xs = simulateAxis(m_offset.x(), velocity.x(), lo.x(), hi.x(), decelerationRate, bounces, {}, kSpring);
        motion->ys = simulateAxis(m_offset.y(), velocity.y(), lo.y(), hi.y(), decelerationRate, bounces, {}, kSpring);
    }
    const bool wasDecelerating = m_decelerating;
    m_decelerating = true;
    if (!wasDecelerating && m_delegate)
        m_delegate->scrollViewWillBeginDecelerating(this);
    // The delegate can halt the glide through stopMotion, which clears m_decelerating.
    if (!m_decelerating)
        return; // the delegate stopped it
    m_motion = motion;
    m_motionIsGlide = true;
    motion->started = AnimationDriver::shared().currentTime();
    const quint64 generation = ++m_motionGeneration;
    QPointer<ScrollView> guard(this);
    auto anim = motionAnimation(motion, generation);
    // A path of a single sample has zero length; the driver still gets one step so the completion
    // runs.
    anim->duration = std::max(kStep, motion->duration());
    m_motionId = AnimationDriver::shared().run(anim, 0.0, [guard, generation](bool finished) {
        if (guard)
            guard->finishGlide(generation, finished);
    });
    flashIndicators();
}

QPointF ScrollView::velocityNow() const
{
    if (!m_motion)
        return {};
    // The current point on the path is found from the driver's clock minus the glide's start time.
    return m_motion->velocity(AnimationDriver::shared().currentTime() - m_motion->started);
}

void ScrollView::restartGlideIfNeeded()
{
    // The limits moved under a glide (an inset animated, content grown):
    // glide on from here toward the new limits.
    if (!m_decelerating || !m_motionIsGlide || !m_motion || m_destroying)
        return;
    // Continues from the current position and velocity, with the path simulated against the new
    // limits.
    startGlide(velocityNow());
}

void ScrollView::finishGlide(quint64 generation, bool finished)
{
    // A completion from a replaced motion is ignored.
    if (generation != m_motionGeneration)
        return;
    const bool glide = m_motionIsGlide;
    m_motionId = 0;
    m_motion.reset();
    // A stopped animation ends silently: no end callbacks and no page announcement.
    if (!finished)
        return;
    QPointer<ScrollView> guard(this);
    if (glide) {
        m_decelerating = false;
        if (m_delegate)
            m_delegate->scrollViewDidEndDecelerating(this);
    } else if (m_delegate) {
        m_delegate->scrollViewDidEndScrollingAnimation(this);
    }
    // The delegate may have destroyed the view.
    if (guard)
        sayFocusedPage();
}

void ScrollView::stopMotion()
{
    // Bumped even when nothing is running, so any pending step or completion from an earlier
    // motion becomes a no-op.
    ++m_motionGeneration;
    if (m_motionId) {
        const AnimationDriver::Id id = m_motionId;
        m_motionId = 0;
        // From inside the motion's own step the driver cannot drop it; the
        // new generation makes it a no-op that runs out by itself.
        if (!m_inMotionStep)
            AnimationDriver::shared().stop(id);
    }
    m_motion.reset();
    m_decelerating = false;
}

// Paging

void ScrollView::setPagingEnabled(bool enabled)
{
    m_pagingEnabled = enabled;
    // Paging needs focus so the pager can be announced and its page spoken.
    if (enabled && focusPolicy() == Qt::NoFocus)
        setFocusPolicy(Qt::StrongFocus);
}

QWidget *ScrollView::focusedPage() const
{
    // The page is the first visible, non-fixed child whose frame contains the view's centre; there
    // is none unless paging is on and the view has focus.
    if (!m_pagingEnabled || !hasFocus())
        return nullptr;
    const QPoint middle = rect().center();
    for (QObject *object : children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (child && !child->isWindow() && !child->isHidden() && !isFixedChild(child)
            && child->geometry().contains(middle))
            return child;
    }
    return nullptr;
}

void ScrollView::sayFocusedPage()
{
    QWidget *page = focusedPage();
    // The same page is not announced twice in a row.
    if (!page || page == m_spokenPage)
        return;
    m_spokenPage = page;
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(page)) {
        QAccessibleEvent event(iface, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void ScrollView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Reset so the current page is spoken again after focus returns.
    m_spokenPage = nullptr;
    // Qt tells of the pager taking the focus once this returns: the page follows it, so that a
    // screen reader says the pager, then the page.
    QTimer::singleShot(0, this, &ScrollView::sayFocusedPage);
}

void ScrollView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    m_spokenPage = nullptr;
}

void ScrollView::scrollByPages(int pages)
{
    // Pages step horizontally unless only vertical scrolling is possible.
    const bool horizontal = canScrollHorizontally() || !canScrollVertically();
    const double page = horizontal ? width() : height();
    if (page <= 0 || pages == 0)
        return;
    // Steps made while a page still slides in count from where it is going.
    const QPointF from = m_motion && !m_motionIsGlide ? m_motion->to : m_offset;
    const double along = horizontal ? from.x() : from.y();
    // Example: width 400, heading to 820, one page on: round(2.05) + 1 = 3, so the target is 1200.
    const double target = (std::round(along / page) + pages) * page;
    QPointF offset = from;
    if (horizontal)
        offset.setX(target);
    else
        offset.setY(target);
    offset = clampOffset(offset);
    // A running motion is redirected even when the target equals the current offset.
    if (offset != m_offset || m_motionId)
        setContentOffset(offset, true);
}

// Zoom

QWidget *ScrollView::zoomingView()
{
    // The delegate is asked each time. A different view resets the base size to its current size
    // divided by the scale: 800 wide at scale 2 gives 400.
    QWidget *view = m_delegate ? m_delegate->viewForZooming(this) : nullptr;
    if (view != m_zoomView) {
        m_zoomView = view;
        m_zoomBaseSize = view ? QSizeF(view->size()) / m_zoomScale : QSizeF();
    }
    return view;
}

void ScrollView::setMinimumZoomScale(double scale)
{
    m_minimumZoomScale = scale;
}

void ScrollView::setMaximumZoomScale(double scale)
{
    m_maximumZoomScale = scale;
}

void ScrollView::zoomAround(double scale, const QPointF &anchorInView, bool notify)
{
    QWidget *view = zoomingView();
    if (!view)
        return;
    // The clamp's upper bound never falls below the minimum scale.
    scale = std::clamp(scale, m_minimumZoomScale, std::max(m_minimumZoomScale, m_maximumZoomScale));
    // The content point under the anchor stays under it.
    const QRectF before = contentFrame(view);
    const QPointF anchorContent = mapToContent(anchorInView);
    // The anchor's content point, relative to the zoomed view and brought back to scale 1.
    const QPointF unscaled = (anchorContent - before.topLeft()) / m_zoomScale;
    m_zoomScale = scale;
    const QSizeF size = m_zoomBaseSize * scale;
    setContentFrame(view, QRectF(QPointF(0, 0), size));
    // The content size is set directly, which skips setContentSize's glide restart and clamp. The
    // offset is clamped here instead, except during a touch so the content stays under the finger.
    m_contentSize = size;
    // Example: unscaled (50, 50) at scale 3 is (150, 150); with the anchor at (100, 100), the
    // offset becomes (50, 50).
    const QPointF target = unscaled * scale - anchorInView;
    applyOffset(m_tracking || m_dragging ? target : clampOffset(target));
    if (notify && m_delegate)
        m_delegate->scrollViewDidZoom(this);
}

void ScrollView::setZoomScale(double scale, bool animated)
{
    QWidget *view = zoomingView();
    if (!view) {
        return;
    }
    scale = std::clamp(scale, m_minimumZoomScale, std::max(m_minimumZoomScale, m_maximumZoomScale));
    // Programmatic zooms keep the view's centre fixed.
    const QPointF center(width() / 2.0, height() / 2.0);
    if (!animated) {
        zoomAround(scale, center, true);
        return;
    }
    const double from = m_zoomScale;
    QPointer<ScrollView> guard(this);
    // Each step zooms around the centre at a scale interpolated linearly from the starting scale
    // by p.
    runZoomAnimation(std::make_shared<BasicAnimation>([guard, from, scale, center](double p) {
        if (guard)
            guard->zoomAround(from + (scale - from) * p, center, true);
    }));
}

void ScrollView::zoomToRect(const QRectF &rect, bool animated)
{
    QWidget *view = zoomingView();
    if (!view || rect.width() <= 0 || rect.height() <= 0)
        return;
    const double hiScale = std::max(m_minimumZoomScale, m_maximumZoomScale);
    // Fits the rect inside the view: a 200×100 rect in a 400×600 view gives min(2, 6) = 2, which
    // is then clamped to the zoom range.
    const double scale
        = std::clamp(std::min(width() / rect.width(), height() / rect.height()), m_minimumZoomScale, hiScale);
    // Where the rectangle's centre ends up in the middle of the view.
    const QPointF centerScaled = rect.center() * scale;
    // The limits are worked out for the content size after the zoom, since m_contentSize still
    // holds the old size.
    const QSizeF contentAfter = m_zoomBaseSize * scale;
    QPointF target = centerScaled - QPointF(width() / 2.0, height() / 2.0);
    const QPointF lo = minimumContentOffset();
    const QPointF hi(std::max(lo.x(), contentAfter.width() + m_contentInset.right - width()),
        std::max(lo.y(), contentAfter.height() + m_contentInset.bottom - height()));
    target = QPointF(std::clamp(target.x(), lo.x(), hi.x()), std::clamp(target.y(), lo.y(), hi.y()));
    const double fromScale = m_zoomScale;
    const QPointF fromOffset = m_offset;
    QPointer<ScrollView> guard(this);
    // Scale and offset move together by the same fraction; the view's frame and the content size
    // are recomputed on each step.
    auto apply = [guard, fromScale, scale, fromOffset, target](double p) {
        if (!guard)
            return;
        QWidget *v = guard->zoomingView();
        if (!v)
            return;
        guard->m_zoomScale = fromScale + (scale - fromScale) * p;
        const QSizeF size = guard->m_zoomBaseSize * guard->m_zoomScale;
        guard->setContentFrame(v, QRectF(QPointF(0, 0), size));
        guard->m_contentSize = size;
        guard->applyOffset(fromOffset + (target - fromOffset) * p);
        if (guard->m_delegate)
            guard->m_delegate->scrollViewDidZoom(guard);
    };
    if (!animated) {
        apply(1.0);
        return;
    }
    runZoomAnimation(std::make_shared<BasicAnimation>(apply));
}

void ScrollView::runZoomAnimation(std::shared_ptr<BasicAnimation> anim)
{
    QPointer<ScrollView> guard(this);
    anim->duration = kScrollAnimationDuration;
    anim->timing = TimingFunction::easeInOut();
    m_zooming = true;
    // Zoom runs are not stored with an id, so stopMotion does not halt them. The completion clears
    // m_zooming and reports the end whether or not the run finished.
    AnimationDriver::shared().run(anim, 0.0, [guard](bool) {
        if (!guard)
            return;
        guard->m_zooming = false;
        if (guard->m_delegate)
            guard->m_delegate->scrollViewDidEndZooming(guard, guard->zoomingView(), guard->m_zoomScale);
    });
}

// Indicators

void ScrollView::updateIndicators()
{
    // Also covers calls made before the constructor has created the indicators.
    if (!m_verticalIndicator || m_destroying)
        return;
    const EdgeInsets &in = m_indicatorInsets;
    const double h = height() - in.vertical();
    const double contentH = m_contentSize.height() + m_contentInset.vertical();
    // Only positions the bar; showing it is left to flashIndicators. The bar is hidden here when
    // this axis cannot scroll.
    if (showsVerticalScrollIndicator && contentH > height() && h > 0) {
        // Bar length is the visible fraction of the track, at least 20. Example: a view 600 high,
        // no insets, content 2400: length 150 and range 1800. At offset 900 the bar sits at 0.5 *
        // (600 - 150) = 225.
        const double length = std::max(20.0, h * height() / contentH);
        const double range = std::max(1.0, contentH - height());
        const double p = std::clamp((m_offset.y() + m_contentInset.top) / range, 0.0, 1.0);
        // The bar sits 2 px in from the trailing inset.
        m_verticalIndicator->setGeometry(int(width() - in.right - kIndicatorWidth - 2), int(in.top + p * (h - length)),
            int(kIndicatorWidth), int(length));
    } else {
        m_verticalIndicator->hide();
    }
    const double w = width() - in.horizontal();
    const double contentW = m_contentSize.width() + m_contentInset.horizontal();
    if (showsHorizontalScrollIndicator && contentW > width() && w > 0) {
        const double length = std::max(20.0, w * width() / contentW);
        const double range = std::max(1.0, contentW - width());
        const double p = std::clamp((m_offset.x() + m_contentInset.left) / range, 0.0, 1.0);
        m_horizontalIndicator->setGeometry(int(in.left + p * (w - length)),
            int(height() - in.bottom - kIndicatorWidth - 2), int(length), int(kIndicatorWidth));
    } else {
        m_horizontalIndicator->hide();
    }
}

void ScrollView::flashIndicators()
{
    if (m_destroying)
        return;
    updateIndicators();
    const double contentH = m_contentSize.height() + m_contentInset.vertical();
    const double contentW = m_contentSize.width() + m_contentInset.horizontal();
    if (showsVerticalScrollIndicator && contentH > height()) {
        m_verticalIndicator->show();
        // Raised above content children that were added later.
        m_verticalIndicator->raise();
    }
    if (showsHorizontalScrollIndicator && contentW > width()) {
        m_horizontalIndicator->show();
        m_horizontalIndicator->raise();
    }
    if (m_indicatorHide)
        AnimationDriver::shared().cancelScheduled(m_indicatorHide);
    QPointer<ScrollView> guard(this);
    m_indicatorHide = AnimationDriver::shared().schedule(0.5, [guard] {
        if (!guard)
            return;
        guard->m_indicatorHide = 0;
        // While dragging or gliding, the hide flashes again instead, so the bars stay up through
        // the whole motion.
        if (guard->m_dragging || guard->m_decelerating) {
            guard->flashIndicators();
            return;
        }
        guard->m_verticalIndicator->hide();
        guard->m_horizontalIndicator->hide();
    });
}

} // namespace tarnik
