#pragma once

#include <QMap>
#include <QString>
#include <functional>
#include <optional>

class QAccessibleInterface;

namespace tarnik {

// The questions screen readers ask on the accessibility bus that Qt's bridge answers wrongly,
// answered by the app in the bridge's place; every other message still goes to the bridge.
//
// - A text's attribute runs (the text interface's GetAttributeRun and GetAttributes). Qt's text
//   fields have no attributes, and the bridge reports each offset as an empty run of its own
//   (from the offset to the same offset). Screen readers that build a line out of those runs end
//   it one character early: a field holding "Breeze" is read "Breez", a selection of "Bree" as
//   "Bre". A text without attributes is answered as one run over the whole text.
// - The states of an object that can be checked. The bridge leaves out "checkable", and screen
//   readers say "not checked" only of what is checkable: a row un-chosen in edit mode was read as
//   if it could not be chosen at all. Such an object's states are answered with it.
// - An object's attributes, where a control gives some (AccessibleValue's "valuetext"): the bridge
//   answers every object's attributes with none.
//
// The answers take the bridge's object on the accessibility bus once the bridge registers it
// (when a screen reader turns accessibility on). GUI thread only.
class AccessibilityBusAnswers
{
public:
    // A run of text with the same attributes, from start up to end.
    struct Run
    {
        QMap<QString, QString> attributes;
        int start = 0;
        int end = 0;
        bool operator==(const Run &) const = default;
    };
    // The attributes an object adds to the bridge's none (empty: the bridge answers).
    using ObjectAttributes = std::function<QMap<QString, QString>(QAccessibleInterface *)>;

    // Stands in front of the bridge, now if it is on the bus and whenever it comes. Safe to call
    // any number of times.
    static void install();
    // The one source of object attributes (set once, by AccessibleValue).
    static void setObjectAttributes(ObjectAttributes attributes);

    // The run that holds offset in the text of iface, where the bridge's answer would be wrong;
    // none where the bridge answers (no text, an offset outside it, a text with attributes).
    static std::optional<Run> attributeRun(QAccessibleInterface *iface, int offset);
    // The AT-SPI states of iface (one bit per state, by AT-SPI's numbering) where it can be
    // checked; none where the bridge answers.
    static std::optional<quint64> checkableStates(QAccessibleInterface *iface);
};

} // namespace tarnik
