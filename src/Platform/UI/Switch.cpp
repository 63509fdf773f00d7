#include "Platform/UI/Switch.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <mutex>

namespace tarnik {

namespace {

// A check box to screen readers, whose place is the switch drawn: Qt's own check box interface
// reports the box of a check box's indicator, 14 x 14 at the widget's left edge, away from the
// track and knob a person sees and clicks.
class SwitchAccessible : public QAccessibleWidget
{
public:
    explicit SwitchAccessible(Switch *control)
        : QAccessibleWidget(control, QAccessible::CheckBox)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = control()->text();
        return text;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = control()->isChecked();
        return state;
    }
    QStringList actionNames() const override
    {
        QStringList names;
        if (control()->isEnabled())
            names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        if (!control()->isEnabled())
            return;
        if (name == toggleAction() || name == pressAction())
            control()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    Switch *control() const { return static_cast<Switch *>(widget()); }
};

QAccessibleInterface *switchAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("tarnik::Switch") && object && object->isWidgetType())
        return new SwitchAccessible(static_cast<Switch *>(object));
    return nullptr;
}

} // namespace

Switch::Switch(QWidget *parent)
    : QCheckBox(parent)
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&switchAccessibleFactory); });
    // The check box's constructor may already have had Qt make its own interface (a change it
    // announces asks for one, while the object is still a plain check box); it goes, so the
    // switch's own is made when asked.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(this);
        made && !dynamic_cast<SwitchAccessible *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2.0;
    painter.setPen(isChecked() ? Qt::NoPen : QPen(QColor(0xe5, 0xe5, 0xea), 1.5));
    painter.setBrush(isChecked() ? QColor(0x4c, 0xd9, 0x64) : QColor(Qt::white));
    if (!isEnabled())
        painter.setOpacity(0.5);
    painter.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 4.0;
    const double x = isChecked() ? track.right() - 2.0 - knob : track.left() + 2.0;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2.0, knob, knob));
}

} // namespace tarnik
