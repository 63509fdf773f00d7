// What the app answers on the accessibility bus in the bridge's place: a text's attribute runs
// cover it whole, what can be checked says so, a plain text's words, sentences and lines are found
// for any offset at once, and a message whose arguments do not fit is refused before any reaches Qt.
#include "Platform/UI/AccessibilityBusAnswers.h"

#include "Support/UiTestSupport.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTextEdit>

using namespace tarnik;

namespace {

using AttributeRun = AccessibilityBusAnswers::Run;
using TextPiece = AccessibilityBusAnswers::Piece;
using Boundary = AccessibilityBusAnswers::Boundary;
using Side = AccessibilityBusAnswers::Side;
using Granularity = AccessibilityBusAnswers::Granularity;

// A call on the accessibility bus to the object behind iface, as a screen reader sends it.
QDBusMessage busCall(
    QAccessibleInterface *iface, const char *interface, const char *member, const QVariantList &arguments)
{
    // Builds the call addressed to the object path formed from QAccessible's unique id for iface,
    // which lets reply() find the widget the call is meant for; the destination name is the same
    // for every test.
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral(":1.1"),
        QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(iface)),
        QString::fromLatin1(interface), QString::fromLatin1(member));
    // The arguments are set exactly as given, with no check of count or type, so tests can send
    // calls whose arguments are missing, of the wrong type or too many.
    call.setArguments(arguments);
    return call;
}

// Each case makes a fresh QLineEdit holding the text and asks attributeRun at one offset; a run is
// an empty first member followed by start and end offsets, and nullopt means the answer is left to
// the bridge.
TEST(AccessibilityBusAnswersTest, APlainTextIsOneRunOverAllOfIt)
{
    // Traced for "Breeze", six letters: offsets 0, 5 and 6 all give the run 0..6, while 7 and -1
    // lie outside and give nullopt. The empty text still has a run 0..0 at offset 0.
    const struct
    {
        const char *text;
        int offset;
        std::optional<AttributeRun> run;
    } cases[] = {
        // Every offset of the text, its end included, is in the one run: a line built from the
        // runs holds the last letter.
        { "Breeze", 0, AttributeRun { {}, 0, 6 } },
        { "Breeze", 5, AttributeRun { {}, 0, 6 } },
        { "Breeze", 6, AttributeRun { {}, 0, 6 } },
        { "", 0, AttributeRun { {}, 0, 0 } },
        // Outside the text the bridge answers.
        { "Breeze", 7, std::nullopt },
        { "Breeze", -1, std::nullopt },
    };
    // The field is built inside the loop body, so each case gets its own text and its own
    // interface, and no case sees another's.
    for (const auto &c : cases) {
        QLineEdit field(QString::fromUtf8(c.text));
        EXPECT_EQ(AccessibilityBusAnswers::attributeRun(QAccessible::queryAccessibleInterface(&field), c.offset), c.run)
            << c.text << " at " << c.offset;
    }
}

// Covers both ways attributeRun declines: a widget with no plain text of its own (a button, or a
// null interface) and a rich QTextEdit, whose runs are its own.
TEST(AccessibilityBusAnswersTest, WhatHasNoTextOrRunsOfItsOwnIsTheBridges)
{
    QPushButton button(QStringLiteral("Change"));
    EXPECT_EQ(AccessibilityBusAnswers::attributeRun(QAccessible::queryAccessibleInterface(&button), 0), std::nullopt);
    // A null interface gives nullopt, so a caller need not check queryAccessibleInterface's result
    // before asking.
    EXPECT_EQ(AccessibilityBusAnswers::attributeRun(nullptr, 0), std::nullopt);
    // A rich text reports its own runs, attributes and all.
    QTextEdit rich;
    rich.setHtml(QStringLiteral("<b>Long</b> Road"));
    // Offset 0 would give a run for a plain field, yet the rich QTextEdit gives nullopt, so the
    // choice rests on the kind of text and not on the offset.
    EXPECT_EQ(AccessibilityBusAnswers::attributeRun(QAccessible::queryAccessibleInterface(&rich), 0), std::nullopt);
}

