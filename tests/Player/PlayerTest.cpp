// The shared player's rules, on the fake backend.

#include "Entries/Entry.h"
#include "Import/Metadata.h"
#include "MediaFixtures.h"
#include "Platform/Dispatch.h"
#include "PlayerTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace tarnik {
namespace {

using test::PlayerRig;
using Kind = RemoteCommandEvent::Kind;
using Status = RemoteCommandHandlerStatus;
using State = NowPlayingInfoCenter::PlaybackState;

constexpr qint64 kSecond = 1'000'000;

// One PlayerRig per test, reached through small helpers. Table-driven tests build their own
// PlayerRig for each row instead, so no queue, index or delegate record carries from one row to
// the next.
class PlayerTest : public ::testing::Test
{
protected:
    // Sets a queue of count entries, plays index and waits until its probe has reported. It then
    // empties the delegate's record, so the test starts from a playing, probed item with no calls
    // counted yet.
    void load(int count, qint64 index)
    {
        player().setQueue(PlayerRig::entries(count));
        player().play(index);
        waitForProbe();
        // Cleared last because the probe's "load audio" report arrives during waitForProbe; kept,
        // it would put every later count of delegate calls off by one.
        rig.delegate.calls.clear();
    }
    Player &player() { return *rig.player; }
    // The current item's probe answers from a worker, and the delegate hears of it on the GUI thread.
    void waitForProbe()
    {
        // Waits at most ten seconds. As an ASSERT inside a void helper, a timeout fails the test
        // but returns only from this helper.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return player().currentItem() && player().currentItem()->isProbed(); }, 10000));
        // Runs after the wait so the GUI-thread report reaches the delegate before a caller such
        // as load() clears the record.
        PlayerRig::settle();
    }
    // Counts every source the fake was asked to load. Tests compare it before and after a call to
    // tell a fresh load from a resume.
    int loads() const { return static_cast<int>(rig.fake->loadedSources().size()); }
    QString source() const { return rig.fake->source(); }
    // The player item's own path, compared with the fake's source to tell which item is loaded.
    QString pathOf(int index) { return player().playerItems().at(index)->path(); }
    // Metadata loads on the global pool and reports on the GUI thread.
    static void finishMetadataLoads()
    {
        // Waiting on the pool is not enough by itself: results are reported on the GUI thread, and
        // settle() lets those reports reach the player and the delegate.
        Dispatch::globalPool().waitForDone();
        PlayerRig::settle();
    }

