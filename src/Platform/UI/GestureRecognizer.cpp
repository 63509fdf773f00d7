/*
 * Turns a widget's mouse presses, moves and releases into touch phases and runs each recogniser's
 * state machine on them. eventFilter chooses where events are watched (the view, the view's window
 * once a touch is down, or the whole application for presses on subviews) and hands left-button
 * events to feed. feed tracks whether a touch is down, calls the subclass hook and then deliver,
 * which reports state changes to the actions and returns a finished gesture to possible through
 * reset. The tap, pan, swipe and long-press subclasses decide their states in those hooks; the
 * long press also begins from a timer on the AnimationDriver, without any touch event.
 */
#include "Platform/UI/GestureRecognizer.h"

#include "Platform/UI/AnimationDriver.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <utility>

namespace tarnik {

namespace {
double distance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}
} // namespace

GestureRecognizer::GestureRecognizer(Action action, QObject *parent)
    : QObject(parent)
{
    // An empty action is dropped, so deliver never calls an empty function.
    if (action)
        m_actions.push_back(std::move(action));
}

GestureRecognizer::~GestureRecognizer()
{
    stopFollowingTouch();
    // The application-wide filter is installed only while subviews are included, so only then is
    // it removed.
    if (m_includesSubviews && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void GestureRecognizer::setIncludesSubviews(bool include)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Returning on no change keeps installs and removals paired: the application filter is
    // installed at most once.
    if (include == m_includesSubviews || !app)
        return;
    m_includesSubviews = include;
    // Presses reach a subview before its ancestors' filters (and never, when the subview accepts
    // them), so they are watched where every event passes, the view's own included.
    if (include) {
        // The application filter already sees the view's events; keeping the view's filter too
        // would hand eventFilter each of them twice.
        if (m_view)
            m_view->removeEventFilter(this);
        app->installEventFilter(this);
    } else {
        app->removeEventFilter(this);
        if (m_view)
            m_view->installEventFilter(this);
    }
}

void GestureRecognizer::addTarget(Action action)
{
    if (action)
        m_actions.push_back(std::move(action));
}

void GestureRecognizer::attach(QWidget *view)
{
    if (m_view)
        m_view->removeEventFilter(this);
    m_view = view;
    if (view) {
        // Parenting to the view makes the view delete the recogniser with itself.
        setParent(view);
        if (!m_includesSubviews)
            view->installEventFilter(this);
    }
}

void GestureRecognizer::setEnabled(bool enabled)
{
    m_enabled = enabled;
    // Disabling mid-gesture cancels and reports it at once; a gesture still possible simply stops
    // hearing touches, as feed returns early.
    if (!enabled && (m_state == State::began || m_state == State::changed)) {
        setState(State::cancelled);
        deliver();
    }
}

QPointF GestureRecognizer::location(QWidget *in) const
{
    QWidget *w = in ? in : m_view.data();
    // Without a widget to map into, the global position is returned as it is.
    return w ? QPointF(w->mapFromGlobal(m_current)) : m_current;
}

void GestureRecognizer::setState(State state)
{
    // A veto from shouldBegin turns began into failed, which deliver never reports.
    if (state == State::began && shouldBegin && !shouldBegin(this))
        state = State::failed;
    m_state = state;
}

void GestureRecognizer::feed(Phase phase, const QPointF &global, double time)
{
    if (!m_enabled)
        return;
    if (time < 0.0)
        time = AnimationDriver::shared().currentTime();
    m_current = global;
    switch (phase) {
    case Phase::began:
        // A new press always starts fresh, even after an abandoned touch.
        m_tracking = true;
        m_ignoreUntilLift = false;
        touchesBegan(global, time);
        break;
    case Phase::moved:
        if (!m_tracking || m_ignoreUntilLift)
            return;
        touchesMoved(global, time);
        break;
    case Phase::ended:
        if (!m_tracking)
            return;
        m_tracking = false;
        stopFollowingTouch();
        // The lift of an abandoned touch only clears the flag: no hook runs and nothing is
        // delivered.
        if (std::exchange(m_ignoreUntilLift, false))
            return;
        touchesEnded(global, time);
        break;
    case Phase::cancelled:
        if (!m_tracking)
            return;
        m_tracking = false;
        stopFollowingTouch();
        if (std::exchange(m_ignoreUntilLift, false))
            return;
        touchesCancelled(global, time);
        break;
    }
    deliver();
}

void GestureRecognizer::deliver()
{
    const State s = m_state;
    // changed is reported on every touch; other states only when they differ from the last
    // reported one; possible and failed never. Example: began, changed, changed, ended gives four
    // calls of each action.
    const bool report = s == State::changed || (s != m_delivered && s != State::possible && s != State::failed);
    // A gesture that never began does not report its cancellation.
    const bool silentCancel = s == State::cancelled && m_delivered == State::possible;
    if (report && !silentCancel) {
        m_delivered = s;
        // Iterating a copy lets an action add targets; the guard stops the loop if an action
        // deleted the recogniser.
        auto actions = m_actions;
        QPointer<GestureRecognizer> guard(this);
        for (auto &action : actions) {
            if (!guard)
                return;
            action(this);
        }
        if (!guard)
            return;
    }
    // Terminal states go back to possible and the delivered state is cleared, so the next began is
    // reported again.
    if (m_state == State::ended || m_state == State::cancelled || m_state == State::failed) {
        // A gesture that failed or was cancelled while the finger is still
        // down does not start again before the finger lifts.
        if (m_tracking && m_state != State::ended)
            m_ignoreUntilLift = true;
        m_state = State::possible;
        m_delivered = State::possible;
        reset();
    }
}

void GestureRecognizer::touchesBegan(const QPointF &, double) { }
void GestureRecognizer::touchesMoved(const QPointF &, double) { }
void GestureRecognizer::touchesEnded(const QPointF &, double) { }

void GestureRecognizer::touchesCancelled(const QPointF &, double)
{
    // Base cancellation: a gesture in progress is cancelled, one not yet begun fails and so stays
    // silent.
    if (m_state == State::began || m_state == State::changed)
        setState(State::cancelled);
    else
        setState(State::failed);
}

void GestureRecognizer::reset() { }

void GestureRecognizer::followTouch()
{
    // The press reached the view through its window; the window hears every
    // later event of the touch first, whatever widget (if any) gets it then.
    QWidget *top = m_view ? m_view->window() : nullptr;
    QWindow *window = top ? top->windowHandle() : nullptr;
    // Nothing to do without a window, and re-following the same window would install its filter
    // twice.
    if (!window || window == m_touchWindow)
        return;
    stopFollowingTouch();
    m_touchWindow = window;
    // Watching the whole application already shows the window's events.
    if (!m_includesSubviews)
        window->installEventFilter(this);
}

void GestureRecognizer::stopFollowingTouch()
{
    if (m_touchWindow)
        m_touchWindow->removeEventFilter(this);
    m_touchWindow = nullptr;
    m_lastWindowEvent.reset();
    m_subviewPress.reset();
}

bool GestureRecognizer::touchBegins(QWidget *receiver, QMouseEvent *event)
{
    // Only presses on proper descendants of a visible view count; presses on the view itself
    // arrive through the view's own path.
    if (!m_view || receiver == m_view || !m_view->isAncestorOf(receiver) || !m_view->isVisible())
        return false;
    // Any button or slider between the receiver and the view keeps the press to itself.
    for (QWidget *w = receiver; w && w != m_view; w = w->parentWidget()) {
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QAbstractSlider *>(w))
            return false;
    }
    if (m_tracking && m_subviewPress && *m_subviewPress == event->globalPosition())
        return false; // the same press, passed on to the subview's parent
    return true;
}

