/*
 * Tests the trimmer screen on generated audio files and on a FakePlaybackBackend installed as the
 * PlaybackBackend factory, so a preview's position moves only when a test calls advance. Each test
 * presents a TrimmerViewController through open, which waits for the length to be read on a
 * worker. The test then drives the screen through its public hooks (pan, moveStart, moveEnd,
 * controlButtonTapped, text-field callbacks, key events) and reads back fractions of the full
 * duration, handle positions, texts and accessible values. A RecordingTrimmerDelegate collects
 * each range that Done hands back. The audio files are made once per suite in a shared temporary
 * folder.
 */
#include "Tools/TrimmerViewController.h"

#include "App/Extensions.h"
#include "Platform/Dispatch.h"
#include "Platform/Playback/FakePlaybackBackend.h"
#include "Platform/UI/AlertController.h"
#include "Support/EventLoopGaps.h"
#include "Support/MediaFixtures.h"
#include "Support/MediaTagFixtures.h"
#include "Tools/ToolsTestSupport.h"
#include "Tools/TrimmerNavigationController.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace tarnik::test {
namespace {

using namespace media;

// Records every range reported through the delegate, in order, so tests can check how many times
// Done reported.
class RecordingTrimmerDelegate : public TrimmerViewControllerDelegate
{
public:
    void trimmerViewControllerDidFinish(const MediaTime &start, const MediaTime &end) override
    {
        ranges.append({ start, end });
    }
    QList<std::pair<MediaTime, MediaTime>> ranges;
};

class TrimmerTest : public ToolsScreenTest
{
protected:
    // Built once for the whole suite: a 20 s tone, a 0.2 s tone, a 29.97 s tone, a 10800-second
    // silent mono FLAC and a zero-byte mp3. Any failure stops the suite's setup.
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        ASSERT_TRUE(makeTone(file(QStringLiteral("song.wav")), 20));
        ASSERT_TRUE(makeTone(file(QStringLiteral("short.wav")), 0.2));
        ASSERT_TRUE(makeTone(file(QStringLiteral("odd.wav")), 29.97));
        ASSERT_TRUE(runFfmpeg(args({ "-f", "lavfi", "-i", "anullsrc=r=1000:cl=mono", "-t", "10800", "-c:a", "flac" })
            + QStringList { file(QStringLiteral("long.flac")) }));
        ASSERT_TRUE(writeFile(file(QStringLiteral("empty.mp3")), QByteArray()));
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    // This also gives paths for files that were never created, such as missing.mp3.
    static QString file(const QString &name) { return folder->filePath(name); }

    void SetUp() override
    {
        ToolsScreenTest::SetUp();
        // Each preview gets a new fake backend that reports a duration of 20'000'000 microseconds,
        // which matches song.wav. previewBackend always follows the backend made most recently.
        PlaybackBackend::setFactory([this] {
            auto backend = std::make_unique<FakePlaybackBackend>();
            backend->setNextDuration(20'000'000);
            previewBackend = backend.get();
            return backend;
        });
    }
    void TearDown() override
    {
        // The factory is cleared before the base teardown, so nothing later calls a lambda that
        // captured this fixture.
        PlaybackBackend::setFactory({});
        ToolsScreenTest::TearDown();
    }

    // The defaults open the whole 20 s song. open works the same way as ToolsSystemTest's
    // openTrimmer, but passes the recording delegate.
    TrimmerViewController *open(const QString &name = QStringLiteral("song.wav"), double start = 0, double end = 20)
    {
        trimmer = TrimmerViewController::initialize(
            file(name), MediaTime::fromSeconds(start), MediaTime::fromSeconds(end), &delegate);
        trimmer->setSharedPlayer(sharedPlayer.get());
        auto *navigation = new TrimmerNavigationController(trimmer);
        root->present(navigation, false);
        settle();
        drain();
        // The length arrives from a worker.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !trimmer->isReadingDuration(); }, 10000));
        settle();
        drain();
        return trimmer;
    }
    // This is the distance a handle can travel: the slider's width minus one handle's width. Pan
    // distances in these tests are fractions of it.
    double aw() const { return *trimmer->availableWidth(); }

