/*
 * Tests the presentation machinery: a root screen in a Window, modal presentation and dismissal
 * with their appearance callbacks, ownership of presented screens, routing through container
 * roots, adaptive sheet and popover frames, custom and interactive transitions from a delegate,
 * and whether covered layers can be read out or pointed at. Most tests build a window with the
 * fixture's makeWindow, present screens, move animation time with advance and settle, and then
 * check geometry, the presenter chain and a shared log that RecordingViewController fills with
 * entries such as root:load. RecordingAnimator and Handler form a custom delegate whose animators
 * count their runs and record each completion flag.
 */
#include "Platform/UI/AnimationDriver.h"
#include "Platform/UI/DefaultTransitions.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/PercentDrivenInteractiveTransition.h"
#include "Platform/UI/PopoverPresentationController.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/View.h"
#include "Support/UiTestSupport.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

using namespace tarnik;
using test::RecordingViewController;

namespace {

// Slides the presented view in from the left edge and records what the
// context gave it.
class RecordingAnimator : public ViewControllerAnimatedTransitioning
{
public:
    // presenting picks the branch animateTransition takes: slide the incoming view in, or slide
    // the outgoing view out.
    explicit RecordingAnimator(bool isPresenting)
        : presenting(isPresenting)
    {
    }
    // Plain runs last 0.3 s, so the custom-transition test finds the view at its midpoint after
    // advancing 0.15 s.
    double transitionDuration(ViewControllerContextTransitioning *context) override
    {
        return context->isInteractive() ? 0.6 : 0.3;
    }
    void animateTransition(ViewControllerContextTransitioning *context) override
    {
        // Counted so a test can check that present called this animator exactly once, and did so
        // synchronously.
        ++runs;
        using Key = ViewControllerContextTransitioning::Key;
        QWidget *container = context->containerView();
        // Presenting adds the incoming view and parks it one container width to the left before
        // animating it to fill the container. In a 375-wide window it starts at x = -375, so
        // halfway it sits near x = -187.
        if (presenting) {
            QWidget *to = context->view(Key::to);
            View::addSubview(container, to);
            View::setFrame(to, QRect(-container->width(), 0, container->width(), container->height()));
            // The completion reports success unless the transition was cancelled; that flag is
            // what animationEnded later records, so a cancelled interactive run shows up as false
            // in ended.
            View::animate(
                transitionDuration(context), [&] { View::setFrame(to, container->rect()); },
                [context](bool) { context->completeTransition(!context->transitionWasCancelled()); }, 0.0,
                TimingFunction::linear());
        } else {
            // Dismissal adds nothing to the container; it only slides the outgoing view one width
            // to the left.
            QWidget *from = context->view(Key::from);
            View::animate(
                transitionDuration(context),
                [&] { View::setFrame(from, container->rect().translated(-container->width(), 0)); },
                [context](bool) { context->completeTransition(!context->transitionWasCancelled()); }, 0.0,
                TimingFunction::linear());
        }
    }
    // Holds every completion flag in order, one entry per finished transition.
    void animationEnded(bool completed) override { ended.push_back(completed); }
    bool presenting;
    int runs = 0;
    std::vector<bool> ended;
};

// The test delegate returns the same two recording animators every time, and an interaction
// controller only while interactive is set; otherwise it returns nullptr and the animation runs
// without a finger.
class Handler : public ViewControllerTransitioningDelegate
{
public:
    // Created once per Handler and reused, so runs and ended accumulate across every presentation
    // the handler serves.
    std::shared_ptr<RecordingAnimator> present = std::make_shared<RecordingAnimator>(true);
    std::shared_ptr<RecordingAnimator> dismiss = std::make_shared<RecordingAnimator>(false);
    // Stays empty until a test assigns it; only the interactive test does.
    std::shared_ptr<PercentDrivenInteractiveTransition> interactor;
    bool interactive = false;

