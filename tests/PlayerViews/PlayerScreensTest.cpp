#include "Platform/Playback/PlayerLayer.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Player/ArtworkView.h"
#include "Player/SlidingLabel.h"
#include "Player/StandalonePlayerViewController.h"
#include "Player/VideoPlayerViewController.h"
#include "Support/MediaFixtures.h"
#include "Support/PlayerScreenSupport.h"

#include <QAccessible>
#include <QTest>
#include <QApplication>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QToolButton>

using namespace tarnik;
using namespace tarnik::test;
using Phase = GestureRecognizer::Phase;

class PlayerScreensTest : public PlayerScreenTest
{
public:
    PlayerViewController *full() const { return host->playerViewController(); }
    void presentFullPlayer()
    {
        host->miniPlayerViewTapped();
        wait(0.4);
    }
    void tapPicture(PlayerView *view)
    {
        view->tapGesture()->feed(Phase::began, { 5, 5 }, m_t += 1.0);
        view->tapGesture()->feed(Phase::ended, { 5, 5 }, m_t + 0.05);
    }

private:
    double m_t = 1000.0;
};

TEST_F(PlayerScreensTest, TheVideoScreenTakesTheVideoOutputAndGivesItBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(media::makeVideo(path, 1.0, false));
    auto clip = std::make_shared<Entry>(path, QStringLiteral("clip.mp4"), EntryType::exportable, IndexPath {});
    Metadata metadata;
    metadata.title = QStringLiteral("Clip");
    metadata.artwork = entry(1)->metadata()->artwork;
    clip->setMetadata(metadata);

    mini()->play(Player::EntryList { clip }, 0);
    wait(0.3);
    Player &player = Player::shared();
    // Whether it is a video comes from a worker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isVideo(); }, 10000));
    settle();
    PlayerLayer *layer = full()->playerView()->playerLayer();
    EXPECT_EQ(layer->player(), &player);
    EXPECT_EQ(player.videoOutput(), layer->videoSink());
    // The mini bar, the shared player's delegate, keeps a video's artwork; only the full player,
    // which shows the picture itself, puts "blank" there when it takes the player's callbacks.
    EXPECT_EQ(mini()->imageView()->imageName(), QString());
    EXPECT_FALSE(mini()->imageView()->image().isNull());
    full()->playerView()->playerDidChangeItem();
    settle();
    EXPECT_EQ(full()->playerView()->imageView()->imageName(), QStringLiteral("blank"));
    mini()->playerDidChangeItem();
    settle();

    presentFullPlayer();
    // A tap on the mini bar's picture would play or pause; on the full player's it opens the video.
    tapPicture(full()->playerView());
    wait(0.4);
    auto *video = qobject_cast<VideoPlayerViewController *>(full()->presentedViewController());
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->player(), &player);
    EXPECT_EQ(player.videoOutput(), video->videoView()->videoSink());
    EXPECT_EQ(layer->player(), nullptr);
    EXPECT_EQ(app->videoPlayer(), static_cast<PlayerSurface *>(video));
    EXPECT_TRUE(player.isPlaying());

    video->togglePlayback();
    EXPECT_FALSE(player.isPlaying());
    video->togglePlayback();
    EXPECT_TRUE(player.isPlaying());

    // Under the pointer or holding the keyboard's focus, the pause button still
    // shows its symbol on the dark bar: no light panel covers it.
    QToolButton *pause = video->playbackButton();
    const auto lightShare = [pause] {
        const QImage image = pause->grab().toImage();
        int light = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                light += c.alpha() > 128 && c.lightness() > 200;
            }
        }
        return double(light) / double(image.width() * image.height());
    };
    const double plain = lightShare();
    pause->setAttribute(Qt::WA_UnderMouse, true);
    EXPECT_LT(lightShare(), plain + 0.1);
    pause->setAttribute(Qt::WA_UnderMouse, false);
    QApplication::setActiveWindow(pause->window());
    pause->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pause->hasFocus());
    EXPECT_LT(lightShare(), plain + 0.25);

    video->closeButton()->click();
    wait(0.4);
    EXPECT_EQ(full()->presentedViewController(), nullptr);
    EXPECT_EQ(layer->player(), &player);
    EXPECT_EQ(player.videoOutput(), layer->videoSink());
    EXPECT_EQ(app->videoPlayer(), nullptr);

    // The keyboard reaches the picture too: a Tab stop named "Video", whose Space opens the same
    // screen, which screen readers meet as a screen named by the video's title.
    QToolButton *picture = full()->playerView()->videoButton();
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->isVisibleTo(full()->view()));
    EXPECT_TRUE(picture->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface *control = QAccessible::queryAccessibleInterface(picture);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->role(), QAccessible::Button);
    EXPECT_EQ(control->text(QAccessible::Name), QStringLiteral("Video"));
    QTest::keyClick(picture, Qt::Key_Space);
    wait(0.4);
    ASSERT_EQ(full()->presentedViewController(), video);
    QAccessibleInterface *screen = QAccessible::queryAccessibleInterface(video->view());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->role(), QAccessible::Dialog);
    EXPECT_EQ(screen->text(QAccessible::Name), QStringLiteral("Clip"));
    video->closeButton()->click();
    wait(0.4);
    ASSERT_EQ(full()->presentedViewController(), nullptr);

    // A second video opens the same screen again.
    tapPicture(full()->playerView());
    wait(0.4);
    EXPECT_EQ(full()->presentedViewController(), video);

    // In full screen the controls go while the video plays and nothing moves, and come back with
    // the pointer; Escape leaves full screen only, a second Escape the screen, and the button shows
    // the window's state.
    if (!player.isPlaying())
        video->togglePlayback();
    video->toggleFullScreen();
    ASSERT_TRUE(video->view()->window()->isFullScreen());
    EXPECT_EQ(video->fullScreenButton()->accessibleName(), QStringLiteral("Exit full screen"));
    wait(VideoPlayerViewController::kControlsHideDelay + 0.1);
    EXPECT_FALSE(video->controlsAreShown());
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), video->videoView()->mapToGlobal(QPointF(40, 40)),
        Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(video->videoView(), &move);
    EXPECT_TRUE(video->controlsAreShown());
    EXPECT_TRUE(video->accessibilityPerformEscape());
    wait(0.4);
    EXPECT_FALSE(full()->view()->window()->isFullScreen());
    ASSERT_EQ(full()->presentedViewController(), video);
    EXPECT_FALSE(video->isBeingDismissed());
    EXPECT_EQ(video->fullScreenButton()->accessibleName(), QStringLiteral("Full screen"));
    EXPECT_TRUE(video->accessibilityPerformEscape());
    wait(0.4);
    EXPECT_EQ(full()->presentedViewController(), nullptr);
    tapPicture(full()->playerView());
    wait(0.4);
    ASSERT_EQ(full()->presentedViewController(), video);
    // Out of full screen they stay.
    wait(VideoPlayerViewController::kControlsHideDelay + 0.1);
    EXPECT_TRUE(video->controlsAreShown());
}