// checkableStates answers with a 64-bit state set. The test reads the bits named below for both
// check positions and again after the box is disabled.
TEST(AccessibilityBusAnswersTest, WhatCanBeCheckedSaysSoCheckedOrNot)
{
    constexpr quint64 checkable = quint64(1) << 41;
    constexpr quint64 checked = quint64(1) << 4;
    constexpr quint64 enabled = quint64(1) << 8;
    QCheckBox box(QStringLiteral("Show Hidden Files"));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&box);
    // The interface face is fetched once, before the loop, and both positions are read through it.
    // The answer must therefore follow setChecked on the live box.
    for (const bool on : { false, true }) {
        box.setChecked(on);
        const std::optional<quint64> states = AccessibilityBusAnswers::checkableStates(face);
        ASSERT_TRUE(states.has_value()) << on;
        EXPECT_TRUE(*states & checkable) << on;
        EXPECT_EQ(bool(*states & checked), on);
        EXPECT_TRUE(*states & enabled) << on;
    }
    box.setEnabled(false);
    // value_or(enabled) makes a nullopt answer fail this check as well. Only a returned state set
    // that lacks the enabled bit passes.
    EXPECT_FALSE(AccessibilityBusAnswers::checkableStates(face).value_or(enabled) & enabled);
    // What cannot be checked keeps the bridge's answer.
    QPushButton button(QStringLiteral("Change"));
    // A push button has no checkable state, so checkableStates returns nullopt and the state set
    // the bridge builds is kept.
    EXPECT_EQ(AccessibilityBusAnswers::checkableStates(QAccessible::queryAccessibleInterface(&button)), std::nullopt);
}

