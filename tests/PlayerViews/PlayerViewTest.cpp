/*
 * Exercises the three forms of the player view (the mini bar, the full player and the fake bar
 * shown during slides) against the shared player that the PlayerScreenTest fixture sets up.
 * RecordingOwner stands in for the view's delegate and logs each callback as a string or URL, so
 * tests can compare exact sequences. startQueue must run first in most tests: it hooks the owner
 * to the mini view and starts a queue, and the other forms then follow the player through the mini
 * view. Table tests that need a fresh host call TearDown and SetUp by hand for each row. The
 * remaining tests drive buttons, gestures, sliders, keys and accessibility, and check labels,
 * images, volume and the video layer.
 */
#include "App/Extensions.h"
#include "App/Preferences.h"
#include "Controls/DesignableViews.h"
#include "Controls/PassThroughView.h"
#include "Platform/Mpris/NowPlayingInfoCenter.h"
#include "Platform/Playback/PlayerLayer.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/TabBar.h"
#include "Platform/UI/TabBarItem.h"
#include "Platform/UI/View.h"
#include "Platform/UI/VisualEffectView.h"
#include "Platform/UI/VolumeView.h"
#include "Player/ArtworkView.h"
#include "Player/CustomTabBar.h"
#include "Player/PlayerImages.h"
#include "Player/SlidingLabel.h"
#include "Support/PlayerScreenSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QSet>
#include <QTest>
#include <QLabel>
#include <QToolButton>
#include <cmath>

using namespace tarnik;
using namespace tarnik::test;
using Slide = PlayerViewAnimation;

namespace {

// A browser level stand-in: what the player view tells its owner.
class RecordingOwner : public QObject, public PlayerViewDelegate
{
public:
    // Each request is appended in order; nothing is deduplicated.
    void playerViewShowVideoAt(const QUrl &url) override { videos.append(url); }
    // Each state change is stored as one string, the identifier followed by " playing" or "
    // paused", so a test can compare a whole sequence with a single QStringList.
    void playerViewDidChangePlayingStateOf(const QString &identifier, bool isPlaying) override
    {
        states.append(identifier + (isPlaying ? QStringLiteral(" playing") : QStringLiteral(" paused")));
    }
    // Collects the identifiers whose indicator the view asked this owner to clear;
    // HandingTheMiniPlayerToAnotherOwner checks exactly which owner got which identifier.
    void resetPlayingIndicator(const QString &identifier) override { resets.append(identifier); }
    QList<QUrl> videos;
    QStringList states;
    QStringList resets;
};

// Reads the dynamic "imageName" property the views set on their buttons; a button that never had
// it set yields an empty string, because an invalid QVariant converts to an empty QString.
QString imageName(QToolButton *button)
{
    return button->property("imageName").toString();
}

} // namespace

class PlayerViewTest : public PlayerScreenTest
{
public:
    // The owner is attached before play so it hears the very first state change; the 0.3 s wait
    // lets the mini bar's slide and any queued work finish before the caller checks anything.
    void startQueue(int count = 3, int index = 0)
    {
        mini()->setDelegate(&owner);
        mini()->play(entries(count), index);
        wait(0.3);
    }
    // A fixture member, so it outlives every test body that hands its address to the mini view as
    // delegate.
    RecordingOwner owner;
};

TEST_F(PlayerViewTest, TheMiniPlayerSlidesUpWhenAQueueStarts)
{
    PlayerView *bar = mini();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->animate(), Slide::down);
    // Read before the queue starts so the expected bar position does not depend on later layout.
    const int barTop = host->tabBar()->y();
    startQueue();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->animate(), Slide::up);
    // The bar's bottom edge meets the tab bar's top: with the tab bar at y 600 and a bar height of
    // h, the bar sits at 600 - h.
    EXPECT_EQ(bar->y(), barTop - int(miniPlayerHeight));
    EXPECT_TRUE(Player::shared().isPlaying());
    EXPECT_EQ(Player::shared().delegate(), bar);
    // The bar sits just below the tab bar in the stacking order.
    const auto siblings = host->view()->children();
    // Later siblings paint over earlier ones in Qt, so the tab bar, right after the bar, covers it
    // while the bar slides in and out.
    EXPECT_EQ(siblings.indexOf(bar) + 1, siblings.indexOf(host->tabBar()));
}

