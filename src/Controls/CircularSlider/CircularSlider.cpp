/*
 * Wraps a Renderer that keeps the slider's position as a fraction from 0 to 1; value() and
 * setValue map that fraction to and from the range minimumValue to maximumValue. The renderer is
 * made on first use, and most properties pass straight to its knob, pointer, dot-ring and text
 * views. Mouse drags arrive as touches, and angle changes become fraction changes. Keys and
 * assistive tools go through editTo, which clamps the target, announces a change and brackets it
 * with editingDidBegin and editingDidEnd. layoutSubviews can shrink the knob so both dot rings
 * stay within the widget.
 */
#include "Controls/CircularSlider/CircularSlider.h"

#include "Controls/CircularSlider/DotView.h"
#include "Controls/CircularSlider/Geometry.h"
#include "Controls/CircularSlider/KnobView.h"
#include "Controls/CircularSlider/PointerView.h"
#include "Controls/CircularSlider/Renderer.h"
#include "Platform/UI/FatalError.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tarnik {

CircularSlider::CircularSlider(QWidget *parent)
    : QWidget(parent)
{
    AccessibleValue::install();
    setFocusPolicy(Qt::StrongFocus);
    // This creates the renderer through renderer() and sets its fraction to 0.
    setValue(m_minimumValue);
}

CircularSlider::~CircularSlider()
{
    // The renderer's views are children of this widget and go with it.
    m_renderer.reset();
}

Renderer *CircularSlider::renderer() const
{
    // The renderer is made lazily, even from const getters, hence the const_cast; each later call
    // returns the same renderer.
    if (!m_renderer)
        m_renderer = std::make_unique<Renderer>(const_cast<CircularSlider *>(this));
    return m_renderer.get();
}

double CircularSlider::value() const
{
    // E.g. a range of 0 to 100 at fraction 0.25 gives 25.
    return m_minimumValue + (m_maximumValue - m_minimumValue) * double(renderer()->value());
}

void CircularSlider::setValue(double value)
{
    // This also holds when either bound is NaN, since every comparison with NaN is false.
    if (!(m_minimumValue <= m_maximumValue))
        fatalError(QStringLiteral("`maximumValue` should be greater then `minimumValue`."));
    // A NaN value fails the first comparison and becomes the minimum. With a range of 0 to 100,
    // 150 clamps to 100 and gives fraction 1; −5 gives 0.
    double clamped = m_minimumValue <= value ? value : m_minimumValue;
    clamped = clamped < m_maximumValue ? clamped : m_maximumValue;
    const double range = m_maximumValue - m_minimumValue;
    // An empty range has one position, its start; 0/0 would be no position.
    const double fraction = range > 0 && std::isfinite(range) ? (clamped - m_minimumValue) / range : 0.0;
    renderer()->setValue(std::isfinite(fraction) ? float(fraction) : 0.0f);
}

float CircularSlider::normalizedValue() const
{
    const double range = m_maximumValue - m_minimumValue;
    // An empty or infinite range reports 0, matching the position setValue gives it.
    if (!(range > 0) || !std::isfinite(range))
        return 0.0f;
    return float((value() - m_minimumValue) / range);
}

void CircularSlider::setNormalizedValue(float fraction)
{
    // Fractions outside 0 to 1 are clamped by setValue, so 1.5 gives the maximum.
    setValue(m_minimumValue + (m_maximumValue - m_minimumValue) * double(fraction));
}

double CircularSlider::startAngle() const
{
    // The renderer keeps angles in radians; this interface uses degrees.
    return toDegree(renderer()->startAngle());
}

void CircularSlider::setStartAngle(double degrees)
{
    renderer()->setStartAngle(toRadian(degrees));
}

double CircularSlider::endAngle() const
{
    return toDegree(renderer()->endAngle());
}

void CircularSlider::setEndAngle(double degrees)
{
    renderer()->setEndAngle(toRadian(degrees));
}

bool CircularSlider::isClockwise() const
{
    return renderer()->isClockwise();
}

void CircularSlider::setIsClockwise(bool clockwise)
{
    renderer()->setIsClockwise(clockwise);
}

