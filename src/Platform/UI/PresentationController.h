#pragma once

#include "Platform/UI/Transitioning.h"
#include "Platform/UI/ViewController.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace tarnik {

class TransitionContext;

// The container a presented screen lives in: a widget over the whole window,
// dimmed for form sheets and popovers on pads. A press outside the presented
// view reaches the presentation (popovers close on it).
class PresentationContainer : public QWidget
{
    Q_OBJECT
public:
    explicit PresentationContainer(QWidget *parent);
    bool dimmed = false;
    std::function<void(const QPoint &)> onPressOutside;
    QPointer<QWidget> presentedView;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

// One modal presentation: who presents whom, in which container, with which
// style, and the transition that brings it in or takes it away. Owned by the
// presenting screen while the presentation lasts. GUI thread only.
class PresentationController : public QObject
{
    Q_OBJECT
public:
    PresentationController(ViewController *presenting, ViewController *presented, bool adopted);
    ~PresentationController() override;

    ViewController *presenting() const { return m_presenting; }
    ViewController *presented() const { return m_presented; }
    QWidget *containerView() const { return m_container; }
    // The container while the presented screen is on screen or coming (not while it leaves):
    // the keyboard's focus stays inside it.
    QWidget *keyboardLayer() const;

    // The style after adapting to the device (popovers and form sheets cover
    // the screen on phones).
    ModalPresentationStyle effectiveStyle() const;
    QRect frameOfPresentedView() const;
    bool coversPresenter() const;
    // The presented screen is on screen and settled: what lies under its container is not read
    // out. Every presentation hides it, whatever its style: the container covers the whole window
    // and takes every press, so what a screen reader would point at under it cannot be reached
    // (a sheet's dimmed rows, a popover's screen, a player's blurred backdrop alike).
    bool hidesLayersBelowFromAccessibility() const;

    void present(bool animated, std::function<void()> completion);
    void dismiss(bool animated, std::function<void()> completion);
    // Takes the presentation down at once, without transition (a screen under
    // it is being dismissed).
    void tearDown();
    // The presented screen is being deleted without a dismissal: the overlay
    // goes and the presenter gets its screen back and may present again.
    void presentedDestroyed();
    void windowResized();

    // The presented screen is leaving with an animation: the container no longer takes presses
    // (what it leaves uncovered answers at once), and a presentation asked of the presenter
    // meanwhile waits here for the dismissal's end. False when one waits already.
    bool isDismissing() const;
    bool presentAfterDismissal(ViewController *controller, bool animated, std::function<void()> completion);

private:
    std::shared_ptr<ViewControllerAnimatedTransitioning> animator(bool presenting) const;
    void run(bool animated, bool presenting);
    void finishPresentation(bool didComplete);
    void finishDismissal(bool didComplete);
    void unlink();
    std::function<void(bool)> completionFor(void (PresentationController::*finish)(bool));
    void pressedOutside(const QPoint &pos);
    // What screen readers may see changed (the screen settled, or began to leave).
    void accessibleLayersChanged();

    ViewController *m_presenting;
    QPointer<ViewController> m_presented;
    bool m_adopted;
    QPointer<PresentationContainer> m_container;
    // Where the keyboard's focus was when the presentation began.
    QPointer<QWidget> m_focusBefore;
    // The focus was in the screen (or nowhere) when its dismissal began.
    bool m_restoreFocus = false;
    // Where the focus was in the leaving screen, for a dismissal that is called off.
    QPointer<QWidget> m_focusLeaving;
    std::shared_ptr<TransitionContext> m_context;
    std::shared_ptr<ViewControllerAnimatedTransitioning> m_animator;
    std::shared_ptr<ViewControllerInteractiveTransitioning> m_interactor;
    std::function<void()> m_completion;
    int m_generation = 0;
    bool m_tornDown = false;
    // The presentation asked for while this one's screen was leaving.
    struct Pending {
        QPointer<ViewController> controller;
        bool animated = false;
        std::function<void()> completion;
    };
    std::optional<Pending> m_pending;
    void dropPending();
};

} // namespace tarnik
