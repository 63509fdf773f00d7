/*
 * Shows one line of text and, when the text is wider than the widget, scrolls it sideways in a
 * loop. Two QLabels hold the same text side by side, textGap apart. Each pass moves both left by
 * the text's width plus the gap, so the second copy ends where the first began; the offset then
 * jumps back to 0 and the next pass is scheduled. The shared AnimationDriver holds the pending
 * delayed start (m_task) and the running pass (m_pass). restartAnimation cancels both and starts
 * over when the text, the font, the size or the parent changes. Screen readers see the label as
 * one static text.
 */
#include "Player/SlidingLabel.h"

#include "Platform/UI/Animation.h"
#include "Platform/UI/AnimationDriver.h"
#include "Platform/UI/OneLineText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <algorithm>
#include <utility>

namespace tarnik {

namespace {

// One static text named by the label's text; the two copies inside are not
// read out separately.
class SlidingLabelAccessible : public QAccessibleWidget
{
public:
    explicit SlidingLabelAccessible(SlidingLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }
    // The two inner copies are kept from screen readers.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        // Read as drawn: on one line.
        if (t == QAccessible::Name)
            return oneLineText(static_cast<SlidingLabel *>(widget())->text());
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *slidingLabelFactory(const QString &className, QObject *object)
{
    // The check uses the class name with its namespace, so a subclass is not given this interface.
    if (className == QLatin1String("tarnik::SlidingLabel") && object && object->isWidgetType())
        return new SlidingLabelAccessible(static_cast<SlidingLabel *>(object));
    return nullptr;
}

} // namespace

SlidingLabel::SlidingLabel(QWidget *parent)
    : QWidget(parent)
    , m_label1(new QLabel(this))
    , m_label2(new QLabel(this))
{
    // The function-local static installs the factory once per process, on the first label made.
    static const bool installed = [] {
        QAccessible::installFactory(&slidingLabelFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // The copies are moved by hand; clip what slides outside.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QLabel *label : { m_label1, m_label2 }) {
        label->setFont(font());
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

SlidingLabel::~SlidingLabel()
{
    // Both handles are cleared so that a completion called from stop finds m_pass zero and
    // schedules nothing for a destroyed label.
    if (m_task)
        AnimationDriver::shared().cancelScheduled(m_task);
    if (m_pass)
        AnimationDriver::shared().stop(std::exchange(m_pass, 0));
}

QString SlidingLabel::text() const
{
    // The text comes back in its one-line form, not as it was passed in.
    return m_label1->text();
}

void SlidingLabel::setText(const QString &text)
{
    m_label1->setText(oneLineText(text));
    m_label2->setText(oneLineText(text));
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    restartAnimation();
}

void SlidingLabel::setFont(const QFont &font)
{
    QWidget::setFont(font);
    m_label1->setFont(font);
    m_label2->setFont(font);
    restartAnimation();
}

void SlidingLabel::setTextColor(const QColor &color)
{
    for (QLabel *label : { m_label1, m_label2 }) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, color);
        label->setPalette(p);
    }
}

void SlidingLabel::setAlignment(Qt::Alignment alignment)
{
    m_label1->setAlignment(alignment);
    m_label2->setAlignment(alignment);
}

void SlidingLabel::layoutLabels()
{
    const int h = height();
    // The copies are never narrower than the widget, so a short text can use the alignment.
    // Example: with a widget 200 wide and text 350 wide, both copies are 350 wide and the second
    // starts at 350 plus the gap.
    const int w = std::max(m_label1->sizeHint().width(), width());
    m_label1->setGeometry(int(m_offset), 0, w, h);
    m_label2->setGeometry(int(m_offset) + w + int(textGap), 0, w, h);
    // A text that fits keeps the label's alignment; the second copy only shows while sliding.
    m_label2->setVisible(m_label1->sizeHint().width() > width());
}

void SlidingLabel::setOffset(double offset)
{
    m_offset = offset;
    m_label1->move(int(offset), 0);
    // The second copy trails the first by the first's width plus the gap.
    m_label2->move(int(offset) + m_label1->width() + int(textGap), 0);
}

void SlidingLabel::restartAnimation()
{
    auto &driver = AnimationDriver::shared();
    if (m_task)
        driver.cancelScheduled(m_task);
    m_task = 0;
    if (m_pass) {
        // m_pass is zeroed before the stop, so the pass's completion returns without scheduling
        // another pass.
        const quint64 pass = std::exchange(m_pass, 0);
        driver.stop(pass);
    }
    m_offset = 0.0;
    m_isAnimating = false;
    m_duration = 0.0;
    layoutLabels();
    // After layoutLabels the first copy is wider than the widget only when the text overflows.
    if (m_label1->width() > width()) {
        // An empty text travels as a single space, and the checks in scheduleAnimation, runPass
        // and the completion make the same swap, so the texts still compare equal.
        const QString t = m_label1->text().isEmpty() ? QStringLiteral(" ") : m_label1->text();
        scheduleAnimation(t, true, m_label1->width());
    }
}

void SlidingLabel::scheduleAnimation(const QString &text, bool isFirst, double width)
{
    if (m_isAnimating)
        return;
    // A label without width has no speed to slide at (the pass would never end).
    const double labelWidth = this->width();
    if (labelWidth <= 0.0)
        return;
    // The time is the text's width in label widths, times animationSpeed. Example: text 400 wide,
    // label 200 wide, speed 5 gives 400 / (200 / 5) = 10.
    m_duration = width / (labelWidth / animationSpeed);
    double longest = m_duration;
    // The parent's children include this label, so `longest` is the longest pass among it and its
    // sibling sliding labels.
    if (QWidget *parent = parentWidget()) {
        for (QObject *child : parent->children()) {
            if (auto *sibling = qobject_cast<SlidingLabel *>(child))
                longest = std::max(longest, sibling->m_duration);
        }
    }
    // A text that changed since the pass was asked for drops the request.
    if (m_label1->text() != text && !(text == QStringLiteral(" ") && m_label1->text().isEmpty()))
        return;
    double delay = animationDelay;
    // Later passes also wait out the gap to the longest sibling. Example: a pass of 10 next to a
    // sibling's 14 waits the delay plus 4.
    if (!isFirst)
        delay += std::max(0.0, longest - m_duration);
    QPointer<SlidingLabel> self(this);
    m_task = AnimationDriver::shared().schedule(delay, [self, text, width] {
        if (!self)
            return;
        // The task is cleared before the pass starts, so a later restart does not cancel a task
        // that has already run.
        self->m_task = 0;
        self->runPass(text, width);
    });
}

void SlidingLabel::runPass(const QString &text, double width)
{
    const QString current = m_label1->text().isEmpty() ? QStringLiteral(" ") : m_label1->text();
    if (current != text)
        return;
    m_isAnimating = true;
    QPointer<SlidingLabel> self(this);
    // The slide ends at -(width + gap), where the second copy stands exactly where the first
    // started, so jumping back to 0 looks seamless.
    auto slide = BasicAnimation::fromTo(0.0, -(width + textGap), [self](double x) {
        if (self)
            self->setOffset(x);
    });
    slide->duration = m_duration;
    slide->timing = TimingFunction::linear();
    m_pass = AnimationDriver::shared().run(slide, 0.0, [self, text, width](bool) {
        // A zero m_pass means the pass was stopped by restartAnimation or the destructor, and
        // nothing more should be scheduled.
        if (!self || !self->m_pass)
            return;
        self->m_pass = 0;
        self->m_isAnimating = false;
        self->setOffset(0.0);
        const QString now = self->m_label1->text().isEmpty() ? QStringLiteral(" ") : self->m_label1->text();
        if (now == text)
            self->scheduleAnimation(text, false, width);
    });
}

void SlidingLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A label laid out after its text was set (or resized so the text now
    // fits, or no longer fits) starts over; a running pass is left alone.
    if (!m_isAnimating)
        restartAnimation();
}

bool SlidingLabel::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // A new parent changes which siblings the pass times are matched against.
    if (event->type() == QEvent::ParentChange && !m_isAnimating)
        restartAnimation();
    return handled;
}

} // namespace tarnik
