/*
 * The start or end handle of a trim range: it places itself at its rest frame shifted sideways by
 * the rounded translation and paints a bar with a grip. As a keyboard and screen-reader slider, it
 * turns keys and set values into moveRequested signals. request() never changes the time itself;
 * setTime() must give it a time and a room before keys can move it.
 */
#include "Tools/TrimmerHandleView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace tarnik {

TrimmerHandleView::TrimmerHandleView(QWidget *parent)
    : QWidget(parent)
    , m_tint(Qt::gray)
{
    AccessibleValue::install();
    setCursor(Qt::SizeHorCursor);
    // A Tab stop; a click leaves the focus where it was (the pointer drags it instead).
    setFocusPolicy(Qt::TabFocus);
}

void TrimmerHandleView::setTintColor(const QColor &color)
{
    m_tint = color;
    update();
}

void TrimmerHandleView::setRestFrame(const QRect &frame)
{
    m_restFrame = frame;
    place();
}

void TrimmerHandleView::setTranslation(double dx)
{
    m_translation = std::isfinite(dx) ? dx : 0;
    place();
}

void TrimmerHandleView::place()
{
    // The translation is rounded to whole pixels: a translation of 12.6 puts the frame 13 pixels
    // right of its rest place.
    setGeometry(m_restFrame.translated(int(std::lround(m_translation)), 0));
}

void TrimmerHandleView::setTime(double seconds, double minimum, double maximum)
{
    m_minimumTime = std::isfinite(minimum) ? minimum : 0.0;
    // A maximum below the minimum collapses the room to one point: setTime(5, 10, 3) leaves a room
    // of 10 to 10 and a time of 10.
    m_maximumTime = std::isfinite(maximum) ? std::max(maximum, m_minimumTime) : m_minimumTime;
    m_time = std::isfinite(seconds) ? std::clamp(seconds, m_minimumTime, m_maximumTime) : m_minimumTime;
}

QString TrimmerHandleView::accessibleValueText() const
{
    return m_formatter ? m_formatter(m_time) : QString::number(m_time);
}

void TrimmerHandleView::setAccessibleCurrentValue(double seconds)
{
    if (std::isfinite(seconds))
        request(seconds);
}

void TrimmerHandleView::request(double seconds)
{
    const double target = std::clamp(seconds, m_minimumTime, m_maximumTime);
    // Asking for the current time emits nothing, so Home at the start stays silent.
    if (target == m_time)
        return;
    const double before = m_time;
    Q_EMIT moveRequested(target);
    // The time differs only if a slot run during the emit called setTime(); only then are screen
    // readers told of a new value.
    if (m_time != before) // the owner moved it
        AccessibleValue::announce(this);
}

void TrimmerHandleView::keyPressEvent(QKeyEvent *event)
{
    // A disabled handle passes every key on to its parent.
    const std::optional<double> target = isEnabled()
        ? AccessibleValue::keyTarget(event, m_time, m_minimumTime, m_maximumTime, kStep, kPage)
        : std::nullopt;
    if (!target) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    request(*target);
}

void TrimmerHandleView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void TrimmerHandleView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void TrimmerHandleView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const double barWidth = 4;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_tint);
    painter.drawRoundedRect(QRectF(r.center().x() - barWidth / 2, 0, barWidth, r.height()), 2, 2);
    // The grip: a rounded tab across the middle, easy to catch.
    const QRectF grip(0, r.center().y() - 14, r.width(), 28);
    painter.drawRoundedRect(grip, 5, 5);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 1.2));
    for (double dx : { -3.0, 0.0, 3.0 })
        painter.drawLine(
            QPointF(grip.center().x() + dx, grip.top() + 8), QPointF(grip.center().x() + dx, grip.bottom() - 8));
    // The focus ring follows focus changes because focusInEvent and focusOutEvent call update().
    if (hasFocus()) {
        // Where the keyboard is: a ring in the system's highlight around the grip.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2.0));
        painter.drawRoundedRect(grip.adjusted(1, -3, -1, 3), 6, 6);
    }
}

} // namespace tarnik