TEST_F(PlayerScreensTest, TheStandalonePlayerBorrowsTheSharedPlayerAndGivesItBack)
{
    struct Row
    {
        const char *name;
        bool queue;
        qint64 index;
        bool playing;
    };
    const Row rows[] = {
        { "playing item 2", true, 2, true },
        { "paused on item 2", true, 2, false },
        { "playing item 0", true, 0, true },
        { "paused on item 0", true, 0, false },
        { "never used", false, -1, false },
    };
    for (const Row &row : rows) {
        TearDown();
        SetUp();
        Player &player = Player::shared();
        Player::EntryList queue = entries(3);
        if (row.queue) {
            mini()->play(queue, row.index);
            if (!row.playing)
                player.pause();
            wait(0.3);
        }
        auto single = entry(9);
        auto *screen = StandalonePlayerViewController::make(single);
        host->present(screen, true);
        wait(0.5);
        // The entry's tags are read on a worker before it plays.
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.currentEntry() == single; }, 10000)) << row.name;
        EXPECT_TRUE(player.isPlaying()) << row.name;
        EXPECT_EQ(player.currentEntry(), single) << row.name;
        EXPECT_EQ(player.delegate(), screen->playerView()) << row.name;
        EXPECT_TRUE(screen->fakeMiniPlayer()->isHidden()) << row.name;
        EXPECT_EQ(screen->playerView()->playerLayer(), nullptr) << row.name;
        settle();
        EXPECT_EQ(screen->playerView()->title()->text(), QStringLiteral("Title 9")) << row.name;

        // A reappearance plays the entry again but keeps what was saved first.
        screen->beginAppearanceTransition(false, false);
        screen->endAppearanceTransition();
        screen->beginAppearanceTransition(true, false);
        screen->endAppearanceTransition();
        EXPECT_EQ(screen->savedQueue().has_value(), row.queue) << row.name;

        screen->playerView()->closeButton()->click();
        wait(0.5);
        EXPECT_EQ(host->presentedViewController(), nullptr) << row.name;
        if (row.queue) {
            EXPECT_EQ(player.queue(), queue) << row.name;
            EXPECT_EQ(player.currentIndex(), row.index) << row.name;
            EXPECT_EQ(player.currentItem(), player.playerItems().at(row.index)) << row.name;
            EXPECT_EQ(player.isPlaying(), row.playing) << row.name;
            EXPECT_EQ(player.delegate(), mini()) << row.name;
            settle();
            EXPECT_EQ(mini()->title()->text(), QStringLiteral("Title %1").arg(row.index)) << row.name;
        } else {
            EXPECT_EQ(player.queue(), Player::EntryList { single }) << row.name;
            EXPECT_FALSE(player.isPlaying()) << row.name;
        }
    }
}

TEST_F(PlayerScreensTest, TheStandalonePlayerDoesNotWaitOnAnEntryLoadingElsewhere)
{
    auto single = entry(4);
    single->setMetadata(std::nullopt);
    single->setState(UpdateState::updating);
    auto *screen = StandalonePlayerViewController::make(single);
    host->present(screen, true);
    wait(0.5);
    EXPECT_EQ(Player::shared().currentEntry(), single);
    EXPECT_TRUE(Player::shared().isPlaying());
    screen->closePlayerViewController();
    wait(0.5);
}