// Forwarding properties.

QColor CircularSlider::color1() const
{
    return renderer()->knobView()->color1();
}
void CircularSlider::setColor1(const QColor &color)
{
    renderer()->knobView()->setColor1(color);
}
QColor CircularSlider::color2() const
{
    return renderer()->knobView()->color2();
}
void CircularSlider::setColor2(const QColor &color)
{
    renderer()->knobView()->setColor2(color);
}
QColor CircularSlider::color3() const
{
    return renderer()->knobView()->color3();
}
void CircularSlider::setColor3(const QColor &color)
{
    renderer()->knobView()->setColor3(color);
}
QColor CircularSlider::color4() const
{
    return renderer()->knobView()->color4();
}

void CircularSlider::setColor4(const QColor &color)
{
    // The pointer's first colour follows this one. A later setPointerColor1 overrides it, and an
    // earlier one is overwritten.
    renderer()->knobView()->setColor4(color);
    renderer()->pointerView()->setColor1(color);
}

QColor CircularSlider::highlightColor() const
{
    return renderer()->knobView()->highlightColor();
}

void CircularSlider::setHighlightColor(const QColor &color)
{
    // One colour goes to the knob, both dot rings and the label's shadow. The shadow set here
    // (opacity 1, offset 0.5 by 0.5, radius 0) replaces one set by setLabelShadow. The mini ring's
    // highlight is set as well, so minidotHideHighlight() then returns true.
    Renderer *r = renderer();
    r->knobView()->setHighlightColor(color);
    r->maxiDotView()->setHighlightColor(color);
    r->miniDotView()->setHighlightColor(color);
    r->setTextShadow(color, 1.0f, QSizeF(0.5, 0.5), 0);
}

double CircularSlider::knobOuterCircleMultiplier() const
{
    return renderer()->knobView()->outerCircleMultiplier();
}

void CircularSlider::setKnobOuterCircleMultiplier(double multiplier)
{
    Renderer *r = renderer();
    r->knobView()->setOuterCircleMultiplier(multiplier);
    // The radius comes from the width at this call: width 200 and multiplier 0.8 give 80 for both
    // rings.
    const double radius = width() * 0.5 * multiplier;
    r->miniDotView()->setOuterCircleRadius(radius);
    r->maxiDotView()->setOuterCircleRadius(radius);
}

double CircularSlider::knobMiddleCircleMultiplier() const
{
    return renderer()->knobView()->middleCircleMultiplier();
}
void CircularSlider::setKnobMiddleCircleMultiplier(double m)
{
    renderer()->knobView()->setMiddleCircleMultiplier(m);
}
double CircularSlider::knobInnerCircleMultiplier() const
{
    return renderer()->knobView()->innerCircleMultiplier();
}
void CircularSlider::setKnobInnerCircleMultiplier(double m)
{
    renderer()->knobView()->setInnerCircleMultiplier(m);
}
float CircularSlider::knobShadowOpacity() const
{
    return renderer()->knobView()->knobShadowOpacity();
}
void CircularSlider::setKnobShadowOpacity(float opacity)
{
    renderer()->knobView()->setKnobShadowOpacity(opacity);
}
double CircularSlider::pointerDistanceFromInnerCircleEdge() const
{
    return renderer()->pointerViewDistanceFromEdge();
}
void CircularSlider::setPointerDistanceFromInnerCircleEdge(double d)
{
    renderer()->setPointerViewDistanceFromEdge(d);
}
double CircularSlider::pointerSizeMultiplier() const
{
    return renderer()->pointerViewMultiplier();
}
void CircularSlider::setPointerSizeMultiplier(double m)
{
    renderer()->setPointerViewMultiplier(m);
}
QColor CircularSlider::pointerColor1() const
{
    return renderer()->pointerView()->color1();
}
void CircularSlider::setPointerColor1(const QColor &color)
{
    renderer()->pointerView()->setColor1(color);
}
QColor CircularSlider::pointerColor2() const
{
    return renderer()->pointerView()->color2();
}
void CircularSlider::setPointerColor2(const QColor &color)
{
    renderer()->pointerView()->setColor2(color);
}
bool CircularSlider::textIsHidden() const
{
    return renderer()->textFieldIsHidden();
}
void CircularSlider::setTextIsHidden(bool hidden)
{
    renderer()->setTextFieldIsHidden(hidden);
}
double CircularSlider::textFontSizeMultiplier() const
{
    return renderer()->fontSizeMultiplier();
}
void CircularSlider::setTextFontSizeMultiplier(double m)
{
    renderer()->setFontSizeMultiplier(m);
}
QColor CircularSlider::textColor() const
{
    // The label colour lives in the line edit's palette, under the Text role.
    return renderer()->textField()->palette().color(QPalette::Text);
}