TEST_F(PlayerViewTest, UpdateMiniPlayerFollowsTheSlideStates)
{
    // prepare brings the host to a starting state; hide is the argument passed to
    // updateMiniPlayer; expected and visibleAfter are what the bar shows 0.3 s later.
    struct Row
    {
        const char *name;
        std::function<void(PlayerViewTest *)> prepare;
        bool hide;
        Slide expected;
        bool visibleAfter;
    };
    // "At rest" means a hide that ran its full 0.3 s; "sliding down" stops 0.1 s into it. A show
    // during a slide down does not reverse it, and with no queue a show leaves the bar down and
    // hidden.
    const Row rows[] = {
        { "never shown, hide", [](PlayerViewTest *) {}, true, Slide::down, false },
        { "never shown, show", [](PlayerViewTest *) {}, false, Slide::down, false },
        { "up, hide", [](PlayerViewTest *t) { t->startQueue(); }, true, Slide::none, false },
        { "up, show", [](PlayerViewTest *t) { t->startQueue(); }, false, Slide::up, true },
        { "at rest, show",
            [](PlayerViewTest *t) {
                t->startQueue();
                t->host->updateMiniPlayer(true);
                t->wait(0.3);
            },
            false, Slide::up, true },
        { "at rest, hide",
            [](PlayerViewTest *t) {
                t->startQueue();
                t->host->updateMiniPlayer(true);
                t->wait(0.3);
            },
            true, Slide::none, false },
        { "sliding down, show",
            [](PlayerViewTest *t) {
                t->startQueue();
                t->host->updateMiniPlayer(true);
                t->wait(0.1);
            },
            false, Slide::none, false },
    };
    // Each row needs a clean host and player, and gtest runs SetUp and TearDown only once per
    // test, so the loop calls them itself.
    for (const Row &row : rows) {
        TearDown();
        SetUp();
        row.prepare(this);
        host->updateMiniPlayer(row.hide);
        // Long enough for any slide the call started to end.
        wait(0.3);
        EXPECT_EQ(mini()->animate(), row.expected) << row.name;
        EXPECT_EQ(mini()->isVisible(), row.visibleAfter) << row.name;
    }
}

TEST_F(PlayerViewTest, ButtonsSwipesAndTheSliderDriveThePlayer)
{
    startQueue(3, 0);
    Player &player = Player::shared();
    PlayerView *bar = mini();

    // The click goes through the shared player, so the play/pause image changes on the full player
    // and the fake bar as well as on the bar that was clicked.
    bar->playbackButton()->click();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(imageName(bar->playbackButton()), QStringLiteral("play"));
    EXPECT_EQ(imageName(maxi()->playbackButton()), QStringLiteral("play"));
    bar->playbackButton()->click();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(imageName(fakeBar()->playbackButton()), QStringLiteral("pause"));

    bar->nextButton()->click();
    EXPECT_EQ(player.currentIndex(), 1);
    // A swipe left from x 100 to x 20 within 0.1 s moves to the next item (1 to 2); the right
    // swipe below, from 20 to 100, goes back (2 to 1). Each gesture uses its own increasing times.
    bar->swipeGestureLeft()->feed(GestureRecognizer::Phase::began, { 100, 10 }, 1.0);
    bar->swipeGestureLeft()->feed(GestureRecognizer::Phase::ended, { 20, 12 }, 1.1);
    EXPECT_EQ(player.currentIndex(), 2);
    bar->swipeGestureRight()->feed(GestureRecognizer::Phase::began, { 20, 10 }, 2.0);
    bar->swipeGestureRight()->feed(GestureRecognizer::Phase::ended, { 100, 12 }, 2.1);
    EXPECT_EQ(player.currentIndex(), 1);
    bar->previousButton()->click();
    EXPECT_EQ(player.currentIndex(), 0);

    // A tap on the mini bar's picture toggles playback, also for the full form's audio.
    bar->tapGesture()->feed(GestureRecognizer::Phase::began, { 5, 5 }, 3.0);
    bar->tapGesture()->feed(GestureRecognizer::Phase::ended, { 5, 5 }, 3.05);
    EXPECT_FALSE(player.isPlaying());
    // The same tap on the full player resumes playback because this queue holds audio; for a video
    // it opens the video screen instead.
    maxi()->tapGesture()->feed(GestureRecognizer::Phase::began, { 5, 5 }, 4.0);
    maxi()->tapGesture()->feed(GestureRecognizer::Phase::ended, { 5, 5 }, 4.05);
    EXPECT_TRUE(player.isPlaying());
}