    RecordingTrimmerDelegate delegate;
    TrimmerViewController *trimmer = nullptr;
    FakePlaybackBackend *previewBackend = nullptr;
    static QTemporaryDir *folder;
};

QTemporaryDir *TrimmerTest::folder = nullptr;

TEST_F(TrimmerTest, OpensOnTheGivenRange)
{
    open(QStringLiteral("song.wav"), 5, 15);
    EXPECT_DOUBLE_EQ(trimmer->fullDuration(), 20);
    // A 5..15 s range of 20 s gives the fractions 0.25 and 0.75, and the playhead opens at the
    // start.
    EXPECT_NEAR(trimmer->minimumValue(), 5 / trimmer->fullDuration(), 1e-6);
    EXPECT_NEAR(trimmer->maximumValue(), 15 / trimmer->fullDuration(), 1e-6);
    EXPECT_NEAR(trimmer->sliderValue(), trimmer->minimumValue(), 1e-4);
    ASSERT_TRUE(trimmer->availableWidth());
    EXPECT_EQ(aw(), trimmer->slider()->width() - trimmer->leftHandle()->width());
    EXPECT_EQ(trimmer->minTextField()->text(), QStringLiteral("0:05:000"));
    EXPECT_EQ(trimmer->maxTextField()->text(), QStringLiteral("0:15:000"));
    EXPECT_EQ(trimmer->rangeTextField()->text(), QStringLiteral("0:10:000"));
    // Done stays off until a handle moves.
    EXPECT_FALSE(trimmer->doneButton()->isEnabled());
    EXPECT_EQ(trimmer->player()->timeObserverCount(), 1);
    EXPECT_EQ(trimmer->leftHandle()->tintColor(), TrimmerViewController::neutralColor());
    EXPECT_FALSE(previewBackend->isPlaying());
    // The handles sit at the ends of the range.
    EXPECT_NEAR(trimmer->leftHandle()->translation(), aw() * 0.25, 1.0);
    // The right handle's translation is measured from the far end, so it is negative: 0.75·aw − aw
    // gives −0.25·aw.
    EXPECT_NEAR(trimmer->rightHandle()->translation(), aw() * 0.75 - aw(), 1.0);
}

TEST_F(TrimmerTest, DragsMoveTheEnds)
{
    struct Case
    {
        int tag;
        double points; // in units of the available width
        float refine; // refine slider position
        float start, end; // expected fractions, from 0.25 to 0.75
    };
    // Every row starts from 0.25..0.75. A left drag of 0.1·aw gives 0.35. Drags that would cross
    // the other handle or leave the track are clamped, so a drag of −2·aw on the start gives 0.
    const Case cases[] = {
        { 0, 0.1, 0, 0.35f, 0.75f }, { 1, -0.1, 0, 0.25f, 0.65f },
        { 0, 0.9, 0, 0.75f, 0.75f }, // the start stops at the end
        { 1, -0.9, 0, 0.25f, 0.25f }, // the end stops at the start
        { 0, -2, 0, 0, 0.75f }, { 1, 2, 0, 0.25f, 1 },
        { 0, 1, 1, 0.25f + 1 / 313.0f, 0.75f }, // at full refinement a point moves a point's fraction
        { 7, 0.1, 0, 0.25f, 0.75f }, // an untagged view moves nothing
    };
    for (const Case &c : cases) {
        open(QStringLiteral("song.wav"), 5, 15);
        trimmer->refineSlider()->setValue(int(c.refine * trimmer->refineSlider()->maximum()));
        // At full refinement the pan is a whole aw in points, yet the start is expected to move by
        // only 1/aw. The refine slider therefore scales the drag down by the available width.
        const double dx = c.refine == 1 ? aw() * c.points / aw() : aw() * c.points;
        trimmer->pan(c.tag, GestureRecognizer::State::changed, c.refine == 1 ? aw() : dx);
        const float expectedStart = c.refine == 1 ? 0.25f + float(1 / aw()) : c.start;
        EXPECT_NEAR(trimmer->minimumValue(), expectedStart, 1e-4) << c.tag << " " << c.points;
        EXPECT_NEAR(trimmer->maximumValue(), c.end, 1e-4) << c.tag << " " << c.points;
        // Done turns on only after a drag on a real handle, so tag 7 leaves it off.
        EXPECT_EQ(trimmer->doneButton()->isEnabled(), c.tag == 0 || c.tag == 1);
        if (c.tag == 0 || c.tag == 1) {
            TrimmerHandleView *worked = c.tag == 0 ? trimmer->leftHandle() : trimmer->rightHandle();
            TrimmerHandleView *other = c.tag == 0 ? trimmer->rightHandle() : trimmer->leftHandle();
            EXPECT_EQ(worked->tintColor(), TrimmerViewController::highlightColor());
            EXPECT_EQ(other->tintColor(), TrimmerViewController::neutralColor());
        }
        // Each case dismisses its screen, so the next open presents on an empty root.
        trimmer->cancel();
        settle();
    }
}

TEST_F(TrimmerTest, ARealDragOnTheHandle)
{
    open(QStringLiteral("song.wav"), 5, 15);
    TrimmerHandleView *handle = trimmer->leftHandle();
    const QPoint start = handle->mapToGlobal(handle->rect().center());
    auto recognizers = handle->findChildren<PanGestureRecognizer *>();
    ASSERT_EQ(recognizers.size(), 1);
    // The handle's own recognizer is fed began, moved and ended phases in global coordinates. A
    // 40-point move should shift the start by 40/aw.
    PanGestureRecognizer *pan = recognizers.first();
    pan->feed(GestureRecognizer::Phase::began, start);
    pan->feed(GestureRecognizer::Phase::moved, start + QPoint(10, 0));
    pan->feed(GestureRecognizer::Phase::moved, start + QPoint(40, 0));
    pan->feed(GestureRecognizer::Phase::ended, start + QPoint(40, 0));
    EXPECT_NEAR(trimmer->minimumValue(), 0.25f + float(40 / aw()), 2e-3);
    EXPECT_TRUE(trimmer->doneButton()->isEnabled());
}

TEST_F(TrimmerTest, PlayheadFollowsTheEnds)
{
    open(QStringLiteral("song.wav"), 5, 15);
    // This puts the playhead at 10 s, inside the 5..15 s range.
    trimmer->updatePlayhead(0.5f, true);
    trimmer->moveStart(0.6f); // past the playhead: it moves to the start and seeks there
    drain();
    EXPECT_NEAR(trimmer->sliderValue(), 0.6f, 1e-4);
    EXPECT_NEAR(trimmer->player()->currentTime().seconds(), 0.6 * trimmer->fullDuration(), 0.01);
    // The end is held at the start, so asking for 0.1 lands on 0.6 and the playhead stays at 0.6.
    trimmer->moveEnd(0.1f); // the end cannot pass the start
    EXPECT_NEAR(trimmer->maximumValue(), 0.6f, 1e-6);
    EXPECT_NEAR(trimmer->sliderValue(), 0.6f, 1e-4);
    // A playhead value past the end is clamped back into the range, which is now the single point
    // 0.6.
    trimmer->updatePlayhead(0.9f, false); // held to the range
    EXPECT_NEAR(trimmer->sliderValue(), 0.6f, 1e-4);
}

TEST_F(TrimmerTest, ControlButtons)
{
    open(QStringLiteral("song.wav"), 5, 15);
    trimmer->updatePlayhead(0.5f, true);
    // Start Here takes the playhead's fraction as the new start and selects the left side.
    trimmer->button(TrimmerViewController::startHereTag)->click();
    EXPECT_NEAR(trimmer->minimumValue(), 0.5f, 1e-4);
    EXPECT_EQ(trimmer->direction(), TrimmerViewController::Direction::left);
    trimmer->updatePlayhead(0.6f, true);
    trimmer->button(TrimmerViewController::endHereTag)->click();
    EXPECT_NEAR(trimmer->maximumValue(), 0.6f, 1e-4);
    trimmer->pan(1, GestureRecognizer::State::began, 0); // selects the end side
    // Reset widens the range to the whole song, returns the playhead to 0 and clears the selected
    // side. As a result, both handles and both tracks go back to the same neutral RGB.
    trimmer->button(TrimmerViewController::resetTag)->click();
    EXPECT_EQ(trimmer->minimumValue(), 0);
    EXPECT_EQ(trimmer->maximumValue(), 1);
    EXPECT_EQ(trimmer->sliderValue(), 0);
    EXPECT_FALSE(trimmer->direction());
    for (QColor c : { trimmer->leftHandle()->tintColor(), trimmer->rightHandle()->tintColor(),
             trimmer->leftTrack()->backgroundColor(), trimmer->rightTrack()->backgroundColor() })
        EXPECT_EQ(c, QColor(0xb3, 0xbb, 0xc3));

    // Play pauses the shared player and its end-of-item handling; a second tap pauses.
    sharedPlayer->addEndOfItemObserver();
    // The shared player is playing and watching for the end of its item before the preview starts.
    // Starting the preview must stop both.
    sharedPlayer->setRate(1.0);
    trimmer->button(TrimmerViewController::previewTag)->click();
    EXPECT_TRUE(trimmer->player()->isPlaying());
    EXPECT_FALSE(sharedPlayer->isPlaying());
    EXPECT_FALSE(sharedPlayer->isObservingEndOfItem());
    EXPECT_EQ(trimmer->previewLabel()->text(), QStringLiteral("pause"));
    EXPECT_EQ(trimmer->button(TrimmerViewController::previewTag)->accessibleName(), QStringLiteral("Pause"));
    trimmer->button(TrimmerViewController::previewTag)->click();
    EXPECT_FALSE(trimmer->player()->isPlaying());
    EXPECT_EQ(trimmer->previewLabel()->text(), QStringLiteral("play"));
    EXPECT_EQ(trimmer->button(TrimmerViewController::previewTag)->accessibleName(), QStringLiteral("Play"));
    // No button enables Done.
    EXPECT_TRUE(trimmer->doneButton()->isEnabled()); // the pan above did
    trimmer->cancel();
    settle();
    open();
    // Unknown tags change nothing and leave Done off.
    for (int tag : { 1111, 2222, 3333, 4444, 5555 })
        trimmer->controlButtonTapped(tag);
    EXPECT_FALSE(trimmer->doneButton()->isEnabled());
}

TEST_F(TrimmerTest, TypedTimes)
{
    struct Case
    {
        int tag;
        QString typed;
        float start, end;
    };
    // Typed values are seconds: "2" on the start gives 2/20 = 0.1, and "10.5" on the end gives
    // 0.525. Values that cross the other handle or leave the song are clamped. Text that is not a
    // plain finite number (a letter string, a comma decimal, nan, inf, an overflowing 1e999, or
    // empty) leaves the range as it was.
    const Case cases[] = {
        { 0, QStringLiteral("2"), 0.1f, 0.75f },
        { 1, QStringLiteral("10.5"), 0.25f, 0.525f },
        { 0, QStringLiteral("18"), 0.75f, 0.75f }, // past the end: held at the end
        { 0, QStringLiteral("-4"), 0, 0.75f },
        { 1, QStringLiteral("1e9"), 0.25f, 1 },
        { 0, QStringLiteral("abc"), 0.25f, 0.75f },
        { 0, QStringLiteral("1,5"), 0.25f, 0.75f },
        { 0, QStringLiteral("nan"), 0.25f, 0.75f },
        { 0, QStringLiteral("inf"), 0.25f, 0.75f },
        { 1, QStringLiteral("1e999"), 0.25f, 0.75f },
        { 0, QString(), 0.25f, 0.75f },
    };
    for (const Case &c : cases) {
        open(QStringLiteral("song.wav"), 5, 15);
        const double duration = trimmer->fullDuration();
        const auto fraction = [](float f) { return f; };
        TrimmerTimeField *field = c.tag == 0 ? trimmer->minTextField() : trimmer->maxTextField();
        const float before = c.tag == 0 ? trimmer->minimumValue() : trimmer->maximumValue();
        trimmer->textFieldDidBeginEditing(field);
        // When editing begins, the field shows plain seconds with four decimals, so 0.25·20 reads
        // "5.0000". The field's side is selected too.
        EXPECT_EQ(field->text(), QString::asprintf("%.4f", double(before) * duration));
        EXPECT_EQ(trimmer->direction(), TrimmerViewController::directionFromTag(c.tag));
        field->setText(c.typed);
        trimmer->textFieldDidChange(field);
        trimmer->textFieldDidEndEditing(field);
        EXPECT_NEAR(trimmer->minimumValue(), fraction(c.start), 2e-3) << c.typed.toStdString();
        EXPECT_NEAR(trimmer->maximumValue(), fraction(c.end), 2e-3) << c.typed.toStdString();
        trimmer->cancel();
        settle();
    }
    // A number above the duration is replaced while typing.
    open();
    // 99 s is past the 20 s song, so the field is rewritten to "20.0000" while the user is still
    // typing.
    trimmer->maxTextField()->setText(QStringLiteral("99"));
    trimmer->textFieldDidChange(trimmer->maxTextField());
    EXPECT_EQ(trimmer->maxTextField()->text(), QString::asprintf("%.4f", trimmer->fullDuration()));
}

TEST_F(TrimmerTest, DoneHandsBackTheRangeOnce)
{
    open(QStringLiteral("song.wav"), 5, 15);
    // A start drag of 0.05·aw takes the start from 0.25 to 0.30 and enables Done.
    trimmer->pan(0, GestureRecognizer::State::changed, aw() * 0.05);
    const double duration = trimmer->fullDuration();
    const float start = trimmer->minimumValue();
    trimmer->doneButton()->trigger();
    settle();
    ASSERT_EQ(delegate.ranges.size(), 1);
    // Both ends come back with a timescale of 1'000'000 units per second, and the start matches
    // the dragged fraction times the duration.
    EXPECT_EQ(delegate.ranges[0].first.timescale, 1'000'000);
    EXPECT_EQ(delegate.ranges[0].second.timescale, 1'000'000);
    EXPECT_NEAR(delegate.ranges[0].first.seconds(), duration * double(start), 1e-5);
    EXPECT_NEAR(delegate.ranges[0].second.seconds(), 15, 1e-3);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Leaving switched the shared player's end-of-item handling back on.
    EXPECT_TRUE(sharedPlayer->isObservingEndOfItem());

    open();
    // Cancelling reports nothing, so the count stays at one.
    trimmer->cancelButton()->trigger();
    settle();
    EXPECT_EQ(delegate.ranges.size(), 1);
}

// From the keyboard: each handle is a Tab stop read as the time it marks; the arrows move it by a
// second and the Page keys by ten, within the room it has, and a handle moved so lets Done hand the
// range back, as a drag does. The playhead steps by a second too, and a held key moves the preview
// once, when it is let go.
TEST_F(TrimmerTest, KeysMoveTheHandlesAndThePlayheadInSeconds)
{
    open(QStringLiteral("song.wav"), 5, 15);
    // Only press events are sent. The repeat flag marks an auto-repeated press, which the playhead
    // treats differently from a first press.
    const auto press = [](QWidget *target, int key, bool repeat = false) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(target, &down);
    };
    TrimmerHandleView *start = trimmer->leftHandle();
    TrimmerHandleView *end = trimmer->rightHandle();
    EXPECT_EQ(start->focusPolicy(), Qt::TabFocus);
    QAccessibleInterface *startReads = QAccessible::queryAccessibleInterface(start);
    ASSERT_NE(startReads, nullptr);
    EXPECT_EQ(startReads->role(), QAccessible::Slider);
    EXPECT_EQ(startReads->text(QAccessible::Value), QStringLiteral("0:05"));
    EXPECT_FALSE(trimmer->doneButton()->isEnabled());

