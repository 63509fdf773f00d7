/*
 * Animates presenting and dismissing the full player over the tab bar host. On presentation, the
 * full player's view starts with its top at the mini bar's current top and rises to the host's
 * frame. Meanwhile the artwork grows from `scale` to its natural size, the fake bar fades out, and
 * a snapshot of the tab bar slides below the screen. Dismissal runs the same moves backwards. The
 * real mini bar and tab bar stay hidden during both, and come back only when a presentation is
 * cancelled or a dismissal completes. The tab bar snapshot outlives each transition in
 * m_tabBarSnapshot, and the next snapshot replaces it.
 */
#include "Player/PlayerViewTransitioningAnimator.h"

#include "Platform/UI/DeviceProfile.h"
#include "Platform/UI/TabBar.h"
#include "Platform/UI/View.h"
#include "Player/ArtworkView.h"
#include "Player/CustomTabBarController.h"
#include "Player/PlayerView.h"
#include "Player/PlayerViewController.h"

namespace tarnik {

namespace {
using Key = ViewControllerContextTransitioning::Key;

// Where the mini bar's top edge is now, raise included, in the container.
int miniPlayerTop(CustomTabBarController *host, QWidget *container)
{
    // With no mini bar, the fallback is the container's bottom edge, or 0 without a container, so
    // the player view then rises from the screen's bottom.
    PlayerView *mini = host->miniPlayerView();
    if (!mini || !container)
        return container ? container->height() : 0;
    QWidget *window = container->window();
    return container->mapFrom(window, mini->mapTo(window, QPoint(0, 0))).y();
}
} // namespace

double PlayerViewTransitioningAnimator::transitionDuration(ViewControllerContextTransitioning *context)
{
    // Interactive transitions run twice as long as animated ones: 0.6 s against 0.3 s.
    return context && context->isInteractive() ? 0.6 : 0.3;
}

void PlayerViewTransitioningAnimator::animateTransition(ViewControllerContextTransitioning *context)
{
    if (transitionType == AnimatedTransitioningType::presentation)
        animatePresentation(context);
    else
        animateDismissal(context);
}

void PlayerViewTransitioningAnimator::snapshotTabBar(QWidget *tabBar, QWidget *container, bool presenting)
{
    if (!tabBar)
        return;
    // A bar left hidden by the previous transition is shown for the snapshot, and it is hidden
    // again at the end whether or not a snapshot was made.
    if (tabBar->isHidden())
        tabBar->show();
    if (QWidget *snapshot = View::snapshotView(tabBar)) {
        const int h = snapshot->height();
        // Example: with a container 800 high and a 50-high snapshot, a presentation places it at y
        // 750 (the bar's place) and a dismissal at y 800 (just off screen).
        const int screenHeight = container ? container->height() : int(DeviceProfile::screenSize().height());
        // The snapshot starts where the real bar is (presentation) or just
        // below the screen (dismissal); the animation moves it to the other place.
        const int y = presenting ? screenHeight - h : screenHeight;
        View::setFrame(snapshot, QRect(tabBar->x(), y, snapshot->width(), h));
        if (container)
            View::addSubview(container, snapshot);
        // The earlier snapshot (left below the screen after a presentation,
        // or in the bar's place after a cancelled dismissal) goes now.
        delete m_tabBarSnapshot.data();
        m_tabBarSnapshot = snapshot;
    }
    tabBar->hide();
}

void PlayerViewTransitioningAnimator::animatePresentation(ViewControllerContextTransitioning *context)
{
    // Presentation goes from the host to the full player; any other pair of controllers makes this
    // do nothing.
    auto *host = qobject_cast<CustomTabBarController *>(context->viewController(Key::from));
    auto *player = qobject_cast<PlayerViewController *>(context->viewController(Key::to));
    if (!host || !player)
        return;
    QWidget *container = context->containerView();
    const int miniY = miniPlayerTop(host, container);
    QWidget *tabBar = host->tabBar();
    const QRect hostFrame = context->initialFrame(host);
    PlayerView *mini = host->miniPlayerView();
    QWidget *playerView = player->view();
    PlayerView *fake = player->fakeMiniPlayer();
    ArtworkView *picture = player->playerView()->imageView();

    View::addSubview(container, playerView);
    snapshotTabBar(tabBar, container, true);
    // The view starts at the mini bar's top with the host's full size, so at first only the strip
    // from the mini bar down is on screen.
    View::setFrame(playerView, QRect(0, miniY, hostFrame.width(), hostFrame.height()));
    if (fake) {
        View::setAlpha(fake, 1.0);
        fake->show();
    }
    if (picture)
        View::setTransform(picture, QTransform::fromScale(scale, scale));
    if (mini)
        mini->hide();
    tabBar->hide();

    const QPointer<PlayerView> fakeGuard(fake);
    // The placeholder fades linearly in 0.1 s, well before the main move ends, so the grown screen
    // shows the full player's own controls.
    View::animate(
        0.1,
        [fake] {
            if (fake)
                View::setAlpha(fake, 0.0);
        },
        [fakeGuard](bool) {
            // Faded out, the placeholder bar goes: screen readers do not find its buttons.
            if (fakeGuard && View::alpha(fakeGuard) <= 0.0)
                fakeGuard->hide();
        },
        0.0, TimingFunction::linear());
    // The pointer is read after snapshotTabBar, so the blocks hold the snapshot made for this
    // transition.
    QPointer<QWidget> snapshot = m_tabBarSnapshot;
    const QPointer<PlayerView> miniGuard(mini);
    const QPointer<QWidget> barGuard(tabBar);
    const QPointer<QWidget> viewGuard(playerView);
    const int screenHeight = container->height();
    View::animate(
        transitionDuration(context),
        [=] {
            View::setFrame(playerView, hostFrame);
            if (picture)
                View::setTransform(picture, QTransform());
            if (snapshot)
                View::setFrame(snapshot, QRect(snapshot->x(), screenHeight, snapshot->width(), snapshot->height()));
        },
        [context, snapshot, miniGuard, barGuard, viewGuard](bool) {
            // A cancelled presentation restores the host's look: the mini bar and tab bar return,
            // the snapshot is deleted and the player view leaves the container.
            if (context->transitionWasCancelled()) {
                if (miniGuard)
                    miniGuard->show();
                if (barGuard)
                    barGuard->show();
                // Nothing holds a snapshot taken out of the view: it goes for good.
                delete snapshot.data();
                if (viewGuard)
                    View::removeFromSuperview(viewGuard);
                context->completeTransition(false);
            } else {
                // After a successful presentation the mini bar and tab bar stay hidden, and the
                // snapshot stays below the screen until the next snapshotTabBar deletes it.
                context->completeTransition(true);
            }
        },
        0.0, TimingFunction::linear());
}

void PlayerViewTransitioningAnimator::animateDismissal(ViewControllerContextTransitioning *context)
{
    // Dismissal reverses the roles: the full player is the source and the host the destination.
    auto *player = qobject_cast<PlayerViewController *>(context->viewController(Key::from));
    auto *host = qobject_cast<CustomTabBarController *>(context->viewController(Key::to));
    if (!host || !player)
        return;
    QWidget *container = context->containerView();
    const int miniY = miniPlayerTop(host, container);
    QWidget *tabBar = host->tabBar();
    QWidget *playerView = player->view();
    const QRect start = context->initialFrame(player);
    PlayerView *mini = host->miniPlayerView();
    PlayerView *fake = player->fakeMiniPlayer();
    ArtworkView *picture = player->playerView()->imageView();

    snapshotTabBar(tabBar, container, false);
    if (fake) {
        // With linear timing the alpha climbs from -0.4 to 1.0 and passes zero after 0.4/1.4 of
        // the duration, about 29%, so the placeholder comes in during the later part of the move.
        View::setAlpha(fake, -0.4);
        fake->show();
    }
    QPointer<QWidget> snapshot = m_tabBarSnapshot;
    const QPointer<PlayerView> miniGuard(mini);
    const QPointer<QWidget> barGuard(tabBar);
    const QPointer<QWidget> viewGuard(playerView);
    const int screenHeight = container->height();
    View::animate(
        transitionDuration(context),
        [=] {
            // The view keeps its size and only moves its top back to the mini bar's top.
            View::setFrame(playerView, QRect(start.x(), miniY, start.width(), start.height()));
            if (fake)
                View::setAlpha(fake, 1.0);
            if (picture)
                View::setTransform(picture, QTransform::fromScale(scale, scale));
            if (snapshot) {
                View::setFrame(snapshot,
                    QRect(snapshot->x(), screenHeight - snapshot->height(), snapshot->width(), snapshot->height()));
            }
        },
        [context, snapshot, miniGuard, barGuard, viewGuard](bool) {
            // A cancelled dismissal leaves the real bars hidden, the full player in place and the
            // snapshot where the bar is; the next snapshotTabBar removes that snapshot.
            if (context->transitionWasCancelled()) {
                context->completeTransition(false);
                return;
            }
            // The player view and the bar's picture go before the real mini bar and tab bar are
            // shown, so the bar's picture never sits over the real bar.
            if (viewGuard)
                View::removeFromSuperview(viewGuard);
            delete snapshot.data();
            if (miniGuard)
                miniGuard->show();
            if (barGuard)
                barGuard->show();
            context->completeTransition(true);
        },
        0.0, TimingFunction::linear());
}

} // namespace tarnik