    std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForPresented(
        ViewController *, ViewController *, ViewController *) override
    {
        return present;
    }
    std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForDismissed(ViewController *) override
    {
        return dismiss;
    }
    std::shared_ptr<ViewControllerInteractiveTransitioning> interactionControllerForPresentation(
        ViewControllerAnimatedTransitioning *) override
    {
        return interactive ? interactor : nullptr;
    }
    std::shared_ptr<ViewControllerInteractiveTransitioning> interactionControllerForDismissal(
        ViewControllerAnimatedTransitioning *) override
    {
        return interactive ? interactor : nullptr;
    }
};

} // namespace

class PresentationTest : public test::ScreenTest
{
};

// Setting the root loads its view at once, but the appearance callbacks wait until the window is
// shown; after that, a resize passes the new size on to the root.
TEST_F(PresentationTest, RootLoadsAndAppearsWhenTheWindowShows)
{
    QStringList log;
    auto *root = new RecordingViewController(QStringLiteral("root"), &log);
    Window w;
    w.resize(300, 500);
    w.setRootViewController(root);
    EXPECT_EQ(log, QStringList { QStringLiteral("root:load") });
    w.show();
    EXPECT_EQ(log,
        (QStringList {
            QStringLiteral("root:load"), QStringLiteral("root:willAppear"), QStringLiteral("root:didAppear") }));
    // The root's view fills the whole window.
    EXPECT_EQ(root->view()->geometry(), w.rect());
    w.resize(500, 300);
    EXPECT_EQ(root->lastTransitionSize, QSizeF(500, 300));
}

TEST_F(PresentationTest, FullScreenPresentationAndDismissalRunTheirCallbacksInOrder)
{
    makeWindow();
    QStringList log;
    auto *root = new RecordingViewController(QStringLiteral("root"), &log);
    window->setRootViewController(root);
    log.clear();
    // The modal has no QObject parent. The QPointer lets the test see when the presenter deletes
    // it after dismissal.
    QPointer<RecordingViewController> modal = new RecordingViewController(QStringLiteral("modal"), &log);
    bool presented = false;
    root->present(modal, true, [&] { presented = true; });
    EXPECT_EQ(root->presentedViewController(), modal.data());
    EXPECT_EQ(modal->presentingViewController(), root);
    EXPECT_TRUE(modal->isBeingPresented());
    EXPECT_FALSE(presented); // non-blocking: the transition is still running
    // After 0.15 s the default full-screen transition has moved the view only partway up, and
    // after 0.35 s in total the completion has run.
    advance(0.15);
    EXPECT_GT(modal->view()->y(), 0); // sliding up from the bottom
    advance(0.2);
    EXPECT_TRUE(presented);
    EXPECT_EQ(modal->view()->geometry(), window->rect());
    // The incoming screen loads and starts appearing before the root starts disappearing, and the
    // did-callbacks follow in the same order.
    EXPECT_EQ(log,
        (QStringList { QStringLiteral("modal:load"), QStringLiteral("modal:willAppear"),
            QStringLiteral("root:willDisappear"), QStringLiteral("modal:didAppear"),
            QStringLiteral("root:didDisappear") }));
    log.clear();
    bool dismissed = false;
    // Dismissal is started from the presented screen itself rather than from its presenter.
    modal->dismiss(true, [&] { dismissed = true; });
    EXPECT_TRUE(modal->isBeingDismissed());
    settle();
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(log,
        (QStringList { QStringLiteral("modal:willDisappear"), QStringLiteral("root:willAppear"),
            QStringLiteral("modal:didDisappear"), QStringLiteral("root:didAppear") }));
    // The presenter adopted the screen that had no owner and lets it go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(modal.isNull());
}

// The presented screen is parented to root, so the presenter must not delete it; the loop checks
// that a second present and dismiss works the same way.
TEST_F(PresentationTest, ScreensWithAnOwnerSurviveTheirDismissalAndCanBePresentedAgain)
{
    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);
    QPointer<ViewController> kept = new ViewController(root);
    for (int i = 0; i < 2; ++i) {
        root->present(kept, false);
        EXPECT_EQ(root->presentedViewController(), kept.data());
        root->dismiss(false);
        // Flushes deferred deletions, so any deletion the dismissal scheduled would already have
        // happened before the checks below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(kept.isNull());
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_FALSE(kept->view()->isVisible());
    }
}

