#pragma once

#include "Platform/UI/TabBarController.h"
#include "Player/MiniPlayerHost.h"

#include <QPointer>
#include <memory>

namespace tarnik {

class PlayerView;
class PlayerViewController;
class PlayerViewTransitioningHandler;
class TapGestureRecognizer;

// The application's root screen: the tabs (the file browser at index 1), and,
// for the life of the process, the mini player just below the tab bar in the
// stacking order, the full player and its transitioning handler. A tap on the
// mini player presents the full player; its close button dismisses it. It is
// the screens' MiniPlayerHost: they hide and show the mini player with
// updateMiniPlayer(), and the browser plays through it. GUI thread.
//
// The players come with the view, but neither shows until something plays, so
// they are built in the turn of the event loop after the tabs' first frame,
// or earlier by whatever asks for them first: building them before that frame
// was a good part of the launch's time to it.
class CustomTabBarController : public TabBarController, public MiniPlayerHost
{
    Q_OBJECT
public:
    explicit CustomTabBarController(QObject *parent = nullptr);
    ~CustomTabBarController() override;

    // None until the view has loaded; built when first asked for after that.
    PlayerView *miniPlayerView() const;
    PlayerViewController *playerViewController() const;
    std::shared_ptr<PlayerViewTransitioningHandler> transitioningHandler() const;
    // Whether the players have been built yet (asking for one builds them).
    bool hasBuiltPlayers() const { return m_playersBuilt; }

    // MiniPlayerHost. updateMiniPlayer: true lowers the mini player when it is
    // up; false raises it when it is at rest below the bar. A mini player that
    // never played, or is still sliding down, is left alone.
    bool hasMiniPlayer() const override { return isViewLoaded(); }
    bool isMiniPlayerUp() const override;
    void updateMiniPlayer(bool hide) override;
    void resetMiniPlayerTransform() override;
    void setMiniPlayerDelegate(PlayerViewDelegate *owner) override;
    void resetCurrentIndex() override;
    void play(const QList<std::shared_ptr<Entry>> &queue, int index) override;
    ViewController *fullPlayer() const override;
    QAbstractButton *fullPlayerShareButton() const override;
    std::shared_ptr<Entry> currentEntry() const override;

    void miniPlayerViewTapped();
    void closeButtonTapped();
    // The full player has left the screen, by its own animation or by a dismissal without one:
    // the tab bar and the mini player it covered show again.
    void fullPlayerDidDisappear();

protected:
    void viewDidLoad() override;
    void layoutChildViews() override;

private:
    // Builds the mini player, the full player and their gestures once the view has loaded.
    void buildPlayers() const;
    void setUpMiniPlayer();
    void setUpFullPlayer();
    void setUpGestures();

    QPointer<PlayerView> m_miniPlayerView;
    QPointer<PlayerViewController> m_playerViewController;
    std::shared_ptr<PlayerViewTransitioningHandler> m_transitioningHandler;
    bool m_playersBuilt = false;
};

} // namespace tarnik
