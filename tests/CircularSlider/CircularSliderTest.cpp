/*
 * Drives the circular slider through its setters, simulated touches, mouse and key events, its
 * value text field and its accessibility interface, then checks values, emitted signals and the
 * geometry and pixels of its dot rings, knob and pointer. Most tests build a fresh slider with
 * makeSlider, which lays out the subviews before anything is read. They attach a Recorder after
 * the set-up steps, so only the signals of the step under test are counted. Drags use points from
 * at, which sit on a fixed-radius circle so that only their angle matters. Death tests cover the
 * range and knob-multiplier assertions, and the last two groups need a shown, active window so
 * that focus can move.
 */
#include "Controls/CircularSlider/CircularSlider.h"

#include "Controls/CircularSlider/DotView.h"
#include "Controls/CircularSlider/Geometry.h"
#include "Controls/CircularSlider/KnobView.h"
#include "Controls/CircularSlider/PointerView.h"
#include "Controls/CircularSlider/Renderer.h"
#include "Controls/CircularSlider/SliderConstants.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace tarnik {
namespace {

// Collects the slider's three editing signals as plain strings in emission order, so a test can
// compare a whole begin, changed, end sequence against one QStringList.
struct Recorder
{
    explicit Recorder(CircularSlider *slider)
    {
        // These connections have no context object, so they last as long as the slider; the
        // Recorder must stay alive for every emission the slider makes after this point.
        QObject::connect(slider, &CircularSlider::editingDidBegin, [this] { events << QStringLiteral("begin"); });
        QObject::connect(slider, &CircularSlider::valueChanged, [this] { events << QStringLiteral("changed"); });
        QObject::connect(slider, &CircularSlider::editingDidEnd, [this] { events << QStringLiteral("end"); });
    }
    // Tests clear this between steps, which is how a loop checks each step's signals on their own.
    QStringList events;
};

// Every test slider is square, 200 by 200 unless a side is given, so its centre is at half the
// side.
std::unique_ptr<CircularSlider> makeSlider(int side = 200)
{
    auto slider = std::make_unique<CircularSlider>();
    slider->resize(side, side);
    // Lays out at once so that the renderer's subviews, dot frames and text field have geometry
    // before the first read; tests that resize or change sizes later call it again.
    slider->layoutSubviews();
    return slider;
}

// A point on the circle of radius 80 around the slider's centre at an angle in degrees.
QPointF at(const CircularSlider &slider, double degrees)
{
    // Qt's y axis points down, so 0 degrees lands right of the centre and 270 degrees straight
    // above it; on the 200 side slider, 270 gives (100, 20).
    const QPointF centre = QRectF(slider.rect()).center();
    return centre + QPointF(std::cos(toRadian(degrees)), std::sin(toRadian(degrees))) * 80;
}

QString text(const CircularSlider &slider)
{
    // The field's text is the visible value label, so tests compare against what the user sees.
    return slider.renderer()->textField()->text();
}

TEST(CircularSliderTest, Defaults)
{
    auto slider = makeSlider();
    EXPECT_EQ(slider->minimumValue(), 0);
    EXPECT_EQ(slider->maximumValue(), 100);
    EXPECT_EQ(slider->labelDecimalPlaces(), 0);
    EXPECT_EQ(slider->value(), 0);
    // The default arc runs clockwise from 135 to 45 degrees, 270 degrees in all, which the drag
    // cases below divide by.
    EXPECT_DOUBLE_EQ(slider->startAngle(), 135);
    EXPECT_DOUBLE_EQ(slider->endAngle(), 45);
    EXPECT_TRUE(slider->isClockwise());
    // A value at the minimum shows the word MIN instead of a number.
    EXPECT_EQ(text(*slider), QStringLiteral("MIN"));
    EXPECT_EQ(slider->maxidotCount(), 11);
    EXPECT_EQ(slider->maxidotMaxDotCount(), 3);
    // The mini counts in these tests all fit (maxi count − 1) × dots per segment + 1; here that is
    // 10 × 6 + 1 = 61.
    EXPECT_EQ(slider->renderer()->miniDotView()->dotCount(), 61);
    EXPECT_EQ(slider->maxidotInset(), 15);
    EXPECT_EQ(slider->minidotInset(), 10);
    EXPECT_TRUE(slider->minidotHideHighlight());
}

// Each setValue emits valueChanged exactly once, even when the value is clamped or unchanged, and
// the renderer gets the matching fraction.
TEST(CircularSliderTest, ClampsAndAlwaysSendsValueChanged)
{
    struct Case
    {
        double input;
        double value;
        float fraction;
    };
    // NaN lands on the minimum, and the infinities clamp to the nearer bound like any out-of-range
    // number.
    const Case cases[] = {
        { -5, 0, 0 },
        { 250, 100, 1 },
        { 50, 50, 0.5f },
        { 50, 50, 0.5f }, // unchanged, still an event
        { std::nan(""), 0, 0 },
        { HUGE_VAL, 100, 1 },
        { -HUGE_VAL, 0, 0 },
    };
    auto slider = makeSlider();
    Recorder recorder(slider.get());
    for (const Case &c : cases) {
        // Cleared per case, so an event left over from the previous case cannot hide a missing
        // one.
        recorder.events.clear();
        slider->setValue(c.input);
        EXPECT_EQ(slider->value(), c.value) << c.input;
        // The renderer holds the position as a fraction of the range; 50 in 0..100 gives 0.5.
        EXPECT_FLOAT_EQ(slider->renderer()->value(), c.fraction) << c.input;
        EXPECT_EQ(recorder.events, QStringList { QStringLiteral("changed") }) << c.input;
    }
}

TEST(CircularSliderTest, RangeChangesReadWithoutEvent)
{
    auto slider = makeSlider();
    slider->setMinimumValue(10);
    slider->setMaximumValue(20);
    slider->setNormalizedValue(0.25f);
    EXPECT_DOUBLE_EQ(slider->value(), 12.5);
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.25f);
    Recorder recorder(slider.get());
    slider->setMaximumValue(30);
    EXPECT_DOUBLE_EQ(slider->value(), 15);
    EXPECT_TRUE(recorder.events.isEmpty());