TEST_F(PlayerViewTest, TheSliderSeeksOnReleaseAndHoldsTimeUpdatesForHalfASecond)
{
    // advance(0) lets the fake player report its duration before the test reads it.
    startQueue(1, 0);
    fake().advance(0);
    settle();
    Player &player = Player::shared();
    PlayerView *full = maxi();
    const double total = player.duration().seconds();
    ASSERT_GT(total, 0.0);

    // Editing has to be started before value changes, or the view treats them as plain updates.
    full->playbackSliderDidStartEditing();
    // Half of kSteps maps to half the duration: with a 180 s song the elapsed label shows 1:30
    // while the player stays at 0.
    full->playbackSlider()->setSliderPosition(Slider::kSteps / 2);
    full->playbackSliderDidChangeValue();
    EXPECT_EQ(full->elapsedLabel()->text(), timeString(MediaTime::fromSeconds(total / 2)));
    // The drag shows the time only; no seek yet.
    EXPECT_EQ(player.currentTime().seconds(), 0.0);

    // While the full player's slider is held, the views after it in the
    // mini player's list hear no time either.
    const QString fakeElapsed = fakeBar()->elapsedLabel()->text();
    mini()->playerDidUpdateTime(MediaTime::fromSeconds(2.0));
    settle();
    EXPECT_EQ(fakeBar()->elapsedLabel()->text(), fakeElapsed);
    // The mini view itself still takes the time; only what it passes on to the other forms is held
    // back.
    EXPECT_EQ(mini()->elapsedLabel()->text(), QStringLiteral("0:02"));

    // (Short of the end: a seek to the end ends the item.)
    full->playbackSlider()->setFraction(0.75);
    // Releasing seeks once, to the fraction last set: 0.75 of a 180 s song lands at 135 s.
    full->playbackSliderDidEndEditing();
    settle();
    EXPECT_NEAR(player.currentTime().seconds(), total * 0.75, 1e-3);
    // The hold lasts half a second from the release: still on at 0.49 s, off at 0.51 s.
    EXPECT_TRUE(full->sliderIsBeingHandled());
    wait(0.49);
    EXPECT_TRUE(full->sliderIsBeingHandled());
    wait(0.02);
    EXPECT_FALSE(full->sliderIsBeingHandled());
    mini()->playerDidUpdateTime(MediaTime::fromSeconds(3.0));
    settle();
    // Once the hold ends, time updates reach the fake bar again: 3 s reads "0:03".
    EXPECT_EQ(fakeBar()->elapsedLabel()->text(), QStringLiteral("0:03"));
}