// The test runs once without animation and once with it; advancing 0.1 s leaves the animated pass
// mid-transition when the screen is deleted.
TEST_F(PresentationTest, AScreenDeletedWhilePresentedGivesThePresenterItsScreenBack)
{
    makeWindow();
    QStringList log;
    auto *root = new RecordingViewController(QStringLiteral("root"), &log);
    window->setRootViewController(root);
    for (const bool animated : { false, true }) {
        auto *modal = new ViewController(root); // owned elsewhere, deleted by its owner
        root->present(modal, animated);
        advance(0.1);
        log.clear();
        // The modal is deleted by its owner, not dismissed, and the presenter must still clear its
        // presentation.
        delete modal;
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(root->presentedViewController(), nullptr) << animated;
        // No overlay is left over the window to swallow its clicks.
        EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("PresentationContainer")), nullptr) << animated;
        // The appearance log is compared only in the pass without animation.
        if (!animated) {
            EXPECT_EQ(log, (QStringList { QStringLiteral("root:willAppear"), QStringLiteral("root:didAppear") }));
        }
        // Presenting another screen afterwards shows that the presenter is usable again.
        auto *next = new ViewController;
        root->present(next, false);
        EXPECT_EQ(root->presentedViewController(), next) << animated;
        root->dismiss(false);
    }
}

// inner sits inside nav, which sits inside tabs. Presenting from inner makes tabs the presenter,
// and both nav and inner report the modal as their presented screen.
TEST_F(PresentationTest, ChildScreensPresentThroughTheirRootAndSeeItsPresentation)
{
    makeWindow();
    auto *tabs = new TabBarController;
    auto *inner = new ViewController;
    auto *nav = new NavigationController(inner);
    tabs->setViewControllers({ new ViewController, nav });
    window->setRootViewController(tabs);
    auto *modal = new ViewController;
    inner->present(modal, false);
    EXPECT_EQ(modal->presentingViewController(), tabs);
    EXPECT_EQ(nav->presentedViewController(), modal);
    EXPECT_EQ(inner->presentedViewController(), modal);
    // A second presentation from a screen that already presents does nothing.
    QPointer<ViewController> second = new ViewController;
    nav->present(second, false);
    EXPECT_EQ(tabs->presentedViewController(), modal);
    EXPECT_EQ(second->presentingViewController(), nullptr);
    delete second;
    // Dismissing from a child takes down what its root presents.
    inner->dismiss(false);
    EXPECT_EQ(tabs->presentedViewController(), nullptr);
}

// a and b form a chain root → a → b; dismissing a screen takes down what it presents, not the
// screen itself.
TEST_F(PresentationTest, DismissingAScreenThatPresentsTakesDownItsPresentationFirst)
{
    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);
    auto *a = new ViewController;
    auto *b = new ViewController;
    root->present(a, false);
    a->present(b, false);
    // Dismissing a takes down only b (what a presents).
    a->dismiss(false);
    EXPECT_EQ(root->presentedViewController(), a);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    // Dismissing root takes down a and everything above it at once.
    auto *c = new ViewController;
    a->present(c, false);
    root->dismiss(false);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// The expected frames follow from a 768×1024 pad and a 375×667 phone: a 400×400 pad form sheet is