    struct Row {
        TrimmerHandleView *handle;
        int key;
        double start;
        double end;
        const char *reads;
    };
    // Each row starts where the previous one left off. Right moves the start from 5 to 6. PageUp
    // would add 10 but stops at the end, 15. Home takes the start to 0, and Left cannot go below
    // 0. The end then steps down by 1 and by 10, End takes it to 20, and Home stops it at the
    // start, 0.
    const Row rows[] = {
        { start, Qt::Key_Right, 6, 15, "0:06" },
        { start, Qt::Key_PageUp, 15, 15, "0:15" }, // no further than the end
        { start, Qt::Key_Home, 0, 15, "0:00" },
        { start, Qt::Key_Left, 0, 15, "0:00" },
        { end, Qt::Key_Left, 0, 14, "0:14" },
        { end, Qt::Key_PageDown, 0, 4, "0:04" },
        { end, Qt::Key_End, 0, 20, "0:20" },
        { end, Qt::Key_Home, 0, 0, "0:00" }, // as far as the start
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.reads);
        press(row.handle, row.key);
        // The fractions are turned back into seconds so they can be compared with the rows.
        EXPECT_NEAR(trimmer->minimumValue() * trimmer->fullDuration(), row.start, 1e-3);
        EXPECT_NEAR(trimmer->maximumValue() * trimmer->fullDuration(), row.end, 1e-3);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(row.handle)->text(QAccessible::Value),
            QString::fromLatin1(row.reads));
        EXPECT_EQ(trimmer->direction(),
            row.handle == start ? TrimmerViewController::Direction::left : TrimmerViewController::Direction::right);
    }
    EXPECT_TRUE(trimmer->doneButton()->isEnabled());
    trimmer->doneButton()->trigger();
    settle();
    ASSERT_EQ(delegate.ranges.size(), 1);
    EXPECT_NEAR(delegate.ranges[0].first.seconds(), 0, 1e-3);
    EXPECT_NEAR(delegate.ranges[0].second.seconds(), 0, 1e-3);

    open(QStringLiteral("song.wav"), 2, 18);
    Slider *playhead = trimmer->slider();
    EXPECT_EQ(playhead->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(playhead)->text(QAccessible::Value), QStringLiteral("0:02 of 0:20"));
    // The virtual clock holds back the release grace, so the deferred preview seek waits until the
    // test advances the clock.
    Dispatch::VirtualClock clock;
    const qint64 before = previewBackend->position();
    // One press and four repeats move the playhead from 2 to 7 s while the backend's position
    // stays where it was.
    press(playhead, Qt::Key_Right);
    for (int i = 0; i < 4; ++i)
        press(playhead, Qt::Key_Right, true);
    drain();
    EXPECT_NEAR(trimmer->sliderValue() * trimmer->fullDuration(), 7, 0.01);
    EXPECT_EQ(previewBackend->position(), before) << "the preview moved while the key was held";
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(playhead, &up);
    // Advancing by the slider's release grace lets the single deferred seek run, after which the
    // preview is at 7 s and playing.
    clock.advance(Slider::kReleaseGrace);
    drain();
    EXPECT_NEAR(previewBackend->position() / 1e6, 7, 0.01);
    EXPECT_TRUE(previewBackend->isPlaying());
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(playhead)->text(QAccessible::Value), QStringLiteral("0:07 of 0:20"));
    EXPECT_FALSE(trimmer->doneButton()->isEnabled()) << "the playhead is no handle";
}

