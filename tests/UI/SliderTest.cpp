#include "Platform/UI/Slider.h"

#include "Platform/Dispatch.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarnik;

namespace {

void send(QWidget *widget, QEvent::Type type, int key, bool repeat = false, Qt::KeyboardModifiers modifiers = {},
    quint64 timestamp = 0)
{
    QKeyEvent event(type, key, modifiers, QString(), repeat);
    event.setTimestamp(timestamp);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// With the focus, the keys move the slider as a drag does: the first press picks the thumb up,
// each step (the held key's repeats included) moves it, and only the key's real release puts it
// down, once. Modified keys and other keys are left to others.
TEST(Slider, KeysMoveItAsADragThatEndsWhenTheKeyIsLetGo)
{
    struct Row {
        int key;
        int repeats;
        double expected;
        int moves;
    };
    const Row rows[] = {
        { Qt::Key_Right, 0, 0.51, 1 },
        { Qt::Key_Up, 2, 0.53, 3 },
        { Qt::Key_Left, 0, 0.49, 1 },
        { Qt::Key_Down, 4, 0.45, 5 },
        { Qt::Key_PageUp, 1, 0.60, 2 },
        { Qt::Key_PageDown, 0, 0.45, 1 },
        { Qt::Key_Home, 3, 0.0, 1 },
        { Qt::Key_End, 0, 1.0, 1 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        Dispatch::VirtualClock clock;
        Slider slider;
        slider.setFocusPolicy(Qt::TabFocus);
        slider.resize(200, 30);
        slider.setFraction(0.5);
        QSignalSpy pressed(&slider, &QSlider::sliderPressed);
        QSignalSpy moved(&slider, &QSlider::sliderMoved);
        QSignalSpy released(&slider, &QSlider::sliderReleased);

        send(&slider, QEvent::KeyPress, row.key);
        for (int i = 0; i < row.repeats; ++i) {
            send(&slider, QEvent::KeyRelease, row.key, true);
            send(&slider, QEvent::KeyPress, row.key, true);
        }
        EXPECT_TRUE(slider.isSliderDown());
        EXPECT_EQ(pressed.count(), 1);
        EXPECT_EQ(released.count(), 0);
        EXPECT_EQ(moved.count(), row.moves);
        EXPECT_NEAR(slider.positionFraction(), row.expected, 1e-4);

        send(&slider, QEvent::KeyRelease, row.key);
        clock.advance(Slider::kReleaseGrace);
        EXPECT_FALSE(slider.isSliderDown());
        EXPECT_EQ(released.count(), 1);
        EXPECT_NEAR(slider.fraction(), row.expected, 1e-4);
    }

    Slider slider;
    slider.setFraction(0.5);
    QSignalSpy pressed(&slider, &QSlider::sliderPressed);
    send(&slider, QEvent::KeyPress, Qt::Key_Right, false, Qt::ControlModifier);
    send(&slider, QEvent::KeyPress, Qt::Key_A);
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_NEAR(slider.fraction(), 0.5, 1e-4);

    // An owner whose value moved on since it was shown puts the thumb there as the edit begins:
    // the step counts from there.
    QObject::connect(&slider, &QSlider::sliderPressed, &slider, [&slider] { slider.setFraction(0.8); });
    send(&slider, QEvent::KeyPress, Qt::Key_Left);
    EXPECT_NEAR(slider.positionFraction(), 0.79, 1e-4);
}

// A held key on X repeats as a release and a press with one timestamp, often not marked as a
// repeat: the edit goes on through such pairs and ends once, a moment after the real release
// (or at once when another press comes). A release whose press of the pair is late by more than
// that moment ends the edit.
TEST(Slider, UnmarkedRepeatsOfAHeldKeyMakeOneEdit)
{
    Dispatch::VirtualClock clock;
    Slider slider;
    slider.setFocusPolicy(Qt::TabFocus);
    slider.resize(200, 30);
    slider.setFraction(0.5);
    QSignalSpy pressed(&slider, &QSlider::sliderPressed);
    QSignalSpy moved(&slider, &QSlider::sliderMoved);
    QSignalSpy released(&slider, &QSlider::sliderReleased);

    send(&slider, QEvent::KeyPress, Qt::Key_Right, false, {}, 1000);
    for (quint64 time = 1500; time < 2000; time += 40) {
        send(&slider, QEvent::KeyRelease, Qt::Key_Right, false, {}, time);
        clock.advance(0.01);
        send(&slider, QEvent::KeyPress, Qt::Key_Right, false, {}, time);
        clock.advance(0.03);
    }
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(released.count(), 0);
    EXPECT_EQ(moved.count(), 14);
    EXPECT_NEAR(slider.positionFraction(), 0.64, 1e-4);

    send(&slider, QEvent::KeyRelease, Qt::Key_Right, false, {}, 2100);
    EXPECT_TRUE(slider.isSliderDown());
    clock.advance(Slider::kReleaseGrace);
    EXPECT_FALSE(slider.isSliderDown());
    EXPECT_EQ(released.count(), 1);
    EXPECT_NEAR(slider.fraction(), 0.64, 1e-4);

    // Let go and pressed again at once: two edits, each one step.
    send(&slider, QEvent::KeyPress, Qt::Key_Left, false, {}, 3000);
    send(&slider, QEvent::KeyRelease, Qt::Key_Left, false, {}, 3050);
    send(&slider, QEvent::KeyPress, Qt::Key_Left, false, {}, 3060);
    EXPECT_EQ(pressed.count(), 3);
    EXPECT_EQ(released.count(), 2);
    send(&slider, QEvent::KeyRelease, Qt::Key_Left, false, {}, 3100);
    clock.advance(Slider::kReleaseGrace);
    EXPECT_EQ(released.count(), 3);
    EXPECT_NEAR(slider.fraction(), 0.62, 1e-4);

    // The press of a pair that comes too late starts an edit of its own.
    send(&slider, QEvent::KeyPress, Qt::Key_Up, false, {}, 4000);
    send(&slider, QEvent::KeyRelease, Qt::Key_Up, false, {}, 4500);
    clock.advance(Slider::kReleaseGrace + 0.01);
    EXPECT_EQ(released.count(), 4);
    send(&slider, QEvent::KeyPress, Qt::Key_Up, false, {}, 4500);
    EXPECT_EQ(pressed.count(), 5);
    EXPECT_TRUE(slider.isSliderDown());
}

// A key edit whose release never reaches the slider (the focus went elsewhere with the key down)
// still ends, a pointer's drag keeps the thumb to itself until it is let go, and a pointer's press
// during a key's edit ends that edit and begins its own.
TEST(Slider, AKeyEditEndsWithTheFocusAndWaitsForAPointersDrag)
{
    Dispatch::VirtualClock clock;
    QWidget window;
    auto *slider = new Slider(&window);
    slider->setFocusPolicy(Qt::TabFocus);
    slider->setGeometry(0, 0, 200, 30);
    auto *other = new QWidget(&window);
    other->setFocusPolicy(Qt::TabFocus);
    other->setGeometry(0, 40, 200, 30);
    window.show();
    QApplication::setActiveWindow(&window);
    slider->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(slider->hasFocus());
    QSignalSpy released(slider, &QSlider::sliderReleased);

    send(slider, QEvent::KeyPress, Qt::Key_Right);
    other->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(slider->isSliderDown());
    EXPECT_EQ(released.count(), 1);

    slider->setFocus(Qt::TabFocusReason);
    slider->setFraction(0.5);
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(150, 15));
    const double dragged = slider->positionFraction();
    send(slider, QEvent::KeyPress, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(slider->positionFraction(), dragged);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(150, 15));
    EXPECT_FALSE(slider->isSliderDown());
    EXPECT_EQ(released.count(), 2);

    send(slider, QEvent::KeyPress, Qt::Key_Right);
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_EQ(released.count(), 3);
    send(slider, QEvent::KeyRelease, Qt::Key_Right);
    clock.advance(Slider::kReleaseGrace);
    EXPECT_TRUE(slider->isSliderDown());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_EQ(released.count(), 4);
}

// To screen readers the slider reads as its owner's formatter says, and a change the owner makes
// (a playing song's position) is kept from them: only the person's own changes, which the slider
// announces, pass. (Qt hands events to the filter only while a screen reader has accessibility on,
// so the filter is called here as Qt would call it; the journey with Orca shows the whole way.)
TEST(Slider, ReadsItsValueAsItsOwnerSaysAndKeepsTheOwnersChangesQuiet)
{
    Dispatch::VirtualClock clock;
    Slider slider;
    slider.setFocusPolicy(Qt::TabFocus);
    slider.resize(200, 30);
    slider.setFraction(0.25);
    slider.setValueFormatter([](int value) -> QString { return QString::number(value / 100) + QStringLiteral(" %"); });

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&slider);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Slider);
    ASSERT_NE(iface->valueInterface(), nullptr);
    EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("25 %"));
    EXPECT_EQ(iface->valueInterface()->currentValue().toInt(), 2500);
    EXPECT_EQ(iface->valueInterface()->maximumValue().toInt(), Slider::kSteps);

    // A key moves it: the text follows the thumb.
    send(&slider, QEvent::KeyPress, Qt::Key_Right, false, {}, 100);
    EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("26 %"));
    send(&slider, QEvent::KeyRelease, Qt::Key_Right, false, {}, 150);
    clock.advance(Slider::kReleaseGrace);

    // A screen reader sets it: one edit, as the owner hears a drag.
    QSignalSpy pressed(&slider, &QSlider::sliderPressed);
    QSignalSpy released(&slider, &QSlider::sliderReleased);
    iface->valueInterface()->setCurrentValue(7000);
    EXPECT_EQ(slider.value(), 7000);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(released.count(), 1);

    QList<QObject *> heard;
    AccessibleValue::setDeliveryForTesting([&](QAccessibleEvent *event) { heard.append(event->object()); });
    struct Cleanup
    {
        ~Cleanup() { AccessibleValue::setDeliveryForTesting({}); }
    } cleanup;
    const QAccessible::UpdateHandler filter = QAccessible::installUpdateHandler(nullptr);
    QAccessible::installUpdateHandler(filter);
    ASSERT_NE(filter, nullptr);
    QSlider other;
    QAccessibleValueChangeEvent owners(&slider, 1);
    QAccessibleValueChangeEvent others(&other, 1);
    QAccessibleEvent focus(&slider, QAccessible::Focus);
    filter(&owners);
    filter(&others);
    filter(&focus);
    EXPECT_EQ(heard, (QList<QObject *> { &other, &slider })) << "the owner's change was passed on";

    // Without a formatter the value reads as its number.
    Slider plain;
    plain.setFraction(0.5);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&plain)->text(QAccessible::Value), QStringLiteral("5000"));
}