bool GestureRecognizer::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Only mouse events matter; every path returns false, so no event is ever consumed.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove
        && type != QEvent::MouseButtonRelease)
        return false;
    auto *e = static_cast<QMouseEvent *>(event);
    const bool fromWindow = watched == m_touchWindow && m_touchWindow;
    // In application-wide mode any object's events arrive here; those not from the view or the
    // followed window can only start a touch.
    if (m_includesSubviews && !fromWindow && watched != m_view) {
        // Watching the whole application: only a press on one of the view's subviews counts.
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && watched->isWidgetType()
            && e->button() == Qt::LeftButton && touchBegins(static_cast<QWidget *>(watched), e)) {
            feed(Phase::began, e->globalPosition());
            // feed starts tracking only when enabled; only then is the press remembered and its
            // window followed.
            if (m_tracking) {
                m_subviewPress = e->globalPosition();
                followTouch();
            }
        }
        return false;
    }
    if (!fromWindow && watched != m_view)
        return false;
    if (fromWindow) {
        // The window sees a move or release before the view does; remembering it lets the view's
        // copy be skipped below.
        if (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)
            m_lastWindowEvent = std::make_pair(int(type), e->globalPosition());
    } else if (m_lastWindowEvent && m_lastWindowEvent->first == int(type)
        && m_lastWindowEvent->second == e->globalPosition()) {
        // The same event again, now delivered to the view: already fed.
        m_lastWindowEvent.reset();
        return false;
    }
    switch (type) {
    // The second press of a double click arrives as a double-click event;
    // it is a touch down like any other (a double tap needs it).
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonPress:
        if (m_subviewPress && *m_subviewPress == e->globalPosition() && m_tracking) {
            m_subviewPress.reset(); // already begun when a subview had it
            break;
        }
        // Presses are taken only from the view, never from its window, so a press elsewhere in the
        // window starts nothing.
        if (!fromWindow && e->button() == Qt::LeftButton) {
            feed(Phase::began, e->globalPosition());
            if (m_tracking)
                followTouch();
        }
        break;
    case QEvent::MouseMove:
        if (e->buttons() & Qt::LeftButton)
            feed(Phase::moved, e->globalPosition());
        else if (fromWindow)
            // The button went up where nobody saw it (another window took the release).
            feed(Phase::cancelled, e->globalPosition());
        break;
    case QEvent::MouseButtonRelease:
        // Only the left button's release ends the touch.
        if (e->button() == Qt::LeftButton)
            feed(Phase::ended, e->globalPosition());
        break;
    default:
        break;
    }
    return false;
}