// The time shown follows the player at once: where a slider's seek lands (the periodic updates
// are held for half a second after the release, and come only at each whole second of the song),
// and the new song's start when a song ends into the next one.
// Tab reaches the full player's position and volume; the keys move them, and the position seeks as
// a drag does: once, where the thumb stands when the key is let go, however long it was held.
TEST_F(PlayerViewTest, TheFullPlayersSlidersTakeTheKeyboardAndSeekWhenTheKeyIsLetGo)
{
    startQueue(1, 0);
    fake().advance(0);
    settle();
    host->miniPlayerViewTapped();
    wait(0.6);
    // The 0.6 s wait covers the presentation's slide; only then are the full player's controls in
    // the focus chain.
    ASSERT_EQ(host->presentedViewController(), host->playerViewController());
    QApplication::setActiveWindow(window.get());
    Slider *position = maxi()->playbackSlider();
    Slider *level = maxi()->volumeView()->slider();
    // The mini bar's position slider never takes focus, so Tab passes it by.
    EXPECT_EQ(mini()->playbackSlider()->focusPolicy(), Qt::NoFocus);
    QSet<QWidget *> reached;
    // Twelve Tab presses are taken as enough to visit both sliders; every widget that gets focus
    // is recorded.
    for (int i = 0; i < 12; ++i) {
        QWidget *target = QApplication::focusWidget();
        // Before anything has focus the key goes to the window, which hands focus to its first
        // stop.
        QTest::keyClick(target ? target : window.get(), Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    EXPECT_TRUE(reached.contains(position));
    EXPECT_TRUE(reached.contains(level));

    // Builds raw key events so the auto-repeat flag can be set, which is how the slider tells a
    // held key's repeats from a real press or release.
    const auto send = [](QWidget *widget, QEvent::Type type, int key, bool repeat) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(widget, &event);
    };
    Player &player = Player::shared();
    const double total = player.duration().seconds();
    ASSERT_GT(total, 0.0);
    position->setFocus(Qt::TabFocusReason);
    // One real press and three repeated presses make four PageUp steps; the label then shows 0.2
    // of the duration, so each step moves the thumb 5 %.
    send(position, QEvent::KeyPress, Qt::Key_PageUp, false);
    for (int i = 0; i < 3; ++i) {
        send(position, QEvent::KeyRelease, Qt::Key_PageUp, true);
        send(position, QEvent::KeyPress, Qt::Key_PageUp, true);
    }
    settle();
    EXPECT_TRUE(maxi()->sliderIsBeingHandled());
    EXPECT_EQ(player.currentTime().seconds(), 0.0);
    EXPECT_EQ(maxi()->elapsedLabel()->text(), timeString(MediaTime::fromSeconds(total * 0.2)));
    // The non-repeat release still does not seek at once; a repeat press may yet follow within
    // kReleaseGrace.
    send(position, QEvent::KeyRelease, Qt::Key_PageUp, false);
    settle();
    EXPECT_EQ(player.currentTime().seconds(), 0.0);
    // (A release not followed by the press of a repeat is the real one after a moment.)
    wait(Slider::kReleaseGrace);
    EXPECT_NEAR(player.currentTime().seconds(), total * 0.2, 1e-3);

    // A step counts from where the song is now, not from where the thumb last showed it (the
    // periodic updates come at whole seconds of the song): one step each way, the same size.
    wait(0.6);
    // Each key comes after the song has played on (0.5 s, then 0.3 s, given in microseconds), so
    // the thumb lags behind the song by more than the step.
    const std::pair<int, qint64> steps[] = { { Qt::Key_Right, 500'000 }, { Qt::Key_Left, 300'000 } };
    for (const auto &[key, played] : steps) {
        SCOPED_TRACE(key);
        fake().advance(played);
        settle();
        const double now = player.currentTime().seconds();
        // Makes sure the song's time and the thumb's time differ by over 0.25 s; otherwise a step
        // from either place would land at the same spot and the check could not tell them apart.
        ASSERT_GT(now - position->fraction() * total, 0.25);
        send(position, QEvent::KeyPress, key, false);
        send(position, QEvent::KeyRelease, key, false);
        wait(Slider::kReleaseGrace);
        // A step is 1 % of the duration from the song's time: for a 200 s song, Right goes from
        // now to now + 2 s.
        EXPECT_NEAR(player.currentTime().seconds() - now, (key == Qt::Key_Right ? 0.01 : -0.01) * total, 1e-3);
        // Outlasts the 0.5 s hold so the next step starts from fresh time updates.
        wait(0.6);
    }

    level->setFocus(Qt::TabFocusReason);
    // The second argument false leaves the level readable; from 0.5, Left goes to 0.49 (1 %
    // steps), End to 1 and Home to 0.
    volume->set(0.5, false);
    QTest::keyClick(level, Qt::Key_Left);
    EXPECT_NEAR(volume->volume(), 0.49, 1e-3);
    QTest::keyClick(level, Qt::Key_End);
    EXPECT_NEAR(volume->volume(), 1.0, 1e-3);
    QTest::keyClick(level, Qt::Key_Home);
    EXPECT_NEAR(volume->volume(), 0.0, 1e-3);
}

TEST_F(PlayerViewTest, TheTimeShowsWhereASeekLandsAndWhereANewSongStandsAtOnce)
{
    startQueue(2, 0);
    fake().advance(0);
    settle();
    Player &player = Player::shared();
    const double total = player.duration().seconds();
    // More than 4 s so that playing 2 s in, and the seek at 0.6 below, stay inside the song.
    ASSERT_GT(total, 4.0);
    // The fake player's clock counts in microseconds: 2'000'000 is 2 s.
    fake().advance(2'000'000);
    settle();
    // Checks all three forms at once against the player's own time: the elapsed text exactly, the
    // slider within 0.01 of sliderValue.
    const auto expectShown = [&](const char *when) {
        SCOPED_TRACE(when);
        const QString elapsed = timeString(player.currentTime());
        for (PlayerView *view : { maxi(), fakeBar(), mini() }) {
            EXPECT_EQ(view->elapsedLabel()->text(), elapsed);
            EXPECT_NEAR(view->playbackSlider()->fraction(), PlayerView::sliderValue(player.currentTime(), player.duration()), 0.01);
        }
    };

    PlayerView *full = maxi();
    full->playbackSliderDidStartEditing();
    full->playbackSlider()->setFraction(0.6);
    full->playbackSliderDidEndEditing();
    settle();
    ASSERT_NEAR(player.currentTime().seconds(), total * 0.6, 1e-3);
    // The hold after release is on, yet the forms already show where the seek landed.
    ASSERT_TRUE(full->sliderIsBeingHandled());
    expectShown("the seek has landed");

    // Into the last second: the song ends there and the next one starts.
    full->playbackSliderDidStartEditing();
    // Seeks to 0.3 s before the end; advancing 0.4 s then runs past it, so the next queue item
    // begins and every form must show 0:00 for it.
    full->playbackSlider()->setFraction((total - 0.3) / total);
    full->playbackSliderDidEndEditing();
    settle();
    fake().advance(400'000);
    settle();
    ASSERT_EQ(full->title()->text(), QStringLiteral("Title 1"));
    expectShown("the next song started");
    EXPECT_EQ(full->elapsedLabel()->text(), QStringLiteral("0:00"));
}

TEST_F(PlayerViewTest, APressAlongTheFullPlayersTrackSeeksThere)
{
    startQueue(1, 0);
    fake().advance(0);
    settle();
    Player &player = Player::shared();
    const double total = player.duration().seconds();
    ASSERT_GT(total, 0.0);
    DesignableSlider *slider = maxi()->playbackSlider();
    // A fixed geometry makes the press point mean a known fraction.
    slider->setGeometry(0, 0, 218, 22);
    // The thumb's centre travels from 9 to 209 on this track (an 18-point thumb).
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(159, 11));
    // The press alone starts handling and updates the label; the seek waits for the release.
    EXPECT_TRUE(maxi()->sliderIsBeingHandled());
    EXPECT_EQ(maxi()->elapsedLabel()->text(), timeString(MediaTime::fromSeconds(total * 0.75)));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(159, 11));
    settle();
    EXPECT_NEAR(player.currentTime().seconds(), total * 0.75, 1e-3);
}