// textAt works on a string rather than an interface. Each case pairs an offset, a boundary kind
// and a side (before, at or after) with the expected piece: its text, its start and its end.
TEST(AccessibilityBusAnswersTest, APieceOfTextIsFoundForEveryOffsetAndBoundary)
{
    const QString wind = QStringLiteral("Breeze Wind");
    const QString sentences = QStringLiteral("Hi there. Bye now.");
    const QString lines = QStringLiteral("One\nTwo");
    // wide is "a", then one character above U+FFFF that takes two UTF-16 units, then "b". Its
    // length is 4, and the wide character spans offsets 1 to 3 as a single Char piece.
    const QString wide = QStringLiteral("a") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("b");
    // Traced for WordStart on "Breeze Wind": a piece runs from one word start to the next, so
    // "Breeze " is 0..7 and "Wind" is 7..11, and offset 6, the space, still belongs to the first.
    // Under WordEnd a piece runs from word end to word end, giving "Breeze" 0..6 and " Wind"
    // 6..11.
    const struct
    {
        QString text;
        int offset;
        // The Start boundaries put the separator at the end of a piece and the End boundaries put
        // it at the start. Examples: "Hi there. " 0..10 against " Bye now." 9..18, and "One\n"
        // 0..4 against "\nTwo" 3..7.
        Boundary boundary;
        // Before and After step one piece back or forward from the piece that holds the offset. A
        // step past either end gives an empty piece at 0..0, or at the length, such as 11..11 for
        // "Breeze Wind".
        Side side;
        TextPiece piece;
    } cases[] = {
        // The word at the end of a field: where a word move from the end asks first (it froze the app).
        { wind, 11, Boundary::WordStart, Side::At, { QStringLiteral("Wind"), 7, 11 } },
        { wind, 7, Boundary::WordStart, Side::At, { QStringLiteral("Wind"), 7, 11 } },
        { wind, 6, Boundary::WordStart, Side::At, { QStringLiteral("Breeze "), 0, 7 } },
        { wind, 0, Boundary::WordStart, Side::At, { QStringLiteral("Breeze "), 0, 7 } },
        { wind, 11, Boundary::WordStart, Side::Before, { QStringLiteral("Breeze "), 0, 7 } },
        { wind, 0, Boundary::WordStart, Side::Before, { QString(), 0, 0 } },
        { wind, 0, Boundary::WordStart, Side::After, { QStringLiteral("Wind"), 7, 11 } },
        { wind, 11, Boundary::WordStart, Side::After, { QString(), 11, 11 } },
        { wind, 3, Boundary::WordEnd, Side::At, { QStringLiteral("Breeze"), 0, 6 } },
        { wind, 6, Boundary::WordEnd, Side::At, { QStringLiteral(" Wind"), 6, 11 } },
        { wind, 11, Boundary::WordEnd, Side::At, { QStringLiteral(" Wind"), 6, 11 } },
        // Offsets outside the text are clamped to it.
        { wind, -5, Boundary::WordStart, Side::At, { QStringLiteral("Breeze "), 0, 7 } },
        { wind, 1000, Boundary::WordStart, Side::At, { QStringLiteral("Wind"), 7, 11 } },
        { wind, std::numeric_limits<int>::min(), Boundary::Char, Side::At, { QStringLiteral("B"), 0, 1 } },
        { wind, std::numeric_limits<int>::max(), Boundary::Char, Side::Before, { QStringLiteral("d"), 10, 11 } },
        // There is no character at the end.
        { wind, 11, Boundary::Char, Side::At, { QString(), 11, 11 } },
        { wind, 10, Boundary::Char, Side::After, { QString(), 11, 11 } },
        { wind, 0, Boundary::Char, Side::Before, { QString(), 0, 0 } },
        { wide, 1, Boundary::Char, Side::At, { QString::fromUcs4(U"\U0001F600"), 1, 3 } },
        { sentences, 12, Boundary::SentenceStart, Side::At, { QStringLiteral("Bye now."), 10, 18 } },
        { sentences, 18, Boundary::SentenceStart, Side::At, { QStringLiteral("Bye now."), 10, 18 } },
        { sentences, 12, Boundary::SentenceStart, Side::Before, { QStringLiteral("Hi there. "), 0, 10 } },
        { sentences, 3, Boundary::SentenceEnd, Side::At, { QStringLiteral("Hi there."), 0, 9 } },
        { sentences, 12, Boundary::SentenceEnd, Side::At, { QStringLiteral(" Bye now."), 9, 18 } },
        // A field is one line.
        { wind, 4, Boundary::LineStart, Side::At, { wind, 0, 11 } },
        { wind, 11, Boundary::LineEnd, Side::At, { wind, 0, 11 } },
        { wind, 4, Boundary::LineStart, Side::Before, { QString(), 0, 0 } },
        { wind, 4, Boundary::LineEnd, Side::After, { QString(), 11, 11 } },
        { lines, 1, Boundary::LineStart, Side::At, { QStringLiteral("One\n"), 0, 4 } },
        { lines, 5, Boundary::LineStart, Side::At, { QStringLiteral("Two"), 4, 7 } },
        { lines, 1, Boundary::LineEnd, Side::At, { QStringLiteral("One"), 0, 3 } },
        { lines, 5, Boundary::LineEnd, Side::At, { QStringLiteral("\nTwo"), 3, 7 } },
        // An empty text has nothing anywhere.
        { QString(), 0, Boundary::WordStart, Side::At, { QString(), 0, 0 } },
        { QString(), 5, Boundary::Char, Side::At, { QString(), 0, 0 } },
        { QString(), -1, Boundary::SentenceStart, Side::After, { QString(), 0, 0 } },
        { QString(), 0, Boundary::LineEnd, Side::Before, { QString(), 0, 0 } },
    };
    // The int extremes are among the cases. int min with Char At gives "B" 0..1, and int max with
    // Char Before gives "d" 10..11, so the side is applied to the clamped offset.
    for (const auto &c : cases) {
        EXPECT_EQ(AccessibilityBusAnswers::textAt(c.text, c.offset, c.boundary, c.side), c.piece)
            << c.text.toStdString() << " at " << c.offset << ", boundary " << int(c.boundary) << ", side "
            << int(c.side);
    }
}

