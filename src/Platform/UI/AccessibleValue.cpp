#include "Platform/UI/AccessibleValue.h"

#include "Platform/UI/AccessibilityBusAnswers.h"
#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <limits>
#include <mutex>

namespace tarnik {

namespace {

// The property of a widget that names the object its focus is told as.
constexpr char kFocusToldAs[] = "tarnikFocusToldAs";

// The slider role, the value interface and the value's text of any control that implements
// AccessibleValue.
class AccessibleValueInterface : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    AccessibleValueInterface(QWidget *widget, AccessibleValue *value)
        : QAccessibleWidget(widget, QAccessible::Slider)
        , m_value(value)
    {
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return m_value->accessibleValueText();
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return m_value->accessibleCurrentValue(); }
    void setCurrentValue(const QVariant &value) override
    {
        if (widget()->isEnabled())
            m_value->setAccessibleCurrentValue(value.toDouble());
    }
    QVariant maximumValue() const override { return m_value->accessibleMaximumValue(); }
    QVariant minimumValue() const override { return m_value->accessibleMinimumValue(); }
    QVariant minimumStepSize() const override { return m_value->accessibleStepSize(); }

private:
    AccessibleValue *m_value;
};

QAccessibleInterface *valueFactory(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto *value = dynamic_cast<AccessibleValue *>(object))
        return new AccessibleValueInterface(static_cast<QWidget *>(object), value);
    return nullptr;
}

// ----- value changes: only the person's own reach screen readers -----

// The control whose announce() is under way; its change passes.
const QObject *g_announcing = nullptr;
// The value last announced, of any control.
double g_lastAnnounced = std::numeric_limits<double>::quiet_NaN();
QAccessible::UpdateHandler g_previous = nullptr;
std::function<void(QAccessibleEvent *)> &delivery()
{
    static std::function<void(QAccessibleEvent *)> f;
    return f;
}

void deliver(QAccessibleEvent *event)
{
    if (delivery()) {
        delivery()(event);
        return;
    }
    if (g_previous) {
        g_previous(event);
        return;
    }
    // The platform's bridge is what updateAccessibility() reaches without a handler. A table's
    // model change was already applied to its interface before the handler ran, and the bridge
    // sends nothing for it: it is not passed on a second time.
    if (event->type() == QAccessible::TableModelChanged)
        return;
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

// The text in a value control that shows its value (a dial's number), while the keyboard is not
// in it: it changes with the value, which alone is told.
bool isShownValue(QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    return widget && !widget->hasFocus() && dynamic_cast<AccessibleValue *>(widget->parentWidget());
}

// ----- the focus, and the texts that change as it moves -----

// The object screen readers were last told has the focus.
QPointer<QObject> g_toldFocus;

// Qt tells of a focus only once the widget has handled its focus-in (and the one left its
// focus-out). A field selects its text as the keyboard comes in, and drops the selection or has
// its text put back as the keyboard leaves: told then, each change is heard in the field the
// screen reader still has as its focus, "Breeze selected." before the field is even named,
// "unselected" or "Selection deleted." of a field already left. None is told: a field coming in
// is read with its text and selection as they are then.
bool isTextOfAFocusInMotion(QObject *object)
{
    auto *field = qobject_cast<QWidget *>(object);
    if (!field)
        return false;
    const bool coming = field->hasFocus() && field != g_toldFocus;
    const bool leaving = !field->hasFocus() && field == g_toldFocus;
    return coming || leaving;
}

// A label nobody can read: hidden, or under a screen presented over the window. The players' clocks
// rename their labels every second, in every form of the player at once (the mini player and the
// full player under the video screen among them); screen readers ask each renamed object its role
// before they drop the change, and on a slow machine that work alone kept them behind the person's
// keys. The label's name is current whenever it is asked for.
bool isUnreadableLabel(QObject *object)
{
    auto *label = qobject_cast<QLabel *>(object);
    if (!label)
        return false;
    if (!label->isVisible())
        return true;
    for (QWidget *widget = label; widget; widget = widget->parentWidget()) {
        if (auto *window = qobject_cast<Window *>(widget->parentWidget());
            window && window->isHiddenFromAccessibility(widget))
            return true;
    }
    return false;
}

bool isFieldWithoutFocus(QObject *object)
{
    auto *field = qobject_cast<QWidget *>(object);
    return field && !field->hasFocus();
}

// The object whose focus a widget's focus is told as (AccessibleValue::setFocusToldAs).
QObject *focusToldAs(QObject *object)
{
    return object ? object->property(kFocusToldAs).value<QPointer<QObject>>().data() : nullptr;
}

void filter(QAccessibleEvent *event)
{
    switch (event->type()) {
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
        // Screen readers take a changed text in the focused control as the focus (Orca 43), and
        // then no longer read the control's value.
        if (isShownValue(event->object()) || isTextOfAFocusInMotion(event->object()))
            return;
        // The caret and the selection of a field without the focus are no news: a field left drops
        // its selection as it goes, and that change can come after the next control's focus was
        // told, when it would be read as "unselected" over the control the keyboard is on.
        if ((event->type() == QAccessible::TextCaretMoved || event->type() == QAccessible::TextSelectionChanged)
            && isFieldWithoutFocus(event->object()))
            return;
        break;
    case QAccessible::NameChanged:
        if (isUnreadableLabel(event->object()))
            return;
        break;
    case QAccessible::Focus:
        if (QObject *told = focusToldAs(event->object())) {
            QAccessibleEvent instead(told, QAccessible::Focus);
            g_toldFocus = told;
            deliver(&instead);
            return;
        }
        g_toldFocus = event->object();
        break;
    default:
        break;
    }
    if (event->type() == QAccessible::ValueChanged) {
        QObject *object = event->object();
        // A control that moved by itself (or was set by its owner) keeps quiet; only the person's
        // own changes, announced, are read out.
        if (object && object != g_announcing && dynamic_cast<AccessibleValue *>(object))
            return;
    }
    deliver(event);
}

// Screen readers read a value's text from the object's "valuetext" attribute (as web pages give
// it), in place of the number.
QMap<QString, QString> valueTextAttributes(QAccessibleInterface *iface)
{
    // Only the controls that read as AccessibleValue says; the others' answers stay the bridge's.
    auto *value = dynamic_cast<AccessibleValueInterface *>(iface);
    const QString text = value ? value->text(QAccessible::Value) : QString();
    if (text.isEmpty())
        return {};
    return { { QStringLiteral("valuetext"), text } };
}

} // namespace