TEST_F(PlayerViewTest, TheSliderStaysAtZeroWithoutAUsableDuration)
{
    struct Row
    {
        MediaTime time;
        MediaTime duration;
        double expected;
    };
    // Any duration that is zero, invalid, indefinite or infinite, or an invalid time, gives 0.
    // Otherwise the value is time over duration, 5 of 10 giving 0.5, and a time past the duration
    // gives 1.0.
    const Row rows[] = {
        { MediaTime::fromSeconds(5), MediaTime::zero(), 0.0 },
        { MediaTime::fromSeconds(5), MediaTime::invalid(), 0.0 },
        { MediaTime::fromSeconds(5), MediaTime::indefinite(), 0.0 },
        { MediaTime::fromSeconds(5), MediaTime::positiveInfinity(), 0.0 },
        { MediaTime::invalid(), MediaTime::fromSeconds(10), 0.0 },
        { MediaTime::fromSeconds(5), MediaTime::fromSeconds(10), 0.5 },
        // Audio that goes on past the length its file claims keeps the thumb at the end.
        { MediaTime::fromSeconds(5), MediaTime::fromSeconds(4), 1.0 },
    };
    for (const Row &row : rows)
        EXPECT_DOUBLE_EQ(PlayerView::sliderValue(row.time, row.duration), row.expected);
}

// The remaining time never reads below zero (a file that claims 4 s of its 16 played at 0:05 read
// "-0:-01"), and an unknown length reads as no time at all.
TEST_F(PlayerViewTest, TheRemainingTimeIsNeverNegativeNorANumberThatIsNone)
{
    struct Row
    {
        MediaTime time;
        MediaTime duration;
        QString expected;
    };
    // 1.5 s into 4 s leaves 2.5 s, shown "-0:02"; 5 s into 4 s is held at "-0:00"; an indefinite
    // or zero duration, or an invalid time, shows "-:--".
    const Row rows[] = {
        { MediaTime::fromSeconds(1.5), MediaTime::fromSeconds(4), QStringLiteral("-0:02") },
        { MediaTime::fromSeconds(5), MediaTime::fromSeconds(4), QStringLiteral("-0:00") },
        { MediaTime::fromSeconds(5), MediaTime::indefinite(), QStringLiteral("-:--") },
        { MediaTime::fromSeconds(5), MediaTime::zero(), QStringLiteral("-:--") },
        { MediaTime::invalid(), MediaTime::fromSeconds(10), QStringLiteral("-:--") },
    };
    for (const Row &row : rows)
        EXPECT_EQ(PlayerView::remainingText(row.time, row.duration), row.expected) << row.time.seconds();
}

TEST_F(PlayerViewTest, EveryViewShowsTheItemAndFollowsItsChanges)
{
    startQueue(2, 0);
    settle();
    // The three forms show the same item: artist and album joined by an em dash, no named
    // placeholder image, and artwork whose pixel matches the colour expected for entry 0.
    for (PlayerView *view : { mini(), maxi(), fakeBar() }) {
        EXPECT_EQ(view->title()->text(), QStringLiteral("Title 0"));
        EXPECT_EQ(view->artist()->text(), QStringLiteral("Artist 0 \u2014 Album 0"));
        EXPECT_TRUE(view->imageView()->imageName().isEmpty());
        EXPECT_EQ(view->imageView()->image().pixel(1, 1), QColor::fromHsv(0, 200, 200).rgb());
    }
    Player::shared().next();
    settle();
    for (PlayerView *view : { mini(), maxi(), fakeBar() })
        EXPECT_EQ(view->title()->text(), QStringLiteral("Title 1"));

    // Seven seconds in (7'000'000 microseconds), one time callback to the mini view is enough for
    // all three forms to read 0:07, since the mini view passes it on.
    fake().advance(7'000'000);
    settle();
    mini()->playerDidUpdateTime(MediaTime::fromSeconds(7));
    settle();
    const QString remaining = QStringLiteral("-") + timeString(Player::shared().remainingTime());
    for (PlayerView *view : { mini(), maxi(), fakeBar() }) {
        EXPECT_EQ(view->elapsedLabel()->text(), QStringLiteral("0:07"));
        EXPECT_EQ(view->remainingLabel()->text(), remaining);
    }

    // Now-playing information for the system's media controls.
    const QVariantMap info = NowPlayingInfoCenter::shared().nowPlayingInfo();
    // The title comes from the current item (now entry 1); a rate of 1.0 reports that it plays.
    EXPECT_EQ(info.value(NowPlayingInfoCenter::mediaItemPropertyTitle).toString(), QStringLiteral("Title 1"));
    EXPECT_EQ(info.value(NowPlayingInfoCenter::nowPlayingInfoPropertyPlaybackRate).toDouble(), 1.0);
}