// A handle says the time the range hands back, cut as the import editor's row shows it: the end
// of a 29.97 s song is said "0:29.9" beside a row of "0:00 - 0:29", never "0:30".
TEST_F(TrimmerTest, AHandleSaysTheTimeItsRowWillShow)
{
    open(QStringLiteral("odd.wav"), 0, 29.97);
    ASSERT_NEAR(trimmer->fullDuration(), 29.97, 1e-3);
    const auto says
        = [](QWidget *handle) { return QAccessible::queryAccessibleInterface(handle)->text(QAccessible::Value); };
    TrimmerHandleView *end = trimmer->rightHandle();
    // The 29.97 s end is cut rather than rounded, so it is said "0:29.9" and not "0:30".
    EXPECT_EQ(says(end), QStringLiteral("0:29.9"));
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(end, &left);
    const QString said = says(end);
    EXPECT_EQ(said, QStringLiteral("0:28.9"));
    trimmer->doneButton()->trigger();
    settle();
    ASSERT_EQ(delegate.ranges.size(), 1);
    // The row text comes from timeString on the reported end. One Left from 29.97 gives 28.97 s,
    // which the handle says as "0:28.9" beside a row of "0:28".
    const QString row = timeString(delegate.ranges[0].second);
    EXPECT_EQ(row, QStringLiteral("0:28"));
    EXPECT_TRUE(said.startsWith(row)) << said.toStdString() << " beside a row of " << row.toStdString();
}

