/*
 * Draws a row of white bar widgets that rise and sink on AnimationDriver animations, with a
 * painted shadow beside each bar. Each bar's scale is kept in m_scales and applied by setBarScale,
 * which resizes the bar from the bottom edge and repaints the shadows. start() cancels any fade
 * and runs one endless, autoreversing animation per bar. stop() eases every bar from its current
 * scale back to 1 and, when asked, fades the view out. Running animation ids are kept, so each
 * start or stop first cancels the previous ones.
 */
#include "Browser/Visualizer.h"

#include "Controls/InspectableProperties.h"
#include "Platform/UI/View.h"

#include <QPainter>

#include <QPalette>
#include <QRandomGenerator>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace tarnik {

namespace {

// The toolkit's dark grey: a third of white.
const QColor kDarkGray = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);

} // namespace

Visualizer::Visualizer(int numBars, QSizeF barSize, double gap, QWidget *parent)
    : QWidget(parent)
    , m_barWidth(barSize.width())
    , m_gap(gap)
    , m_numBars(std::max(0, numBars))
    , m_maxHeight(barSize.height())
{
    // Clicks and touches pass through to the row beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // With the defaults, 10 bars 2 wide with gaps of 2 give 10 × 2 + 9 × 2 = 38 points.
    const double width = m_numBars * m_barWidth + std::max(0, m_numBars - 1) * m_gap;
    resize(int(std::ceil(width)), int(std::ceil(m_maxHeight)));
    setAccessibleName(QStringLiteral("Playing"));
    double x = 0;
    for (int i = 0; i < m_numBars; ++i) {
        auto *bar = new QWidget(this);
        bar->setAutoFillBackground(true);
        QPalette palette = bar->palette();
        palette.setColor(QPalette::Window, Qt::white);
        bar->setPalette(palette);
        // The bar's left edge is stored on the bar, so setBarScale can place it without
        // recomputing it.
        bar->setProperty("barX", x);
        // A hard-edged shadow just to the right keeps the white bars visible over a light picture.
        Inspectable::setShadowOffset(bar, QSizeF(0.6, 0));
        Inspectable::setShadowColor(bar, kDarkGray);
        Inspectable::setShadowOpacity(bar, 0.4f);
        Inspectable::setShadowRadius(bar, 0);
        m_bars.append(bar);
        // The scale entry must exist before setBarScale writes to it at this index.
        m_scales.append(1.0);
        // At scale 1 the bar is 3 points high and stands on the bottom edge.
        setBarScale(i, 1.0);
        x += m_barWidth + m_gap;
    }
}

Visualizer::~Visualizer()
{
    stopBarAnimations();
    if (m_fade)
        AnimationDriver::shared().stop(m_fade);
}

QWidget *Visualizer::dimmer() const
{
    QWidget *superview = parentWidget();
    if (!superview)
        return nullptr;
    for (QObject *child : superview->children())
        if (child->isWidgetType() && child->objectName() == QLatin1String("dimmer"))
            return static_cast<QWidget *>(child);
    return nullptr;
}

void Visualizer::animationDidStop(bool finished)
{
    if (!finished)
        return;
    if (QWidget *shade = dimmer()) {
        shade->hide();
        // The dimmer is detached at once and deleted on a later event-loop turn, so a second call
        // finds no dimmer.
        shade->setParent(nullptr);
        shade->deleteLater();
    }
}

void Visualizer::paintEvent(QPaintEvent *)
{
    // Not antialiased: a shadow of a fraction of a pixel stays one crisp pixel column, as on a
    // screen of whole pixels the hard-edged shadow would.
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    for (QWidget *bar : std::as_const(m_bars)) {
        const std::optional<QColor> color = Inspectable::shadowColor(bar);
        if (!color || bar->isHidden())
            continue;
        QColor shade = *color;
        // The dark grey is opaque, so the drawn shadow's alpha is 1 × 0.4 = 0.4.
        shade.setAlphaF(shade.alphaF() * Inspectable::shadowOpacity(bar));
        const QSizeF offset = Inspectable::shadowOffset(bar);
        // A radius of 0 draws the shadow as the bar's own shape, moved by the offset.
        painter.setBrush(shade);
        painter.drawRect(QRectF(bar->geometry()).translated(offset.width(), offset.height()));
    }
}