// stringAt returns the whole unit that holds the offset, without the separators around it. An
// offset at a unit's end still counts as inside it: 6 in "Breeze Wind" gives "Breeze" 0..6, and 9
// in "Hi there. Bye now." gives "Hi there." 0..9. An offset in leading spaces, such as 0 in "
// Hi", gives an empty piece at 0..0.
TEST(AccessibilityBusAnswersTest, AWholeWordSentenceOrLineHoldsTheOffset)
{
    const QString wind = QStringLiteral("Breeze Wind");
    const struct
    {
        QString text;
        int offset;
        Granularity granularity;
        TextPiece piece;
    } cases[] = {
        { wind, 11, Granularity::Word, { QStringLiteral("Wind"), 7, 11 } },
        { wind, 6, Granularity::Word, { QStringLiteral("Breeze"), 0, 6 } },
        { wind, 3, Granularity::Word, { QStringLiteral("Breeze"), 0, 6 } },
        { wind, -1, Granularity::Word, { QStringLiteral("Breeze"), 0, 6 } },
        { wind, 99, Granularity::Word, { QStringLiteral("Wind"), 7, 11 } },
        { QStringLiteral("  Hi"), 0, Granularity::Word, { QString(), 0, 0 } },
        { wind, 11, Granularity::Char, { QString(), 11, 11 } },
        { wind, 4, Granularity::Line, { wind, 0, 11 } },
        { wind, 5, Granularity::Sentence, { wind, 0, 11 } },
        { QStringLiteral("Hi there. Bye now."), 12, Granularity::Sentence, { QStringLiteral("Bye now."), 10, 18 } },
        { QStringLiteral("Hi there. Bye now."), 9, Granularity::Sentence, { QStringLiteral("Hi there."), 0, 9 } },
        { QStringLiteral("One\nTwo"), 5, Granularity::Line, { QStringLiteral("Two"), 4, 7 } },
        { QStringLiteral("One\nTwo"), 3, Granularity::Paragraph, { QStringLiteral("One"), 0, 3 } },
        { QString(), 4, Granularity::Word, { QString(), 0, 0 } },
        { QString(), 0, Granularity::Line, { QString(), 0, 0 } },
    };
    // A text with no sentence end is one sentence, so "Breeze Wind" at 5 gives 0..11. Char at the
    // end gives an empty piece at 11..11, as textAt does.
    for (const auto &c : cases) {
        EXPECT_EQ(AccessibilityBusAnswers::stringAt(c.text, c.offset, c.granularity), c.piece)
            << c.text.toStdString() << " at " << c.offset << ", granularity " << int(c.granularity);
    }
}

// Every case expects reply to return an error message, never nullopt, so a malformed call is
// answered here and not passed on. The error name tells apart missing or ill-typed arguments
// (InvalidArgs), an unknown property, and GetAll, which is not supported.
TEST(AccessibilityBusAnswersTest, AMessageWhoseArgumentsDoNotFitIsRefusedBeforeQtReadsThem)
{
    QLineEdit field(QStringLiteral("Breeze Wind"));
    QPushButton button(QStringLiteral("Change"));
    QAccessibleInterface *text = QAccessible::queryAccessibleInterface(&field);
    QAccessibleInterface *other = QAccessible::queryAccessibleInterface(&button);
    const char *textInterface = "org.a11y.atspi.Text";
    const char *properties = "org.freedesktop.DBus.Properties";
    const QString invalid = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    const QString unknownProperty = QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty");
    const QString notSupported = QStringLiteral("org.freedesktop.DBus.Error.NotSupported");
    const struct
    {
        // The cases that target the button show that the arguments are checked before the target's
        // kind: even a button gets InvalidArgs for a bare GetAttributeRun or GetChildAtIndex.
        QAccessibleInterface *to;
        const char *interface;
        const char *member;
        // { 11, 1 } is refused here, while { 11, 1u } is answered in the next test. The check is
        // therefore on each argument's D-Bus type, not only on its value.
        QVariantList arguments;
        QString error;
    } cases[] = {
        // Each of these killed the app: the bridge read the arguments that were not there.
        { text, textInterface, "GetAttributeRun", {}, invalid },
        { text, textInterface, "GetAttributes", {}, invalid },
        { text, textInterface, "GetText", {}, invalid },
        { other, textInterface, "GetAttributeRun", {}, invalid },
        { other, "org.a11y.atspi.Accessible", "GetChildAtIndex", {}, invalid },
        { text, properties, "Get", { QStringLiteral("org.a11y.atspi.Text") }, invalid },
        // The wrong types, or too many.
        { text, textInterface, "GetAttributeRun", { QStringLiteral("7") }, invalid },
        { text, textInterface, "GetTextAtOffset", { 11, 1 }, invalid },
        { text, textInterface, "GetRangeExtents", { 0, 11 }, invalid },
        { text, "org.a11y.atspi.Accessible", "GetState", { 1 }, invalid },
        // Values the text cannot have.
        { text, textInterface, "GetTextAtOffset", { 0, 7u }, invalid },
        { text, textInterface, "GetStringAtOffset", { 0, 5u }, invalid },
        { text, textInterface, "GetCharacterExtents", { 0, 3u }, invalid },
        // A property the bridge lacks: it would read a method's arguments from the property's call.
        { text, properties, "Get", { QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("RangeExtents") },
            unknownProperty },
        { text, properties, "Set",
            { QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("CaretOffset"),
                QVariant::fromValue(QDBusVariant(3)) },
            unknownProperty },
        { text, properties, "GetAll", { QStringLiteral("org.a11y.atspi.Text") }, notSupported },
    };
    // ASSERT_TRUE ends the test at the first nullopt reply, before reply-> would dereference an
    // empty optional.
    for (const auto &c : cases) {
        const std::optional<QDBusMessage> reply
            = AccessibilityBusAnswers::reply(busCall(c.to, c.interface, c.member, c.arguments));
        ASSERT_TRUE(reply.has_value()) << c.member;
        EXPECT_EQ(reply->type(), QDBusMessage::ErrorMessage) << c.member;
        EXPECT_EQ(reply->errorName(), c.error) << c.member;
    }
}