TEST_F(PlayerViewTest, TheArtistLineJoinsArtistAndAlbum)
{
    struct Row
    {
        std::optional<QString> artist;
        std::optional<QString> album;
        QString expected;
    };
    // The em dash appears only when both parts exist; a missing part leaves the other alone, and
    // neither leaves the line empty.
    const Row rows[] = {
        { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A \u2014 B") },
        { std::nullopt, QStringLiteral("B"), QStringLiteral("B") },
        { QStringLiteral("A"), std::nullopt, QStringLiteral("A") },
        { std::nullopt, std::nullopt, QString() },
    };
    for (const Row &row : rows) {
        // A fresh entry each row, so one row's changed metadata cannot leak into the next.
        auto e = entry(0);
        Metadata m = *e->metadata();
        m.artist = row.artist;
        m.albumName = row.album;
        e->setMetadata(m);
        mini()->play(Player::EntryList { e }, 0);
        Player::shared().setCurrentIndex(-1);
        settle();
        EXPECT_EQ(mini()->artist()->text(), row.expected);
    }
}

TEST_F(PlayerViewTest, ViewsAreClearedAsTheyEnterASuperviewExceptTheFullOne)
{
    struct Row
    {
        // hidden is the expected visibility right after the view joins a parent; cleared is
        // whether its old labels and picture were reset.
        PlayerViewType type;
        bool hidden;
        bool cleared;
    };
    for (const Row &row : { Row { PlayerViewType::mini, true, true }, Row { PlayerViewType::fake, false, true },
             Row { PlayerViewType::maxi, false, false } }) {
        // The view starts without a parent; once added it belongs to parent, a local in the loop
        // body, which deletes it at the end of each row.
        auto *view = new PlayerView;
        view->setType(row.type);
        view->title()->setText(QStringLiteral("Old"));
        view->elapsedLabel()->setText(QStringLiteral("1:00"));
        view->imageView()->setImage(QImage(2, 2, QImage::Format_RGB32));
        QWidget parent;
        parent.show();
        // Hosts add the view and show it; the mini player's host keeps it hidden.
        if (row.type == PlayerViewType::mini)
            view->setParent(&parent);
        else
            View::addSubview(&parent, view);
        EXPECT_EQ(view->isHidden(), row.hidden);
        EXPECT_EQ(view->title()->text().isEmpty(), row.cleared);
        // Cleared forms restart at "0:00" and "-:--" with the "blank" image; the full player keeps
        // the "1:00" it was given.
        EXPECT_EQ(view->elapsedLabel()->text(), row.cleared ? QStringLiteral("0:00") : QStringLiteral("1:00"));
        if (row.cleared) {
            EXPECT_EQ(view->remainingLabel()->text(), QStringLiteral("-:--"));
            EXPECT_EQ(view->imageView()->imageName(), QStringLiteral("blank"));
        }
        // Setting animate on the other forms changes nothing.
        if (row.type != PlayerViewType::mini) {
            // The geometry is read before and after a 0.3 s wait, so any slide animation would
            // show up as a change.
            const QRect before = view->geometry();
            view->setAnimate(Slide::up);
            wait(0.3);
            EXPECT_EQ(view->geometry(), before);
        }
    }
}

TEST_F(PlayerViewTest, TheRepeatButtonCycles)
{
    PlayerView *full = maxi();
    // Each click flips the repeat preference and the image with it, between "repeat" and
    // "repeatOne".
    EXPECT_EQ(imageName(full->repeatButton()), QStringLiteral("repeat"));
    full->repeatButton()->click();
    EXPECT_TRUE(Preferences::playerShouldRepeat());
    EXPECT_EQ(imageName(full->repeatButton()), QStringLiteral("repeatOne"));
    full->repeatButton()->click();
    EXPECT_FALSE(Preferences::playerShouldRepeat());
    EXPECT_EQ(imageName(full->repeatButton()), QStringLiteral("repeat"));
}

TEST_F(PlayerViewTest, HandingTheMiniPlayerToAnotherOwnerResetsTheOldOnesIndicator)
{
    RecordingOwner other;
    // Marks "id-1" as the entry now playing, the identifier the reset calls below carry.
    Preferences::setNowPlaying(QStringLiteral("id-1"), true);
    mini()->setDelegate(&owner);
    // Setting the same owner twice resets nothing: only a real change of owner tells the old one.
    mini()->setDelegate(&owner);
    EXPECT_TRUE(owner.resets.isEmpty());
    mini()->setDelegate(&other);
    EXPECT_EQ(owner.resets, QStringList { QStringLiteral("id-1") });
    // Clearing the delegate counts as a change too, so the previous owner is told.
    mini()->setDelegate(nullptr);
    EXPECT_EQ(other.resets, QStringList { QStringLiteral("id-1") });
    // Removes the mark so later tests do not start with an entry marked as playing.
    Preferences::clearNowPlaying(QStringLiteral("id-1"));
}

TEST_F(PlayerViewTest, TheOwnerHearsWhichEntryPlays)
{
    startQueue(2, 0);
    const QString id = Player::shared().currentEntry()->identifier();
    // Drops the states recorded while the queue started, so only the click's effect is compared.
    owner.states.clear();
    mini()->playbackButton()->click();
    EXPECT_EQ(owner.states, QStringList { id + QStringLiteral(" paused") });
}

TEST_F(PlayerViewTest, TheTabBarShowsOnlyIconsWhenCompact)
{
    auto *bar = qobject_cast<CustomTabBar *>(host->tabBar());
    ASSERT_NE(bar, nullptr);
    struct Row
    {
        int width;
        QMargins insets;
        QPointF offset;
    };
    for (const Row &row :
        { Row { 375, QMargins(0, 6, 0, -6), QPointF(0, 30000) }, Row { 768, QMargins(), QPointF() } }) {
        bar->resize(row.width, TabBar::kHeight);
        for (TabBarItem *item : bar->items()) {
            EXPECT_EQ(item->imageInsets(), row.insets) << row.width;
            EXPECT_EQ(item->titlePositionAdjustment(), row.offset) << row.width;
        }
    }
}

TEST_F(PlayerViewTest, TabsAndTheMiniPlayerAreReachableThroughAccessibility)
{
    startQueue(1, 0);
    settle();
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(host->tabBar());
    ASSERT_NE(bar, nullptr);
    // One accessible child per tab, in the same order as the view controllers.
    ASSERT_EQ(bar->childCount(), host->viewControllers().size());
    for (int i = 0; i < bar->childCount(); ++i) {
        QAccessibleInterface *tab = bar->child(i);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->text(QAccessible::Name), host->viewControllers().at(i)->tabBarItem()->title());
    }
    // Pressing the third child through accessibility selects index 2, as a click would.
    bar->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(host->selectedIndex(), 2);

    QAccessibleInterface *title = QAccessible::queryAccessibleInterface(mini()->title());
    EXPECT_EQ(title->role(), QAccessible::StaticText);
    EXPECT_EQ(title->text(QAccessible::Name), QStringLiteral("Title 0"));
    // The title label exposes no children of its own, so it is read as one piece of text.
    EXPECT_EQ(title->childCount(), 0);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(mini()->artist())->text(QAccessible::Name),
        QStringLiteral("Artist 0 \u2014 Album 0"));
    for (QToolButton *button : { mini()->previousButton(), mini()->playbackButton(), mini()->nextButton() }) {
        QAccessibleInterface *control = QAccessible::queryAccessibleInterface(button);
        EXPECT_EQ(control->role(), QAccessible::Button);
        EXPECT_FALSE(control->text(QAccessible::Name).isEmpty());
    }
    // While the queue plays, the playback button is named for what it does next.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(mini()->playbackButton())->text(QAccessible::Name),
        QStringLiteral("Pause"));
}