    // An empty range has one position: its start, never 0/0.
    slider->setMinimumValue(7);
    // With the minimum equal to the maximum, every set value lands on 7 and the fraction reads 0.
    slider->setMaximumValue(7);
    slider->setValue(9);
    EXPECT_EQ(slider->value(), 7);
    // Exact comparison: an empty range must give 0, not NaN from a zero-width division.
    EXPECT_EQ(slider->normalizedValue(), 0.0f);
    slider->setNormalizedValue(0.5f);
    EXPECT_EQ(slider->value(), 7);
}

TEST(CircularSliderDeathTest, MinimumAboveMaximumStops)
{
    // The threadsafe style runs each death check in a newly started copy of the test binary
    // instead of forking this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto slider = makeSlider();
    slider->setMinimumValue(5);
    slider->setMaximumValue(1);
    // The setters accept a minimum of 5 above a maximum of 1; the assertion stops the process only
    // once a value is set.
    EXPECT_DEATH(slider->setValue(3), "maximumValue` should be greater then `minimumValue");
    slider->setMaximumValue(std::nan(""));
    // Any comparison with NaN is false, so a NaN maximum trips the same check.
    EXPECT_DEATH(slider->setValue(3), "maximumValue` should be greater then `minimumValue");
}

TEST(CircularSliderDeathTest, KnobMultiplierOrderStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto slider = makeSlider();
    // A middle multiplier of 0.9 trips the knob's multiplier-order check, while 0.8 is accepted
    // and reaches both the middle circle and the glow layer.
    EXPECT_DEATH(slider->setKnobMiddleCircleMultiplier(0.9), "innerCircleMultiplier < middleCircleMultiplier");
    slider->setKnobMiddleCircleMultiplier(0.8);
    EXPECT_DOUBLE_EQ(slider->renderer()->knobView()->middleCircle().multiplier(), 0.8);
    EXPECT_DOUBLE_EQ(slider->renderer()->knobView()->glowCircleLayer().multiplier(), 0.8);
}

// A drag moves the value by the angle travelled, not to the touched angle, and its direction
// follows isClockwise.
TEST(CircularSliderTest, DragsTurnTheValue)
{
    struct Case
    {
        bool clockwise;
        double from, to;
        float expected; // fraction after starting at 0.5
    };
    const Case cases[] = {
        { true, 270, 297, 0.6f },
        { true, 270, 243, 0.4f },
        // Anticlockwise the span from 135 to 45 degrees is 90: 27 degrees are 0.3.
        { false, 270, 297, 0.2f },
        { false, 270, 243, 0.8f },
    };
    // Each case gets a fresh slider, so direction and position do not carry over.
    for (const Case &c : cases) {
        auto slider = makeSlider();
        slider->setIsClockwise(c.clockwise);
        slider->setNormalizedValue(0.5f);
        Recorder recorder(slider.get());
        slider->touchesBegan({ at(*slider, c.from) });
        // Clockwise, 270 to 297 degrees is 27 of the 270-degree arc, so 0.1: 0.5 becomes 0.6.
        // Anticlockwise, the same move is 0.3 of the 90-degree arc, taken away, so 0.5 becomes
        // 0.2.
        slider->touchesMoved({ at(*slider, c.to) });
        slider->touchesEnded({});
        // The tolerance absorbs rounding in the angles that at produces.
        EXPECT_NEAR(slider->renderer()->value(), c.expected, 1e-4) << c.clockwise << " " << c.to;
        EXPECT_EQ(recorder.events,
            (QStringList { QStringLiteral("begin"), QStringLiteral("changed"), QStringLiteral("end") }));
    }
}