// Drives a QLineEdit's Text interface end to end through reply, reading each answer back as an
// argument list. ask expects a normal reply every time, and property reads one Text property
// through Properties.Get.
TEST(AccessibilityBusAnswersTest, APlainFieldIsAnsweredWholeAndAtOnce)
{
    QLineEdit field(QStringLiteral("Breeze Wind"));
    QLineEdit empty;
    QAccessibleInterface *text = QAccessible::queryAccessibleInterface(&field);
    const auto ask = [](QAccessibleInterface *iface, const char *member, const QVariantList &arguments) {
        const std::optional<QDBusMessage> reply
            = AccessibilityBusAnswers::reply(busCall(iface, "org.a11y.atspi.Text", member, arguments));
        EXPECT_TRUE(reply && reply->type() == QDBusMessage::ReplyMessage) << member;
        // When there is no reply, ask returns an empty list, so the comparison after it fails with
        // a visible difference and no empty optional is dereferenced.
        return reply ? reply->arguments() : QVariantList();
    };
    const auto property = [text](const char *name) {
        const std::optional<QDBusMessage> reply
            = AccessibilityBusAnswers::reply(busCall(text, "org.freedesktop.DBus.Properties", "Get",
                { QStringLiteral("org.a11y.atspi.Text"), QString::fromLatin1(name) }));
        // The property's value comes back as the reply's first argument wrapped in a QDBusVariant,
        // so it is cast to QDBusVariant and then unwrapped with variant().
        return reply ? qvariant_cast<QDBusVariant>(reply->arguments().value(0)).variant() : QVariant();
    };
    EXPECT_EQ(ask(text, "GetTextAtOffset", { 11, 1u }), (QVariantList { QStringLiteral("Wind"), 7, 11 }));
    EXPECT_EQ(ask(text, "GetTextBeforeOffset", { 11, 1u }), (QVariantList { QStringLiteral("Breeze "), 0, 7 }));
    EXPECT_EQ(ask(text, "GetStringAtOffset", { 11, 1u }), (QVariantList { QStringLiteral("Wind"), 7, 11 }));
    // End -1 means the end of the text, and -5..99 is clamped to the whole text. A start past the
    // end, as in 7..3, gives an empty string rather than an error.
    EXPECT_EQ(ask(text, "GetText", { 0, -1 }), QVariantList { QStringLiteral("Breeze Wind") });
    EXPECT_EQ(ask(text, "GetText", { -5, 99 }), QVariantList { QStringLiteral("Breeze Wind") });
    EXPECT_EQ(ask(text, "GetText", { 7, 3 }), QVariantList { QString() });
    // The character comes back as an int code, so 'W' is at offset 7. At 11, the end, there is no
    // character and the answer is 0.
    EXPECT_EQ(ask(text, "GetCharacterAtOffset", { 7 }), QVariantList { int('W') });
    EXPECT_EQ(ask(text, "GetCharacterAtOffset", { 11 }), QVariantList { 0 });
    EXPECT_EQ(property("CharacterCount").toInt(), 11);
    // One attribute run over the whole text, wherever asked.
    const QVariantList run = ask(text, "GetAttributeRun", { 99, false });
    ASSERT_EQ(run.size(), 3);
    EXPECT_EQ(run.mid(1), (QVariantList { 0, 11 }));
    // Selections and the caret, clamped to the text.
    EXPECT_EQ(ask(text, "SetSelection", { 0, 7, 99 }), QVariantList { true });
    EXPECT_EQ(ask(text, "GetNSelections", {}), QVariantList { 1 });
    EXPECT_EQ(ask(text, "GetSelection", { 0 }), (QVariantList { 7, 11 }));
    EXPECT_EQ(ask(text, "RemoveSelection", { 0 }), QVariantList { true });
    EXPECT_EQ(ask(text, "GetNSelections", {}), QVariantList { 0 });
    EXPECT_EQ(ask(text, "RemoveSelection", { 0 }), QVariantList { false });
    // A negative caret offset is taken as 0 and accepted with true, as the CaretOffset property
    // then shows.
    EXPECT_EQ(ask(text, "SetCaretOffset", { -4 }), QVariantList { true });
    EXPECT_EQ(property("CaretOffset").toInt(), 0);
    // The extents of the whole int range of an empty field: nothing to measure, answered at once.
    EXPECT_EQ(ask(QAccessible::queryAccessibleInterface(&empty), "GetRangeExtents",
                  { std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0u }),
        (QVariantList { -1, -1, 0, 0 }));
}

