#include "Platform/UI/Slider.h"

#include "Platform/Dispatch.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace tarnik {

namespace {

// The toolkit's own thumb: a white disc with a hairline and a soft shadow.
constexpr double kDefaultThumb = 22.0;
// Room between a value image and the track.
constexpr double kImageGap = 8.0;

} // namespace

Slider::Slider(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    AccessibleValue::install();
    setRange(0, kSteps);
    setPageStep(kSteps / 20);
    setSingleStep(kSteps / 100);
    setFocusPolicy(Qt::NoFocus);
    // An interface Qt made while this was still a plain slider goes, so the slider's own is made
    // when asked.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(this); made && !made->valueInterface())
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

QString Slider::valueText() const
{
    return m_formatter ? m_formatter(sliderPosition()) : QString::number(sliderPosition());
}

void Slider::moveThumb(int position)
{
    const int before = sliderPosition();
    setSliderPosition(position);
    if (sliderPosition() != before)
        AccessibleValue::announce(this);
}

void Slider::setAccessibleCurrentValue(double value)
{
    endKeyEdit();
    if (isSliderDown() || !std::isfinite(value))
        return; // the pointer holds the thumb
    setSliderDown(true);
    moveThumb(int(std::lround(std::clamp(value, double(minimum()), double(maximum())))));
    setSliderDown(false);
}

void Slider::setFraction(double fraction)
{
    if (!std::isfinite(fraction))
        fraction = 0.0;
    setValue(minimum() + int(std::lround(std::clamp(fraction, 0.0, 1.0) * (maximum() - minimum()))));
}

void Slider::setThumbImage(const std::optional<QImage> &image)
{
    m_thumb = image;
    m_thumbCapInset.reset();
    update();
}

void Slider::setThumbCapInset(std::optional<double> inset)
{
    m_thumbCapInset = inset;
    update();
}

void Slider::setMinimumTrackTintColor(const QColor &color)
{
    m_minimumTrackTint = color;
    update();
}

void Slider::setMaximumTrackTintColor(const QColor &color)
{
    m_maximumTrackTint = color;
    update();
}

void Slider::setMinimumValueImage(const QImage &image)
{
    m_minimumValueImage = image;
    update();
}

void Slider::setMaximumValueImage(const QImage &image)
{
    m_maximumValueImage = image;
    update();
}

void Slider::setTrackHeight(double height)
{
    m_trackHeight = std::max(0.0, height);
    update();
}

QSizeF Slider::thumbSize() const
{
    if (!m_thumb)
        return { kDefaultThumb, kDefaultThumb };
    return m_thumb->isNull() ? QSizeF(0, 0) : m_thumb->deviceIndependentSize();
}

QRectF Slider::trackRect() const
{
    double left = 0.0;
    double right = width();
    if (!m_minimumValueImage.isNull())
        left += m_minimumValueImage.deviceIndependentSize().width() + kImageGap;
    if (!m_maximumValueImage.isNull())
        right -= m_maximumValueImage.deviceIndependentSize().width() + kImageGap;
    return QRectF(left, (height() - m_trackHeight) / 2.0, std::max(0.0, right - left), m_trackHeight);
}

double Slider::thumbCentre(double fraction) const
{
    const QRectF track = trackRect();
    const double inset = std::min(thumbSize().width() / 2.0, track.width() / 2.0);
    return track.left() + inset + std::max(0.0, track.width() - 2 * inset) * fraction;
}

QRectF Slider::thumbRect() const
{
    const QSizeF size = thumbSize();
    const double x = thumbCentre(positionFraction());
    return QRectF(x - size.width() / 2.0, (height() - size.height()) / 2.0, size.width(), size.height());
}

int Slider::valueAt(double x) const
{
    const QRectF track = trackRect();
    const double inset = std::min(thumbSize().width() / 2.0, track.width() / 2.0);
    const double span = std::max(1.0, track.width() - 2 * inset);
    const double fraction = std::clamp((x - track.left() - inset) / span, 0.0, 1.0);
    return minimum() + int(std::lround(fraction * (maximum() - minimum())));
}

void Slider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The pointer takes the thumb from a key's edit: that edit ends first, as its own.
    endKeyEdit();
    setSliderDown(true);
    moveThumb(valueAt(event->position().x()));
    event->accept();
}

void Slider::mouseMoveEvent(QMouseEvent *event)
{
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    moveThumb(valueAt(event->position().x()));
    event->accept();
}

void Slider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isSliderDown() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    moveThumb(valueAt(event->position().x()));
    setSliderDown(false);
    event->accept();
}