void CircularSlider::setTextColor(const QColor &color)
{
    QLineEdit *field = renderer()->textField();
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, color);
    field->setPalette(palette);
}

bool CircularSlider::maxidotViewIsHidden() const
{
    return renderer()->maxiDotView()->isHidden();
}
void CircularSlider::setMaxidotViewIsHidden(bool hidden)
{
    renderer()->maxiDotView()->setHidden(hidden);
}
QColor CircularSlider::maxidotOffColor() const
{
    return renderer()->maxiDotView()->offColor();
}
void CircularSlider::setMaxidotOffColor(const QColor &color)
{
    renderer()->maxiDotView()->setOffColor(color);
}
QColor CircularSlider::maxidotOnColor() const
{
    return renderer()->maxiDotView()->onColor();
}

void CircularSlider::setMaxidotOnColor(const QColor &color)
{
    // The knob takes the same on-colour.
    renderer()->maxiDotView()->setOnColor(color);
    renderer()->knobView()->setOnColor(color);
}

QColor CircularSlider::maxidotMaxColor() const
{
    return renderer()->maxiDotView()->maxColor();
}
void CircularSlider::setMaxidotMaxColor(const QColor &color)
{
    renderer()->maxiDotView()->setMaxColor(color);
}
int CircularSlider::maxidotCount() const
{
    return renderer()->maxiDotView()->maxiDotCount();
}

void CircularSlider::setMaxidotCount(int count)
{
    // Even counts go up by one, so 12 becomes 13. Both rings get the same count and rebuild their
    // dots.
    if (count % 2 == 0 && count < INT_MAX)
        ++count;
    for (DotView *ring : { renderer()->maxiDotView(), renderer()->miniDotView() }) {
        ring->setMaxiDotCount(count);
        ring->resetDots();
    }
}

double CircularSlider::maxidotRadiusMultiplier() const
{
    return renderer()->maxiDotView()->dotRadiusMultiplier();
}
void CircularSlider::setMaxidotRadiusMultiplier(double m)
{
    renderer()->maxiDotView()->setDotRadiusMultiplier(m);
}
double CircularSlider::maxidotInset() const
{
    return renderer()->maxiDotView()->dotInset();
}
void CircularSlider::setMaxidotInset(double inset)
{
    renderer()->maxiDotView()->setDotInset(inset);
}
int CircularSlider::maxidotMaxDotCount() const
{
    return renderer()->maxiDotView()->maxDotCount();
}
void CircularSlider::setMaxidotMaxDotCount(int count)
{
    renderer()->maxiDotView()->setMaxDotCount(count);
}
bool CircularSlider::minidotViewIsHidden() const
{
    return renderer()->miniDotView()->isHidden();
}
void CircularSlider::setMinidotViewIsHidden(bool hidden)
{
    renderer()->miniDotView()->setHidden(hidden);
}
QColor CircularSlider::minidotColor() const
{
    return renderer()->miniDotView()->offColor();
}
void CircularSlider::setMinidotColor(const QColor &color)
{
    renderer()->miniDotView()->setOffColor(color);
}

QColor CircularSlider::minidotHighlightColor() const
{
    // Returns white when the mini ring has no highlight colour.
    return renderer()->miniDotView()->highlightColor().value_or(QColor(Qt::white));
}

void CircularSlider::setMinidotHighlightColor(const QColor &color)
{
    renderer()->miniDotView()->setHighlightColor(color);
}
int CircularSlider::minidotCountPerSegment() const
{
    return renderer()->miniDotView()->dotCountPerSegment();
}

