/*
 * Tests the volume editor screen through a fixture that opens it with a recording delegate and the
 * fixture's shared player, then drives its two dials the way a touch would. Each test sets the
 * fake system volume before opening, because whether a turn of the level dial is taken depends on
 * the system volume being at its maximum at that moment. The tests then read the preview through
 * lastAudioPlayer and check the done and preview buttons, the delegate's reports and any presented
 * alert. The last tests cover accessibility, knob layout per idiom and size, and the navigation
 * bar.
 */
#include "Tools/VolumeEditorViewController.h"

#include "Controls/CircularSlider/CircularSlider.h"
#include "Controls/CircularSlider/Renderer.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/NavigationBar.h"
#include "Tools/ToolsTestSupport.h"

#include <QAccessible>
#include <QPushButton>

namespace tarnik::test {
namespace {

// Keeps every reported volume in order, so a test can check both the value that done reported and
// how many times it reported.
class RecordingVolumeDelegate : public VolumeEditorViewControllerDelegate
{
public:
    void volumeEditorViewControllerDidFinish(float volume) override { volumes.append(volume); }
    QList<float> volumes;
};

class VolumeEditorTest : public ToolsScreenTest
{
protected:
    // Stores the new screen in editor, so the helpers below always act on the most recently opened
    // one. A path the editor can't play leaves it with no preview player, which
    // WorksWithoutAPreviewPlayer relies on.
    VolumeEditorViewController *open(float level = 0.8f, const QString &path = QStringLiteral("/music/song.mp3"))
    {
        editor = VolumeEditorViewController::initialize(path, level, &delegate);
        editor->setSharedPlayer(sharedPlayer.get());
        present(editor);
        return editor;
    }
    // A turn of the level knob as the user's drag delivers it.
    void turnLevel(float fraction)
    {
        CircularSlider *knob = editor->volumeLevelKnob();
        // Beginning a touch first marks the value change as a drag. The knob stays in that state
        // until releaseLevel, and the snap-back test depends on this because the restore and the
        // warning only come on release.
        knob->touchesBegan({ QPointF(0, 0) });
        knob->setNormalizedValue(fraction);
    }
    // Ending the touch lets the editor act on a refused turn: it restores the knob and presents
    // the warning.
    void releaseLevel() { editor->volumeLevelKnob()->touchesEnded({}); }

