/*
 * Gives widgets animatable frame, alpha, transform and numeric properties. Each setter applies its
 * value at once unless an animate() block is recording. While recording, it queues a tween that
 * reads its start value on the first frame and interpolates to the target. animate installs a
 * stack-local Transaction as the global current one while changes run, restores the outer one,
 * then hands all tweens to AnimationDriver as one BasicAnimation. It also holds masking, wiggle,
 * focus and screen-reader helpers and a one-shot after-paint hook; all state is global and
 * unlocked.
 */
#include "Platform/UI/View.h"

#include "Platform/UI/AnimationDriver.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegion>
#include <QVariant>
#include <QWidget>
#include <cfloat>
#include <utility>
#include <vector>

namespace tarnik::View {

namespace {

struct Tween
{
    // Watched with a QPointer so that frames skip tweens whose object has been destroyed.
    QPointer<QObject> target;
    std::function<void(double progress)> apply;
};

struct Transaction
{
    std::vector<Tween> tweens;
};

// Non-null only while an animate() block's changes run; nested blocks save and restore the outer
// one.
Transaction *g_transaction = nullptr;
// A nesting count, so nested performWithoutAnimation calls keep recording off until the outermost
// returns.
int g_withoutAnimation = 0;

// The property under which a screen's view keeps the control its focus starts on.
constexpr const char *kFirstControlProperty = "tarnikFirstControl";

bool recording()
{
    return g_transaction && g_withoutAnimation == 0;
}

double lerp(double a, double b, double p)
{
    return a + (b - a) * p;
}

void applyFrame(QWidget *view, const QRect &r)
{
    view->setGeometry(r);
}

void applyAlpha(QWidget *view, double a)
{
    // The clamped value is stored as a property so alpha() reads back what was applied; a widget
    // never set reads as 1.0.
    a = std::clamp(a, 0.0, 1.0);
    view->setProperty("tarnikAlpha", a);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect());
    // Fully opaque needs no effect, so it is removed; setGraphicsEffect deletes the old effect.
    if (a >= 1.0) {
        if (effect)
            view->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(a);
}

void applyTransform(QWidget *view, const QTransform &t)
{
    // The transform is only stored and a repaint requested; widgets that paint with it read the
    // property.
    view->setProperty(kTransformProperty, QVariant::fromValue(t));
    view->update();
}

void runTransaction(
    Transaction &tx, double duration, double delay, TimingFunction timing, std::function<void(bool)> completion)
{
    // The tweens move into shared ownership so the frame callback can hold them for the
    // animation's life.
    auto tweens = std::make_shared<std::vector<Tween>>(std::move(tx.tweens));
    auto animation = std::make_shared<BasicAnimation>([tweens](double p) {
        for (const auto &t : *tweens) {
            if (t.target)
                t.apply(p);
        }
    });
    animation->duration = duration;
    animation->timing = timing;
    AnimationDriver::shared().run(animation, delay, std::move(completion));
}

} // namespace

QRect frame(const QWidget *view)
{
    return view ? view->geometry() : QRect();
}

void setFrame(QWidget *view, const QRect &target)
{
    if (!view)
        return;
    if (!recording()) {
        applyFrame(view, target);
        return;
    }
    // The tween may outlive the widget, so each frame checks the guard before touching it.
    QPointer<QWidget> guard(view);
    // The start is read when the animation first runs, so a delayed block
    // starts from where the view is then.
    auto from = std::make_shared<std::optional<QRect>>();
    g_transaction->tweens.push_back(
        { view, [guard, from, target](double p) {
             if (!guard)
                 return;
             // The start is captured on the first frame, not here; from x=0 to target x=100 at
             // p=0.5 gives x=50.
             if (!*from)
                 *from = guard->geometry();
             const QRect &a = **from;
             applyFrame(guard,
                 QRect(qRound(lerp(a.x(), target.x(), p)), qRound(lerp(a.y(), target.y(), p)),
                     qRound(lerp(a.width(), target.width(), p)), qRound(lerp(a.height(), target.height(), p))));
         } });
}

double alpha(const QWidget *view)
{
    if (!view)
        return 0.0;
    const QVariant v = view->property("tarnikAlpha");
    return v.isValid() ? v.toDouble() : 1.0;
}

void setAlpha(QWidget *view, double target)
{
    if (!view)
        return;
    if (!recording()) {
        applyAlpha(view, target);
        return;
    }
    QPointer<QWidget> guard(view);
    // Same deferred start as setFrame, read through alpha().
    auto from = std::make_shared<std::optional<double>>();
    g_transaction->tweens.push_back({ view, [guard, from, target](double p) {
                                         if (!guard)
                                             return;
                                         if (!*from)
                                             *from = alpha(guard);
                                         applyAlpha(guard, lerp(**from, target, p));
                                     } });
}

QTransform transform(const QWidget *view)
{
    if (!view)
        return {};
    const QVariant v = view->property(kTransformProperty);
    return v.isValid() ? v.value<QTransform>() : QTransform();
}

void setTransform(QWidget *view, const QTransform &target)
{
    if (!view)
        return;
    if (!recording()) {
        applyTransform(view, target);
        return;
    }
    QPointer<QWidget> guard(view);
    auto from = std::make_shared<std::optional<QTransform>>();
    g_transaction->tweens.push_back({ view, [guard, from, target](double p) {
                                         if (!guard)
                                             return;
                                         if (!*from)
                                             *from = transform(guard);
                                         const QTransform &a = **from;
                                         // The six affine components are interpolated one by one.
                                         applyTransform(guard,
                                             QTransform(lerp(a.m11(), target.m11(), p), lerp(a.m12(), target.m12(), p),
                                                 lerp(a.m21(), target.m21(), p), lerp(a.m22(), target.m22(), p),
                                                 lerp(a.dx(), target.dx(), p), lerp(a.dy(), target.dy(), p)));
                                     } });
}

void setValue(QObject *object, const char *property, double target)
{
    if (!object)
        return;
    if (!recording()) {
        object->setProperty(property, target);
        return;
    }
    QPointer<QObject> guard(object);
    // The name is copied so the caller's string need not outlive this call.
    const QByteArray name(property);
    auto from = std::make_shared<std::optional<double>>();
    g_transaction->tweens.push_back({ object, [guard, name, from, target](double p) {
                                         if (!guard)
                                             return;
                                         if (!*from)
                                             *from = guard->property(name.constData()).toDouble();
                                         guard->setProperty(name.constData(), lerp(**from, target, p));
                                     } });
}

void animate(double duration, const std::function<void()> &changes, std::function<void(bool)> completion, double delay,
    TimingFunction timing)
{
    Transaction tx;
    Transaction *outer = g_transaction;
    // Setters called inside changes see tx as current and record into it.
    g_transaction = &tx;
    if (changes)
        changes();
    g_transaction = outer;
    // The animation is run even when changes recorded no tweens, so the completion still comes
    // through the driver.
    runTransaction(tx, duration, delay, timing, std::move(completion));
}

void animateSpring(double duration, double delay, double dampingRatio, double initialVelocity,
    const std::function<void()> &changes, std::function<void(bool)> completion)
{
    animate(duration, changes, std::move(completion), delay, TimingFunction::spring(dampingRatio, initialVelocity));
}

void performWithoutAnimation(const std::function<void()> &changes)
{
    ++g_withoutAnimation;
    if (changes)
        changes();
    --g_withoutAnimation;
}

void startWiggling(QWidget *view)
{
    if (!view)
        return;
    QPointer<QWidget> guard(view);
    // Builds one endlessly repeating, autoreversing two-value animation whose setter writes the
    // value under the key path's property name and repaints.
    const auto keyframes = [guard](const char *keyPath, double a, double b, double base) {
        auto anim = std::make_shared<KeyframeAnimation>();
        anim->keyPath = QString::fromLatin1(keyPath);
        anim->values = { a, b };
        anim->autoreverses = true;
        const int r = int(QRandomGenerator::global()->bounded(1000));
        // r is 0 to 999, so the duration lies within 0.025 s of base: 0.075 to just under 0.125 s
        // for rotation.
        anim->duration = base + 0.025 * (r - 500) / 500.0;
        anim->repeatCount = FLT_MAX;
        const QByteArray name(keyPath);
        anim->setter = [guard, name](double v) {
            if (guard) {
                guard->setProperty(name.constData(), v);
                guard->update();
            }
        };
        return anim;
    };
    auto &driver = AnimationDriver::shared();
    // Keeps the transform reset immediate even when called inside an animate() block.
    performWithoutAnimation([&] {
        driver.addAnimation(view, QStringLiteral("rotation"), keyframes("transform.rotation.z", -0.03, 0.03, 0.1));
        driver.addAnimation(view, QStringLiteral("bounce"), keyframes("transform.translation.y", 2.0, 0.0, 0.12));
        setTransform(view, QTransform());
    });
}

void stopWiggling(QWidget *view)
{
    if (!view)
        return;
    AnimationDriver::shared().removeAllAnimations(view);
}

void mask(QWidget *view, const QRectF &rect, bool invert)
{
    QPainterPath path;
    path.addRect(rect);
    mask(view, path, invert);
}

void mask(QWidget *view, const QPainterPath &path, bool invert)
{
    if (!view)
        return;
    QPainterPath shape = path;
    // For invert, the view's rectangle is added with odd-even fill, so the stored shape is the
    // view with a hole where the path was.
    if (invert) {
        shape.addRect(QRectF(view->rect()));
        shape.setFillRule(Qt::OddEvenFill);
    }
    view->setProperty("tarnikMaskPath", QVariant::fromValue(shape));
    // The region is built from the path as given, as a polygon, and subtracted from the view's
    // rectangle when inverted.
    QRegion region(path.toFillPolygon().toPolygon(), path.fillRule());
    if (invert)
        region = QRegion(view->rect()).subtracted(region);
    // An empty region would clear the mask and show the whole view; the shape
    // leaves nothing to show, so keep one pixel outside the view instead.
    if (region.isEmpty())
        region = QRegion(-1, -1, 1, 1);
    view->setMask(region);
}

} // namespace tarnik::View