// centred at ((768-400)/2, (1024-400)/2) = (184, 312). A 300×300 popover with no arrows sits at
// (234, 362), centred on the source point (384, 512). On a phone, both styles fill the screen.
TEST_F(PresentationTest, FormSheetsAndPopoversAdaptToTheDevice)
{
    struct Row
    {
        UserInterfaceIdiom idiom;
        ModalPresentationStyle style;
        QRect expected;
    };
    const Row rows[] = {
        { UserInterfaceIdiom::pad, ModalPresentationStyle::formSheet, QRect(184, 312, 400, 400) },
        { UserInterfaceIdiom::phone, ModalPresentationStyle::formSheet, QRect(0, 0, 375, 667) },
        { UserInterfaceIdiom::pad, ModalPresentationStyle::popover, QRect(234, 362, 300, 300) },
        { UserInterfaceIdiom::phone, ModalPresentationStyle::popover, QRect(0, 0, 375, 667) },
        { UserInterfaceIdiom::pad, ModalPresentationStyle::overFullScreen, QRect(0, 0, 768, 1024) },
    };
    for (const Row &row : rows) {
        makeWindow(row.idiom);
        auto *root = new ViewController;
        window->setRootViewController(root);
        auto *sheet = new ViewController;
        sheet->setModalPresentationStyle(row.style);
        sheet->setPreferredContentSize(
            row.style == ModalPresentationStyle::popover ? QSizeF(300, 300) : QSizeF(400, 400));
        // The popover is configured only when the style supplies a popover controller.
        if (auto *popover = sheet->popoverPresentationController()) {
            popover->setSourceView(root->view());
            popover->setSourceRect(QRectF(384, 512, 0, 0));
            popover->permittedArrowDirections = 0;
        }
        root->present(sheet, false);
        EXPECT_EQ(sheet->view()->geometry(), row.expected) << int(row.style) << " " << int(row.idiom);
        // Drops the window so that the next row's makeWindow builds one with that row's idiom.
        window.reset();
    }
}

// The modal is parented to root, so it survives its dismissal and can be presented again at the
// end.
TEST_F(PresentationTest, CustomTransitionGetsTheContextAndTheDelegateIsHeldWeakly)
{
    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);
    // The handler is kept only through this shared_ptr, so resetting it later ends its lifetime.
    auto handler = std::make_shared<Handler>();
    auto *modal = new ViewController(root);
    modal->setModalPresentationStyle(ModalPresentationStyle::custom);
    modal->setTransitioningDelegate(handler);
    bool done = false;
    root->present(modal, true, [&] { done = true; });
    EXPECT_EQ(handler->present->runs, 1);
    advance(0.15);
    // Halfway: half the width, to the pixel the clock's rounding gives.
    EXPECT_NEAR(modal->view()->x(), -window->width() / 2.0, 1.0);
    settle();
    EXPECT_TRUE(done);
    EXPECT_EQ(handler->present->ended, std::vector<bool> { true });
    root->dismiss(true);
    settle();
    EXPECT_EQ(handler->dismiss->ended, std::vector<bool> { true });

    // Once the handler is gone, the default transition runs.
    handler.reset();
    EXPECT_EQ(modal->transitioningDelegate(), nullptr);
    // With no delegate left, the same screen still presents through the default transition.
    root->present(modal, true);
    settle();
    EXPECT_EQ(root->presentedViewController(), modal);
}