    PlayerRig rig;
};

TEST_F(PlayerTest, PlayAtLoadsTheItemAndTellsTheDelegateInOrder)
{
    const auto entries = PlayerRig::entries(3);
    player().setQueue(entries);
    ASSERT_EQ(player().playerItems().size(), 3);
    EXPECT_FALSE(player().audioSessionIsActive());

    // The first play on a freshly set queue: it loads the item, starts the fake, activates the
    // audio session and sets the controls to playing.
    player().play(1);

    EXPECT_EQ(player().currentIndex(), 1);
    EXPECT_EQ(player().currentEntry(), entries[1]);
    EXPECT_EQ(source(), entries[1]->path());
    EXPECT_TRUE(player().isPlaying());
    EXPECT_TRUE(rig.fake->isPlaying());
    EXPECT_TRUE(player().audioSessionIsActive());
    EXPECT_TRUE(rig.audioSession.isActive());
    EXPECT_EQ(player().currentURL(), entries[1]->url());
    EXPECT_EQ(rig.nowPlaying.playbackState(), State::playing);
    // Expected order: state, refresh, a marker naming the entry's identifier with "playing", then
    // item. "load audio" is absent here because the probe has not answered yet.
    EXPECT_EQ(rig.delegate.calls,
        QStringList({ QStringLiteral("state"), QStringLiteral("refresh"),
            QStringLiteral("marker ") + entries[1]->identifier() + QStringLiteral(" playing"),
            QStringLiteral("item") }));
    // The file's kind comes from a worker; the delegate hears of it when it is back.
    rig.delegate.calls.clear();
    waitForProbe();
    EXPECT_EQ(rig.delegate.calls, QStringList({ QStringLiteral("load audio") }));
    // Played again once probed, the item is told of in play's own order.
    rig.delegate.calls.clear();
    // The second argument forces a reload of the same index. Because the item is already probed,
    // "load audio" is now the first call instead of arriving later from the worker.
    player().play(1, true);
    EXPECT_EQ(rig.delegate.calls.value(0), QStringLiteral("load audio"));

    rig.delegate.calls.clear();
    // Pausing sends state, refresh and a "paused" marker but no item call, because the loaded item
    // stays as it is.
    player().pause();
    EXPECT_FALSE(player().isPlaying());
    EXPECT_FALSE(rig.fake->isPlaying());
    EXPECT_EQ(rig.nowPlaying.playbackState(), State::paused);
    EXPECT_EQ(rig.delegate.calls,
        QStringList({ QStringLiteral("state"), QStringLiteral("refresh"),
            QStringLiteral("marker ") + entries[1]->identifier() + QStringLiteral(" paused") }));
}

TEST_F(PlayerTest, TheSameIndexWithoutForceOnlyResumes)
{
    load(3, 0);
    // Three seconds into item 0, then paused. loadsBefore records the load count so the unforced
    // play(0) below can be shown to load nothing.
    rig.fake->advance(3 * kSecond);
    player().pause();
    const int loadsBefore = loads();

    // Same index, not forced: the position stays at 3 s and no item call is made, so it is a
    // resume and not a reload.
    player().play(0);
    EXPECT_EQ(loads(), loadsBefore);
    EXPECT_TRUE(player().isPlaying());
    EXPECT_EQ(rig.fake->position(), 3 * kSecond);
    EXPECT_EQ(rig.delegate.count(QStringLiteral("item")), 0);

    // Forced, the item starts over as if loaded anew.
    rig.delegate.calls.clear();
    // settle() lets the forced reload's reports, including "load audio", reach the delegate before
    // they are counted.
    player().play(0, true);
    PlayerRig::settle();
    EXPECT_EQ(rig.fake->position(), 0);
    EXPECT_EQ(rig.delegate.count(QStringLiteral("load audio")), 1);
    EXPECT_EQ(rig.delegate.count(QStringLiteral("item")), 1);

    // The browser's -1 makes a tap on the playing item start it over.
    rig.fake->advance(3 * kSecond);
    rig.delegate.calls.clear();
    player().setCurrentIndex(-1);
    player().play(0);
    PlayerRig::settle();
    EXPECT_EQ(rig.fake->position(), 0);
    EXPECT_EQ(rig.delegate.count(QStringLiteral("item")), 1);
    // After the reset to -1, the load sets the index back to 0.
    EXPECT_EQ(player().currentIndex(), 0);

    // A queue set anew makes new items: the same index loads the new queue's item.
    player().setQueue(PlayerRig::entries(3));
    player().play(0);
    // One more load even though the index is the same, because the player compares against the new
    // queue's items.
    EXPECT_EQ(loads(), loadsBefore + 1);
}

TEST_F(PlayerTest, PlayAtTakesOnlyPositionsOfTheQueue)
{
    struct Row
    {
        const char *name;
        int queueLength;
        qint64 currentIndexBefore;
        qint64 index;
        bool loads;
    };
    // Each row gives the queue length, the index left from earlier, the index asked for and
    // whether a load happens. For example, "stale index equal to the length" has a queue of 2 with
    // index 2 left over, and play(0) must still load item 0.
    const Row rows[] = {
        { "negative index", 3, -1, -1, false },
        { "index past the end", 3, -1, 3, false },
        { "empty queue", 0, -1, 0, false },
        // An index left from a longer queue must not stand in the way.
        { "stale index from a longer queue", 2, 5, 1, true },
        { "stale index equal to the length", 2, 2, 0, true },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh rig per row, so the stale index set below is the only state the row starts with.
        PlayerRig fresh;
        fresh.player->setQueue(PlayerRig::entries(row.queueLength));
        fresh.player->setCurrentIndex(row.currentIndexBefore);
        fresh.player->play(row.index);
        EXPECT_EQ(fresh.fake->loadedSources().size(), row.loads ? 1 : 0);
        // A row that loads lands on the index it asked for; a row that does not leaves the earlier
        // index untouched, even -1.
        EXPECT_EQ(fresh.player->currentIndex(), row.loads ? row.index : row.currentIndexBefore);
        EXPECT_EQ(fresh.player->isPlaying(), row.loads);
    }
}

TEST_F(PlayerTest, PreviousRestartsAfterTwoSecondsAndOtherwiseGoesBack)
{
    struct Row
    {
        const char *name;
        qint64 index;
        qint64 playedUs;
        qint64 expectedIndex;
    };
    // Restarting needs strictly more than 2 s played: 2.5 s restarts, while 1.5 s and exactly 2.0
    // s go back. The first item has nothing before it, so within 2 s it restarts.
    const Row rows[] = {
        { "2.5 s into the second item restarts it", 1, 2'500'000, 1 },
        { "1.5 s into the second item goes to the first", 1, 1'500'000, 0 },
        { "exactly 2 s goes back", 1, 2'000'000, 0 },
        { "the first item within 2 s restarts it", 0, 1'500'000, 0 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PlayerRig fresh;
        fresh.player->setQueue(PlayerRig::entries(3));
        fresh.player->play(row.index);
        // Moves the fake's position by playedUs microseconds. The record is cleared afterwards so
        // that only previous()'s own item call is counted.
        fresh.fake->advance(row.playedUs);
        fresh.delegate.calls.clear();
        fresh.player->previous();
        PlayerRig::settle();
        EXPECT_EQ(fresh.player->currentIndex(), row.expectedIndex);
        EXPECT_EQ(fresh.fake->source(), fresh.player->playerItems().at(row.expectedIndex)->path());
        // Both branches load anew: the restart rows also expect one item call and position 0, and
        // none of them resumes.
        EXPECT_EQ(fresh.delegate.count(QStringLiteral("item")), 1) << "previous always starts an item over";
        EXPECT_EQ(fresh.fake->position(), 0);
        EXPECT_TRUE(fresh.player->isPlaying());
    }
}

TEST_F(PlayerTest, NextMovesOnButNotPastTheLastItem)
{
    load(2, 0);
    player().next();
    EXPECT_EQ(player().currentIndex(), 1);
    EXPECT_EQ(source(), pathOf(1));
    const int loadsBefore = loads();
    // At the last item next() does nothing: the index stays at 1 and the load count does not
    // change.
    player().next();
    EXPECT_EQ(player().currentIndex(), 1);
    EXPECT_EQ(loads(), loadsBefore);
}

TEST_F(PlayerTest, EndOfItem)
{
    struct Row
    {
        const char *name;
        bool repeat;
        int queueLength;
        qint64 index;
        qint64 expectedIndex;
        bool expectReload;
        bool expectPlaying;
    };
    // Without repeat, a middle item advances by one, while the last or only item rewinds to 0 and
    // pauses with no reload. With repeat on, every item, the only one included, reloads and plays
    // again.
    const Row rows[] = {
        { "a middle item advances", false, 3, 1, 2, true, true },
        { "the last item rewinds and pauses", false, 3, 2, 2, false, false },
        { "repeat replays the item", true, 3, 1, 1, true, true },
        { "repeat replays the last item", true, 3, 2, 2, true, true },
        { "repeat replays the only item", true, 1, 0, 0, true, true },
        { "a single item rewinds and pauses", false, 1, 0, 0, false, false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PlayerRig fresh;
        // The rig's repeat setting is made before the queue plays; each row's expected outcome
        // depends on it.
        fresh.shouldRepeat = row.repeat;
        fresh.player->setQueue(PlayerRig::entries(row.queueLength));
        fresh.player->play(row.index);
        fresh.delegate.calls.clear();
        // The fake reports that the item ended. settle() lets the player's end-of-item handling
        // run before the checks.
        fresh.fake->playToEnd();
        PlayerRig::settle();
        EXPECT_EQ(fresh.player->currentIndex(), row.expectedIndex);
        EXPECT_EQ(fresh.fake->source(), fresh.player->playerItems().at(row.expectedIndex)->path());
        EXPECT_EQ(fresh.delegate.count(QStringLiteral("item")), row.expectReload ? 1 : 0);
        EXPECT_EQ(fresh.player->isPlaying(), row.expectPlaying);
        EXPECT_EQ(fresh.fake->isPlaying(), row.expectPlaying);
        EXPECT_EQ(fresh.fake->position(), 0);
        // Reaching the end of the last item without repeat leaves the controls paused, not
        // stopped.
        EXPECT_EQ(fresh.nowPlaying.playbackState(), row.expectPlaying ? State::playing : State::paused);
    }
}

TEST_F(PlayerTest, TheQueueSkipsWhatFailsWhenItMovesByItself)
{
    // The rows' files do not exist: each failing load is a file deleted from the folder.
    struct Row
    {
        const char *name;
        bool repeat;
        int queueLength;
        qint64 start;
        QList<qint64> failing; // items whose next load fails
        qint64 expectedIndex;
        bool expectPlaying;
        QList<qint64> skipped; // named by notices, in order
    };
    // failing lists the indices whose loads fail, and skipped lists the notices expected, in
    // order. For example, in "several in a row", play starts at 0, items 1 and 2 fail, item 3
    // plays, and two notices name items 1 and 2.
    const Row rows[] = {
        { "a failing next item is skipped", false, 3, 0, { 1 }, 2, true, { 1 } },
        { "several in a row are skipped", false, 4, 0, { 1, 2 }, 3, true, { 1, 2 } },
        // Its files gone, the queue stops with nothing current rather than name one of them.
        { "every remaining item fails: the queue stops at its end", false, 4, 0, { 1, 2, 3 }, -1, false, { 1, 2, 3 } },
        { "the last item fails: the queue stops there", false, 2, 0, { 1 }, -1, false, { 1 } },
        // With repeat on, the end plays the same item again, still loaded: nothing is skipped.
        { "repeat: the end repeats the item even when the next one is gone", true, 3, 0, { 1 }, 0, true, {} },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PlayerRig fresh;
        fresh.shouldRepeat = row.repeat;
        fresh.player->setQueue(PlayerRig::entries(row.queueLength));
        fresh.player->play(row.start);
        // From here on each load stays pending until finishLoading is called, so the loop below
        // decides each load's outcome.
        fresh.fake->setLoadsImmediately(false);
        fresh.fake->playToEnd();
        // Each load waits for the test, which fails it or not as the row says, until one settles
        // for good. A queue that skipped for ever would run out of rounds.
        int round = 0;
        // Each round settles, stops once the fake's status is no longer unknown, and otherwise
        // finishes the pending load, failing it when the current index is in failing. No row needs
        // more than four rounds, so twenty is ample.
        for (; round < 20; ++round) {
            PlayerRig::settle();
            if (fresh.fake->status() != PlaybackBackend::Status::unknown)
                break;
            fresh.fake->finishLoading(!row.failing.contains(fresh.player->currentIndex()));
        }
        ASSERT_LT(round, 20) << "the queue did not come to rest";
        EXPECT_EQ(fresh.player->currentIndex(), row.expectedIndex);
        EXPECT_EQ(fresh.player->isPlaying(), row.expectPlaying);
        EXPECT_EQ(fresh.fake->isPlaying(), row.expectPlaying);
        // A queue that ran out of playable items reports stopped, unlike the plain end of the last
        // item, which reports paused.
        EXPECT_EQ(fresh.nowPlaying.playbackState(), row.expectPlaying ? State::playing : State::stopped);
        // Skipping while the queue moves by itself raises no alert messages; it produces only
        // notices.
        EXPECT_TRUE(fresh.messages.isEmpty()) << fresh.messages.join(QStringLiteral("; ")).toStdString();
        QStringList expectedNotices;
        // Each expected notice wraps the skipped entry's name in curly quotes, one per skipped
        // index, in the order skipped.
        for (const qint64 index : row.skipped)
            expectedNotices.append(QStringLiteral("\u201C") + fresh.player->queue()->at(index)->name()
                + QStringLiteral("\u201D no longer exists and was skipped."));
        EXPECT_EQ(fresh.notices, expectedNotices);
    }
}

TEST_F(PlayerTest, AFileTheUserChoseThatFailsIsAnAlertThatSaysWhetherTheFileIsGone)
{
    // A real temporary folder: the mut files are named in it but never created, while broken.mp3
    // exists and holds bytes that are not audio. This lets each message say whether the file is
    // gone or cannot be decoded.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString broken = dir.filePath(QStringLiteral("broken.mp3"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a song");
    }
    struct Row
    {
        const char *name;
        QString path;
        bool byNext; // the user's next instead of a tap on the row
        QString expected;
    };
    const Row rows[] = {
        { "a tapped row of a file that no longer exists", dir.filePath(QStringLiteral("mut1.mp3")), false,
            QStringLiteral("Cannot Play: \u201Cmut1.mp3\u201D no longer exists.") },
        { "a tapped file that does not decode", broken, false,
            QStringLiteral("Cannot Play: \u201Cbroken.mp3\u201D cannot be played.") },
        { "the user's next onto a file that no longer exists", dir.filePath(QStringLiteral("mut2.mp3")), true,
            QStringLiteral("Cannot Play: \u201Cmut2.mp3\u201D no longer exists.") },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PlayerRig fresh;
        // The chosen file sits at index 1 between two others, so any skip would show up as index 2
        // and a notice.
        fresh.player->setQueue(Player::EntryList { PlayerRig::entry(dir.filePath(QStringLiteral("first.mp3"))),
            PlayerRig::entry(row.path), PlayerRig::entry(dir.filePath(QStringLiteral("last.mp3"))) });
        fresh.player->play(0);
        // From here on loads wait: next() or play(1) starts loading row.path, and
        // finishLoading(false) fails that load.
        fresh.fake->setLoadsImmediately(false);
        if (row.byNext)
            fresh.player->next();
        else
            fresh.player->play(1);
        fresh.fake->finishLoading(false);
        PlayerRig::settle();
        // Exactly one alert and no notice: a failure in a file the user chose is an alert, while
        // one the queue reached by itself is a notice.
        EXPECT_EQ(fresh.messages, QStringList { row.expected });
        EXPECT_TRUE(fresh.notices.isEmpty());
        // What the user chose stays, stopped: nothing moves on by itself.
        EXPECT_EQ(fresh.player->currentIndex(), 1);
        EXPECT_FALSE(fresh.player->isPlaying());
        EXPECT_EQ(fresh.fake->source(), row.path);
    }
}

TEST_F(PlayerTest, ASeekToTheEndOrPastItEndsTheItem)
{
    // The fake's items are 10 s long.
    struct Row
    {
        const char *name;
        double target;
        bool playing;
        qint64 expectedIndex; // once the seek and, when paused, a later play() are through
    };
    // Seeking to 10.0 or past it while playing ends the item and moves to index 1, while 9.5 stays
    // on item 0. Paused at 12.0, the item only ends once play() is called.
    const Row rows[] = {
        { "playing, to the end", 10.0, true, 1 },
        { "playing, past the end", 1e9, true, 1 },
        { "playing, just short of the end", 9.5, true, 0 },
        { "paused, past the end: it ends when it plays", 12.0, false, 1 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PlayerRig fresh;
        fresh.player->setQueue(PlayerRig::entries(3));
        fresh.player->play(0);
        PlayerRig::settle();
        if (!row.playing)
            fresh.player->pause();
        int jumps = 0;
        // Counts the controls' elapsed-time jumps; every row expects exactly one for its seek.
        QObject::connect(&fresh.nowPlaying, &NowPlayingInfoCenter::elapsedTimeJumped, [&] { ++jumps; });
        bool finished = false;
        // The completion handler records done. Every row expects true, including seeks past the
        // end.
        fresh.player->seek(MediaTime::fromSeconds(row.target), [&](bool done) { finished = done; });
        PlayerRig::settle();
        EXPECT_TRUE(finished);
        EXPECT_EQ(jumps, 1) << "the media controls were not told";
        if (!row.playing) {
            EXPECT_EQ(fresh.player->currentIndex(), 0);
            // Paused after a seek past the end, both the player and the controls read the item's
            // length, 10.0, not the 12.0 asked for.
            EXPECT_DOUBLE_EQ(fresh.player->currentTime().seconds(), 10.0);
            EXPECT_DOUBLE_EQ(fresh.nowPlaying.currentElapsedTime(), 10.0);
            fresh.player->play();
            PlayerRig::settle();
        }
        EXPECT_EQ(fresh.player->currentIndex(), row.expectedIndex);
        EXPECT_TRUE(fresh.player->isPlaying());
        // Only a row that stayed on item 0 checks the elapsed time, within 0.1 s of its target.
        if (row.expectedIndex == 0) {
            EXPECT_NEAR(fresh.nowPlaying.currentElapsedTime(), row.target, 0.1);
        }
    }
}

TEST_F(PlayerTest, AnEmptiedQueueStopsEverything)
{
    load(3, 1);
    // nullopt leaves the queue's items in place; only an empty list clears them, as the next two
    // lines show.
    player().setQueue(std::nullopt);
    EXPECT_EQ(player().playerItems().size(), 3) << "none keeps the items";
    player().setQueue(Player::EntryList {});
    EXPECT_TRUE(player().playerItems().isEmpty());
    const int loadsBefore = loads();
    // With the queue empty, play, next and an end report load nothing, and the player holds no
    // entry and no video.
    player().play(0);
    player().next();
    rig.fake->playToEnd();
    PlayerRig::settle();
    EXPECT_EQ(loads(), loadsBefore);
    EXPECT_FALSE(player().currentEntry());
    EXPECT_FALSE(player().isVideo());
}

TEST_F(PlayerTest, SwitchingEndOfItemHandlingOffAndOnIsIdempotentAndKeepsInterruptions)
{
    load(3, 0);
    // Called twice on purpose: a second removal must change nothing.
    player().removeEndOfItemObserver();
    player().removeEndOfItemObserver();
    rig.fake->playToEnd();
    PlayerRig::settle();
    EXPECT_EQ(player().currentIndex(), 0) << "the queue must not move while switched off";
    // With end handling off, an end leaves the player paused on the same item.
    EXPECT_EQ(rig.nowPlaying.playbackState(), State::paused) << "stopped at the end is not playing";

    // Interruptions are still handled meanwhile.
    player().play(0, true);
    // Type 1 begins an interruption: the player pauses and remembers that it was playing.
    rig.audioSession.postInterruption({ { AudioSession::interruptionTypeKey, 1u } });
    EXPECT_FALSE(player().isPlaying());
    EXPECT_TRUE(player().playerWasPlayingBeforeInterruption());

    // Added twice, yet a single end moves the queue by one item, not two.
    player().addEndOfItemObserver();
    player().addEndOfItemObserver();
    player().play();
    rig.fake->playToEnd();
    PlayerRig::settle();
    EXPECT_EQ(player().currentIndex(), 1) << "one end moves the queue once";
    // Later items are covered too.
    rig.fake->playToEnd();
    PlayerRig::settle();
    EXPECT_EQ(player().currentIndex(), 2);

    // Type 0 ends the interruption, and option 1 asks to resume; the player resumes because the
    // interruption had marked it.
    rig.audioSession.postInterruption(
        { { AudioSession::interruptionTypeKey, 0u }, { AudioSession::interruptionOptionKey, 1u } });
    EXPECT_TRUE(player().isPlaying());
}

TEST_F(PlayerTest, Interruptions)
{
    struct Row
    {
        const char *name;
        bool playingBefore;
        QVariant endOption; // invalid: no option key
        bool applicationActive;
        bool expectResumed;
    };
    // The player resumes when the end carries an option with bit 1 set or when the application is
    // active. Option 2, which lacks that bit, or no option while inactive leaves it paused.
    const Row rows[] = {
        { "should-resume option", true, 1u, false, true },
        { "active application", true, QVariant(), true, true },
        { "option without the resume bit, inactive", true, 2u, false, false },
        { "no option, inactive", true, QVariant(), false, false },
        // Even a paused player is marked when an interruption begins.
        { "paused before, should-resume option", false, 1u, false, true },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PlayerRig fresh;
        // Set before the interruption, so the end handling sees this row's activity.
        fresh.applicationActive = row.applicationActive;
        fresh.player->setQueue(PlayerRig::entries(2));
        fresh.player->play(0);
        if (!row.playingBefore)
            fresh.player->pause();
        fresh.audioSession.postInterruption({ { AudioSession::interruptionTypeKey, 1u } });
        EXPECT_FALSE(fresh.player->isPlaying());
        EXPECT_TRUE(fresh.player->playerWasPlayingBeforeInterruption());
        QVariantMap ended { { AudioSession::interruptionTypeKey, 0u } };
        if (row.endOption.isValid())
            ended.insert(AudioSession::interruptionOptionKey, row.endOption);
        fresh.audioSession.postInterruption(ended);
        EXPECT_EQ(fresh.player->isPlaying(), row.expectResumed);
        // The mark is cleared exactly when playback resumed, and stays set otherwise.
        EXPECT_EQ(fresh.player->playerWasPlayingBeforeInterruption(), !row.expectResumed);
    }
}

TEST_F(PlayerTest, MalformedInterruptionsAreIgnored)
{
    load(2, 0);
    // Notices that are not interruptions: empty, another key, a string, a negative number, a
    // double, and a type other than 0 or 1. After all of them the player still plays and is not
    // marked.
    const QVariantMap notices[] = {
        {},
        { { QStringLiteral("other"), 1u } },
        { { AudioSession::interruptionTypeKey, QStringLiteral("1") } },
        { { AudioSession::interruptionTypeKey, -1 } },
        { { AudioSession::interruptionTypeKey, 1.0 } },
        { { AudioSession::interruptionTypeKey, 7u } },
    };
    for (const auto &notice : notices)
        rig.audioSession.postInterruption(notice);
    EXPECT_TRUE(player().isPlaying());
    EXPECT_FALSE(player().playerWasPlayingBeforeInterruption());
}

TEST_F(PlayerTest, AnInterruptionEndingWithNoCurrentItemDoesNothing)
{
    player().setQueue(PlayerRig::entries(2));
    // The interruption begins before anything was played. Its end, even with the resume option,
    // then plays nothing and tells the delegate nothing.
    rig.audioSession.postInterruption({ { AudioSession::interruptionTypeKey, 1u } });
    rig.delegate.calls.clear();
    rig.audioSession.postInterruption(
        { { AudioSession::interruptionTypeKey, 0u }, { AudioSession::interruptionOptionKey, 1u } });
    EXPECT_FALSE(player().isPlaying());
    EXPECT_TRUE(rig.delegate.calls.isEmpty());
}

TEST_F(PlayerTest, RemoteCommands)
{
    load(3, 0);
    // Every command returns a status. pause answers commandFailed when the player is already
    // paused, and success otherwise.
    EXPECT_EQ(rig.remoteCommands.send({ Kind::togglePlayPause, 0 }), Status::success);
    EXPECT_FALSE(player().isPlaying());
    EXPECT_EQ(rig.remoteCommands.send({ Kind::pause, 0 }), Status::commandFailed) << "pausing a paused player fails";
    EXPECT_EQ(rig.remoteCommands.send({ Kind::togglePlayPause, 0 }), Status::success);
    EXPECT_TRUE(player().isPlaying());
    EXPECT_EQ(rig.remoteCommands.send({ Kind::pause, 0 }), Status::success);
    EXPECT_FALSE(player().isPlaying());
    EXPECT_EQ(rig.remoteCommands.send({ Kind::play, 0 }), Status::success);
    EXPECT_TRUE(player().isPlaying());

    // Other rates than 1.0 do not count as playing.
    player().setRate(2.0);
    EXPECT_EQ(rig.remoteCommands.send({ Kind::pause, 0 }), Status::commandFailed);
    EXPECT_EQ(rig.remoteCommands.send({ Kind::togglePlayPause, 0 }), Status::success);
    EXPECT_EQ(player().rate(), 0.0);

    // A paused player stays paused on the next item, and on the previous one.
    EXPECT_EQ(rig.remoteCommands.send({ Kind::nextTrack, 0 }), Status::success);
    EXPECT_EQ(player().currentIndex(), 1);
    EXPECT_EQ(source(), pathOf(1));
    EXPECT_FALSE(player().isPlaying());
    EXPECT_FALSE(rig.fake->isPlaying());
    EXPECT_EQ(rig.remoteCommands.send({ Kind::previousTrack, 0 }), Status::success);
    EXPECT_EQ(player().currentIndex(), 0);
    EXPECT_FALSE(player().isPlaying());

    // A playing player plays on.
    player().play();
    // nextTrack while playing keeps playing on the new item.
    EXPECT_EQ(rig.remoteCommands.send({ Kind::nextTrack, 0 }), Status::success);
    EXPECT_EQ(player().currentIndex(), 1);
    EXPECT_TRUE(player().isPlaying());
}

TEST_F(PlayerTest, ChangePositionCommandSeeksAndRefreshes)
{
    load(2, 0);
    // The command's value of 4.25 s becomes 4'250'000 µs on the fake and reads back as 4.25 s from
    // the player. "refresh" is the last delegate call.
    EXPECT_EQ(rig.remoteCommands.send({ Kind::changePlaybackPosition, 4.25 }), Status::success);
    EXPECT_EQ(rig.fake->position(), 4'250'000);
    EXPECT_EQ(player().currentTime().seconds(), 4.25);
    EXPECT_TRUE(player().isPlaying());
    EXPECT_EQ(rig.delegate.calls.last(), QStringLiteral("refresh"));

    player().pause();
    rig.delegate.calls.clear();
    // While paused, the seek sends "refresh" alone, with no state or marker call.
    EXPECT_EQ(rig.remoteCommands.send({ Kind::changePlaybackPosition, 1.0 }), Status::success);
    EXPECT_FALSE(player().isPlaying()) << "a seek while paused does not start playback";
    EXPECT_EQ(rig.delegate.calls, QStringList { QStringLiteral("refresh") });
}

TEST_F(PlayerTest, RemoteCommandsWithNoCurrentItemDoNothing)
{
    struct Row
    {
        const char *name;
        std::function<void(Player &)> arrange;
    };
    // Four ways to have no current item: no queue, a queue never played, an index reset to -1, and
    // index 2 left after the queue shrank to one entry.
    const Row rows[] = {
        { "no queue", [](Player &) {} },
        { "a queue but nothing loaded", [](Player &player) { player.setQueue(PlayerRig::entries(2)); } },
        { "the index reset by the browser",
            [](Player &player) {
                player.setQueue(PlayerRig::entries(2));
                player.play(0);
                player.pause();
                player.setCurrentIndex(-1);
            } },
        { "a stale index from a longer queue",
            [](Player &player) {
                player.setQueue(PlayerRig::entries(3));
                player.play(2);
                player.pause();
                player.setQueue(PlayerRig::entries(1));
            } },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PlayerRig fresh;
        row.arrange(*fresh.player);
        fresh.delegate.calls.clear();
        const auto loadsBefore = fresh.fake->loadedSources().size();
        // Every command kind answers noActionableNowPlayingItem, loads nothing and tells the
        // delegate nothing. The value 1.0 only matters to changePlaybackPosition.
        for (const Kind kind : { Kind::togglePlayPause, Kind::play, Kind::pause, Kind::changePlaybackPosition,
                 Kind::nextTrack, Kind::previousTrack }) {
            EXPECT_EQ(fresh.remoteCommands.send({ kind, 1.0 }), Status::noActionableNowPlayingItem);
        }
        EXPECT_FALSE(fresh.player->isPlaying());
        EXPECT_EQ(fresh.fake->loadedSources().size(), loadsBefore);
        EXPECT_TRUE(fresh.delegate.calls.isEmpty());
    }
}

TEST_F(PlayerTest, OnePeriodicTimeCallbackAcrossItems)
{
    // Loads stay pending while three items are played in a row, yet the player holds exactly one
    // periodic time observer.
    rig.fake->setLoadsImmediately(false);
    player().setQueue(PlayerRig::entries(3));
    player().play(0);
    player().play(1);
    player().play(2);
    EXPECT_EQ(player().timeObserverCount(), 1);
    rig.fake->finishLoading(true);
    rig.delegate.calls.clear();

    // Advances of 1, 0.5 and 0.5 s give reports only at 1.0 and 2.0. The callback follows the
    // position on whole seconds, not each advance call.
    rig.fake->advance(kSecond);
    rig.fake->advance(kSecond / 2);
    rig.fake->advance(kSecond / 2);
    EXPECT_EQ(rig.delegate.calls, QStringList({ QStringLiteral("time 1.0"), QStringLiteral("time 2.0") }));
}

TEST_F(PlayerTest, MetadataOfTheCurrentEntry)
{
    auto entries = PlayerRig::entries(2);
    Metadata known(QStringLiteral("Known title"));
    // The first entry already has metadata, so metadata() answers at once after play(0) and sets
    // retrievedMetadata.
    entries[0]->setMetadata(known);
    player().setQueue(entries);
    EXPECT_FALSE(player().metadata()) << "no current entry";

    player().play(0);
    ASSERT_TRUE(player().metadata());
    EXPECT_EQ(player().metadata()->title, QStringLiteral("Known title"));
    EXPECT_TRUE(player().retrievedMetadata());
    player().play(1);
    EXPECT_FALSE(player().retrievedMetadata()) << "cleared on every change of item";
}

TEST_F(PlayerTest, MetadataArrivingAfterTheItemChangedIsNotShown)
{
    player().setQueue(PlayerRig::entries(2));
    player().play(0);
    // The first entry has no metadata yet: asking starts its load, which reports later.
    EXPECT_FALSE(player().metadata());
    rig.delegate.calls.clear();

    // The item changes before the load's report reaches the delegate.
    player().play(1);
    finishMetadataLoads();
    // The late report for entry 0 adds no item call beyond play(1)'s own, and retrievedMetadata
    // stays empty.
    EXPECT_EQ(rig.delegate.count(QStringLiteral("item")), 1) << rig.delegate.calls.join(u',').toStdString();
    EXPECT_FALSE(player().retrievedMetadata());

    // Without a change of item, the report comes after the caller is done, once.
    rig.delegate.calls.clear();
    // For entry 1, the first call starts a load and the second starts none. Neither call reports
    // anything while its caller is still running.
    EXPECT_FALSE(player().metadata());
    EXPECT_FALSE(player().metadata()) << "a second question while loading starts no second load";
    EXPECT_TRUE(rig.delegate.calls.isEmpty());
    finishMetadataLoads();
    // The report brings item and then refresh, and the title read from the file is "track1".
    EXPECT_EQ(rig.delegate.calls, QStringList({ QStringLiteral("item"), QStringLiteral("refresh") }));
    ASSERT_TRUE(player().metadata());
    EXPECT_EQ(player().metadata()->title, QStringLiteral("track1"));
}

TEST_F(PlayerTest, TheMediaControlsHearWhatPlaysBeforeTheyHearThatItPlays)
{
    // Fills the controls' information from the metadata, as the player view does.
    struct FillingDelegate : test::RecordingPlayerDelegate
    {
        // The player calls this when the controls should refresh. It copies the metadata's title
        // into the controls and leaves the information unchanged when there is no title.
        void playerShouldRefreshNowPlaying() override
        {
            if (const auto metadata = player->metadata(); metadata && metadata->title)
                center->setNowPlayingInfo({ { NowPlayingInfoCenter::mediaItemPropertyTitle, *metadata->title } });
        }
        Player *player = nullptr;
        NowPlayingInfoCenter *center = nullptr;
    } filling;
    // Both pointers are set before setDelegate, since the player may call the delegate as soon as
    // it is set.
    filling.player = &player();
    filling.center = &rig.nowPlaying;
    player().setDelegate(&filling);
    // What the controls name at each moment they hear "playing".
    QStringList heard;
    // Records the title the controls show each time their state turns to playing.
    QObject::connect(&rig.nowPlaying, &NowPlayingInfoCenter::playbackStateChanged, [&] {
        if (rig.nowPlaying.playbackState() == State::playing)
            heard.append(
                rig.nowPlaying.nowPlayingInfo().value(NowPlayingInfoCenter::mediaItemPropertyTitle).toString());
    });

    // The first entry's metadata is at hand; the second one's is read by a worker.
    auto entries = PlayerRig::entries(2);
    entries[0]->setMetadata(Metadata(QStringLiteral("At hand")));
    player().setQueue(entries);
    player().play(0);
    // The first play is heard with its title already in place.
    EXPECT_EQ(heard, QStringList { QStringLiteral("At hand") });

    // The queue moves on by itself, the next song's tags still being read: the controls hear
    // "playing" throughout, with no pause between the two songs, and are told of the next song once
    // its tags are in: by its title, never first by its file's name.
    QStringList named;
    QObject::connect(&rig.nowPlaying, &NowPlayingInfoCenter::nowPlayingInfoChanged, [&] {
        named.append(rig.nowPlaying.nowPlayingInfo().value(NowPlayingInfoCenter::mediaItemPropertyTitle).toString());
    });
    QList<State> states;
    QObject::connect(&rig.nowPlaying, &NowPlayingInfoCenter::playbackStateChanged,
        [&] { states.append(rig.nowPlaying.playbackState()); });
    rig.fake->playToEnd();
    EXPECT_EQ(player().currentIndex(), 1);
    // (The controls wait for the next song to be heard: it may be a file the queue skips.)
    EXPECT_TRUE(player().mediaControlsWait());
    // 100 ms of position on the new item counts as heard, and the controls stop waiting.
    rig.fake->advance(100'000);
    EXPECT_FALSE(player().mediaControlsWait());
    finishMetadataLoads();
    ASSERT_FALSE(named.isEmpty());
    // Every information change named the song by its title, never by its file's name.
    for (const QString &title : named)
        EXPECT_EQ(title, QStringLiteral("track1"));
    EXPECT_TRUE(states.isEmpty()) << "the controls heard the state change between two songs";
    EXPECT_EQ(rig.nowPlaying.playbackState(), State::playing);
    // The second song was never announced as playing again, so the list still holds only the first
    // title.
    EXPECT_EQ(heard, QStringList { QStringLiteral("At hand") });
    EXPECT_TRUE(player().isPlaying());
}

TEST_F(PlayerTest, ATapThatPlaysLeavesTheFileToAWorker)
{
    // A video's still frame and the artwork are made off the GUI thread: the entry the tap
    // played stays untouched, and the loaded values come back to the player.
    test::MediaFixtures fixtures;
    // A one-second mp4 made by the fixtures. An empty path means the file could not be made, and
    // the test stops there.
    const QString video = fixtures.file(test::MediaFixtures::Kind::mp4, 1.0);
    ASSERT_FALSE(video.isEmpty());
    const auto entry = PlayerRig::entry(video);
    player().setQueue(Player::EntryList { entry });
    player().play(0);
    EXPECT_FALSE(player().metadata());
    // The tap leaves the entry itself in its new_ state; the load works on something else.
    EXPECT_EQ(entry->state(), UpdateState::new_);
    EXPECT_TRUE(player().retrievedArtwork().isNull());

    finishMetadataLoads();
    ASSERT_TRUE(player().retrievedMetadata());
    ASSERT_TRUE(player().retrievedMetadata()->artwork);
    EXPECT_FALSE(player().retrievedArtwork().isNull()) << "the still, decoded with the metadata";
    // The retrieved artwork is exactly the metadata's artwork bytes decoded as an image.
    EXPECT_EQ(player().retrievedArtwork(), QImage::fromData(*player().retrievedMetadata()->artwork));
    // The entry's own next update finds what the worker loaded.
    std::shared_ptr<Entry> loaded;
    // The entry's own update hands back an entry whose artwork is the same as the one the player
    // retrieved.
    entry->updateMetadata([&](const std::shared_ptr<Entry> &e) { loaded = e; });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->metadata()->artwork, player().retrievedMetadata()->artwork);
}

TEST_F(PlayerTest, NoWorkerHoldsAnEntryTheGuiThreadMayReload)
{
    // Cached entries are reloaded in place on the GUI thread when their file changes, so a
    // worker must neither read one nor publish its own copy before handing it back.
    test::MediaFixtures fixtures;
    const QString song = fixtures.file(test::MediaFixtures::Kind::mp3WithCover, 1.0);
    ASSERT_FALSE(song.isEmpty());
    // The cache is emptied so the first entry cannot be served from it and must go through a
    // worker.
    metadataCache().removeAllObjects();

    // Nothing cached: the worker's loaded copy is not in the cache while the GUI thread has not
    // taken it back, and is once it has.
    const auto first = PlayerRig::entry(song);
    player().setQueue(Player::EntryList { first });
    player().play(0);
    EXPECT_FALSE(player().metadata());
    // The pool is done but nothing has settled yet: the cache must not hold the worker's copy at
    // this point.
    Dispatch::globalPool().waitForDone();
    EXPECT_FALSE(metadataCache().object(first->identifier())) << "entered by the worker";
    // Once settled, the GUI thread has taken the copy back and cached it under the entry's
    // identifier.
    PlayerRig::settle();
    const std::shared_ptr<Entry> cached = metadataCache().object(first->identifier());
    ASSERT_TRUE(cached);
    ASSERT_TRUE(player().retrievedMetadata());
    EXPECT_EQ(cached->metadata()->artwork, player().retrievedMetadata()->artwork);
    EXPECT_EQ(first->state(), UpdateState::new_) << "the played entry itself stays untouched";

    // Cached for the file as it is now: served at once on the GUI thread, no worker involved.
    const auto second = PlayerRig::entry(song);
    player().setQueue(Player::EntryList { second });
    player().play(0);
    ASSERT_TRUE(player().metadata()) << "the cached entry answers before any worker runs";
    EXPECT_EQ(player().retrievedArtwork(), cached->image());
    EXPECT_EQ(metadataCache().object(second->identifier()), cached);
}

TEST_F(PlayerTest, ADelegateThatWentIsDropped)
{
    auto transient = std::make_unique<test::RecordingPlayerDelegate>();
    player().setDelegate(transient.get());
    EXPECT_EQ(player().delegate(), transient.get());
    // Once the delegate is destroyed, the player reports none, and the later play and pause run
    // without it.
    transient.reset();
    EXPECT_EQ(player().delegate(), nullptr);
    player().setQueue(PlayerRig::entries(1));
    player().play(0);
    player().pause();
    EXPECT_FALSE(player().isPlaying());
}

TEST_F(PlayerTest, KindAndDurationOfRealFiles)
{
    test::MediaFixtures fixtures;
    const QString video = fixtures.file(test::MediaFixtures::Kind::mp4, 1.5);
    const QString audio = fixtures.file(test::MediaFixtures::Kind::mp3WithCover, 1.5);
    ASSERT_FALSE(video.isEmpty());
    ASSERT_FALSE(audio.isEmpty());
    player().setQueue(Player::EntryList { PlayerRig::entry(video), PlayerRig::entry(audio) });
    // With no current item, the duration is zero.
    EXPECT_EQ(player().duration(), MediaTime::zero()) << "no current item";

    // The kind and the length come from a worker: the item plays at once, and the delegate hears
    // of its kind when the answer is back.
    player().play(0);
    EXPECT_TRUE(player().isPlaying());
    EXPECT_FALSE(player().isVideo()) << "not before the probe answered";
    EXPECT_FALSE(rig.delegate.calls.contains(QStringLiteral("load video")));
    rig.delegate.calls.clear();
    // Waits up to ten seconds for the probe to report a video; it then expects exactly one "load
    // video" call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player().isVideo(); }, 10000));
    EXPECT_EQ(rig.delegate.calls, QStringList({ QStringLiteral("load video") }));
    // The probe's length is close to the file's 1.5 s; 0.5 s later, about 1.0 s remains.
    EXPECT_NEAR(player().duration().seconds(), 1.5, 0.2);
    rig.fake->advance(kSecond / 2);
    EXPECT_NEAR(player().remainingTime().seconds(), 1.0, 0.2);

    rig.delegate.calls.clear();
    player().next();
    // next() moves to the audio file, and the test waits until that item's probe is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player().currentItem()->isProbed(); }, 10000));
    PlayerRig::settle();
    EXPECT_FALSE(player().isVideo()) << "cover art is no video";
    EXPECT_EQ(rig.delegate.count(QStringLiteral("load audio")), 1);

    // An item probed already is told of at once, in play's own order.
    rig.delegate.calls.clear();
    // Replaying the probed video reports its kind at once, as play's first delegate call.
    player().play(0, true);
    EXPECT_EQ(rig.delegate.calls.first(), QStringLiteral("load video"));

    // An answer for an item no longer current is not told.
    player().setQueue(Player::EntryList { PlayerRig::entry(video), PlayerRig::entry(audio) });
    player().play(0);
    player().play(1);
    rig.delegate.calls.clear();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return player().playerItems().at(0)->isProbed() && player().playerItems().at(1)->isProbed(); }, 10000));
    PlayerRig::settle();
    EXPECT_FALSE(rig.delegate.calls.contains(QStringLiteral("load video")));
    EXPECT_EQ(rig.delegate.count(QStringLiteral("load audio")), 1);
}

} // namespace
} // namespace tarnik