// Tap

void TapGestureRecognizer::touchesBegan(const QPointF &global, double time)
{
    // Taps more than 0.35 s apart restart the count. Example: presses at 1.0 s and 1.2 s count two
    // taps; a second press at 1.5 s instead resets to zero and counts one.
    if (m_lastTap >= 0.0 && time - m_lastTap > 0.35)
        m_taps = 0;
    m_start = global;
    m_moved = false;
}

void TapGestureRecognizer::touchesMoved(const QPointF &global, double)
{
    if (distance(global, m_start) > kDragSlop)
        m_moved = true;
}

void TapGestureRecognizer::touchesEnded(const QPointF &global, double time)
{
    // Moving past the slop at any point spoils the tap and the series; the state stays possible,
    // so nothing is reported.
    if (m_moved || distance(global, m_start) > kDragSlop) {
        m_taps = 0;
        m_lastTap = -1.0;
        return;
    }
    ++m_taps;
    m_lastTap = time;
    // A required count below 1 acts as 1. The state goes straight to ended, so shouldBegin is
    // never asked and began is never reported.
    if (m_taps >= std::max(1, numberOfTapsRequired)) {
        m_taps = 0;
        m_lastTap = -1.0;
        setState(State::ended);
    }
}

// Pan

QPointF PanGestureRecognizer::translation(QWidget *) const
{
    // The widget argument is ignored: translation is in global units.
    return m_current - m_origin;
}

void PanGestureRecognizer::setTranslation(const QPointF &t, QWidget *)
{
    // Moves the origin so translation() now returns t; with t zero it restarts from the current
    // point.
    m_origin = m_current - t;
}

QPointF PanGestureRecognizer::velocity(QWidget *) const
{
    return m_velocity;
}

void PanGestureRecognizer::touchesBegan(const QPointF &global, double time)
{
    m_origin = global;
    m_lastPoint = global;
    m_lastTime = time;
    m_velocity = {};
}