// With interactive set, each transition waits on the percent-driven interactor rather than the
// clock.
TEST_F(PresentationTest, InteractivePresentationFollowsTheFingerAndCanBeCancelledOrFinished)
{
    makeWindow();
    QStringList log;
    auto *root = new RecordingViewController(QStringLiteral("root"), &log);
    window->setRootViewController(root);
    auto handler = std::make_shared<Handler>();
    handler->interactive = true;
    handler->interactor = std::make_shared<PercentDrivenInteractiveTransition>();
    auto *modal = new RecordingViewController(QStringLiteral("modal"), &log, root);
    modal->setModalPresentationStyle(ModalPresentationStyle::custom);
    modal->setTransitioningDelegate(handler);

    int completions = 0;
    log.clear();
    root->present(modal, true, [&] { ++completions; });
    // A full second passes, yet the view stays at its start of -375, because only the interactor
    // moves an interactive transition.
    advance(1.0);
    EXPECT_EQ(modal->view()->x(), -375); // waits for the finger
    handler->interactor->updateInteractiveTransition(0.5);
    // At 0.5 of the way the view sits at about -375 × 0.5 ≈ -187.
    EXPECT_NEAR(modal->view()->x(), -187, 1);
    // Cancelling still runs the completion once, leaves nothing presented, and restores both
    // screens' appearance states.
    handler->interactor->cancelInteractiveTransition();
    settle();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(handler->present->ended, std::vector<bool> { false });
    EXPECT_EQ(root->appearance(), ViewController::Appearance::appeared);
    EXPECT_EQ(modal->appearance(), ViewController::Appearance::disappeared);
    EXPECT_FALSE(modal->view()->isVisible());

    // The same modal and handler are reused; finishing from 0.8 completes the slide to the full
    // window.
    root->present(modal, true, [&] { ++completions; });
    handler->interactor->updateInteractiveTransition(0.8);
    handler->interactor->finishInteractiveTransition();
    settle();
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->view()->geometry(), window->rect());
    EXPECT_EQ(modal->appearance(), ViewController::Appearance::appeared);

    // A cancelled interactive dismissal leaves the screen presented.
    root->dismiss(true);
    handler->interactor->updateInteractiveTransition(0.3);
    handler->interactor->cancelInteractiveTransition();
    settle();
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->view()->geometry(), window->rect());
    EXPECT_EQ(modal->appearance(), ViewController::Appearance::appeared);
}

// A screen that is not in a window refuses to present, so the modal stays unowned and the test
// deletes it.
TEST_F(PresentationTest, ScreensOutsideAWindowCannotPresent)
{
    ViewController loose;
    QPointer<ViewController> modal = new ViewController;
    loose.present(modal, false);
    EXPECT_EQ(loose.presentedViewController(), nullptr);
    delete modal;
}

TEST_F(PresentationTest, DismissingWhileThePresentationStillAnimatesIsSafe)
{
    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);
    int presented = 0;
    int dismissed = 0;
    // The presented screen has no parent; the presenter owns it and its deletion is flushed below.
    root->present(new ViewController, true, [&] { ++presented; });
    advance(0.1);
    // A non-animated dismiss 0.1 s into the presentation supersedes it: the dismiss completion
    // runs once, and the present completion never runs.
    root->dismiss(false, [&] { ++dismissed; });
    EXPECT_EQ(root->presentedViewController(), nullptr);
    settle(); // the superseded transition ends without touching what is gone
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(presented, 0);
    // The window going away mid-transition is safe too.
    root->present(new ViewController, true);
    advance(0.1);
    window.reset();
    settle();
}

// A screen that is leaving no longer takes presses: the screen it uncovers answers at once, and a
// screen that one presents meanwhile comes as soon as the other has gone, rather than being lost.
TEST_F(PresentationTest, WhileAScreenLeavesTheOneUnderItTakesTapsAndPresentsOnceItHasGone)
{
    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);
    // A plain widget inside the root's view stands for a tappable row; point is its spot in window
    // coordinates.
    auto *row = new QWidget(root->view());
    row->setGeometry(20, 200, 200, 60);
    row->show();
    const QPoint point = row->mapTo(window.get(), QPoint(10, 10));
    QPointer<ViewController> first = new ViewController;
    root->present(first, true);
    settle();
    ASSERT_EQ(root->presentedViewController(), first.data());
    // Once first is presented, it covers the row.
    EXPECT_NE(window->childAt(point), row);

    first->dismiss(true);
    advance(0.05);
    ASSERT_TRUE(first->isBeingDismissed());
    // 0.05 s into the dismissal, the row already answers at that point.
    EXPECT_EQ(window->childAt(point), row);
    QPointer<ViewController> second = new ViewController;
    bool shown = false;
    // Presenting while first still leaves does not replace it; the request waits until first has
    // gone.
    root->present(second, true, [&] { shown = true; });
    EXPECT_EQ(root->presentedViewController(), first.data());
    // The first settle ends the dismissal, after which second becomes the presented screen; the
    // second settle finishes second's own animation.
    settle();
    ASSERT_EQ(root->presentedViewController(), second.data());
    settle();
    EXPECT_TRUE(shown);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // The point now lands on a widget of this window that is not the row, namely something of
    // second's layer.
    EXPECT_EQ(window->childAt(point)->window(), window.get());
    EXPECT_NE(window->childAt(point), row);
}