namespace tarnik::View {

void addSubview(QWidget *parent, QWidget *child)
{
    if (!parent || !child)
        return;
    // setParent is called only when the parent changes; show below makes the child visible again
    // after it.
    if (child->parentWidget() != parent)
        child->setParent(parent);
    child->raise();
    child->show();
}

QWidget *snapshotView(QWidget *view)
{
    if (!view)
        return nullptr;
    // The snapshot has no parent; whoever receives it owns it.
    auto *snapshot = new QLabel;
    snapshot->setObjectName(QStringLiteral("Snapshot"));
    snapshot->setPixmap(view->grab());
    snapshot->resize(view->size());
    return snapshot;
}

void removeFromSuperview(QWidget *view)
{
    if (!view)
        return;
    view->hide();
    // Once parentless, the widget is no longer deleted with its old parent; the caller owns it.
    view->setParent(nullptr);
}

void setFirstControl(QWidget *view, QWidget *control)
{
    // Kept as a QPointer so a deleted control reads as null later.
    if (view)
        view->setProperty(kFirstControlProperty, QVariant::fromValue(QPointer<QWidget>(control)));
}

void focusFirstControl(QWidget *view)
{
    if (!view)
        return;
    const auto first = view->property(kFirstControlProperty).value<QPointer<QWidget>>();
    // The named control is used only while it is enabled and visible within the view; otherwise
    // the search below runs.
    if (first && first->isEnabled() && first->isVisibleTo(view)) {
        first->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Walks the focus chain from the view until it wraps back to it, skipping widgets outside the
    // view; the first Tab-reachable, enabled, visible one wins.
    for (QWidget *w = view->nextInFocusChain(); w && w != view; w = w->nextInFocusChain()) {
        if (!view->isAncestorOf(w))
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(view)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    view->setFocus(Qt::OtherFocusReason);
}

bool containsFocus(const QWidget *view)
{
    QWidget *focus = QApplication::focusWidget();
    return view && focus && (focus == view || view->isAncestorOf(focus));
}

bool isShownOnScreen(const QWidget *view)
{
    if (!view || !view->isVisible())
        return false;
    const QWidget *top = view->window();
    // Walks up to the window, intersecting the view's rectangle with each ancestor's in window
    // coordinates; a view at y = -40, 30 px tall, in a parent at y = 0 ends empty and is not
    // shown.
    QRect shown(view->mapTo(top, QPoint(0, 0)), view->size());
    for (const QWidget *w = view; w && w != top; w = w->parentWidget()) {
        if (alpha(w) <= 0.0)
            return false;
        shown &= QRect(w->mapTo(top, QPoint(0, 0)), w->size());
        if (shown.isEmpty())
            return false;
    }
    return !shown.intersected(top->rect()).isEmpty();
}

void setAccessibleRole(QWidget *view, int role)
{
    if (view)
        view->setProperty("tarnikAccessibleRole", role);
}

int accessibleRole(const QWidget *view)
{
    const QVariant role = view ? view->property("tarnikAccessibleRole") : QVariant();
    // -1 means no role was set.
    return role.isValid() ? role.toInt() : -1;
}

namespace {

// The deepest focused object under a widget's: the one told of as the focus (a list's row, not
// the list).
QAccessibleInterface *deepestFocus(QAccessibleInterface *held)
{
    // At most 8 levels; stops when there is no focus child or an object names itself.
    for (int depth = 0; held && depth < 8; ++depth) {
        QAccessibleInterface *inner = held->focusChild();
        if (!inner || inner == held)
            break;
        held = inner;
    }
    return held;
}

// Makes the object of a widget afresh: Qt makes a new one when it is next asked for. An object
// a widget's own object made for a part of it (a tab of a tab bar) is left: its maker would lose it.
void renew(QAccessibleInterface *held)
{
    QObject *object = held ? held->object() : nullptr;
    // Only the object registered for the widget itself is deleted; objects for parts of it are
    // left.
    if (object && object->isWidgetType() && QAccessible::queryAccessibleInterface(object) == held)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(held));
}

} // namespace

void retireAccessibleFocus(QWidget *focus)
{
    // Without an assistive technology listening nobody holds the object.
    if (focus && QAccessible::isActive())
        renew(deepestFocus(QAccessible::queryAccessibleInterface(focus)));
}

void focusAsNew(QWidget *widget, Qt::FocusReason reason)
{
    if (!widget)
        return;
    // With no assistive technology active, a plain focus change is enough.
    if (!QAccessible::isActive()) {
        widget->setFocus(reason);
        return;
    }
    // The widget's own object before its focus is told, the row in it after (the row the
    // keyboard stands on in a list is known only once the list has the focus; its focus is
    // told on the next turn of the event loop, by then with the new object).
    renew(QAccessible::queryAccessibleInterface(widget));
    // The inner focused object exists only after the widget has the focus, so it is renewed after
    // setFocus.
    widget->setFocus(reason);
    QAccessibleInterface *own = QAccessible::queryAccessibleInterface(widget);
    if (QAccessibleInterface *held = deepestFocus(own); held != own)
        renew(held);
}

void sayNewName(QWidget *control)
{
    if (!control || !control->hasFocus())
        return;
    // A focus event for the object a screen reader already has as its focus is dropped as a
    // repeat; the control gets a new accessible object, so the event is for a new focus.
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    // The Focus event goes out after the deletion, so it is about the control's new object.
    QAccessibleEvent event(control, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void announce(QWidget *notice, const QString &text)
{
    if (!notice)
        return;
    // Screen readers keep the role an object first had, so the notice speaks through a small child
    // of its own that is a notification from the start: it is read as it comes into view, and a
    // new one comes for each text.
    const QString name = QStringLiteral("announcement");
    // Any earlier announcement child is deleted first, so each text arrives as a new object.
    delete notice->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
    auto *announcement = new QWidget(notice);
    announcement->setObjectName(name);
    announcement->setAttribute(Qt::WA_TransparentForMouseEvents);
    announcement->setFocusPolicy(Qt::NoFocus);
    setAccessibleRole(announcement, QAccessible::Notification);
    announcement->setAccessibleName(text);
    // One pixel at the origin, mouse-transparent and unfocusable, so it does not get in the way of
    // the notice.
    announcement->setGeometry(0, 0, 1, 1);
    announcement->show();
}

namespace {

// Fires once, on the watched widget's first paint after it is installed; it is owned by the
// context, so the pending call is dropped if the context is destroyed first.
class NextPaintWatcher : public QObject
{
public:
    NextPaintWatcher(std::function<void()> then, QObject *context)
        : QObject(context)
        , m_then(std::move(then))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_then) {
            // The filter is removed at the first paint, so later paints do not queue the call
            // again.
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // exchange empties m_then before calling it, so it runs only once.
                    std::exchange(m_then, nullptr)();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        // Returns false so the paint itself still goes through.
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

void afterNextPaint(QWidget *view, QObject *context, std::function<void()> then)
{
    // view must not be null; the watcher's owner is context, not view.
    view->installEventFilter(new NextPaintWatcher(std::move(then), context));
}

} // namespace tarnik::View