void CircularSlider::setMinidotCountPerSegment(int count)
{
    renderer()->miniDotView()->setDotCountPerSegment(count);
    // The dots are rebuilt for the new count.
    renderer()->miniDotView()->resetDots();
}

double CircularSlider::minidotRadiusMultiplier() const
{
    return renderer()->miniDotView()->dotRadiusMultiplier();
}
void CircularSlider::setMinidotRadiusMultiplier(double m)
{
    renderer()->miniDotView()->setDotRadiusMultiplier(m);
}
double CircularSlider::minidotInset() const
{
    return renderer()->miniDotView()->dotInset();
}
void CircularSlider::setMinidotInset(double inset)
{
    renderer()->miniDotView()->setDotInset(inset);
}
bool CircularSlider::minidotHideHighlight() const
{
    // Returns true whenever a highlight colour is set on the mini ring.
    return renderer()->miniDotView()->highlightColor().has_value();
}

void CircularSlider::setMinidotHideHighlight(bool hide)
{
    // true gives the mini ring the knob's current highlight colour; false clears it.
    if (hide)
        renderer()->miniDotView()->setHighlightColor(highlightColor());
    else
        renderer()->miniDotView()->setHighlightColor(std::nullopt);
}

void CircularSlider::setLabelFont(const QString &name, const QColor &textColor, double multiplier)
{
    setTextFontSizeMultiplier(multiplier);
    // The font size comes from the height at this call: height 200 and multiplier 0.2 give 40.
    renderer()->setTextFont(name, textColor, height() * multiplier);
}

void CircularSlider::setLabelShadow(const QColor &color, float opacity, QSizeF offset, double radius)
{
    renderer()->setTextShadow(color, opacity, offset, radius);
}

void CircularSlider::setLabelText(const QString &text)
{
    renderer()->textField()->setText(text);
}

void CircularSlider::setKeepsRingsInside(bool keep)
{
    m_keepsRingsInside = keep;
    // Lays out again at once, so the choice takes effect immediately.
    layoutSubviews();
}

void CircularSlider::layoutSubviews()
{
    Renderer *r = renderer();
    const QRectF whole(rect());
    // The rings are first laid out over the whole widget, and the ring sizes read below come from
    // that layout.
    r->layoutViews(whole);
    if (!m_keepsRingsInside || whole.isEmpty())
        return;
    // Each ring reaches inset + (its share of the side) x side from the centre; the knob's side is
    // the largest that keeps every ring within half the widget's shorter side.
    const double side = std::min(whole.width(), whole.height());
    double knob = side;
    for (DotView *ring : { r->miniDotView(), r->maxiDotView() }) {
        // Rings without dots or without an outer radius set no limit.
        if (ring->dots().empty() || !ring->outerCircleRadius())
            continue;
        const double inset = ring->dotInset();
        // Example: side 200, a ring of outer radius 100 with dots of radius 10 and no inset.
        // perSide is (100 + 20) / 200 = 0.6, so knob is (100 − 0) / 0.6 ≈ 166.7.
        const double perSide = (*ring->outerCircleRadius() + 2 * ring->dotRadius()) / side;
        if (perSide > 0)
            knob = std::min(knob, (side / 2 - inset) / perSide);
    }
    // Within half a point of the full side, the first layout stands.
    if (knob >= side - 0.5)
        return;
    // The side is floored to whole points, at least 1: 166.7 becomes 166, laid out as a square
    // centred in the widget.
    knob = std::max(1.0, std::floor(knob));
    r->layoutViews(QRectF(whole.center().x() - knob / 2, whole.center().y() - knob / 2, knob, knob));
}

void CircularSlider::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

double CircularSlider::touchAngle(const QPointF &point) const
{
    const QPointF d = point - QRectF(rect()).center();
    // Widget y grows downwards, so positive angles turn clockwise on screen; atan2 gives −180 to
    // 180.
    return toDegree(std::atan2(d.y(), d.x()));
}