void PanGestureRecognizer::touchesMoved(const QPointF &global, double time)
{
    const double dt = time - m_lastTime;
    // Velocity comes from the last two samples only; two samples at the same time keep the
    // previous velocity.
    if (dt > 0.0)
        m_velocity = (global - m_lastPoint) / dt;
    m_lastPoint = global;
    m_lastTime = time;
    if (state() == State::possible) {
        if (distance(global, m_origin) < kDragSlop)
            return;
        setState(State::began);
        // The axis check uses the velocity of the move that crossed the slop. Example: horizontal
        // lock, a move of (3, 9) gives vy > vx, so it cancels; deliver keeps that cancellation
        // silent, as began was never reported, and ignores the rest of the touch.
        if (state() == State::began && lockedAxis) {
            const double vx = std::abs(m_velocity.x());
            const double vy = std::abs(m_velocity.y());
            const bool across = *lockedAxis == Qt::Horizontal ? vx < vy : vy < vx;
            if (across)
                setState(State::cancelled);
        }
    } else if (state() == State::began || state() == State::changed) {
        setState(State::changed);
    }
}

void PanGestureRecognizer::touchesEnded(const QPointF &, double)
{
    // Lifting before the pan began fails it.
    if (state() == State::began || state() == State::changed)
        setState(State::ended);
    else
        setState(State::failed);
}

void PanGestureRecognizer::touchesCancelled(const QPointF &global, double time)
{
    GestureRecognizer::touchesCancelled(global, time);
}

// Swipe

void SwipeGestureRecognizer::touchesBegan(const QPointF &global, double time)
{
    m_start = global;
    m_startTime = time;
}

void SwipeGestureRecognizer::touchesEnded(const QPointF &global, double time)
{
    const QPointF d = global - m_start;
    // The whole swipe must take at most 0.5 s from the press.
    const bool fast = time - m_startTime <= 0.5;
    int seen = 0;
    // The dominant axis needs at least 50 points and more than twice the other. Example: (60, 25)
    // is right; (60, 35) matches neither axis, so seen stays 0 and it fails.
    if (std::abs(d.x()) >= 50.0 && std::abs(d.x()) > 2 * std::abs(d.y()))
        seen = d.x() > 0 ? right : left;
    else if (std::abs(d.y()) >= 50.0 && std::abs(d.y()) > 2 * std::abs(d.x()))
        seen = d.y() > 0 ? down : up;
    // direction is a bit mask, so several directions may be allowed; seen 0 always fails.
    setState(fast && (seen & direction) ? State::ended : State::failed);
}

// Long press

LongPressGestureRecognizer::~LongPressGestureRecognizer()
{
    if (m_timer)
        AnimationDriver::shared().cancelScheduled(m_timer);
}

void LongPressGestureRecognizer::touchesBegan(const QPointF &global, double)
{
    m_start = global;
    // A new press replaces any pending timer.
    if (m_timer)
        AnimationDriver::shared().cancelScheduled(m_timer);
    // The guard makes the scheduled callback do nothing once the recogniser is destroyed.
    QPointer<LongPressGestureRecognizer> guard(this);
    m_timer = AnimationDriver::shared().schedule(minimumPressDuration, [guard] {
        if (guard)
            guard->timerFired();
    });
}

void LongPressGestureRecognizer::timerFired()
{
    // Clearing the id first keeps reset from cancelling a timer that already ran.
    m_timer = 0;
    if (state() != State::possible)
        return;
    setState(State::began);
    // deliver runs here because no touch event follows to report the begin.
    deliver();
}

void LongPressGestureRecognizer::touchesMoved(const QPointF &global, double)
{
    if (state() == State::possible) {
        // Moving past the slop before the timer fires cancels it; the state stays possible and the
        // lift then fails it.
        if (distance(global, m_start) > kDragSlop) {
            if (m_timer)
                AnimationDriver::shared().cancelScheduled(m_timer);
            m_timer = 0;
        }
        return;
    }
    if (state() == State::began || state() == State::changed)
        setState(State::changed);
}

void LongPressGestureRecognizer::touchesEnded(const QPointF &, double)
{
    if (state() == State::began || state() == State::changed)
        setState(State::ended);
    else
        setState(State::failed);
}

void LongPressGestureRecognizer::reset()
{
    // reset runs after every finished gesture, so no timer outlives its touch.
    if (m_timer)
        AnimationDriver::shared().cancelScheduled(m_timer);
    m_timer = 0;
}

} // namespace tarnik
