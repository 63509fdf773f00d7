/*
 * Owns the root screen's players and builds them at most once: buildPlayers() makes the mini
 * player view, the full player from the main storyboard, its transitioning handler and the mini
 * player's tap and activation hooks. It runs after the first paint or when any accessor or host
 * call needs a player, whichever comes first; until the view has loaded it does nothing and the
 * accessors return null. Presenting and dismissing the full player switch the handler's
 * interactive transitioning off for the animation and back on in its completion. Mini player calls
 * check the QPointer first, so they do nothing when no mini player exists.
 */
#include "Player/CustomTabBarController.h"

#include "Platform/UI/FatalError.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/View.h"
#include "Player/CustomTabBar.h"
#include "Player/Player.h"
#include "Player/PlayerView.h"
#include "Player/PlayerViewController.h"
#include "Player/PlayerViewTransitioningHandler.h"

#include <QToolButton>

namespace tarnik {

CustomTabBarController::CustomTabBarController(QObject *parent)
    : TabBarController(parent)
{
    setTabBar(new CustomTabBar);
    hidesBottomBarWhenPushed = true;
}

CustomTabBarController::~CustomTabBarController()
{
    // Cleared only when the registered bar is still this controller's own, so another controller's
    // bar is left registered.
    if (playerTabBar() == tabBar())
        setPlayerTabBar(nullptr);
}

void CustomTabBarController::viewDidLoad()
{
    TabBarController::viewDidLoad();
    // The player views compute the mini frame from this bar.
    setPlayerTabBar(tabBar());
    // The view is the context of the deferred call; if the players were built earlier, the
    // m_playersBuilt guard makes this call do nothing.
    View::afterNextPaint(view(), this, [this] { buildPlayers(); });
}

void CustomTabBarController::buildPlayers() const
{
    // Before the view loads, every accessor sees null members rather than building players into a
    // view that does not exist yet.
    if (m_playersBuilt || !isViewLoaded())
        return;
    // Set first: building a player view asks the host for the other player views.
    auto *self = const_cast<CustomTabBarController *>(this);
    self->m_playersBuilt = true;
    self->setUpMiniPlayer();
    self->setUpFullPlayer();
    self->setUpGestures();
    // Laid out as the tabs are now, when they have been laid out already.
    if (m_miniPlayerView && self->view()->isVisible())
        m_miniPlayerView->layoutSubviews();
}

PlayerView *CustomTabBarController::miniPlayerView() const
{
    buildPlayers();
    return m_miniPlayerView;
}

PlayerViewController *CustomTabBarController::playerViewController() const
{
    buildPlayers();
    return m_playerViewController;
}

std::shared_ptr<PlayerViewTransitioningHandler> CustomTabBarController::transitioningHandler() const
{
    buildPlayers();
    return m_transitioningHandler;
}

void CustomTabBarController::setUpMiniPlayer()
{
    auto *mini = new PlayerView;
    mini->setObjectName(QStringLiteral("MiniPlayerView"));
    mini->setType(PlayerViewType::mini);
    mini->setEnabled(true);
    m_miniPlayerView = mini;
    insertSubviewBelowTabBar(mini);
    // Inserting shows a view; the mini player stays out of sight until something plays.
    mini->hide();
}

void CustomTabBarController::setUpFullPlayer()
{
    const Storyboard storyboard(MainStoryboard::kName);
    auto *player = storyboard.instantiateIfType<PlayerViewController>(QStringLiteral("PlayerViewController"));
    // instantiateIfType gives null when the storyboard has no screen of that name or it is not a
    // PlayerViewController; the app cannot go on without it.
    if (!player)
        fatalError(QStringLiteral("The storyboard has no full player"));
    player->setParent(this);
    m_playerViewController = player;
    // The controller's shared_ptr keeps the handler alive; the player holds it only weakly as its
    // transitioning delegate.
    m_transitioningHandler = std::make_shared<PlayerViewTransitioningHandler>(this, player);
    player->setTransitioningDelegate(std::weak_ptr<ViewControllerTransitioningDelegate>(m_transitioningHandler));
}

void CustomTabBarController::setUpGestures()
{
    auto *tap = new TapGestureRecognizer([this](GestureRecognizer *) { miniPlayerViewTapped(); });
    // Attaches the recognizer to the mini player view that setUpMiniPlayer just made.
    tap->attach(m_miniPlayerView);
    // Return or Space on the focused mini player, or a screen reader's press, does what a tap does.
    connect(m_miniPlayerView, &PlayerView::activated, this, &CustomTabBarController::miniPlayerViewTapped);
    connect(m_playerViewController->playerView()->closeButton(), &QToolButton::clicked, this,
        &CustomTabBarController::closeButtonTapped);
}

void CustomTabBarController::miniPlayerViewTapped()
{
    buildPlayers();
    // Nothing is presented while another screen is presented, so repeated taps during the
    // animation do not present the full player twice.
    if (!m_playerViewController || presentedViewController())
        return;
    if (m_transitioningHandler)
        m_transitioningHandler->disableInteractiveTransitioning = true;
    std::weak_ptr<PlayerViewTransitioningHandler> handler = m_transitioningHandler;
    // The completion captures the handler weakly: if it is gone by then, nothing is re-enabled and
    // nothing dangles.
    present(m_playerViewController, true, [handler] {
        if (auto h = handler.lock())
            h->disableInteractiveTransitioning = false;
    });
}

void CustomTabBarController::closeButtonTapped()
{
    if (m_transitioningHandler)
        m_transitioningHandler->disableInteractiveTransitioning = true;
    std::weak_ptr<PlayerViewTransitioningHandler> handler = m_transitioningHandler;
    // Same pairing as presenting: interactive dismissal is off until this animated dismissal
    // completes.
    dismiss(true, [handler] {
        if (auto h = handler.lock())
            h->disableInteractiveTransitioning = false;
    });
}

void CustomTabBarController::fullPlayerDidDisappear()
{
    // The player's animator brings these back at the end of its own dismissal, but a dismissal
    // without animation (a document handed over clears the screens on top) runs no animator:
    // without this the bar and the mini player stayed hidden for good.
    if (QWidget *bar = tabBar())
        bar->show();
    if (m_miniPlayerView)
        m_miniPlayerView->show();
}

void CustomTabBarController::updateMiniPlayer(bool hide)
{
    PlayerView *mini = m_miniPlayerView;
    if (!mini)
        return;
    if (hide) {
        // The slide moves one step: up becomes down on hide, none becomes up on show. Hiding a
        // mini player at none or down, or showing one at up or down, changes nothing.
        if (mini->animate() == PlayerViewAnimation::up)
            mini->setAnimate(PlayerViewAnimation::down);
    } else if (mini->animate() == PlayerViewAnimation::none) {
        mini->setAnimate(PlayerViewAnimation::up);
    }
}

void CustomTabBarController::resetMiniPlayerTransform()
{
    if (PlayerView *mini = m_miniPlayerView)
        View::performWithoutAnimation([mini] { View::setTransform(mini, QTransform()); });
}

bool CustomTabBarController::isMiniPlayerUp() const
{
    return m_miniPlayerView && m_miniPlayerView->animate() == PlayerViewAnimation::up;
}

void CustomTabBarController::setMiniPlayerDelegate(PlayerViewDelegate *owner)
{
    buildPlayers();
    if (m_miniPlayerView)
        m_miniPlayerView->setDelegate(owner);
}

void CustomTabBarController::resetCurrentIndex()
{
    // Index -1 means no current item, so playback of the next item starts from its beginning.
    Player::shared().setCurrentIndex(-1);
}

void CustomTabBarController::play(const QList<std::shared_ptr<Entry>> &queue, int index)
{
    buildPlayers();
    if (m_miniPlayerView)
        m_miniPlayerView->play(queue, index);
}

ViewController *CustomTabBarController::fullPlayer() const
{
    buildPlayers();
    return m_playerViewController;
}

QAbstractButton *CustomTabBarController::fullPlayerShareButton() const
{
    buildPlayers();
    PlayerView *view = m_playerViewController ? m_playerViewController->playerView() : nullptr;
    return view ? view->shareButton() : nullptr;
}

std::shared_ptr<Entry> CustomTabBarController::currentEntry() const
{
    return Player::shared().currentEntry();
}

void CustomTabBarController::layoutChildViews()
{
    TabBarController::layoutChildViews();
    // After the tabs are laid out, the mini player's frame is computed again from the bar's new
    // frame.
    if (m_miniPlayerView)
        m_miniPlayerView->layoutSubviews();
}

} // namespace tarnik