// Each case starts from a fresh "Breeze Wind" field with its read-only flag set and sets up the
// clipboard. It then sends one EditableText call and checks three things: the boolean answer, the
// field's text and the clipboard afterwards.
TEST(AccessibilityBusAnswersTest, AnEditOfAPlainFieldIsClampedToItsText)
{
    constexpr int most = std::numeric_limits<int>::max();
    constexpr int least = std::numeric_limits<int>::min();
    // xy is two characters long. A length of 2 inserts all of it and 1 inserts only "x" ("Breeze
    // xWind"); a larger length stops at 2, and -1 inserts nothing yet still answers true.
    const QString xy = QStringLiteral("xy");
    const struct
    {
        const char *member;
        QVariantList arguments;
        // A read-only field refuses every change with false and keeps its text. CopyText still
        // works on it and answers true, copying "Wind" from 7 onward.
        bool readOnly;
        bool answer;
        const char *text;
        // The clipboard's text after the call: what CutText or CopyText took, "Pasted" as set up
        // for PasteText, or empty after a clear.
        const char *clipboard;
    } cases[] = {
        // A position past the end is the end (padded with spaces up to it, one in the millions
        // killed the app); one before the start is the start, not counted from the end.
        { "InsertText", { most, xy, 2 }, false, true, "Breeze Windxy", "" },
        { "InsertText", { 134217728, xy, 2 }, false, true, "Breeze Windxy", "" },
        { "InsertText", { 20, xy, 2 }, false, true, "Breeze Windxy", "" },
        { "InsertText", { -5, xy, 2 }, false, true, "xyBreeze Wind", "" },
        { "InsertText", { 7, xy, 1 }, false, true, "Breeze xWind", "" },
        // A length past the string's is the string's: the bridge inserted the memory after it,
        // and a NUL in it emptied the field.
        { "InsertText", { 0, xy, most }, false, true, "xyBreeze Wind", "" },
        { "InsertText", { 0, xy, 5 }, false, true, "xyBreeze Wind", "" },
        { "InsertText", { 0, xy, -1 }, false, true, "Breeze Wind", "" },
        { "PasteText", { most }, false, true, "Breeze WindPasted", "Pasted" },
        { "PasteText", { least }, false, true, "PastedBreeze Wind", "Pasted" },
        // A range before the start deletes nothing (the bridge deleted the last letters), one
        // past the end up to the end, -1 is the end.
        { "DeleteText", { -3, 0 }, false, true, "Breeze Wind", "" },
        { "DeleteText", { least, most }, false, true, "", "" },
        { "DeleteText", { 6, most }, false, true, "Breeze", "" },
        { "DeleteText", { 6, -1 }, false, true, "Breeze", "" },
        { "DeleteText", { 7, 3 }, false, true, "Breeze Wind", "" },
        { "CutText", { -3, 0 }, false, true, "Breeze Wind", "" },
        { "CutText", { 6, most }, false, true, "Breeze", " Wind" },
        { "CopyText", { least, most }, false, true, "Breeze Wind", "Breeze Wind" },
        { "CopyText", { 7, most }, true, true, "Breeze Wind", "Wind" },
        { "SetTextContents", { QStringLiteral("Gale") }, false, true, "Gale", "" },
        // A read-only field stays as it is.
        { "InsertText", { 0, xy, 2 }, true, false, "Breeze Wind", "" },
        { "DeleteText", { 0, -1 }, true, false, "Breeze Wind", "" },
        { "CutText", { 0, -1 }, true, false, "Breeze Wind", "" },
        { "PasteText", { 0 }, true, false, "Breeze Wind", "Pasted" },
        { "SetTextContents", { QStringLiteral("Gale") }, true, false, "Breeze Wind", "" },
    };
    for (const auto &c : cases) {
        QLineEdit field(QStringLiteral("Breeze Wind"));
        field.setReadOnly(c.readOnly);
        // Only PasteText needs something on the clipboard. Every other case clears it, so text
        // left by an earlier case cannot satisfy this case's expected clipboard.
        if (QLatin1String(c.member) == QLatin1String("PasteText"))
            QGuiApplication::clipboard()->setText(QStringLiteral("Pasted"));
        else
            QGuiApplication::clipboard()->clear();
        const std::optional<QDBusMessage> reply = AccessibilityBusAnswers::reply(busCall(
            QAccessible::queryAccessibleInterface(&field), "org.a11y.atspi.EditableText", c.member, c.arguments));
        ASSERT_TRUE(reply.has_value()) << c.member;
        // The error message is printed so that a refused call shows why, not only that its type
        // was wrong.
        ASSERT_EQ(reply->type(), QDBusMessage::ReplyMessage) << c.member << " " << reply->errorMessage().toStdString();
        // Printing the first argument as an int tells apart cases with the same member, such as
        // the InsertText positions most, 134217728, 20 and -5.
        EXPECT_EQ(reply->arguments(), QVariantList { c.answer }) << c.member << " " << c.arguments.value(0).toInt();
        EXPECT_EQ(field.text(), QString::fromUtf8(c.text)) << c.member << " " << c.arguments.value(0).toInt();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.clipboard))
            << c.member << " " << c.arguments.value(0).toInt();
    }
}