// Empty touch lists are ignored entirely: no signals at all, not even begin.
TEST(CircularSliderTest, TouchWithoutMoveAndEmptyTouches)
{
    auto slider = makeSlider();
    slider->setValue(30);
    Recorder recorder(slider.get());
    slider->touchesBegan({});
    slider->touchesMoved({});
    EXPECT_TRUE(recorder.events.isEmpty());
    // A touch on the knob never makes the value jump to the touched angle.
    slider->touchesBegan({ at(*slider, 0) });
    slider->touchesEnded({ at(*slider, 0) });
    // A touch that never moves still brackets an edit with begin and end, but sends no changed.
    EXPECT_EQ(recorder.events, (QStringList { QStringLiteral("begin"), QStringLiteral("end") }));
    EXPECT_NEAR(slider->value(), 30, 1e-5);
}

// Angles jump from 359 to 1 as the touch crosses 0 degrees; that step is dropped rather than read
// as a turn of almost a full circle.
TEST(CircularSliderTest, SeamIsIgnoredAndEndsHold)
{
    auto slider = makeSlider();
    slider->setNormalizedValue(0.5f);
    slider->touchesBegan({ at(*slider, 359) });
    slider->touchesMoved({ at(*slider, 1) }); // across the seam: dropped
    EXPECT_FLOAT_EQ(slider->renderer()->value(), 0.5f);
    // The dropped step still moves the reference point, so 1 to 28 degrees is 27 degrees, a step
    // of 0.1 from 0.5.
    slider->touchesMoved({ at(*slider, 28) }); // measured from 1 degree
    EXPECT_NEAR(slider->renderer()->value(), 0.6f, 1e-4);

    // Past the end the fraction holds at 1, and turning back moves it at once.
    slider->setNormalizedValue(0.95f);
    slider->touchesBegan({ at(*slider, 100) });
    // 0.95 plus 27/270 = 1.05, clamped to 1.
    slider->touchesMoved({ at(*slider, 127) });
    EXPECT_FLOAT_EQ(slider->renderer()->value(), 1.0f);
    slider->touchesMoved({ at(*slider, 100) });
    // The overshoot is not stored: turning 27 degrees back from 1 gives 0.9 at once.
    EXPECT_NEAR(slider->renderer()->value(), 0.9f, 1e-4);
    // Dragging below the start holds at 0.
    slider->setValue(0);
    // The touch carries on from its last point, 100 degrees; moving back to 50 would push the
    // fraction below 0, so it holds at 0.
    slider->touchesMoved({ at(*slider, 50) });
    EXPECT_FLOAT_EQ(slider->renderer()->value(), 0.0f);
}