void AccessibleValue::install()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        QAccessible::installFactory(&valueFactory);
        g_previous = QAccessible::installUpdateHandler(&filter);
        AccessibilityBusAnswers::setObjectAttributes(&valueTextAttributes);
    });
    AccessibilityBusAnswers::install();
}

void AccessibleValue::announce(QWidget *control)
{
    if (!control)
        return;
    auto *value = dynamic_cast<AccessibleValue *>(control);
    if (!value)
        return;
    // A screen reader may have just turned accessibility on.
    AccessibilityBusAnswers::install();
    // Orca drops a change to the very number it read last, whichever control that was: a handle
    // moved onto the other one's time (a range collapsing) would be silent. Such a change is told
    // as the control's focus instead, which is read in full, with its value.
    const double current = value->accessibleCurrentValue();
    if (current == std::exchange(g_lastAnnounced, current) && QAccessible::isActive() && control->hasFocus()) {
        View::sayNewName(control);
        return;
    }
    const QObject *outer = std::exchange(g_announcing, control);
    QAccessibleValueChangeEvent event(control, current);
    QAccessible::updateAccessibility(&event);
    g_announcing = outer;
}

std::optional<double> AccessibleValue::keyTarget(
    const QKeyEvent *event, double from, double minimum, double maximum, double step, double page)
{
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return std::nullopt;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        return from - step;
    case Qt::Key_Right:
    case Qt::Key_Up:
        return from + step;
    case Qt::Key_PageDown:
        return from - page;
    case Qt::Key_PageUp:
        return from + page;
    case Qt::Key_Home:
        return minimum;
    case Qt::Key_End:
        return maximum;
    default:
        return std::nullopt;
    }
}

void AccessibleValue::setFocusToldAs(QWidget *widget, QObject *told)
{
    install();
    if (widget)
        widget->setProperty(kFocusToldAs, QVariant::fromValue(QPointer<QObject>(told)));
}

void AccessibleValue::setDeliveryForTesting(std::function<void(QAccessibleEvent *)> f)
{
    delivery() = std::move(f);
}

} // namespace tarnik