TEST_F(TrimmerTest, PreviewLoopsWithinTheRange)
{
    open(QStringLiteral("song.wav"), 5, 6);
    trimmer->controlButtonTapped(TrimmerViewController::previewTag);
    ASSERT_TRUE(previewBackend->isPlaying());
    // 0.6 s after the 5 s start, the playhead is at 5.6 s.
    previewBackend->advance(600'000);
    drain();
    EXPECT_GT(trimmer->sliderValue(), trimmer->minimumValue());
    // The player loops over the range itself, so it turns back the moment it reaches the end.
    EXPECT_EQ(previewBackend->loopStart(), 5'000'000);
    EXPECT_EQ(previewBackend->loopEnd(), 6'000'000);
    previewBackend->advance(600'000); // past the end of the range
    drain();
    // A further 0.6 s from 5.6 passes 6.0 by 0.2, so the position wraps to 5.2 and keeps playing.
    EXPECT_NEAR(previewBackend->position() / 1e6, 5.2, 0.01);
    EXPECT_TRUE(previewBackend->isPlaying());
    // The loop follows the handles.
    trimmer->moveEnd(float(7.0 / trimmer->fullDuration()));
    EXPECT_NEAR(previewBackend->loopEnd() / 1e6, 7.0, 1e-3);
    // An end moved before the playhead: the observer turns the preview back to the start.
    previewBackend->advance(1'000'000);
    drain();
    trimmer->moveEnd(float(5.5 / trimmer->fullDuration()));
    EXPECT_NEAR(previewBackend->loopEnd() / 1e6, 5.5, 1e-3);
    previewBackend->advance(10'000);
    drain();
    EXPECT_NEAR(previewBackend->position() / 1e6, 5.0, 0.05);
    EXPECT_TRUE(previewBackend->isPlaying());

    // The slider's end events add one observer at most.
    trimmer->trackSliderDidEndEditing();
    trimmer->trackSliderDidEndEditing();
    EXPECT_EQ(trimmer->player()->timeObserverCount(), 1);
    // Scrubbing removes it until the touch ends.
    trimmer->slider()->setValue(trimmer->slider()->value() + 10);
    EXPECT_EQ(trimmer->player()->timeObserverCount(), 0);
    trimmer->trackSliderDidEndEditing();
    EXPECT_EQ(trimmer->player()->timeObserverCount(), 1);
}

TEST_F(TrimmerTest, SourcesOfAnyLength)
{
    for (const char *name : { "short.wav", "long.flac" }) {
        // The requested range is 0 to 0.2 s. That is the whole of the short tone, and a tiny part
        // of the long file.
        open(QString::fromLatin1(name), 0, 0.2);
        EXPECT_TRUE(trimmer->canTrim()) << name;
        trimmer->moveEnd(1);
        trimmer->pan(0, GestureRecognizer::State::changed, aw() / 2);
        // On both extremes, a half-width drag puts the start at 0.5, and a typed 0.1 s becomes 0.1
        // divided by the duration.
        EXPECT_NEAR(trimmer->minimumValue(), 0.5f, 1e-3);
        trimmer->minTextField()->setText(QStringLiteral("0.1"));
        trimmer->textFieldDidEndEditing(trimmer->minTextField());
        EXPECT_NEAR(trimmer->minimumValue(), float(0.1 / trimmer->fullDuration()), 1e-4);
        // Relaying out the handles on both extremes has no expectation of its own; the call only
        // has to complete.
        trimmer->layoutHandles();
        trimmer->cancel();
        settle();
    }
}

// A file slow to read (here a tag of forty thousand user-text frames) opens the screen at once, its
// controls off, the window answering; the range is set up when the length is back.
TEST_F(TrimmerTest, OpensAtOnceOnAFileSlowToRead)
{
    const QString crowded = file(QStringLiteral("crowded.mp3"));
    // The mp3 carries 40000 user-text frames and 3 s of audio.
    ASSERT_TRUE(makeCrowdedTagMp3(crowded, QStringLiteral("Crowded"), 40000, 3.0));
    // EventLoopGaps measures the GUI thread's longest busy stretch and its longest wall-clock gap
    // while the file is read.
    EventLoopGaps gaps;
    gaps.start();
    trimmer
        = TrimmerViewController::initialize(crowded, MediaTime::fromSeconds(1), MediaTime::fromSeconds(2), &delegate);
    trimmer->setSharedPlayer(sharedPlayer.get());
    root->present(new TrimmerNavigationController(trimmer), false);
    settle();
    // This is checked only if the read is still running once the screen settles, because the
    // length may already be back.
    if (trimmer->isReadingDuration()) {
        EXPECT_FALSE(trimmer->slider()->isEnabled()) << "no range to work on yet";
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !trimmer->isReadingDuration(); }, 60000));
    drain();
    EXPECT_LT(gaps.longestBusyMs(), 100) << "the GUI thread read the file";
    EXPECT_LT(gaps.longestWallMs(), 1000) << "the GUI thread waited for the file";
    ASSERT_TRUE(trimmer->canTrim());
    EXPECT_NEAR(trimmer->fullDuration(), 3.0, 0.1);
    EXPECT_TRUE(trimmer->slider()->isEnabled());
    EXPECT_NEAR(trimmer->minimumValue(), 1 / trimmer->fullDuration(), 1e-4);
    EXPECT_NEAR(trimmer->maximumValue(), 2 / trimmer->fullDuration(), 1e-4);
    // Once the length arrives, the range is set from the requested 1..2 s, one time observer is
    // added, and no alert is shown.
    EXPECT_EQ(trimmer->player()->timeObserverCount(), 1);
    EXPECT_EQ(trimmer->presentedViewController(), nullptr) << "no refusal";
}

TEST_F(TrimmerTest, AFileWithoutDurationIsRefused)
{
    for (const char *name : { "empty.mp3", "missing.mp3" }) {
        // Both the zero-byte file and the path that does not exist lead to the Cannot Trim alert.
        open(QString::fromLatin1(name));
        drain();
        settle();
        EXPECT_FALSE(trimmer->canTrim());
        auto *alert = qobject_cast<AlertController *>(trimmer->presentedViewController());
        ASSERT_TRUE(alert) << name;
        EXPECT_EQ(alert->alertTitle(), QStringLiteral("Cannot Trim"));
        EXPECT_FALSE(trimmer->slider()->isEnabled());
        // Pan, preview and Done are sent anyway. None of them enables Done, reports a range or
        // moves the start.
        trimmer->pan(0, GestureRecognizer::State::changed, 50);
        trimmer->controlButtonTapped(TrimmerViewController::previewTag);
        trimmer->doneButton()->trigger();
        EXPECT_FALSE(trimmer->doneButton()->isEnabled());
        EXPECT_TRUE(delegate.ranges.isEmpty());
        EXPECT_EQ(trimmer->minimumValue(), 0);
        // The alert is dismissed before cancelling, so the trimmer is the top screen again.
        alert->dismiss(false);
        settle();
        trimmer->cancel();
        settle();
    }
}

TEST_F(TrimmerTest, HelpOpensOnlyWebAddresses)
{
    QList<QUrl> opened;
    // The opener is replaced, so every URL the screen would open lands in opened instead.
    TrimmerViewController::setUrlOpener([&](const QUrl &url) { opened.append(url); });
    // Without an address the button is disabled, and a tap that comes anyway fetches nothing.
    qunsetenv("TARNIK_HELP_URL");
    open();
    EXPECT_FALSE(trimmer->helpButton()->isEnabled());
    trimmer->helpButtonTapped();
    drain();
    EXPECT_TRUE(opened.isEmpty());

    // A loopback page answers with the body under test.
    QByteArray body;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // Each connection reads the request, answers with the current body as a complete HTTP
    // response, and closes. The body is read when the request arrives, so each case sets it before
    // tapping.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &body] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    });
    qputenv("TARNIK_HELP_URL", QStringLiteral("http://127.0.0.1:%1/help").arg(server.serverPort()).toUtf8());
    // The screen is reopened after the variable is set, and Help is then enabled.
    trimmer->cancel();
    settle();
    open();
    EXPECT_TRUE(trimmer->helpButton()->isEnabled());
    struct Case
    {
        QByteArray body;
        bool opens;
    };
    // Only http and https addresses open, with surrounding whitespace trimmed. File, javascript,
    // empty and non-URL bodies open nothing.
    const Case cases[] = {
        { "https://example.org/help", true },
        { "http://example.org/guide\n", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "", false },
        { "not a url at all", false },
    };
    for (const Case &c : cases) {
        opened.clear();
        body = c.body;
        trimmer->helpButtonTapped();
        // A refused answer never opens anything: give it the time an accepted one takes.
        const bool openedAny = QTest::qWaitFor([&] { return !opened.isEmpty(); }, c.opens ? 5000 : 300);
        EXPECT_EQ(openedAny, c.opens) << c.body.toStdString();
        if (openedAny) {
            EXPECT_EQ(opened, QList<QUrl> { QUrl(QString::fromUtf8(c.body).trimmed()) });
        }
    }
    // Both the variable and the opener are reset, so later tests see neither.
    qunsetenv("TARNIK_HELP_URL");
    TrimmerViewController::setUrlOpener({});
}

// A preview playing over a range moved down to nothing rests at its start: no seek follows the
// last one. (Each seek reported the start, at the range's end, and was turned back at once: a loop
// that set the Play button's name again and again, each time a change told to screen readers.)
TEST_F(TrimmerTest, AnEmptyRangeRestsWhileThePreviewPlays)
{
    open(QStringLiteral("song.wav"), 5, 10);
    trimmer->controlButtonTapped(TrimmerViewController::previewTag);
    ASSERT_TRUE(previewBackend->isPlaying());
    QSignalSpy jumps(trimmer->player(), &PlatformPlayer::timeJumped);
    // Moving the end to 5 s empties the range. Twenty 0.1 s steps then give the time observer many
    // chances to run, and at most one time jump may be reported.
    trimmer->handleMoveRequested(TrimmerViewController::Direction::right, 5.0);
    for (int i = 0; i < 20; ++i) {
        drain();
        previewBackend->advance(100'000);
    }
    drain();
    EXPECT_LE(jumps.count(), 1) << "the preview sought its start over and over";
    EXPECT_TRUE(previewBackend->isPlaying());
    EXPECT_EQ(trimmer->button(TrimmerViewController::previewTag)->accessibleName(), QStringLiteral("Pause"));
    // A range again: the preview plays on in it and turns back at its end.
    trimmer->handleMoveRequested(TrimmerViewController::Direction::right, 6.0);
    drain();
    previewBackend->advance(1'200'000);
    drain();
    EXPECT_GE(previewBackend->position(), 5'000'000);
    EXPECT_LT(previewBackend->position(), 6'000'000);
}

// The keyboard meets the Start and End fields first, where they are drawn, then the playhead and
// the handles; the screen opens on the playhead and is named for screen readers.
TEST_F(TrimmerTest, TabOrderFollowsTheDrawingAndTheScreenIsNamed)
{
    // The window is made active so that focus actually lands on a widget and the playhead's focus
    // can be checked.
    QApplication::setActiveWindow(window.get());
    open();
    QWidget *view = trimmer->view();
    QList<QWidget *> stops;
    // Walks the focus chain once around from the view, keeping visible descendants that take Tab
    // focus.
    for (QWidget *w = view->nextInFocusChain(); w && w != view; w = w->nextInFocusChain())
        if (view->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(view))
            stops.append(w);
    ASSERT_GE(stops.size(), 5);
    EXPECT_EQ(stops.mid(0, 5),
        (QList<QWidget *> { trimmer->minTextField(), trimmer->maxTextField(), trimmer->slider(), trimmer->leftHandle(),
            trimmer->rightHandle() }));
    // The range field is not a Tab stop.
    EXPECT_FALSE(stops.contains(trimmer->rangeTextField()));
    EXPECT_TRUE(trimmer->slider()->hasFocus());
    QAccessibleInterface *screen = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->role(), QAccessible::Pane);
    EXPECT_EQ(screen->text(QAccessible::Name), QStringLiteral("Trim Audio"));
}

TEST(TrimmerGridViewTest, LinePositions)
{
    TrimmerGridView grid;
    // A height of 200 gives 15 horizontal lines, the first at 10.3 and the last mirrored from the
    // bottom. A width of 400 gives 25 vertical lines, or 12 when the flag is set.
    const QList<double> horizontal = grid.horizontalLinePositions(200);
    ASSERT_EQ(horizontal.size(), 15);
    EXPECT_NEAR(horizontal.first(), 10.3, 1e-9);
    EXPECT_NEAR(horizontal.last(), 200 - 10.3, 1e-9);
    const QList<double> vertical = grid.verticalLinePositions(400, false);
    ASSERT_EQ(vertical.size(), 25);
    EXPECT_NEAR(vertical.first(), 30.15, 1e-9);
    EXPECT_NEAR(vertical.last(), 400 - 30.15, 1e-9);
    EXPECT_EQ(grid.verticalLinePositions(400, true).size(), 12);

    struct Case
    {
        int count;
        int lines;
    };
    // Line counts from 0 to 100 give exactly that many positions, each one finite, and the grid
    // must render at 300×120 for every count.
    for (const Case c : { Case { 0, 0 }, Case { 1, 1 }, Case { 2, 2 }, Case { 100, 100 } }) {
        grid.setHorizontalLineCount(c.count);
        grid.setVerticalLineCount(c.count);
        const QList<double> lines = grid.horizontalLinePositions(200);
        EXPECT_EQ(lines.size(), c.lines);
        for (double y : lines)
            EXPECT_TRUE(std::isfinite(y));
        grid.resize(300, 120);
        QImage image(grid.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        grid.render(&image);
    }
    grid.setHorizontalLineCount(1);
    EXPECT_NEAR(grid.horizontalLinePositions(200).first(), 10.3, 1e-9);
}

TEST(TrimmerNavigationTest, StatusBarStyles)
{
    TransparentNavigationController transparent(new ViewController);
    TrimmerNavigationController trimmer(new ViewController);
    // The transparent controller asks for light content, and the trimmer's controller asks for the
    // default style.
    EXPECT_EQ(transparent.preferredStatusBarStyle(), StatusBarStyle::lightContent);
    EXPECT_EQ(trimmer.preferredStatusBarStyle(), StatusBarStyle::defaultStyle);
}

} // namespace
} // namespace tarnik::test