std::optional<int> Slider::keyTarget(const QKeyEvent *event, int from) const
{
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return std::nullopt;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        return std::max(minimum(), from - singleStep());
    case Qt::Key_Right:
    case Qt::Key_Up:
        return std::min(maximum(), from + singleStep());
    case Qt::Key_PageDown:
        return std::max(minimum(), from - pageStep());
    case Qt::Key_PageUp:
        return std::min(maximum(), from + pageStep());
    case Qt::Key_Home:
        return minimum();
    case Qt::Key_End:
        return maximum();
    default:
        return std::nullopt;
    }
}

void Slider::keyPressEvent(QKeyEvent *event)
{
    if (!keyTarget(event, sliderPosition()) || !isEnabled()) {
        // Not QSlider's own handling, which would move the value without an edit (no seek).
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (m_pendingRelease) {
        // The press of a held key's repeat carries its release's timestamp; any other press
        // comes after the key was really let go.
        const bool repeat = event->isAutoRepeat()
            || (event->timestamp() != 0 && event->timestamp() == *m_pendingRelease && event->key() == m_editKey);
        m_pendingRelease.reset();
        if (!repeat)
            endKeyEdit();
    }
    // A drag by the pointer owns the thumb; the keys wait for it to end.
    if (isSliderDown() && !m_editKey)
        return;
    if (!m_editKey) {
        m_editKey = event->key();
        setSliderDown(true);
    }
    // From where the thumb stands once picked up: the owner may have moved it there.
    moveThumb(*keyTarget(event, sliderPosition()));
}

void Slider::keyReleaseEvent(QKeyEvent *event)
{
    // A held key repeats as releases and presses marked as repeats, but not every repeat's
    // release is marked: one that is not ends the edit only if no press follows it soon.
    if (m_editKey && !event->isAutoRepeat() && keyTarget(event, sliderPosition())) {
        event->accept();
        m_pendingRelease = event->timestamp();
        const quint64 count = ++m_releaseCount;
        const QPointer<Slider> self(this);
        Dispatch::mainAfter(kReleaseGrace, [self, count] {
            if (self && self->m_pendingRelease && self->m_releaseCount == count)
                self->endKeyEdit();
        });
        return;
    }
    QSlider::keyReleaseEvent(event);
}

void Slider::endKeyEdit()
{
    m_pendingRelease.reset();
    ++m_releaseCount;
    if (!m_editKey)
        return;
    // Still a key's edit while the owner hears that it ended.
    setSliderDown(false);
    m_editKey.reset();
}

void Slider::focusInEvent(QFocusEvent *event)
{
    QSlider::focusInEvent(event);
    update();
}

void Slider::focusOutEvent(QFocusEvent *event)
{
    // The key's release goes to whatever has the focus now: the edit ends here.
    endKeyEdit();
    QSlider::focusOutEvent(event);
    update();
}

void Slider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto drawCentred = [&](const QImage &image, double x) {
        const QSizeF s = image.deviceIndependentSize();
        p.drawImage(QRectF(x, (height() - s.height()) / 2.0, s.width(), s.height()), image);
    };
    if (!m_minimumValueImage.isNull())
        drawCentred(m_minimumValueImage, 0.0);
    if (!m_maximumValueImage.isNull())
        drawCentred(m_maximumValueImage, width() - m_maximumValueImage.deviceIndependentSize().width());

    const QRectF track = trackRect();
    const double x = thumbCentre(positionFraction());
    const double r = m_trackHeight / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(m_maximumTrackTint);
    p.drawRoundedRect(track, r, r);
    p.setBrush(m_minimumTrackTint);
    p.drawRoundedRect(QRectF(track.left(), track.top(), std::max(0.0, x - track.left()), track.height()), r, r);

    const QRectF thumb = thumbRect();
    if (hasFocus()) {
        // Where the keyboard is: a ring in the system's highlight around the thumb (or, with no
        // thumb, around the track).
        const QRectF around = (thumb.isEmpty() ? track : thumb).adjusted(-3, -3, 3, 3);
        const double radius = std::min(around.width(), around.height()) / 2.0;
        p.save();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette().color(QPalette::Highlight), 2.0));
        p.drawRoundedRect(around.intersected(QRectF(rect()).adjusted(1, 1, -1, -1)), radius, radius);
        p.restore();
    }
    if (thumb.isEmpty())
        return;
    if (m_thumb) {
        p.drawImage(thumb, *m_thumb);
        return;
    }
    p.setBrush(QColor(0, 0, 0, 30));
    p.drawEllipse(thumb.translated(0, 1.5));
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    p.drawEllipse(thumb.adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace tarnik