TEST_F(PlayerViewTest, TheVolumeSliderFollowsTheSystemVolume)
{
    VolumeView *slider = maxi()->volumeView();
    ASSERT_NE(slider, nullptr);
    ASSERT_EQ(slider->volume(), volume.get());
    // The second argument true makes the slider read 0 even though the level is 0.25; with false
    // it reads the level.
    volume->set(0.25, false);
    EXPECT_NEAR(slider->slider()->fraction(), 0.25, 1e-3);
    volume->set(0.25, true);
    EXPECT_NEAR(slider->slider()->fraction(), 0.0, 1e-3);
    volume->set(0.8, false);
    EXPECT_NEAR(slider->slider()->fraction(), 0.8, 1e-3);
    // Moving the slider writes the system volume exactly once, so the slider does not echo back
    // its own change.
    const int sets = volume->setCount;
    slider->slider()->setFraction(0.4);
    EXPECT_EQ(volume->setCount, sets + 1);
    EXPECT_NEAR(volume->volume(), 0.4, 1e-3);
}

// A screen reader finds every Volume slider the forms hold, shown or not: each reads the level the
// sound plays at, never the nothing a slider that never followed the system volume stands at.
TEST_F(PlayerViewTest, NoFormHoldsAVolumeSliderThatMisreadsTheSystemVolume)
{
    // Full volume makes the expected reading "100 %" for every Volume slider found.
    volume->set(1.0, false);
    // The full player's follows the system volume from its first showing.
    maxi()->volumeView()->volume();
    int found = 0;
    for (PlayerView *view : { mini(), maxi(), fakeBar() }) {
        SCOPED_TRACE(int(view->type()));
        for (Slider *slider : view->findChildren<Slider *>()) {
            if (slider->accessibleName() != QLatin1String("Volume"))
                continue;
            ++found;
            QAccessibleInterface *control = QAccessible::queryAccessibleInterface(slider);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->text(QAccessible::Value), QStringLiteral("100 %"));
        }
    }
    // At least the full player's slider has to be found, or the loop would check nothing.
    EXPECT_GE(found, 1);
}

