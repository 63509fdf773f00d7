#pragma once

#include <QDBusMessage>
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
// - Every question about a plain text (a field, a label: a text without attributes of its own).
//   The bridge hands them to Qt's text interfaces unchecked: the word at the end of a field spins
//   forever (a word move with a screen reader froze the app), a range's extents are measured
//   character by character over whatever range was asked for (minutes for the full int range).
//   The app answers them from the text itself, each offset clamped to it, in time bounded by its
//   length.
// - Every edit of a plain text (the editable text interface). The bridge hands positions and
//   lengths to Qt's editing unchecked: a position past the end pads the text with spaces up to
//   it (one in the millions killed the app), a range before the start counts from the end, a
//   length past the string's inserts whatever memory follows it. The app edits the text with
//   positions and ranges clamped to it and a length to the string's; a read-only text stays as
//   it is (Qt's fields edit themselves when asked, read-only or not).
// - A message whose arguments do not fit its member gets an "invalid arguments" error: the
//   bridge reads the arguments it expects without looking, and one missing killed the app. A
//   property the bridge does not have gets an "unknown property" error (the bridge takes "Get"
//   and the name for one of its methods and reads that method's arguments from the property's
//   call), and all properties at once (which it reads the same way) "not supported". Value's
//   SetCurrentValue called directly is the app's: the bridge reads it as if it came through
//   Properties.Set.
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
    // A piece of a text, from start up to end.
    struct Piece
    {
        QString text;
        int start = 0;
        int end = 0;
        bool operator==(const Piece &) const = default;
    };
    // The kinds of pieces a text is asked for by (AT-SPI's AtspiTextBoundaryType): a piece runs from
    // one boundary of its kind to the next.
    enum class Boundary : uint { Char, WordStart, WordEnd, SentenceStart, SentenceEnd, LineStart, LineEnd };
    // Which piece: the one that holds the offset, the one before it or the one after it.
    enum class Side { Before, At, After };
    // The units of AT-SPI's GetStringAtOffset (AtspiTextGranularity).
    enum class Granularity : uint { Char, Word, Sentence, Line, Paragraph };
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
    // The piece of text before, at or after offset (clamped to the text). The end of the text
    // belongs to its last piece, except for characters: there is no character there.
    static Piece textAt(const QString &text, int offset, Boundary boundary, Side side);
    // The whole word, sentence or line that holds offset (clamped to the text), without the
    // spaces or line break that follow it; a character as textAt gives it.
    static Piece stringAt(const QString &text, int offset, Granularity granularity);

    // The app's reply to a message on the accessibility bus, sent in the bridge's place; none
    // where the bridge answers it.
    static std::optional<QDBusMessage> reply(const QDBusMessage &message);
};

} // namespace tarnik