// SetCurrentValue sent on the Value interface with 7.0 must come back as a normal reply and move
// the slider to 7.
TEST(AccessibilityBusAnswersTest, AValueSetDirectlyIsSet)
{
    // The bridge would read this call's value as the third argument of a Properties.Set.
    QSlider slider;
    // The range 0..10 holds 7, so the slider's value can be compared with it directly.
    slider.setRange(0, 10);
    const std::optional<QDBusMessage> reply = AccessibilityBusAnswers::reply(
        busCall(QAccessible::queryAccessibleInterface(&slider), "org.a11y.atspi.Value", "SetCurrentValue", { 7.0 }));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(slider.value(), 7);
}

// reply returns nullopt, leaving the call to the bridge, in two situations: a well-formed Text
// call on a button or a rich QTextEdit, and a call on another interface, even on a plain field.
// Together with the refusal test, only malformed calls are answered for every target.
TEST(AccessibilityBusAnswersTest, WhatIsNotAPlainTextIsLeftToTheBridge)
{
    QPushButton button(QStringLiteral("Change"));
    QTextEdit rich;
    rich.setHtml(QStringLiteral("<b>Long</b> Road"));
    for (QAccessibleInterface *iface :
        { QAccessible::queryAccessibleInterface(&button), QAccessible::queryAccessibleInterface(&rich) }) {
        EXPECT_FALSE(
            AccessibilityBusAnswers::reply(busCall(iface, "org.a11y.atspi.Text", "GetTextAtOffset", { 0, 1u })));
    }
    QLineEdit field(QStringLiteral("Breeze"));
    EXPECT_FALSE(AccessibilityBusAnswers::reply(
        busCall(QAccessible::queryAccessibleInterface(&field), "org.a11y.atspi.Accessible", "GetRole", {})));
}

} // namespace