double Visualizer::barScale(int index) const
{
    return m_scales.value(index, 1.0);
}

double Visualizer::peakScale(int index) const
{
    // With 10 bars, last is 7, so indexes 0 to 9 peak at 2, 3, 6, 6, 6, 6, 6, 4, 3, 2. The tallest
    // bar is 6 × 3 = 18 points.
    const int last = m_numBars - 3;
    if (index < 2)
        return std::min(double(index + 2), 6.0);
    if (index >= last)
        return std::min(4.0 - (index - last), 6.0);
    return 6.0;
}

void Visualizer::setBarScale(int index, double scale)
{
    if (index < 0 || index >= m_bars.size())
        return;
    m_scales[index] = scale;
    // The bar's top sits h above the bottom edge: scale 6 gives an 18-point bar whose top is at 2
    // in a 20-high view. toAlignedRect rounds outwards to whole pixels.
    const double h = kMinHeight * scale;
    const double x = m_bars[index]->property("barX").toDouble();
    m_bars[index]->setGeometry(QRectF(x, height() - h, m_barWidth, h).toAlignedRect());
    update(); // the shadows follow the bars
}

double Visualizer::randomDuration()
{
    // generate() % 90 is 0 to 89, so the duration runs from 0.3 to 1.19 seconds.
    return double(QRandomGenerator::global()->generate() % 90) / 100.0 + 0.3;
}

void Visualizer::stopBarAnimations()
{
    auto &driver = AnimationDriver::shared();
    // m_running is emptied before its ids are stopped.
    const QList<AnimationDriver::Id> running = std::exchange(m_running, {});
    for (AnimationDriver::Id id : running)
        driver.stop(id);
}

void Visualizer::start()
{
    if (m_fade) {
        // A start during a fade-out cancels the fade and restores full opacity.
        AnimationDriver::shared().stop(std::exchange(m_fade, 0));
        View::setAlpha(this, 1.0);
    }
    setHidden(false);
    // Screen readers hear what the bars show: moving while the song plays, at rest otherwise.
    setAccessibleName(QStringLiteral("Playing"));
    stopBarAnimations();
    QPointer<Visualizer> self(this);
    for (int i = 0; i < m_bars.size(); ++i) {
        // Each bar restarts from rest, so its animation's first value matches what is shown.
        setBarScale(i, 1.0);
        const double peak = peakScale(i);
        auto animation = BasicAnimation::fromTo(1.0, peak, [self, i](double value) {
            if (self)
                self->setBarScale(i, value);
        });
        animation->duration = randomDuration();
        animation->autoreverses = true;
        // With autoreverses set, the bar rises and sinks until stopBarAnimations stops it.
        animation->repeatCount = FLT_MAX;
        animation->timing = TimingFunction::easeInOut();
        m_running.append(AnimationDriver::shared().run(animation));
    }
}

void Visualizer::stop(bool hide)
{
    setAccessibleName(QStringLiteral("Paused"));
    stopBarAnimations();
    QPointer<Visualizer> self(this);
    for (int i = 0; i < m_bars.size(); ++i) {
        // The animation starts from the bar's current scale, so a bar caught mid-rise sinks
        // without a jump.
        auto animation = BasicAnimation::fromTo(m_scales[i], 1.0, [self, i](double value) {
            if (self)
                self->setBarScale(i, value);
        });
        animation->duration = randomDuration();
        animation->timing = TimingFunction::easeOut();
        m_running.append(AnimationDriver::shared().run(animation));
    }
    if (!hide)
        return;
    if (m_fade)
        AnimationDriver::shared().stop(std::exchange(m_fade, 0));
    auto fade = BasicAnimation::fromTo(View::alpha(this), 0.0, [self](double value) {
        if (self)
            View::setAlpha(self, value);
    });
    fade->duration = 0.5;
    m_fade = AnimationDriver::shared().run(fade, 0.0, [self](bool finished) {
        // A fade cut short by start() leaves the view shown.
        if (!self || !finished)
            return;
        // The view is hidden at alpha 1, so the next start() shows it at full opacity without a
        // fade-in.
        self->m_fade = 0;
        self->setHidden(true);
        View::setAlpha(self, 1.0);
    });
}

} // namespace tarnik
