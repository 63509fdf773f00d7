#pragma once

#include <QString>
#include <functional>
#include <optional>

class QAccessibleEvent;
class QKeyEvent;
class QObject;
class QWidget;

namespace tarnik {

// A control that reads as a slider to assistive technology: a value between a minimum and a
// maximum, and the text that says what the value means ("1:23 of 4:00", "60 %"), never a raw
// step count. Widgets that implement it (the toolkit's slider, the trimmer's handles) get one
// accessible interface from here: the slider role, the value interface, and the text as the
// value's text.
//
// Screen readers speak a control's value when it reports a change. Such a control reports only
// the changes a person makes (a key, the pointer, a screen reader setting it): announce() after
// each. Every other change (a playing song moving its position, the system volume changed
// elsewhere) is kept from the screen reader, which reads the value as it is when the control
// takes the focus or is asked. The value's text also goes out as the "valuetext" attribute, which
// screen readers read in place of the number.
//
// The same filter of what reaches screen readers also keeps a field's selection quiet while the
// focus comes into the field or leaves it (the field is read with its selection as it comes in),
// and tells a widget's focus as another object's where one stands for it (setFocusToldAs).
//
// GUI thread only.
class AccessibleValue
{
public:
    virtual ~AccessibleValue() = default;

    virtual double accessibleCurrentValue() const = 0;
    virtual double accessibleMinimumValue() const = 0;
    virtual double accessibleMaximumValue() const = 0;
    virtual double accessibleStepSize() const = 0;
    // What the value means, as it is read out.
    virtual QString accessibleValueText() const = 0;
    // A screen reader sets the value: a change the person makes.
    virtual void setAccessibleCurrentValue(double value) = 0;

    // Makes the interfaces and starts keeping quiet changes from screen readers. Each control
    // calls it when it is made; it does its work once.
    static void install();
    // Tells screen readers that the person changed the control's value. A value equal to the one
    // announced last (of any control), which screen readers drop as a repeat, is told as the
    // control's focus instead.
    static void announce(QWidget *control);
    // Where a value control's keys take its value from `from`: Left/Down and Right/Up by `step`,
    // Page Down and Page Up by `page`, Home and End to the ends; nothing for any other key, or a
    // key pressed with a modifier. The caller keeps the value within its ends.
    static std::optional<double> keyTarget(
        const QKeyEvent *event, double from, double minimum, double maximum, double step, double page);

    // Screen readers hear of the widget's focus as the focus of `told` (a row that stands for the
    // switch in it): they read that object, and nothing of the widget's own place inside it. The
    // told object says it is focused while the widget is. A null object undoes it.
    static void setFocusToldAs(QWidget *widget, QObject *told);

    // Tests: what passes the filter goes here instead of to the platform; an empty function
    // restores the platform.
    static void setDeliveryForTesting(std::function<void(QAccessibleEvent *)> delivery);
};

} // namespace tarnik