TEST_F(PlayerViewTest, EachFormIsMadeOfTheKitsViewsAsItsOutletsSetThemUp)
{
    for (PlayerView *view : { mini(), maxi(), fakeBar() }) {
        SCOPED_TRACE(int(view->type()));
        // The backdrop: a square frosted panel in the smoke theme, its shadow shown.
        PassThroughView *blur = view->blurView();
        EXPECT_EQ(blur->theme(), Theme::smoke);
        EXPECT_TRUE(blur->showShadow());
        EXPECT_FALSE(blur->roundedCorner());
        EXPECT_EQ(blur->visualEffectView()->blurStyle(), VisualEffectView::BlurStyle::light);
        // The frosted panel covers the whole view.
        EXPECT_EQ(blur->geometry(), view->rect());
        // The picture over a faint grey.
        EXPECT_EQ(view->imageView()->backgroundColor(), QColor(128, 128, 128, 26));
        // The bars show no thumb: an empty picture; the full player shows its thumb.
        const std::optional<QImage> thumb = view->playbackSlider()->thumbImage();
        ASSERT_TRUE(thumb.has_value());
        // Every form has a thumb image set, but it is a null picture on the bars and a real one
        // only on the full player.
        EXPECT_EQ(thumb->isNull(), view->type() != PlayerViewType::maxi);
    }
    // The volume view's slider, a direct subview: its thumb, the speakers at its ends, its tints.
    VolumeView *volumeView = maxi()->volumeView();
    ASSERT_EQ(volumeView->parentWidget(), maxi()->volumeWrapper());
    EXPECT_FALSE(volumeView->volumeThumbImage().isNull());
    Slider *slider = volumeView->slider();
    ASSERT_EQ(slider->parentWidget(), volumeView);
    EXPECT_FALSE(slider->minimumValueImage().isNull());
    EXPECT_FALSE(slider->maximumValueImage().isNull());
    EXPECT_EQ(slider->maximumTrackTintColor(), QColor(0xe2, 0xe2, 0xe2));
    EXPECT_EQ(slider->minimumTrackTintColor(), QColor(0x53, 0x53, 0x53));
    // The volume view fills its wrapper exactly.
    EXPECT_EQ(volumeView->geometry(), maxi()->volumeWrapper()->rect());
}

TEST_F(PlayerViewTest, TheFullPlayerLayerIsWhatTheAppDelegateDetachesInTheBackground)
{
    // A video item gives the full player's real layer the shared player.
    mini()->playerDidLoadItem(false);
    PlayerLayer *layer = maxi()->playerLayer();
    ASSERT_NE(layer, nullptr);
    // Its picture is then the keyboard's way to the video screen; a song's opens nothing.
    ASSERT_NE(maxi()->videoButton(), nullptr);
    EXPECT_TRUE(maxi()->videoButton()->isVisibleTo(maxi()));
    // In the Tab chain it comes right before the position below it.
    EXPECT_EQ(maxi()->videoButton()->nextInFocusChain(), maxi()->playbackSlider());
    EXPECT_EQ(layer->player(), &Player::shared());
    EXPECT_EQ(layer->backgroundColor(), QColor(Qt::black));
    EXPECT_EQ(app->audioPlayerLayer(), static_cast<PlayerSurface *>(layer));

    // Entering the background takes the player off the layer; returning to the foreground puts it
    // back.
    app->applicationDidEnterBackground();
    EXPECT_EQ(layer->player(), nullptr);
    app->applicationWillEnterForeground();
    EXPECT_EQ(layer->player(), &Player::shared());

    // With true the button hides, the layer lets the player go and turns transparent, and the app
    // no longer holds it.
    mini()->playerDidLoadItem(true);
    EXPECT_FALSE(maxi()->videoButton()->isVisibleTo(maxi()));
    EXPECT_EQ(layer->player(), nullptr);
    EXPECT_EQ(layer->backgroundColor().alpha(), 0);
    EXPECT_EQ(app->audioPlayerLayer(), nullptr);
}

TEST_F(PlayerViewTest, PausingShrinksTheFullPlayersPicture)
{
    startQueue(1, 0);
    mini()->playbackButton()->click();
    // The 0.3 s wait lets the shrink animation end; only the full player's picture scales to 0.8.
    wait(0.3);
    EXPECT_EQ(View::transform(maxi()->imageView()), QTransform::fromScale(0.8, 0.8));
    EXPECT_EQ(View::transform(mini()->imageView()), QTransform());
    mini()->playbackButton()->click();
    wait(0.3);
    // Playing again restores the full player's picture to its normal size.
    EXPECT_EQ(View::transform(maxi()->imageView()), QTransform());
}

TEST(PlayerImagesTest, TheBundleHasEveryPlayerPicture)
{
    for (const QString &name : PlayerImages::names()) {
        EXPECT_FALSE(PlayerImages::icon(name).isNull()) << name.toStdString();
        // Each named picture must also render at 24 by 24.
        const QImage image = PlayerImages::image(name, QSize(24, 24));
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        // A drawing, not an empty canvas.
        bool painted = false;
        // The scan stops at the first pixel with any alpha, so a drawn image is found quickly.
        for (int y = 0; y < image.height() && !painted; ++y)
            for (int x = 0; x < image.width() && !painted; ++x)
                painted = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(painted) << name.toStdString();
    }
}
