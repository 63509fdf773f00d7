/*
 * Builds the full player's screen and acts as its maxi view's delegate. loadView makes a maxi
 * PlayerView as root with a second PlayerView as its child, which viewDidLoad turns into the fake
 * placeholder bar, so viewDidLoad must run after loadView. When a video item's picture is opened,
 * the shared player's audio session is activated if needed, the full player's video layer lets go
 * of the shared player, and a lazily made video screen is handed the shared player and presented
 * over this one. When the screen disappears, the tab bar host that presented it is told.
 */
#include "Player/PlayerViewController.h"

#include "App/Globals.h"
#include "Entries/Entry.h"
#include "Platform/Playback/AudioSession.h"
#include "Platform/Playback/PlayerLayer.h"
#include "Platform/UI/FatalError.h"
#include "Platform/UI/Storyboard.h"
#include "Player/CustomTabBarController.h"
#include "Player/VideoPlayerViewController.h"

#include <QToolButton>

namespace tarnik {

PlayerViewController::PlayerViewController(QObject *parent)
    : ViewController(parent)
{
}

PlayerViewController::~PlayerViewController() = default;

void PlayerViewController::loadView()
{
    auto *root = new PlayerView;
    root->setObjectName(QStringLiteral("FullPlayerView"));
    // The fake bar is a child of the root, so the root owns it; the controller keeps only a weak
    // pointer to it.
    auto *fake = new PlayerView(root);
    fake->setObjectName(QStringLiteral("FakeMiniPlayer"));
    m_fakeMiniPlayer = fake;
    setView(root);
}

void PlayerViewController::viewDidLoad()
{
    // Depends on loadView having made the placeholder; if it is gone, the process stops with a
    // fatal error rather than run with a half-built screen.
    if (!m_fakeMiniPlayer)
        fatalError(QStringLiteral("The full player has no placeholder bar"));
    m_fakeMiniPlayer->setType(PlayerViewType::fake);
    playerView()->setType(PlayerViewType::maxi);
    playerView()->setDelegate(this);
    setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
    modalTransitionStyle = ModalTransitionStyle::crossDissolve;
}

void PlayerViewController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    // Only a presenter that is the tab bar host is told; any other presenter gets no notice.
    if (auto *host = qobject_cast<CustomTabBarController *>(presentingViewController()))
        host->fullPlayerDidDisappear();
}

void PlayerViewController::layoutChildViews()
{
    // Only the placeholder bar is laid out again here.
    if (m_fakeMiniPlayer)
        m_fakeMiniPlayer->layoutSubviews();
}

PlayerView *PlayerViewController::playerView()
{
    auto *root = qobject_cast<PlayerView *>(view());
    if (!root)
        fatalError(QStringLiteral("The full player's view is not a player view"));
    return root;
}

VideoPlayerViewController *PlayerViewController::videoPlayerViewController()
{
    // An unset optional means no attempt has been made yet. After the first call it holds a
    // pointer, which may be null when the storyboard has no such screen or gives another type, so
    // a failed lookup is not retried and later calls return null.
    if (!m_videoPlayerViewController) {
        const Storyboard storyboard(MainStoryboard::kName);
        VideoPlayerViewController *made = nullptr;
        if (storyboard.contains(QStringLiteral("VideoPlayerViewController")))
            made = storyboard.instantiateIfType<VideoPlayerViewController>(QStringLiteral("VideoPlayerViewController"));
        // Parenting to this controller ties the video screen's lifetime to the full player's.
        if (made)
            made->setParent(this);
        m_videoPlayerViewController = QPointer<VideoPlayerViewController>(made);
    }
    return *m_videoPlayerViewController;
}

bool PlayerViewController::accessibilityPerformEscape()
{
    // A screen presented on top, such as the video screen, takes Escape first.
    if (ViewController *top = presentedViewController())
        return top->accessibilityPerformEscape();
    // A disabled close button leaves Escape to the base class.
    if (QToolButton *close = playerView()->closeButton(); close && close->isEnabled()) {
        close->click();
        return true;
    }
    return ViewController::accessibilityPerformEscape();
}

void PlayerViewController::playerViewShowVideoAt(const QUrl &)
{
    Player &player = Player::shared();
    // The video needs an active session. On failure an alert shows the session's error text after
    // the fixed message, and the video screen does not open.
    if (!player.audioSessionIsActive()) {
        QString error;
        if (!AudioSession::shared().setActive(true, &error)) {
            _showTarnikDefaultAlert(_localizedString(QStringLiteral("Error Occurred")),
                _localizedString(
                    QStringLiteral("Failed to activate the audio session with the set category: ") + error),
                {}, this);
            return;
        }
    }
    VideoPlayerViewController *video = videoPlayerViewController();
    if (!video)
        return;
    // There is no picture in picture here: the video screen shows the shared
    // player itself, so the full player's layer lets go of it meanwhile.
    if (PlayerLayer *layer = playerView()->playerLayer())
        layer->setPlayer(nullptr);
    video->setPlayer(&player);
    video->setDelegate(this);
    // The screen is named by the video it shows, as the full player titles it.
    const std::optional<Metadata> metadata = player.metadata();
    // The title comes from the metadata title if there is one, otherwise from the current entry's
    // title, otherwise it is empty.
    QString title = metadata ? metadata->title.value_or(QString()) : QString();
    if (const std::shared_ptr<Entry> entry = player.currentEntry(); title.isEmpty() && entry)
        title = entry->title();
    video->setTitle(title);
    video->modalTransitionStyle = ModalTransitionStyle::coverVertical;
    present(video, true);
}

// Playing-state changes need no answer on the full player's screen.
void PlayerViewController::playerViewDidChangePlayingStateOf(const QString &, bool) { }

} // namespace tarnik
