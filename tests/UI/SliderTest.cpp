#include "Platform/UI/Slider.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarnik;

namespace {

void send(QWidget *widget, QEvent::Type type, int key, bool repeat = false, Qt::KeyboardModifiers modifiers = {})
{
    QKeyEvent event(type, key, modifiers, QString(), repeat);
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
}

// A key edit whose release never reaches the slider (the focus went elsewhere with the key down)
// still ends, and a pointer's drag keeps the thumb to itself until it is let go.
TEST(Slider, AKeyEditEndsWithTheFocusAndWaitsForAPointersDrag)
{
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
}