namespace {
// A screen that animates its own presentation, as a menu does.
class SelfAnimatingScreen : public ViewController, public ViewControllerTransitioningDelegate
{
public:
    // The screen registers itself as its own delegate, and the test expects
    // transitioningDelegate() to return that same object.
    SelfAnimatingScreen() { setTransitioningDelegate(this); }
    std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForPresented(
        ViewController *, ViewController *, ViewController *) override
    {
        ++asked;
        // Each query builds a new cross-dissolve and counts the query.
        return std::make_shared<CrossDissolveTransition>(true);
    }
    int asked = 0;
};
} // namespace

TEST_F(PresentationTest, AScreenCanBeItsOwnTransitioningDelegate)
{
    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);
    auto *menu = new SelfAnimatingScreen;
    menu->setModalPresentationStyle(ModalPresentationStyle::custom);
    EXPECT_EQ(menu->transitioningDelegate().get(), menu);
    root->present(menu, true);
    settle();
    EXPECT_EQ(menu->asked, 1);
    // A delegate screen that is gone is no longer asked.
    auto *other = new ViewController(root);
    {
        // A stack-allocated delegate whose lifetime ends at the closing brace; afterwards the
        // screen must report no delegate.
        SelfAnimatingScreen gone;
        // The cast picks the delegate base of the two-base class.
        other->setTransitioningDelegate(static_cast<ViewControllerTransitioningDelegate *>(&gone));
        EXPECT_NE(other->transitioningDelegate(), nullptr);
    }
    EXPECT_EQ(other->transitioningDelegate(), nullptr);
}

// A snapshot matches the view's size and has no parent; the unique_ptr owns it.
TEST_F(PresentationTest, SnapshotsShowTheViewAsItIs)
{
    QWidget view;
    view.resize(40, 20);
    view.setStyleSheet(QStringLiteral("background: red;"));
    std::unique_ptr<QWidget> snapshot(View::snapshotView(&view));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->size(), QSize(40, 20));
    EXPECT_EQ(snapshot->parentWidget(), nullptr);
}

namespace {

// What a screen reader that walks the window's children finds on screen (the window leaves out
// the layers a presented screen hides, and such a layer says it is neither visible nor showing).
bool readOut(QWidget *widget)
{
    // A widget with no accessible interface counts as not read out.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    if (!face)
        return false;
    const QAccessible::State state = face->state();
    // A layer that reports itself as invisible or offscreen is skipped.
    if (state.invisible || state.offscreen)
        return false;
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(widget->window());
    // A direct child of the window must also be listed among the window's accessible children;
    // deeper widgets count once their own state passes.
    if (widget->parentWidget() == widget->window())
        return window && window->indexOfChild(face) >= 0;
    return true;
}

} // namespace

