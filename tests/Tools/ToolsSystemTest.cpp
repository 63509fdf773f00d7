// The audio tools on the real playback backend and the real sound server
// (the tests' null sink).
#include "Controls/CircularSlider/CircularSlider.h"
#include "Entries/EntryImages.h"
#include "Platform/Audio/SystemVolume.h"
#include "Support/MediaFixtures.h"
#include "Tools/ToolsTestSupport.h"
#include "Tools/TrimmerNavigationController.h"
#include "Tools/TrimmerViewController.h"
#include "Tools/VolumeEditorViewController.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace tarnik::test {
namespace {

using namespace media;

// Runs the trimmer and the volume editor on the fixture's real services and a generated tone, with
// no fake preview backend installed.
class ToolsSystemTest : public ToolsScreenTest
{
protected:
    // The base SetUp runs first, so the fake volume, the player factory and the shared player
    // already exist. A failed tone write stops the test before any screen opens.
    void SetUp() override
    {
        ToolsScreenTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        song = folder.filePath(QStringLiteral("song.mp3"));
        ASSERT_TRUE(makeTone(song, 20));
    }
    // Start and end are given in seconds. The method settles and drains both before and after
    // waiting up to ten seconds for the length. It returns the trimmer even if the wait timed out,
    // because the timeout is only recorded by EXPECT.
    TrimmerViewController *openTrimmer(double start, double end)
    {
        auto *trimmer = TrimmerViewController::initialize(
            song, MediaTime::fromSeconds(start), MediaTime::fromSeconds(end), nullptr);
        trimmer->setSharedPlayer(sharedPlayer.get());
        root->present(new TrimmerNavigationController(trimmer), false);
        settle();
        drain();
        // The length arrives from a worker.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !trimmer->isReadingDuration(); }, 10000));
        settle();
        drain();
        return trimmer;
    }
    // The folder is removed along with the fixture, so each test gets a fresh song.mp3. This
    // matters because one test deletes the file.
    QTemporaryDir folder;
    QString song;
};

TEST_F(ToolsSystemTest, PreviewLoopsWithinTheRange)
{
    TrimmerViewController *trimmer = openTrimmer(5.0, 6.0);
    const double duration = trimmer->fullDuration();
    ASSERT_NEAR(duration, 20, 0.2);
    const float start = trimmer->minimumValue();
    const float end = trimmer->maximumValue();
    trimmer->controlButtonTapped(TrimmerViewController::previewTag);
    // The player's position travels through the range and turns back to its start, twice, never
    // past its end.
    const double first = duration * double(start);
    // For the 5..6 s range of a 20 s song, start is 0.25, so first is 5 s and last is 6 s.
    const double last = duration * double(end);
    double highest = 0;
    int turns = 0;
    bool late = false;
    const bool done = QTest::qWaitFor(
        [&] {
            const double time = trimmer->player()->currentTime().seconds();
            const float value = trimmer->sliderValue();
            // The slider and the player's time are checked on every poll, so a single overshoot
            // past the end fails the test even if the loop later turns back.
            EXPECT_GE(value, start - 1e-4f);
            EXPECT_LE(value, end + 1e-4f);
            EXPECT_GE(time, first - 0.01);
            EXPECT_LE(time, last + 0.01);
            // A turn counts when the position had gone more than 0.6 s into the range and now sits
            // within 0.3 s of the start. For example, a reading of 5.7 followed by 5.1 counts one
            // turn. Resetting highest stops the same turn from being counted twice.
            if (highest > first + 0.6 && time < first + 0.3) {
                ++turns;
                highest = 0;
            }
            highest = std::max(highest, time);
            // This latches once the position passes 0.1 s beyond the start before the first turn.
            late = late || (turns == 0 && time > first + 0.1);
            return turns >= 2;
        },
        8000);
    // If the wait times out, the message dumps the loop state and the player's status.
    EXPECT_TRUE(done) << "turns " << turns << " highest " << highest << " start " << first << " end " << last
                      << " now " << trimmer->player()->currentTime().seconds() << " playing "
                      << trimmer->player()->isPlaying() << " status "
                      << int(trimmer->player()->currentItem()->status());
    EXPECT_TRUE(late) << "the position never moved";
    EXPECT_TRUE(trimmer->player()->isPlaying());
    // A second tap on the same button pauses the preview.
    trimmer->controlButtonTapped(TrimmerViewController::previewTag);
    EXPECT_FALSE(trimmer->player()->isPlaying());
}

TEST_F(ToolsSystemTest, ASourceDeletedWhileOpen)
{
    TrimmerViewController *trimmer = openTrimmer(1.0, 3.0);
    // The source goes away after its length was read. The preview, a slider scrub and its end, and
    // a pan then all run against the missing file.
    ASSERT_TRUE(QFile::remove(song));
    trimmer->controlButtonTapped(TrimmerViewController::previewTag);
    trimmer->slider()->setValue(trimmer->slider()->value() + 100);
    trimmer->trackSliderDidEndEditing();
    trimmer->pan(1, GestureRecognizer::State::changed, 20);
    QTest::qWait(300); // let the backend report what it can of the missing file
    trimmer->doneButton()->trigger();
    settle();
    // Done still dismisses the screen even though the source is gone.
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(ToolsSystemTest, VolumeEditorOnTheSoundServer)
{
    std::unique_ptr<SystemVolume> server = SystemVolume::make();
    // The test needs a sound server with a system-wide volume, and otherwise skips.
    if (!server->isSystemWide())
        GTEST_SKIP() << "no sound server";
    // The real server replaces the fixture's fake as the shared volume for this test only, and the
    // fake is put back at the end.
    SystemVolume::setShared(server.get());
    // The test starts from full volume and waits until the server reports it, so the editor's
    // system knob can be checked against 1.0.
    server->setVolume(1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->volume() > 0.999; }, 3000));
    auto *editor = VolumeEditorViewController::initialize(song, 0.5f, nullptr);
    editor->setSharedPlayer(sharedPlayer.get());
    root->present(new TransparentNavigationController(editor), false);
    settle();
    EXPECT_NEAR(editor->systemVolumeKnob()->normalizedValue(), 1.0f, 1e-3);
    // At the maximum a level is taken and previewed with the real player.
    editor->volumeLevelKnob()->setNormalizedValue(0.3f);
    EXPECT_FLOAT_EQ(editor->volumeLevel(), 0.3f);
    ASSERT_TRUE(editor->player());
    EXPECT_TRUE(editor->player()->isPlaying());
    // Turning the system knob sets the sink's volume.
    editor->systemVolumeKnob()->setNormalizedValue(0.4f);
    // The sink reports the new volume asynchronously, so the test polls with a 0.02 tolerance.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(server->volume() - 0.4) < 0.02; }, 3000));
    // Full volume is restored before leaving, so later runs start from the same level.
    server->setVolume(1.0);
    editor->cancel();
    settle();
    SystemVolume::setShared(&systemVolume);
}

TEST(ToolsImagesTest, TheBundleHasEveryImage)
{
    // Every listed image must load at size 32. A null image names the missing one in the failure.
    for (const char *name : { "playSmall", "pauseSmall", "trimmerPlay", "trimmerPause", "trimmerStartHere",
             "trimmerEndHere", "trimmerReset", "trimmerHelp" })
        EXPECT_FALSE(EntryImages::named(QString::fromLatin1(name), 32).isNull()) << name;
}

} // namespace
} // namespace tarnik::test