void CircularSlider::touchesBegan(const QList<QPointF> &touches)
{
    if (touches.isEmpty())
        return;
    // The angle that the next move is measured from.
    m_lastTouchAngle = touchAngle(touches.first());
    Q_EMIT editingDidBegin();
}

void CircularSlider::touchesMoved(const QList<QPointF> &touches)
{
    if (touches.isEmpty())
        return;
    const double a = touchAngle(touches.first());
    const double p = m_lastTouchAngle;
    m_lastTouchAngle = a;
    const double span = angleDifferenceInDegree(startAngle(), endAngle(), isClockwise());
    // Example with a 270° span: a 27° move gives 0.1. Crossing the seam from 179° to −179° gives
    // −358 / 270 ≈ −1.33, which is dropped.
    float delta = float((a - p) / span);
    // A finger crossing the 0/360 seam jumps by almost a turn; such a move, or
    // any longer than the whole span, is dropped.
    if (!(std::fabs(delta) < 1.0f))
        return;
    // Counter-clockwise sliders turn the other way, so the step is mirrored.
    if (!isClockwise())
        delta = -delta;
    // The result is clamped to 0 to 1: at 0.95, a step of 0.1 gives 1.
    float f = std::min(renderer()->value() + delta, 1.0f);
    f = f >= 0 ? f : 0;
    const float before = renderer()->value();
    renderer()->setValue(f);
    // Only a move that changed the position is announced, so dragging past an end stays silent.
    if (renderer()->value() != before)
        AccessibleValue::announce(this);
}

void CircularSlider::touchesEnded(const QList<QPointF> &)
{
    Q_EMIT editingDidEnd();
}

void CircularSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Only the left button drives the slider; other buttons go to QWidget.
    touchesBegan({ event->position() });
}

void CircularSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    touchesMoved({ event->position() });
}

void CircularSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    touchesEnded({ event->position() });
}

void CircularSlider::updateAccessibleValue()
{
    // No event is built while no assistive tool is listening.
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(this, value());
    QAccessible::updateAccessibility(&event);
}

QString CircularSlider::accessibleValueText() const
{
    // A formatter, when set, words the value; otherwise the renderer's own text is used.
    return m_formatter ? m_formatter(value()) : renderer()->valueText();
}

void CircularSlider::setAccessibleCurrentValue(double target)
{
    // NaN and infinite targets are ignored.
    if (std::isfinite(target))
        editTo(target);
}

void CircularSlider::editTo(double target)
{
    // A reversed range would make setValue fatal, so the edit is dropped without emitting any
    // signal.
    if (!(m_minimumValue <= m_maximumValue))
        return;
    // The value is compared after setValue clamps it, so a target beyond an end already reached
    // announces nothing.
    const double before = value();
    Q_EMIT editingDidBegin();
    setValue(target);
    // Read out before the end of the edit, which may put up an alert that takes the focus.
    if (value() != before)
        AccessibleValue::announce(this);
    Q_EMIT editingDidEnd();
}

void CircularSlider::keyPressEvent(QKeyEvent *event)
{
    const double range = m_maximumValue - m_minimumValue;
    // The small step is a hundredth of the range and the large step a tenth: 1 and 10 for 0 to
    // 100. A disabled widget or a reversed range yields no target.
    const std::optional<double> target = isEnabled() && m_minimumValue <= m_maximumValue
        ? AccessibleValue::keyTarget(event, value(), m_minimumValue, m_maximumValue, range / 100, range / 10)
        : std::nullopt;
    if (!target) {
        // Keys without a target go on to QWidget.
        QWidget::keyPressEvent(event);
        return;
    }
    // The key is accepted so it does not reach the parent.
    event->accept();
    editTo(*target);
}

void CircularSlider::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Repaints so the focus ring appears or disappears.
    update();
}

void CircularSlider::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void CircularSlider::paintEvent(QPaintEvent *)
{
    // Without focus, this widget draws nothing of its own.
    if (!hasFocus())
        return;
    // Where the keyboard is: a ring in the system's highlight at the edge, outside the knob.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2.0));
    painter.setBrush(Qt::NoBrush);
    // Inset by 1 so the 2-point pen stays inside the widget, with corners of radius 12.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
}

} // namespace tarnik