    RecordingVolumeDelegate delegate;
    VolumeEditorViewController *editor = nullptr;
};

TEST_F(VolumeEditorTest, OpeningPlaysNothingAndShowsBothLevels)
{
    systemVolume.set(0.6, false);
    open(0.8f);
    ASSERT_TRUE(lastAudioPlayer);
    EXPECT_FLOAT_EQ(lastAudioPlayer->volume(), 0.8f);
    EXPECT_EQ(lastAudioPlayer->numberOfLoops(), -1);
    EXPECT_EQ(lastAudioPlayer->playCount, 0);
    EXPECT_FALSE(editor->doneButton()->isEnabled());
    EXPECT_FLOAT_EQ(editor->systemVolumeKnob()->normalizedValue(), 0.6f);
    EXPECT_FLOAT_EQ(editor->volumeLevelKnob()->normalizedValue(), 0.8f);
    EXPECT_FLOAT_EQ(editor->volumeLevel(), 0.8f);
    EXPECT_EQ(systemVolume.setCount, 0); // showing the system volume does not write it
}

// Each dial reads as the level it sets, in percent, and the field in its middle is named by it.
TEST_F(VolumeEditorTest, DialsReadInPercentAndTheirFieldsAreNamedApart)
{
    systemVolume.set(0.6, false);
    open(0.5f);
    // Each row pairs a dial with its accessible name and the reading expected from the levels set
    // above. A system volume of 0.6 reads "60 %", and a level of 0.5 reads "50 %".
    const struct
    {
        CircularSlider *knob;
        const char *name;
        const char *reads;
    } rows[] = {
        { editor->systemVolumeKnob(), "System Volume", "60 %" },
        { editor->volumeLevelKnob(), "Volume Level", "50 %" },
    };
    for (const auto &row : rows) {
        QAccessibleInterface *dial = QAccessible::queryAccessibleInterface(row.knob);
        ASSERT_NE(dial, nullptr) << row.name;
        EXPECT_EQ(dial->role(), QAccessible::Slider) << row.name;
        EXPECT_EQ(dial->text(QAccessible::Name), QString::fromLatin1(row.name));
        EXPECT_EQ(dial->text(QAccessible::Value), QString::fromLatin1(row.reads));
        // Tab focus lets keyboard users reach each dial as well as touch users.
        EXPECT_TRUE(row.knob->focusPolicy() & Qt::TabFocus) << row.name;
        EXPECT_EQ(row.knob->renderer()->textField()->accessibleName(),
            QString::fromLatin1(row.name) + QStringLiteral(" Value"));
    }
}

TEST_F(VolumeEditorTest, AtMaximumTheLevelIsTakenAndPreviewed)
{
    // Exactly 1.0 is the maximum at which the editor takes a turn of the level dial.
    systemVolume.set(1.0, false);
    sharedPlayer->setQueue(QList<std::shared_ptr<Entry>> {});
    open(0.8f);
    // Setting the rate after opening makes the shared player run. The later check shows that
    // starting the preview leaves it not playing.
    sharedPlayer->setRate(1.0);
    turnLevel(0.3f);
    EXPECT_TRUE(editor->doneButton()->isEnabled());
    EXPECT_FLOAT_EQ(editor->volumeLevel(), 0.3f);
    EXPECT_FLOAT_EQ(lastAudioPlayer->volume(), 0.3f);
    EXPECT_TRUE(lastAudioPlayer->isPlaying());
    EXPECT_FALSE(sharedPlayer->isPlaying());
    EXPECT_EQ(editor->previewButton()->text(), QStringLiteral("Pause"));
    // A second event while the preview plays only changes the volume.
    editor->volumeLevelKnob()->setNormalizedValue(0.4f);
    EXPECT_FLOAT_EQ(lastAudioPlayer->volume(), 0.4f);
    // A play count still at 1 shows that the second turn did not restart playback.
    EXPECT_EQ(lastAudioPlayer->playCount, 1);
    // The preview button pauses and plays again.
    editor->previewButton()->click();
    EXPECT_FALSE(lastAudioPlayer->isPlaying());
    EXPECT_EQ(editor->previewButton()->text(), QStringLiteral("Preview"));
    editor->previewButton()->click();
    EXPECT_TRUE(lastAudioPlayer->isPlaying());
}

TEST_F(VolumeEditorTest, BelowMaximumTheLevelSnapsBackWithAWarning)
{
    // A value of 0.99 is just under the maximum, enough to refuse the turn. The knob check below
    // uses a tolerance because the value passes through a double first.
    systemVolume.set(0.99, false);
    open(0.8f);
    turnLevel(0.3f);
    EXPECT_FLOAT_EQ(editor->volumeLevel(), 0.8f);
    EXPECT_EQ(lastAudioPlayer->playCount, 0);
    EXPECT_FALSE(editor->doneButton()->isEnabled());
    EXPECT_NEAR(editor->systemVolumeKnob()->normalizedValue(), 0.99f, 1e-6);

    releaseLevel();
    // Draining and settling run the queued snap-back and let the alert finish presenting before it
    // is read.
    drain();
    settle();
    EXPECT_FLOAT_EQ(editor->volumeLevelKnob()->normalizedValue(), 0.8f);
    auto *alert = qobject_cast<AlertController *>(editor->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("Warning!"));
    EXPECT_EQ(alert->message(),
        QStringLiteral(
            "For best results, first set `System Volume` to MAX, then adjust this control to your desired level."));
    // While the alert is up, level events are ignored, even at the maximum.
    systemVolume.set(1.0, false);
    editor->volumeLevelKnob()->setNormalizedValue(0.5f);
    EXPECT_FLOAT_EQ(editor->volumeLevel(), 0.8f);
    EXPECT_EQ(lastAudioPlayer->playCount, 0);
}

TEST_F(VolumeEditorTest, SystemVolumeKnobFollowsAndSetsTheSystemVolume)
{
    systemVolume.set(0.5, false);
    // The app's own session is process-wide: an earlier test may have left it active.
    ASSERT_TRUE(AudioSession::shared().setActive(false));
    open();
    systemVolume.set(0.7, false); // the volume changed elsewhere
    EXPECT_FLOAT_EQ(editor->systemVolumeKnob()->normalizedValue(), 0.7f);

    // QPointer lets the test confirm the knob object outlives the dismissal, so the last check
    // reads a live knob.
    QPointer<CircularSlider> knob = editor->systemVolumeKnob();
    knob->touchesBegan({ QPointF(0, 0) });
    knob->setNormalizedValue(0.25f);
    knob->touchesEnded({});
    EXPECT_FLOAT_EQ(float(systemVolume.volume()), 0.25f);
    // The shared player has no session of its own while it plays nothing, so turning the knob
    // activates the app's.
    EXPECT_FALSE(audioSession.isActive());
    EXPECT_FALSE(editor->audioSessionIsActive());
    EXPECT_TRUE(AudioSession::shared().isActive());

    // Once the screen goes, outside changes no longer reach it.
    editor->dismiss(false);
    settle();
    ASSERT_TRUE(knob);
    systemVolume.set(0.9, false);
    // The knob still reads 0.25 after the outside change, which shows the screen stopped observing
    // the system volume.
    EXPECT_FLOAT_EQ(knob->normalizedValue(), 0.25f);
}

TEST_F(VolumeEditorTest, DoneReportsTheLastTakenLevelOnceAndCancelNever)
{
    systemVolume.set(1.0, false);
    open(0.8f);
    turnLevel(0.3f);
    turnLevel(0.45f);
    // The preview is kept before done is triggered. A stop count of 1 shows that done stops the
    // preview exactly once.
    FakeAudioPlayer *preview = lastAudioPlayer;
    editor->doneButton()->trigger();
    settle();
    // Only 0.45, the last taken level, is reported; the earlier 0.3 is not.
    EXPECT_EQ(delegate.volumes, QList<float> { 0.45f });
    EXPECT_EQ(preview->stopCount, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // The second screen reports to the same delegate, so the size check counts reports across both
    // screens.
    open(0.8f);
    turnLevel(0.3f);
    editor->cancelButton()->trigger();
    settle();
    EXPECT_EQ(delegate.volumes.size(), 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(VolumeEditorTest, WorksWithoutAPreviewPlayer)
{
    systemVolume.set(1.0, false);
    open(0.8f, QStringLiteral("/music/unplayable.txt"));
    EXPECT_EQ(editor->player(), nullptr);
    EXPECT_FALSE(editor->previewButton()->isEnabled());
    turnLevel(0.6f);
    EXPECT_TRUE(editor->doneButton()->isEnabled());
    // The handler is called directly because the disabled button cannot be clicked. With no
    // player, the test only goes on if this call does nothing harmful.
    editor->didTapPreviewButton();
    editor->doneButton()->trigger();
    settle();
    EXPECT_EQ(delegate.volumes, QList<float> { 0.6f });
}

TEST_F(VolumeEditorTest, PadLayoutSwitchesAxis)
{
    // The fixture's window is replaced with a pad-idiom one and given a fresh root before the
    // editor opens, so the layout reads pad metrics.
    window.reset();
    makeWindow(UserInterfaceIdiom::pad);
    root = new ViewController;
    window->setRootViewController(root);
    open();
    // At the pad's starting size the knobs stack top to bottom, and their height is the active
    // constraint.
    editor->updateKnobLayout();
    EXPECT_EQ(editor->topStackView()->direction(), QBoxLayout::TopToBottom);
    EXPECT_TRUE(editor->knobHeightConstraint().isActive);
    EXPECT_FALSE(editor->knobWidthConstraint().isActive);

    // The override makes the layout see a 1024 by 768 pad. The window is resized and settled so
    // its geometry matches before updateKnobLayout reads it again.
    DeviceProfile::setOverride(DeviceProfile::Override { UserInterfaceIdiom::pad, QSizeF(1024, 768) });
    window->resize(1024, 768);
    settle();
    editor->updateKnobLayout();
    EXPECT_EQ(editor->topStackView()->direction(), QBoxLayout::LeftToRight);
    EXPECT_FALSE(editor->knobHeightConstraint().isActive);
    EXPECT_TRUE(editor->knobWidthConstraint().isActive);
}

TEST_F(VolumeEditorTest, PhoneLayoutKeepsItsAxis)
{
    open();
    // Even at a landscape phone size of 667 by 375 the stack stays top to bottom, and neither knob
    // constraint is turned on.
    DeviceProfile::setOverride(DeviceProfile::Override { UserInterfaceIdiom::phone, QSizeF(667, 375) });
    editor->updateKnobLayout();
    EXPECT_EQ(editor->topStackView()->direction(), QBoxLayout::TopToBottom);
    EXPECT_FALSE(editor->knobHeightConstraint().isActive);
    EXPECT_FALSE(editor->knobWidthConstraint().isActive);
}

TEST_F(VolumeEditorTest, NavigationIsTransparent)
{
    // The result of present is read as the navigation controller holding the screen, and a null
    // delegate is enough for these checks.
    auto *navigation = present(VolumeEditorViewController::initialize(QStringLiteral("/a.mp3"), 1.0f, nullptr));
    EXPECT_EQ(navigation->preferredStatusBarStyle(), StatusBarStyle::lightContent);
    ASSERT_TRUE(navigation->navigationBar()->backgroundImage());
    // An empty background image together with translucency is what leaves the bar see-through.
    EXPECT_TRUE(navigation->navigationBar()->backgroundImage()->isNull());
    ASSERT_TRUE(navigation->navigationBar()->shadowImage());
    EXPECT_TRUE(navigation->navigationBar()->isTranslucent());
}

} // namespace
} // namespace tarnik::test