// Left-button press, move and release stand in for touchesBegan, touchesMoved and touchesEnded,
// giving the same 0.5 to 0.6 result and the same signals as the first drag case.
TEST(CircularSliderTest, MouseDrivesTheTouches)
{
    auto slider = makeSlider();
    slider->setNormalizedValue(0.5f);
    Recorder recorder(slider.get());
    const QPointF start = at(*slider, 270);
    const QPointF end = at(*slider, 297);
    QMouseEvent press(QEvent::MouseButtonPress, start, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider.get(), &press);
    // The move's button is NoButton, while the held left button goes in the buttons argument, as
    // with a real drag.
    QMouseEvent move(QEvent::MouseMove, end, end, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider.get(), &move);
    QMouseEvent release(QEvent::MouseButtonRelease, end, end, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(slider.get(), &release);
    EXPECT_NEAR(slider->renderer()->value(), 0.6f, 1e-4);
    EXPECT_EQ(
        recorder.events, (QStringList { QStringLiteral("begin"), QStringLiteral("changed"), QStringLiteral("end") }));
}

TEST(CircularSliderTest, ValueText)
{
    struct Case
    {
        double minimum, maximum;
        qint64 places;
        double value;
        QString text;
    };
    const Case cases[] = {
        { 0, 100, 0, 0, QStringLiteral("MIN") }, { 0, 100, 0, 100, QStringLiteral("MAX") },
        { 0, 100, 0, 42.7, QStringLiteral("42") }, { 0, 100, 0, 99.99, QStringLiteral("99") },
        { 0, 100, 0, 0.5, QStringLiteral("0.50") }, { 0, 100, 0, 0.004, QStringLiteral("MIN") },
        { 0, 100, 1, 0.5, QStringLiteral("0.5") }, { 0, 100, 1, 42.75, QStringLiteral("42.7") },
        { -50, 50, 0, -0.5, QStringLiteral("-0.50") }, { -50, 50, 0, -50, QStringLiteral("MIN") },
        { 0, 100, -3, 42.7, QStringLiteral("42") }, // negative places read as none
    };
    for (const Case &c : cases) {
        auto slider = makeSlider();
        slider->setMinimumValue(c.minimum);
        slider->setMaximumValue(c.maximum);
        slider->setLabelDecimalPlaces(c.places);
        slider->setValue(c.value);
        EXPECT_EQ(text(*slider), c.text) << c.value;
    }
}

TEST(CircularSliderTest, TypedInput)
{
    struct Case
    {
        QString typed;
        double value;
        QString text;
        QStringList events;
    };
    // A taken value emits changed and then end, with no begin, because typing is not a touch edit.
    const QStringList taken { QStringLiteral("changed"), QStringLiteral("end") };
    // Only plain integers are taken, and they are clamped to the range. Decimals, exponents, NaN,
    // empty text, letters and integers too large to fit are refused; the value stays 20, the text
    // goes back to 20 and nothing is emitted.
    const Case cases[] = {
        { QStringLiteral("37"), 37, QStringLiteral("37"), taken },
        { QStringLiteral("250"), 100, QStringLiteral("MAX"), taken },
        { QStringLiteral("-5"), 0, QStringLiteral("MIN"), taken },
        { QStringLiteral("99999999999999999999999"), 20, QStringLiteral("20"), {} },
        { QStringLiteral("12.5"), 20, QStringLiteral("20"), {} },
        { QString(), 20, QStringLiteral("20"), {} },
        { QStringLiteral("abc"), 20, QStringLiteral("20"), {} },
        { QStringLiteral("nan"), 20, QStringLiteral("20"), {} },
        { QStringLiteral("1e3"), 20, QStringLiteral("20"), {} },
    };
    for (const Case &c : cases) {
        auto slider = makeSlider();
        slider->setValue(20);
        Recorder recorder(slider.get());
        QLineEdit *field = slider->renderer()->textField();
        field->setText(c.typed);
        // Return is what commits the typed text; setText alone does not.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_NEAR(slider->value(), c.value, 1e-5) << c.typed.toStdString();
        EXPECT_EQ(text(*slider), c.text) << c.typed.toStdString();
        EXPECT_EQ(recorder.events, c.events) << c.typed.toStdString();
    }
}

// The pointer centres in the cases lie about 39.95 from the centre (100, 100). At 0 the pointer
// sits 28.248 left and 28.248 down, on the 135-degree start; at 0.5 it sits straight above.
TEST(CircularSliderTest, PointerAndTextFieldLayout)
{
    auto slider = makeSlider();
    PointerView *pointer = slider->renderer()->pointerView();
    struct Case
    {
        float fraction;
        QPointF centre;
    };
    const Case cases[] = {
        { 0, { 71.752, 128.248 } },
        { 0.5f, { 100, 60.05 } },
        { 1, { 128.248, 128.248 } },
    };
    for (const Case &c : cases) {
        slider->setNormalizedValue(c.fraction);
        // The pointer's size stays the same whatever the value; only its position moves.
        EXPECT_NEAR(pointer->frameF().width(), 8.1, 1e-9);
        EXPECT_NEAR(pointer->frameF().center().x(), c.centre.x(), 1e-3) << c.fraction;
        EXPECT_NEAR(pointer->frameF().center().y(), c.centre.y(), 1e-3) << c.fraction;
    }
    QLineEdit *field = slider->renderer()->textField();
    EXPECT_EQ(field->geometry(), QRect(57, 87, 86, 27)); // (56.8, 86.5, 86.4, 27) on whole pixels
    slider->setTextFontSizeMultiplier(2);
    slider->layoutSubviews();
    // The field height scales with the multiplier (27 × 2 = 54), but 0.1 gives 11 rather than 2.7,
    // so it does not shrink in proportion that far.
    EXPECT_EQ(field->height(), 54);
    slider->setTextFontSizeMultiplier(0.1);
    slider->layoutSubviews();
    EXPECT_EQ(field->height(), 11);
    slider->setTextIsHidden(true);
    slider->layoutSubviews();
    // Hiding takes effect on layout, which is why layoutSubviews is called before the check.
    EXPECT_TRUE(field->isHidden());

    // Start angle -45 reads back as 315 and moves the pointer at the next refresh;
    // only the mini ring follows it.
    slider->setStartAngle(-45);
    // Angles are stored normalised into 0..360, so -45 reads back as 315.
    EXPECT_DOUBLE_EQ(slider->startAngle(), 315);
    EXPECT_DOUBLE_EQ(toDegree(slider->renderer()->miniDotView()->startAngle()), 315);
    EXPECT_DOUBLE_EQ(toDegree(slider->renderer()->maxiDotView()->startAngle()), 135);
}

// Slider setters forward to the renderer's subviews; these checks fix which slider colour reaches
// which gradient stop.
TEST(CircularSliderTest, ForwardingProperties)
{
    auto slider = makeSlider();
    Renderer *r = slider->renderer();
    slider->setMaxidotCount(4);
    // A count of 4 reads back as 5, while 7 is kept as it is; 10 000 later reads back as 10 001.
    EXPECT_EQ(slider->maxidotCount(), 5);
    EXPECT_EQ(r->miniDotView()->maxiDotCount(), 5);
    EXPECT_EQ(r->maxiDotView()->dots().size(), 5u);
    // 25 mini dots = (5 − 1) × 6 + 1.
    EXPECT_EQ(r->miniDotView()->dots().size(), 25u);
    slider->setMaxidotCount(7);
    EXPECT_EQ(slider->maxidotCount(), 7);

    slider->setMinidotHideHighlight(false);
    EXPECT_FALSE(slider->minidotHideHighlight());
    // The highlight colour reads white before any is set.
    EXPECT_EQ(slider->minidotHighlightColor(), QColor(Qt::white));
    slider->setHighlightColor(Qt::yellow);
    slider->setMinidotHideHighlight(true);
    EXPECT_TRUE(slider->minidotHideHighlight());
    // One highlight colour reaches the mini ring, the maxi ring and the knob.
    EXPECT_EQ(r->miniDotView()->highlightColor(), QColor(Qt::yellow));
    EXPECT_EQ(r->maxiDotView()->highlightColor(), QColor(Qt::yellow));
    EXPECT_EQ(r->knobView()->highlightColor(), QColor(Qt::yellow));

    slider->setColor4(Qt::green);
    // Colour 4 becomes the pointer's first colour and the inner circle's second gradient stop.
    EXPECT_EQ(r->pointerView()->color1(), QColor(Qt::green));
    EXPECT_EQ(r->knobView()->innerCircle().colors().at(1), QColor(Qt::green));
    slider->setColor2(Qt::cyan);
    // Colour 2 becomes the outer circle's second stop and the first stop of both the middle and
    // inner circles.
    EXPECT_EQ(r->knobView()->outerCircle().colors().at(1), QColor(Qt::cyan));
    EXPECT_EQ(r->knobView()->middleCircle().colors().at(0), QColor(Qt::cyan));
    EXPECT_EQ(r->knobView()->innerCircle().colors().at(0), QColor(Qt::cyan));
    slider->setMaxidotOnColor(Qt::magenta);
    EXPECT_EQ(r->knobView()->onColor(), QColor(Qt::magenta));
    // Setting the on colour also gives the glow circle's second stop an alpha of 0.7.
    EXPECT_NEAR(r->knobView()->glowCircleLayer().colors().at(1).alphaF(), 0.7f, 1e-3);

    slider->setKnobOuterCircleMultiplier(0.9);
    // On the 200 side slider, 0.9 × 100 = 90 for both rings.
    EXPECT_DOUBLE_EQ(*r->maxiDotView()->outerCircleRadius(), 90);
    EXPECT_DOUBLE_EQ(*r->miniDotView()->outerCircleRadius(), 90);
    slider->setMinidotCountPerSegment(3);
    // 19 mini dots = (7 − 1) × 3 + 1.
    EXPECT_EQ(r->miniDotView()->dots().size(), 19u);
    slider->setMaxidotViewIsHidden(true);
    slider->setMinidotViewIsHidden(true);
    EXPECT_TRUE(slider->maxidotViewIsHidden());
    EXPECT_TRUE(slider->minidotViewIsHidden());

    // Settable by name, as a screen's set-up does.
    EXPECT_TRUE(slider->setProperty("pointerSizeMultiplier", 0.3));
    EXPECT_DOUBLE_EQ(r->pointerViewMultiplier(), 0.3);
    EXPECT_TRUE(slider->setProperty("normalizedValue", 0.25f));
    // 0.25 of the default 0..100 range.
    EXPECT_DOUBLE_EQ(slider->value(), 25);
}

TEST(DotViewTest, LightsDotsAndRedZone)
{
    // Tested on its own, a ring needs geometry, an outer radius and a layout before its dots have
    // frames.
    DotView ring(DotType::maxi, true, toRadian(135.0), toRadian(45.0));
    ring.resize(200, 200);
    ring.setRingGeometry(QPointF(100, 100), 200);
    ring.setOuterCircleRadius(86);
    ring.layoutSubviews();
    EXPECT_NEAR(ring.dotRadius(), 2.043, 1e-3);
    // The expected sum is the dot radius plus the 86 outer radius plus the 15 maxi inset, which is
    // where the first dot's outer edge sits.
    EXPECT_NEAR(ring.dots()[0].frame().width() / 2 + 86 + 15, 103.043, 1e-3);

    ring.update(0.5f);
    // 0.5 over 11 dots, indexed 0 to 10, gives current index 5.
    EXPECT_EQ(ring.currentIndex(), 5);
    for (size_t i = 0; i < ring.dots().size(); ++i)
        EXPECT_EQ(ring.dots()[i].color(), i <= 5 ? ring.onColor() : ring.offColor()) << i;

    ring.update(1.0f);
    const auto &dots = ring.dots();
    // At 1.0 the last three dots form the red zone: index 8 keeps the on hue, index 9 is between
    // the two, and index 10 reaches red, hue 0.
    EXPECT_EQ(dots[7].color(), ring.onColor());
    EXPECT_NEAR(dots[8].color().hsvHueF(), ring.onColor().hsvHueF(), 0.01);
    EXPECT_NEAR(dots[9].color().hsvHueF(), 0.767, 0.01);
    EXPECT_EQ(dots[10].color().hsvHue(), 0); // red

    // A mini ring ignores values and leaves every multiple of its segment unplaced.
    DotView mini(DotType::mini, true, toRadian(135.0), toRadian(45.0));
    mini.setRingGeometry(QPointF(100, 100), 200);
    mini.setOuterCircleRadius(86);
    mini.layoutSubviews();
    mini.update(1.0f);
    // A mini ring gets 61 dots even without a resize, since only ring geometry places them.
    EXPECT_EQ(mini.dots().size(), 61u);
    // Index 6 falls on a segment boundary, so its frame stays empty; index 7 is placed.
    EXPECT_TRUE(mini.dots()[6].frame().isEmpty());
    EXPECT_FALSE(mini.dots()[7].frame().isEmpty());
    // Even at 1.0 no mini dot is lit.
    for (const DotLayer &dot : mini.dots())
        EXPECT_EQ(dot.color(), mini.offColor());
}

TEST(DotViewTest, SmallRingsDoNotDivideByZero)
{
    // 144 degrees: 6 dots, a red zone of 2.
    DotView six(DotType::maxi, true, 0, toRadian(144.0));
    // The dot count and the red-zone size both come from the arc: 144 degrees gives 6 dots and 2
    // red.
    EXPECT_EQ(six.maxiDotCount(), 6);
    EXPECT_EQ(six.maxDotCount(), 2);
    six.setRingGeometry(QPointF(100, 100), 200);
    six.layoutSubviews();
    six.update(1.0f);
    // The last dot still reaches red when the zone is only two dots long.
    EXPECT_EQ(six.dots()[5].color().hsvHue(), 0);

    // 100 degrees: 4 dots with a red zone of one, which keeps the on hue.
    DotView four(DotType::maxi, true, 0, toRadian(100.0));
    EXPECT_EQ(four.maxDotCount(), 1);
    four.setRingGeometry(QPointF(100, 100), 200);
    four.layoutSubviews();
    four.update(1.0f);
    // A one-dot red zone keeps the on hue instead of going red.
    EXPECT_NEAR(four.dots()[3].color().hsvHueF(), four.onColor().hsvHueF(), 0.01);

    // 30 degrees: one dot, no spacing; none at all for 0 and fewer.
    for (int count : { 1, 0, -4 }) {
        DotView ring(DotType::maxi, true, 0, toRadian(30.0));
        ring.setMaxiDotCount(count);
        // resetDots follows each count change here, so the dots list matches the count before
        // layout.
        ring.resetDots();
        ring.setRingGeometry(QPointF(100, 100), 200);
        ring.layoutSubviews();
        ring.update(0.7f);
        // With one dot or none there is no gap to space, and the step reads 0.
        EXPECT_EQ(ring.angleStep(), 0);
        // Zero and negative counts give an empty list.
        EXPECT_EQ(ring.dots().size(), size_t(std::max(count, 0)));
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        // Drawing must also cope with one dot or with none.
        ring.render(&image);
    }
    DotView mini(DotType::mini, true, 0, toRadian(90.0));
    // A per-segment count of zero must still lay out.
    mini.setDotCountPerSegment(0);
    mini.resetDots();
    mini.setRingGeometry(QPointF(100, 100), 200);
    mini.layoutSubviews();
}

QImage grab(CircularSlider &slider)
{
    // The image takes the slider's size, so pixel coordinates match slider coordinates.
    QImage image(slider.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // DrawChildren without DrawWindowBackground paints no background, so the black fill shows
    // wherever nothing is drawn.
    slider.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool near(const QColor &a, const QColor &b, int tolerance = 40)
{
    // Per-channel distance on red, green and blue; alpha is ignored.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// A widget shows nothing outside itself: a slider that keeps its rings inside draws its knob just
// small enough that every dot shows, and a slider with room to spare keeps its full-size knob.
TEST(CircularSliderTest, RingsKeptInsideShowEveryDot)
{
    // Counts placed dots whose frames, moved into slider coordinates, reach outside the slider's
    // rectangle.
    const auto dotsOutside = [](CircularSlider &slider) {
        int outside = 0;
        for (DotView *ring : { slider.renderer()->miniDotView(), slider.renderer()->maxiDotView() }) {
            // Lays out any pending change first, so frames reflect setKeepsRingsInside.
            ring->layoutIfNeeded();
            for (const DotLayer &dot : ring->dots()) {
                // Dot frames are relative to the ring origin, which is itself relative to the ring
                // view's position in the slider.
                const QRectF frame = dot.frame().translated(ring->ringOrigin() + QPointF(ring->pos()));
                // Empty frames are unplaced mini positions and are not counted.
                if (!frame.isEmpty() && !QRectF(slider.rect()).contains(frame))
                    ++outside;
            }
        }
        return outside;
    };
    const struct
    {
        int side;
        bool overhangs;
    } cases[] = { { 150, true }, { 229, true }, { 320, false } };
    for (const auto &c : cases) {
        auto slider = makeSlider(c.side);
        EXPECT_EQ(dotsOutside(*slider) > 0, c.overhangs) << c.side;
        slider->setKeepsRingsInside(true);
        EXPECT_EQ(dotsOutside(*slider), 0) << c.side;
        const QRect knob = slider->renderer()->knobView()->geometry();
        // Keeping rings inside shrinks the knob only when needed, and always about the slider's
        // centre.
        EXPECT_EQ(knob.center(), slider->rect().center()) << c.side;
        if (c.overhangs)
            EXPECT_LT(knob.width(), c.side);
        else
            EXPECT_EQ(knob.width(), c.side);
    }
}

TEST(CircularSliderRenderingTest, DotsPointerAndKnob)
{
    auto slider = makeSlider(300);
    // At the maximum every maxi dot is lit, so the last one is in the red zone.
    slider->setValue(100);
    const QImage image = grab(*slider);
    DotView *maxi = slider->renderer()->maxiDotView();
    const auto dotCentre
        = [&](int i) { return (maxi->dots()[size_t(i)].frame().center() + maxi->ringOrigin()).toPoint(); };
    // Lit dots in the on colour, the last of the red zone red.
    EXPECT_TRUE(near(image.pixelColor(dotCentre(0)), SliderConstants::dotBlueColor()))
        << image.pixelColor(dotCentre(0)).name().toStdString();
    // Red gets a wider tolerance of 70, since the rendered dot is not a flat colour at its centre.
    EXPECT_TRUE(near(image.pixelColor(dotCentre(10)), QColor(Qt::red), 70))
        << image.pixelColor(dotCentre(10)).name().toStdString();

    slider->setValue(0);
    const QImage low = grab(*slider);
    EXPECT_TRUE(near(low.pixelColor(dotCentre(0)), SliderConstants::dotBlueColor()));
    // At 0 the first dot is still lit, because lighting includes the current index; the last dot
    // is gray.
    EXPECT_TRUE(near(low.pixelColor(dotCentre(10)), SliderConstants::dotGrayColor()))
        << low.pixelColor(dotCentre(10)).name().toStdString();

    // The pointer sits on the inner disc toward the start angle (lower left).
    slider->setNormalizedValue(0.5f);
    const QImage mid = grab(*slider);
    const QPoint pointerCentre = slider->renderer()->pointerView()->frameF().center().toPoint();
    // At 0.5 on the 300 side slider, the pointer sits 65 above the centre.
    EXPECT_EQ(pointerCentre, QPoint(150, 85));
    // The pointer is lighter at its bottom (white) than the inner disc around it.
    EXPECT_GT(mid.pixelColor(pointerCentre + QPoint(0, 3)).lightness(), mid.pixelColor(150, 108).lightness() - 5);

    // The inner disc runs from light at the top left to darker at the bottom right.
    const QColor topLeft = mid.pixelColor(150 - 50, 150 - 50);
    const QColor bottomRight = mid.pixelColor(150 + 50, 150 + 50);
    EXPECT_GT(topLeft.lightness(), bottomRight.lightness());
    // Outside the knob and the rings: the black background.
    EXPECT_EQ(mid.pixelColor(2, 2), QColor(Qt::black));
}

TEST(CircularSliderTest, BadInputDoesNotCrash)
{
    // Zero, one-pixel and very thin sizes must lay out, take a value and draw without failing.
    for (QSize size : { QSize(0, 0), QSize(1, 1), QSize(3, 500) }) {
        auto slider = makeSlider();
        slider->resize(size);
        slider->layoutSubviews();
        slider->setValue(50);
        grab(*slider);
    }
    auto slider = makeSlider();
    // Non-finite and huge angles go through a value change, a touch drag, layout and drawing on
    // the same slider, one after another.
    for (double angle : { std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300 }) {
        slider->setStartAngle(angle);
        slider->setEndAngle(angle);
        slider->setValue(40);
        slider->touchesBegan({ QPointF(10, 10) });
        slider->touchesMoved({ QPointF(190, 10) });
        slider->layoutSubviews();
        grab(*slider);
    }
    slider->setStartAngle(135);
    slider->setEndAngle(45);
    slider->setMaxidotCount(10'000);
    // Even counts read back one higher here too: 10 000 gives 10 001 dots.
    EXPECT_EQ(slider->renderer()->maxiDotView()->dots().size(), 10'001u);
    slider->layoutSubviews();
    slider->setValue(99);
    // A NaN pointer size and an infinite font multiplier must survive layout and drawing.
    slider->setPointerSizeMultiplier(std::nan(""));
    slider->setTextFontSizeMultiplier(HUGE_VAL);
    slider->layoutSubviews();
    grab(*slider);
}

// To screen readers a slider whose value reads as its formatter says (its shown text without one);
// a Tab stop the keys turn, each key a whole edit, as a touch is; a screen reader's setting is one
// too. (Offscreen, Qt passes no accessibility events on: what is read out is the journeys' part.)
TEST(CircularSliderTest, AccessibleAndTurnedByKeys)
{
    auto slider = makeSlider();
    slider->setAccessibleName(QStringLiteral("Volume Level"));
    slider->setValue(42);
    // StrongFocus lets both Tab and a click give the slider the keyboard.
    EXPECT_EQ(slider->focusPolicy(), Qt::StrongFocus);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(slider.get());
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Volume Level"));
    // Without a formatter, the accessible value is the shown text.
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("42"));
    slider->setValueFormatter([](double value) -> QString { return QString::number(value) + QStringLiteral(" %"); });
    // The formatter replaces the shown text only for what is read out.
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("42 %"));

    // Arrow keys step by 1 and Page keys by 10, while Home and End jump to the ends; steps clamp
    // at the ends.
    const struct
    {
        int key;
        double value;
    } rows[] = {
        { Qt::Key_Right, 43 },
        { Qt::Key_Up, 44 },
        { Qt::Key_Left, 43 },
        { Qt::Key_Down, 42 },
        { Qt::Key_PageUp, 52 },
        { Qt::Key_PageDown, 42 },
        { Qt::Key_End, 100 },
        { Qt::Key_Right, 100 }, // no further than the end
        { Qt::Key_Home, 0 },
        { Qt::Key_PageDown, 0 },
    };
    Recorder recorder(slider.get());
    const QStringList edit { QStringLiteral("begin"), QStringLiteral("changed"), QStringLiteral("end") };
    for (const auto &row : rows) {
        recorder.events.clear();
        QTest::keyClick(slider.get(), Qt::Key(row.key));
        EXPECT_NEAR(slider->value(), row.value, 1e-4) << row.key;
        // Every key press is a whole edit, begin, changed and end, even when the value cannot move
        // further.
        EXPECT_EQ(recorder.events, edit) << row.key;
    }
    // With a modifier the key is not the slider's.
    recorder.events.clear();
    // Control with End is left alone: the value and the signals are unchanged.
    QTest::keyClick(slider.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_NEAR(slider->value(), 0, 1e-4);
    EXPECT_TRUE(recorder.events.isEmpty());

    recorder.events.clear();
    ASSERT_TRUE(accessible->valueInterface());
    // A screen reader setting the value is treated as a whole edit, the same as a key press.
    accessible->valueInterface()->setCurrentValue(70.0);
    EXPECT_NEAR(slider->value(), 70, 1e-5);
    EXPECT_EQ(recorder.events, edit);
}

} // namespace
} // namespace tarnik

namespace tarnik {
namespace {

// The user's focus keeps the value shown (a screen reader reads it with the field's name) and
// selects it, so that what is typed replaces it; a window handing the field its focus leaves it be.
TEST(CircularSliderTextFieldTest, OnlyTheUsersFocusSelectsTheText)
{
    auto slider = makeSlider();
    slider->setValue(35);
    slider->show();
    QApplication::setActiveWindow(slider.get());
    QLineEdit *field = slider->renderer()->textField();
    // A window handing over focus neither changes the text nor selects it.
    field->setFocus(Qt::ActiveWindowFocusReason);
    // Deselecting first makes sure any selection seen later comes from the next focus change.
    field->deselect();
    QCoreApplication::processEvents();
    EXPECT_EQ(field->text(), QStringLiteral("35"));
    EXPECT_FALSE(field->hasSelectedText());
    slider->setFocus(Qt::OtherFocusReason);
    // Focus has to leave the field first so the mouse-reason focus is a real change; it selects
    // the whole value.
    field->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(field->text(), QStringLiteral("35"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("35"));
    // Typing replaces the selected text instead of adding to it.
    QTest::keyClicks(field, QStringLiteral("4"));
    EXPECT_EQ(field->text(), QStringLiteral("4"));
    slider->setFocus(Qt::MouseFocusReason); // left without confirming
    // Leaving the field without Return drops what was typed, and the text goes back to the current
    // value.
    EXPECT_EQ(field->text(), QStringLiteral("35"));
    EXPECT_NEAR(slider->value(), 35, 1e-5);
}

} // namespace
} // namespace tarnik

namespace tarnik {
namespace {

// A number taken with Return hands the keyboard back to the slider, which screen readers then read
// with its new value; a number refused does too, with the value as it was, and so does Escape,
// which drops what was typed.
TEST(CircularSliderTextFieldTest, ReturnAndEscapeHandTheKeyboardBackToTheSlider)
{
    // In every row the slider gets the keyboard back; only the Return of a valid number changes
    // the value.
    const struct
    {
        const char *typed;
        Qt::Key key;
        double value;
        const char *shown;
    } rows[] = {
        { "50", Qt::Key_Return, 50, "50" },
        { "abc", Qt::Key_Return, 35, "35" },
        { "50", Qt::Key_Escape, 35, "35" },
    };
    for (const auto &row : rows) {
        // Names the row in any failure message, since the rows differ only in data.
        SCOPED_TRACE(std::string(row.typed) + (row.key == Qt::Key_Escape ? " Escape" : " Return"));
        auto slider = makeSlider();
        slider->setValue(35);
        slider->show();
        QApplication::setActiveWindow(slider.get());
        QLineEdit *field = slider->renderer()->textField();
        // Tab focus reaches the field, and the assertion stops the row if it did not.
        field->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(field->hasFocus());
        // Cleared first, so the typed text is the whole content.
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(row.typed));
        QTest::keyClick(field, row.key);
        // Return, whether the number is taken or refused, and Escape all hand focus back to the
        // slider.
        EXPECT_TRUE(slider->hasFocus());
        EXPECT_NEAR(slider->value(), row.value, 1e-4);
        // Refused or escaped text is replaced by the current value, 35.
        EXPECT_EQ(field->text(), QString::fromLatin1(row.shown));
    }
}

} // namespace
} // namespace tarnik