// Each row presents first with the given style and idiom, then stacks an over-full-screen second
// screen on it, checking which layers a reader can reach at each step.
TEST_F(PresentationTest, EveryPresentedScreenHidesTheScreensUnderItFromScreenReadersOnceItIsIn)
{
    struct Row
    {
        const char *what;
        UserInterfaceIdiom idiom;
        ModalPresentationStyle style;
    };
    const Row rows[] = {
        { "a full-screen screen (the preview)", UserInterfaceIdiom::phone, ModalPresentationStyle::fullScreen },
        { "a form sheet on a phone (the import editor)", UserInterfaceIdiom::phone, ModalPresentationStyle::formSheet },
        { "a form sheet on a pad, over the dimmed window", UserInterfaceIdiom::pad, ModalPresentationStyle::formSheet },
        { "an over-full-screen screen (an alert, the players)", UserInterfaceIdiom::phone,
            ModalPresentationStyle::overFullScreen },
        { "a popover on a pad", UserInterfaceIdiom::pad, ModalPresentationStyle::popover },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        makeWindow(row.idiom);
        auto *root = new ViewController;
        window->setRootViewController(root);
        auto *first = new ViewController;
        first->setModalPresentationStyle(row.style);
        first->setPreferredContentSize(QSizeF(300, 300));
        if (auto *popover = first->popoverPresentationController())
            popover->setSourceView(root->view());
        EXPECT_TRUE(readOut(root->view()));
        root->present(first, true);
        // Coming in, the screen under it still shows.
        advance(0.05);
        EXPECT_TRUE(readOut(root->view()));
        settle();
        // firstLayer is the widget that the presentation placed first's view into.
        QWidget *firstLayer = first->view()->parentWidget();
        EXPECT_FALSE(readOut(root->view()));
        EXPECT_TRUE(readOut(firstLayer));

        // A screen presented over it hides both layers under it.
        auto *second = new ViewController;
        second->setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
        first->present(second, false);
        settle();
        EXPECT_FALSE(readOut(root->view()));
        EXPECT_FALSE(readOut(firstLayer));
        EXPECT_TRUE(readOut(second->view()->parentWidget()));

        // Each layer comes back as the one over it begins to leave.
        second->dismiss(true);
        EXPECT_TRUE(readOut(firstLayer));
        EXPECT_FALSE(readOut(root->view()));
        settle();
        first->dismiss(true);
        // Root is readable again as soon as first starts leaving, and stays readable once first
        // has gone.
        EXPECT_TRUE(readOut(root->view()));
        settle();
        EXPECT_TRUE(readOut(root->view()));
        window.reset();
    }
}

TEST_F(PresentationTest, AContainerThatDoesNotShowIsNotOnScreenNorFoundByPointing)
{
    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);
    // A band slid up out of its screen (a header shown by a pull), and a button inside it.
    auto *band = new QWidget(root->view());
    // The band sits wholly above its screen at y = -43, so it starts out not shown.
    band->setGeometry(0, -43, 375, 43);
    auto *button = new QPushButton(QStringLiteral("Grid"), band);
    button->setGeometry(330, 4, 36, 36);
    band->show();
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(band);
    QAccessibleInterface *screen = QAccessible::queryAccessibleInterface(root->view());
    ASSERT_TRUE(face && screen);

    struct Row
    {
        const char *what;
        QRect frame;
        double alpha;
        bool shows;
    };
    // A row shows only when part of the band lies inside its screen and alpha is above zero. In
    // the half-in row, the band spans y -20…23, and the button's centre falls at -20 + 4 + 18 = 2,
    // inside the screen.
    const Row rows[] = {
        { "slid out above its screen", QRect(0, -43, 375, 43), 1.0, false },
        { "wholly below its screen", QRect(0, 700, 375, 43), 1.0, false },
        { "in, but transparent", QRect(0, 0, 375, 43), 0.0, false },
        { "half in, sliding", QRect(0, -20, 375, 43), 0.5, true },
        { "in", QRect(0, 0, 375, 43), 1.0, true },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        band->setGeometry(row.frame);
        View::setAlpha(band, row.alpha);
        // The accessible offscreen state, View::isShownOnScreen and pointing at the button must
        // all agree for each row.
        EXPECT_EQ(!face->state().offscreen, row.shows);
        EXPECT_EQ(View::isShownOnScreen(button), row.shows);
        // The point is taken in global coordinates because QAccessibleInterface::childAt takes
        // screen coordinates.
        const QPoint at = button->mapToGlobal(button->rect().center());
        EXPECT_EQ(screen->childAt(at.x(), at.y()) == face, row.shows);
    }
    // Hidden outright, it is invisible as Qt tells it.
    band->hide();
    EXPECT_TRUE(face->state().invisible);
    EXPECT_FALSE(View::isShownOnScreen(button));
}
