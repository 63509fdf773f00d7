/*
 * Stands in front of Qt's AT-SPI bridge on the "a11y" D-Bus connection. install() watches for
 * accessibility being switched on, and standInFrontOfBridge then swaps the bridge's virtual object
 * at the accessible path for a Front that wraps it. Every message goes first to reply(), which
 * checks argument signatures against kMembers and limits Properties calls to kPropertyTable.
 * reply() itself answers text, editable-text, attribute, state and value questions for plain texts
 * and checkable objects, and a nullopt hands the message on to the bridge. Text pieces come from
 * boundaries(), textAt() and stringAt() over QTextBoundaryFinder, and object attributes come from
 * one callback set through setObjectAttributes().
 */
#include "Platform/UI/AccessibilityBusAnswers.h"

#include "Platform/Dispatch.h"
#include "Platform/UI/ListRowsAccessible.h"
#include "Platform/UI/ListView.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <mutex>

namespace tarnik {

namespace {

// The path the bridge is registered at; each object lies below it as this path, "/" and its
// accessible id, which addressee() parses back.
const QString kAccessiblePath = QStringLiteral("/org/a11y/atspi/accessible");

// AT-SPI's state numbers (AtspiStateType).
enum SpiState : int {
    kActive = 1,
    kBusy = 3,
    kChecked = 4,
    kCollapsed = 5,
    kEditable = 7,
    kEnabled = 8,
    kExpanded = 10,
    kFocusable = 11,
    kFocused = 12,
    kModal = 16,
    kMultiLine = 17,
    kMultiSelectable = 18,
    kPressed = 20,
    kResizable = 21,
    kSelectable = 22,
    kSelected = 23,
    kSensitive = 24,
    kShowing = 25,
    kTransient = 28,
    kVisible = 30,
    kManagesDescendants = 31,
    kIndeterminate = 32,
    kAnimated = 35,
    kIsDefault = 39,
    kVisited = 40,
    kCheckable = 41,
};

// A function-local static, built on first use; it stays empty until setObjectAttributes() is
// called, and while it is empty reply() leaves GetAttributes to the bridge.
AccessibilityBusAnswers::ObjectAttributes &objectAttributes()
{
    static AccessibilityBusAnswers::ObjectAttributes f;
    return f;
}

// The arguments each member of the bridge's interfaces takes, as its introspection gives them;
// the bridge reads them by position without looking.
struct Member
{
    QLatin1StringView interface;
    QLatin1StringView member;
    QLatin1StringView signature;
};
constexpr QLatin1StringView kAccessible("org.a11y.atspi.Accessible");
constexpr QLatin1StringView kAction("org.a11y.atspi.Action");
constexpr QLatin1StringView kApplication("org.a11y.atspi.Application");
constexpr QLatin1StringView kComponent("org.a11y.atspi.Component");
constexpr QLatin1StringView kEditableText("org.a11y.atspi.EditableText");
constexpr QLatin1StringView kTable("org.a11y.atspi.Table");
constexpr QLatin1StringView kTableCell("org.a11y.atspi.TableCell");
constexpr QLatin1StringView kTextInterface("org.a11y.atspi.Text");
constexpr QLatin1StringView kValue("org.a11y.atspi.Value");
constexpr QLatin1StringView kPropertiesInterface("org.freedesktop.DBus.Properties");
using L = QLatin1StringView;
// Searched one entry at a time by expectedSignature(). A member missing from this table has its
// arguments left unchecked, and an EditableText member missing from it goes straight to the
// bridge.
const Member kMembers[] = {
    { kAccessible, L("GetChildAtIndex"), L("i") },
    { kAccessible, L("GetChildren"), L("") },
    { kAccessible, L("GetIndexInParent"), L("") },
    { kAccessible, L("GetRelationSet"), L("") },
    { kAccessible, L("GetRole"), L("") },
    { kAccessible, L("GetRoleName"), L("") },
    { kAccessible, L("GetLocalizedRoleName"), L("") },
    { kAccessible, L("GetState"), L("") },
    { kAccessible, L("GetAttributes"), L("") },
    { kAccessible, L("GetApplication"), L("") },
    { kAccessible, L("GetInterfaces"), L("") },
    { kAction, L("GetDescription"), L("i") },
    { kAction, L("GetName"), L("i") },
    { kAction, L("GetKeyBinding"), L("i") },
    { kAction, L("GetActions"), L("") },
    { kAction, L("DoAction"), L("i") },
    { kApplication, L("GetLocale"), L("u") },
    { kApplication, L("GetApplicationBusAddress"), L("") },
    { kComponent, L("Contains"), L("iiu") },
    { kComponent, L("GetAccessibleAtPoint"), L("iiu") },
    { kComponent, L("GetExtents"), L("u") },
    { kComponent, L("GetPosition"), L("u") },
    { kComponent, L("GetSize"), L("") },
    { kComponent, L("GetLayer"), L("") },
    { kComponent, L("GetMDIZOrder"), L("") },
    { kComponent, L("GrabFocus"), L("") },
    { kComponent, L("GetAlpha"), L("") },
    { kComponent, L("SetExtents"), L("iiiiu") },
    { kComponent, L("SetPosition"), L("iiu") },
    { kComponent, L("SetSize"), L("ii") },
    { kEditableText, L("SetTextContents"), L("s") },
    { kEditableText, L("InsertText"), L("isi") },
    { kEditableText, L("CopyText"), L("ii") },
    { kEditableText, L("CutText"), L("ii") },
    { kEditableText, L("DeleteText"), L("ii") },
    { kEditableText, L("PasteText"), L("i") },
    { kTable, L("GetAccessibleAt"), L("ii") },
    { kTable, L("GetIndexAt"), L("ii") },
    { kTable, L("GetRowAtIndex"), L("i") },
    { kTable, L("GetColumnAtIndex"), L("i") },
    { kTable, L("GetRowDescription"), L("i") },
    { kTable, L("GetColumnDescription"), L("i") },
    { kTable, L("GetRowExtentAt"), L("ii") },
    { kTable, L("GetColumnExtentAt"), L("ii") },
    { kTable, L("GetRowHeader"), L("i") },
    { kTable, L("GetColumnHeader"), L("i") },
    { kTable, L("GetSelectedRows"), L("") },
    { kTable, L("GetSelectedColumns"), L("") },
    { kTable, L("IsRowSelected"), L("i") },
    { kTable, L("IsColumnSelected"), L("i") },
    { kTable, L("IsSelected"), L("ii") },
    { kTable, L("AddRowSelection"), L("i") },
    { kTable, L("AddColumnSelection"), L("i") },
    { kTable, L("RemoveRowSelection"), L("i") },
    { kTable, L("RemoveColumnSelection"), L("i") },
    { kTable, L("GetRowColumnExtentsAtIndex"), L("i") },
    { kTableCell, L("GetRowColumnSpan"), L("") },
    { kTextInterface, L("GetText"), L("ii") },
    { kTextInterface, L("SetCaretOffset"), L("i") },
    { kTextInterface, L("GetTextBeforeOffset"), L("iu") },
    { kTextInterface, L("GetTextAtOffset"), L("iu") },
    { kTextInterface, L("GetTextAfterOffset"), L("iu") },
    { kTextInterface, L("GetStringAtOffset"), L("iu") },
    { kTextInterface, L("GetCharacterAtOffset"), L("i") },
    { kTextInterface, L("GetAttributeValue"), L("is") },
    { kTextInterface, L("GetAttributes"), L("i") },
    { kTextInterface, L("GetDefaultAttributes"), L("") },
    { kTextInterface, L("GetCharacterExtents"), L("iu") },
    { kTextInterface, L("GetOffsetAtPoint"), L("iiu") },
    { kTextInterface, L("GetNSelections"), L("") },
    { kTextInterface, L("GetSelection"), L("i") },
    { kTextInterface, L("AddSelection"), L("ii") },
    { kTextInterface, L("RemoveSelection"), L("i") },
    { kTextInterface, L("SetSelection"), L("iii") },
    { kTextInterface, L("GetRangeExtents"), L("iiu") },
    { kTextInterface, L("GetBoundedRanges"), L("iiiiuuu") },
    { kTextInterface, L("GetAttributeRun"), L("ib") },
    { kTextInterface, L("GetDefaultAttributeSet"), L("") },
    { kValue, L("SetCurrentValue"), L("d") },
    { kPropertiesInterface, L("Get"), L("ss") },
    { kPropertiesInterface, L("Set"), L("ssv") },
    { kPropertiesInterface, L("GetAll"), L("s") },
};

// The properties the bridge has, by interface (Properties.Set only for those it writes).
struct Property
{
    QLatin1StringView interface;
    QLatin1StringView name;
    bool writable = false;
};
// writable defaults to false, so only Application.Id and Value.CurrentValue may be Set. A Get or
// Set for any pair not listed is refused with UnknownProperty before the bridge sees it.
const Property kPropertyTable[] = {
    { kAccessible, L("Name") },
    { kAccessible, L("Description") },
    { kAccessible, L("Parent") },
    { kAccessible, L("ChildCount") },
    { kAction, L("NActions") },
    { kApplication, L("ToolkitName") },
    { kApplication, L("Version") },
    { kApplication, L("Id"), true },
    { kTable, L("NRows") },
    { kTable, L("NColumns") },
    { kTable, L("Caption") },
    { kTable, L("Summary") },
    { kTable, L("NSelectedRows") },
    { kTable, L("NSelectedColumns") },
    { kTableCell, L("ColumnSpan") },
    { kTableCell, L("Position") },
    { kTableCell, L("RowSpan") },
    { kTableCell, L("Table") },
    { kTextInterface, L("CharacterCount") },
    { kTextInterface, L("CaretOffset") },
    { kValue, L("MinimumValue") },
    { kValue, L("MaximumValue") },
    { kValue, L("MinimumIncrement") },
    { kValue, L("CurrentValue"), true },
};

// nullopt for a pair the table lacks, which reply() takes as nothing to check.
std::optional<QLatin1StringView> expectedSignature(const QString &interface, const QString &member)
{
    for (const Member &m : kMembers) {
        if (m.member == member && m.interface == interface)
            return m.signature;
    }
    return std::nullopt;
}

// Null for an unknown pair; the pointer points into the static table, so it stays valid.
const Property *property(const QString &interface, const QString &name)
{
    for (const Property &p : kPropertyTable) {
        if (p.name == name && p.interface == interface)
            return &p;
    }
    return nullptr;
}

// The D-Bus signature of a message's arguments. A message that came over the bus carries it; one
// made in the process (a test's) has it worked out from its arguments.
QString signatureOf(const QDBusMessage &message)
{
    if (!message.signature().isEmpty())
        return message.signature();
    QString signature;
    // A container argument arrives as a QDBusArgument and gives its own signature, a variant is
    // written as "v", and any other type is mapped through QtDBus's type registry.
    for (const QVariant &argument : message.arguments()) {
        if (argument.metaType() == QMetaType::fromType<QDBusArgument>())
            signature += qvariant_cast<QDBusArgument>(argument).currentSignature();
        else if (argument.metaType() == QMetaType::fromType<QDBusVariant>())
            signature += QLatin1Char('v');
        else
            signature += QLatin1String(QDBusMetaType::typeToSignature(argument.metaType()));
    }
    return signature;
}

QDBusMessage invalidArguments(const QDBusMessage &message, const QString &why)
{
    return message.createErrorReply(QDBusError::InvalidArgs, why);
}

// The object a message is about, by its path on the bus (the bridge's own naming: the path ends
// in the interface's id).
QAccessibleInterface *addressee(const QDBusMessage &message)
{
    const QString path = message.path();
    if (!path.startsWith(kAccessiblePath + QLatin1Char('/')))
        return nullptr;
    bool ok = false;
    // Example: a path of kAccessiblePath followed by "/42" gives id 42; a tail that is not a
    // number fails toUInt and gives null.
    const QAccessible::Id id = path.mid(kAccessiblePath.size() + 1).toUInt(&ok);
    QAccessibleInterface *iface = ok ? QAccessible::accessibleInterface(id) : nullptr;
    // An id whose interface has gone, or is no longer valid, gives null, and callers then hand the
    // message on.
    return iface && iface->isValid() ? iface : nullptr;
}

// The text interface of a text without attributes of its own (a field, a label), whose questions
// the app answers; none for a rich text, which reports real runs through the bridge.
QAccessibleTextInterface *plainText(QAccessibleInterface *iface)
{
    QAccessibleTextInterface *text = iface ? iface->textInterface() : nullptr;
    if (!text)
        return nullptr;
    int start = 0;
    int end = 0;
    // A rich text reports attributes at offset 0, or a run there of nonzero length; a plain one
    // reports none and leaves start and end equal.
    if (!text->attributes(0, &start, &end).isEmpty() || end > start)
        return nullptr;
    return text;
}

bool isLineBreak(QChar c)
{
    // Each of these ends a line; boundaries() takes "\r\n" as one break.
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Where the words of a text start and end (a word being what Unicode's word breaking makes an
// item of: letters and digits, not spaces or punctuation between them).
void wordEdges(const QString &text, QList<int> *starts, QList<int> *ends)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    // The walk starts at position 0, so a word at the very start is reported. Either list may be
    // null, and its edges are then skipped.
    for (int p = finder.position(); p != -1; p = finder.toNextBoundary()) {
        const QTextBoundaryFinder::BoundaryReasons reasons = finder.boundaryReasons();
        if (starts && (reasons & QTextBoundaryFinder::StartOfItem))
            starts->append(p);
        if (ends && (reasons & QTextBoundaryFinder::EndOfItem))
            ends->append(p);
    }
}

QList<int> sentenceStarts(const QString &text)
{
    QList<int> starts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, text);
    for (int p = finder.position(); p != -1; p = finder.toNextBoundary()) {
        // The boundary at the text's end starts no sentence, so it is dropped while 0 is kept; an
        // empty text gives an empty list.
        if (p < text.size())
            starts.append(p);
    }
    return starts;
}

// Where a sentence that ends before the next one's start ends: before the spaces between them.
int sentenceEnd(const QString &text, int nextStart, int floor)
{
    // Example: in "Hi.  Yes." with nextStart 5, the spaces at 4 and 3 are stepped over and the end
    // is 3. floor keeps the end from going back past the sentence's own start.
    int end = nextStart;
    while (end > floor && text.at(end - 1).isSpace())
        --end;
    return end;
}

// The boundaries of a kind in text, ascending, the text's start and end among them.
QList<int> boundaries(const QString &text, AccessibilityBusAnswers::Boundary boundary)
{
    using Boundary = AccessibilityBusAnswers::Boundary;
    const int n = int(text.size());
    // 0 is added here and n at the end, so the list always holds the text's ends; an empty text
    // ends up as just {0}.
    QList<int> found { 0 };
    switch (boundary) {
    case Boundary::Char: {
        // The finder starts at 0, so the first toNextBoundary() gives the first cluster's end; a
        // surrogate pair or a combining sequence stays in one piece.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        for (int p = finder.toNextBoundary(); p != -1; p = finder.toNextBoundary())
            found.append(p);
        break;
    }
    case Boundary::WordStart:
        wordEdges(text, &found, nullptr);
        break;
    case Boundary::WordEnd:
        wordEdges(text, nullptr, &found);
        break;
    case Boundary::SentenceStart:
        found += sentenceStarts(text);
        break;
    case Boundary::SentenceEnd:
        // Each sentence's start becomes the previous sentence's end, once the spaces before it are
        // trimmed; the start at 0 gives 0.
        for (const int start : sentenceStarts(text))
            found.append(sentenceEnd(text, start, 0));
        break;
    // A line starts just after each break. In "a\r\nb" the \r is skipped because \n follows it,
    // and the \n gives 3.
    case Boundary::LineStart:
        for (int i = 0; i < n; ++i) {
            // "\r\n" is one break.
            if (isLineBreak(text.at(i)) && !(text.at(i) == u'\r' && i + 1 < n && text.at(i + 1) == u'\n'))
                found.append(i + 1);
        }
        break;
    case Boundary::LineEnd:
        for (int i = 0; i < n; ++i) {
            // A line ends at its break's first character: in "a\r\nb" the \r gives 1, and the \n
            // after it gives nothing.
            if (isLineBreak(text.at(i)) && !(text.at(i) == u'\n' && i > 0 && text.at(i - 1) == u'\r'))
                found.append(i);
        }
        break;
    }
    found.append(n);
    // Sorting and removing duplicates are needed because the added 0 and n can repeat an edge the
    // finder already gave, and sentence ends can repeat as well.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// The window a point on screen is told against (AT-SPI's coordinate types: the screen, the
// window, the parent), as the bridge measures it; none for the screen.
std::optional<QPoint> origin(QAccessibleInterface *iface, uint coordType)
{
    QAccessibleInterface *upper = nullptr;
    if (coordType == 0)
        return QPoint();
    if (coordType == 1) {
        upper = iface;
        // The window is the nearest object, itself included, with a window or dialog role; when
        // there is none, the screen's origin (0, 0) is used.
        while (upper && upper->role() != QAccessible::Window && upper->role() != QAccessible::Dialog)
            upper = upper->parent();
    } else if (coordType == 2) {
        upper = iface->parent();
    } else {
        // Any other coordinate type gives nullopt, which callers answer with InvalidArgs.
        return std::nullopt;
    }
    return upper ? upper->rect().topLeft() : QPoint();
}

QVariantList extents(const QRect &rect, QPoint origin)
{
    // A null rect, where there is no character or the range is empty, is reported as position -1,
    // -1 and size 0, 0.
    if (rect.isNull())
        return { -1, -1, 0, 0 };
    // Screen coordinates become relative by subtracting the origin: a rect at (110, 220) in a
    // window at (100, 200) gives (10, 20).
    const QRect moved = rect.translated(-origin);
    return { moved.x(), moved.y(), moved.width(), moved.height() };
}

// The (text, start, end) triple that the text-piece methods return.
QVariantList piece(const AccessibilityBusAnswers::Piece &p)
{
    return { p.text, p.start, p.end };
}

// The app's answer to a question of the text interface about a plain text.
std::optional<QDBusMessage> textReply(
    QAccessibleInterface *iface, QAccessibleTextInterface *text, const QString &member, const QDBusMessage &message)
{
    using Boundary = AccessibilityBusAnswers::Boundary;
    using Side = AccessibilityBusAnswers::Side;
    using Granularity = AccessibilityBusAnswers::Granularity;
    const QVariantList arguments = message.arguments();
    const auto intAt = [&arguments](int i) { return arguments.at(i).toInt(); };
    const auto uintAt = [&arguments](int i) { return arguments.at(i).toUInt(); };
    // The whole text is fetched once for each message. Every offset below counts UTF-16 units of
    // this string, and clamp keeps it within 0 and n.
    const QString all = text->text(0, text->characterCount());
    const int n = int(all.size());
    const auto clamp = [n](int offset) { return std::clamp(offset, 0, n); };
    const auto caret = [&] { return clamp(text->cursorPosition()); };
    const auto originFor = [&](uint coordType) { return origin(iface, coordType); };
    const QString badCoordinates = QStringLiteral("No such coordinate type");

    if (member == QLatin1String("GetText")) {
        const int start = clamp(intAt(0));
        // An end of -1 means the text's end and any other end is clamped; an end at or before
        // start gives an empty string.
        const int end = intAt(1) == -1 ? n : clamp(intAt(1));
        return message.createReply(end > start ? all.mid(start, end - start) : QString());
    }
    const std::array<std::pair<QLatin1StringView, Side>, 3> sides { {
        { L("GetTextBeforeOffset"), Side::Before },
        { L("GetTextAtOffset"), Side::At },
        { L("GetTextAfterOffset"), Side::After },
    } };
    for (const auto &[name, side] : sides) {
        if (member != name)
            continue;
        // Only values up to LineEnd become a Boundary; a larger one is refused rather than
        // becoming a value that boundaries() has no case for.
        if (uintAt(1) > uint(Boundary::LineEnd))
            return invalidArguments(message, QStringLiteral("No such boundary type"));
        return message.createReply(piece(AccessibilityBusAnswers::textAt(all, intAt(0), Boundary(uintAt(1)), side)));
    }
    if (member == QLatin1String("GetStringAtOffset")) {
        // As with boundaries: a granularity past Paragraph is refused before the cast.
        if (uintAt(1) > uint(Granularity::Paragraph))
            return invalidArguments(message, QStringLiteral("No such granularity"));
        return message.createReply(piece(AccessibilityBusAnswers::stringAt(all, intAt(0), Granularity(uintAt(1)))));
    }
    if (member == QLatin1String("GetCharacterAtOffset")) {
        const int offset = intAt(0);
        int character = 0;
        // An offset outside the text answers 0. A high surrogate followed by its low half gives
        // the full code point: U+1F600, held as D83D DE00, answers 0x1F600 at the first offset but
        // 0xDE00 at the second.
        if (offset >= 0 && offset < n) {
            const QChar c = all.at(offset);
            character = c.unicode();
            if (c.isHighSurrogate() && offset + 1 < n && all.at(offset + 1).isLowSurrogate())
                character = int(QChar::surrogateToUcs4(c, all.at(offset + 1)));
        }
        return message.createReply(character);
    }
    // GetCaretOffset and GetCharacterCount only get here from Properties.Get, whose member is
    // "Get" plus the property's name, so the answer is wrapped in a variant as a property value.
    if (member == QLatin1String("GetCaretOffset"))
        return message.createReply(QVariant::fromValue(QDBusVariant(caret())));
    if (member == QLatin1String("GetCharacterCount"))
        return message.createReply(QVariant::fromValue(QDBusVariant(n)));
    if (member == QLatin1String("SetCaretOffset")) {
        // The caret is clamped to the text before it moves, and the answer is true whatever the
        // offset asked for.
        text->setCursorPosition(clamp(intAt(0)));
        return message.createReply(true);
    }
    if (member == QLatin1String("GetAttributeRun") || member == QLatin1String("GetAttributes")) {
        const std::optional<AccessibilityBusAnswers::Run> run
            = AccessibilityBusAnswers::attributeRun(iface, clamp(intAt(0)));
        // nullopt hands the message to the bridge.
        if (!run)
            return std::nullopt;
        // For a plain text the run is the whole text, with an empty attribute map.
        return message.createReply(QVariantList { QVariant::fromValue(run->attributes), run->start, run->end });
    }
    // A plain text has no attributes, so every value asked for is empty.
    if (member == QLatin1String("GetAttributeValue"))
        return message.createReply(QString());
    if (member == QLatin1String("GetDefaultAttributes") || member == QLatin1String("GetDefaultAttributeSet"))
        return message.createReply(QVariant::fromValue(QMap<QString, QString>()));
    if (member == QLatin1String("GetNSelections"))
        return message.createReply(text->selectionCount());
    if (member == QLatin1String("GetSelection")) {
        const int index = intAt(0);
        int start = -1;
        int end = -1;
        if (index >= 0 && index < text->selectionCount())
            text->selection(index, &start, &end);
        // No such selection: an empty one at the caret, as the bridge says.
        if (start < 0)
            start = end = caret();
        return message.createReply(QVariantList { clamp(start), clamp(end) });
    }
    if (member == QLatin1String("AddSelection")) {
        const int start = clamp(intAt(0));
        const int end = clamp(intAt(1));
        // Success is judged by the selection count growing, so an empty range, which makes no
        // selection, answers false.
        const int before = text->selectionCount();
        if (start != end)
            text->setSelection(before, std::min(start, end), std::max(start, end));
        return message.createReply(text->selectionCount() > before);
    }
    if (member == QLatin1String("RemoveSelection")) {
        const int index = intAt(0);
        // Only an existing index is removed; any other index answers false and changes nothing.
        const bool exists = index >= 0 && index < text->selectionCount();
        if (exists)
            text->removeSelection(index);
        return message.createReply(exists);
    }
    if (member == QLatin1String("SetSelection")) {
        const int index = intAt(0);
        const int start = clamp(intAt(1));
        const int end = clamp(intAt(2));
        // A field has one selection; setting the first makes it when there is none.
        const bool exists = index >= 0 && index < std::max(text->selectionCount(), 1);
        if (exists)
            text->setSelection(index, std::min(start, end), std::max(start, end));
        return message.createReply(exists);
    }
    if (member == QLatin1String("GetCharacterExtents")) {
        const std::optional<QPoint> from = originFor(uintAt(1));
        if (!from)
            return invalidArguments(message, badCoordinates);
        // The character's offset is clamped, so an offset past the end asks for the rect at n.
        return message.createReply(extents(text->characterRect(clamp(intAt(0))), *from));
    }
    if (member == QLatin1String("GetRangeExtents")) {
        const std::optional<QPoint> from = originFor(uintAt(2));
        if (!from)
            return invalidArguments(message, badCoordinates);
        const int start = clamp(intAt(0));
        const int end = intAt(1) == -1 ? n : clamp(intAt(1));
        // The union of every character's rect in [start, end); an empty range leaves the rect
        // null, which extents() reports as -1, -1, 0, 0.
        QRect rect;
        for (int i = start; i < end; ++i)
            rect |= text->characterRect(i);
        return message.createReply(extents(rect, *from));
    }
    if (member == QLatin1String("GetOffsetAtPoint")) {
        const std::optional<QPoint> from = originFor(uintAt(2));
        if (!from)
            return invalidArguments(message, badCoordinates);
        // The point goes back into screen coordinates by adding the origin, and the answer is kept
        // between -1 and n.
        const int offset = text->offsetAtPoint(QPoint(intAt(0), intAt(1)) + *from);
        return message.createReply(std::clamp(offset, -1, n));
    }
    // GetBoundedRanges reads no text (the bridge answers none); anything else is not the bridge's either.
    return std::nullopt;
}

// The app's answer to an edit of a plain text: positions and ranges clamped to the text, a length
// to the string's, a read-only text left as it is. Answers true where the bridge would, false for
// an edit of a read-only text.
QDBusMessage editReply(QAccessibleInterface *iface, QAccessibleTextInterface *text,
    QAccessibleEditableTextInterface *editable, const QString &member, const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    const auto intAt = [&arguments](int i) { return arguments.at(i).toInt(); };
    // Unlike textReply, only the length is read here, not the text, until something is copied.
    const int n = text->characterCount();
    const auto clamp = [n](int offset) { return std::clamp(offset, 0, n); };
    // A range's end of -1 is the end of the text, as everywhere in the text interface.
    const auto range = [&](int startAt, int endAt) {
        const int start = clamp(intAt(startAt));
        const int end = intAt(endAt) == -1 ? n : clamp(intAt(endAt));
        // An end before start becomes start, so a reversed range edits nothing.
        return std::pair { start, std::max(start, end) };
    };
    // A text whose state is read-only may be copied but never changed.
    const bool writable = !iface->state().readOnly;

    if (member == QLatin1String("CopyText") || member == QLatin1String("CutText")) {
        const auto [start, end] = range(0, 1);
        const bool cut = member == QLatin1String("CutText");
        // Copying works on a read-only text; cutting one answers false and leaves the clipboard
        // alone.
        if (cut && !writable)
            return message.createReply(false);
        // Without a clipboard the copy is skipped, but a cut still deletes its range and answers
        // true.
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text->text(start, end));
        if (cut && end > start)
            editable->deleteText(start, end);
        return message.createReply(true);
    }
    // Every other edit of a read-only text answers false and changes nothing.
    if (!writable)
        return message.createReply(false);
    if (member == QLatin1String("DeleteText")) {
        const auto [start, end] = range(0, 1);
        if (end > start)
            editable->deleteText(start, end);
    } else if (member == QLatin1String("InsertText")) {
        const QString inserted = arguments.at(1).toString();
        // InsertText's third argument is a length clamped to the string: ("abc", 2) inserts "ab",
        // and a negative length inserts nothing.
        const QString part = inserted.first(std::clamp(qsizetype(intAt(2)), qsizetype(0), inserted.size()));
        if (!part.isEmpty())
            editable->insertText(clamp(intAt(0)), part);
    } else if (member == QLatin1String("PasteText")) {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        const QString pasted = clipboard ? clipboard->text() : QString();
        if (!pasted.isEmpty())
            editable->insertText(clamp(intAt(0)), pasted);
    } else if (member == QLatin1String("SetTextContents")) {
        // Replaces the whole text, from 0 to n, with the new contents.
        editable->replaceText(0, n, arguments.at(0).toString());
    }
    // Delete, insert, paste and set answer true even when they changed nothing.
    return message.createReply(true);
}

// Takes the bridge's place on the accessibility bus: answers what it answers wrongly and hands
// every other message on.
class Front : public QDBusVirtualObject
{
public:
    // The bridge is held through a QPointer, so once it is destroyed every message not answered
    // here is reported as unhandled and introspection gives an empty string.
    explicit Front(QDBusVirtualObject *bridge)
        : m_bridge(bridge)
    {
    }

    QString introspect(const QString &path) const override { return m_bridge ? m_bridge->introspect(path) : QString(); }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // An answer of its own is sent on the connection the message came on, and whether the send
        // succeeded is what this returns.
        if (std::optional<QDBusMessage> reply = AccessibilityBusAnswers::reply(message))
            return connection.send(*reply);
        return m_bridge && m_bridge->handleMessage(message, connection);
    }

private:
    QPointer<QDBusVirtualObject> m_bridge;
};

// Puts the answers in front of the bridge once the bridge is on the accessibility bus.
void standInFrontOfBridge()
{
    // The bridge's connection is found by its name; while that connection is not up there is no
    // bridge to stand in front of.
    QDBusConnection bus(QStringLiteral("a11y"));
    if (!bus.isConnected())
        return;
    QObject *registered = bus.objectRegisteredAt(kAccessiblePath);
    auto *bridge = qobject_cast<QDBusVirtualObject *>(registered);
    // Nothing is done when no virtual object is at the path, or when a Front is already there, so
    // repeated calls leave the first Front in place.
    if (!bridge || dynamic_cast<Front *>(bridge))
        return;
    // Registers the attribute map and the state-word list that reply() sends, so that QtDBus can
    // marshal them.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    qDBusRegisterMetaType<QList<uint>>();
    // Owned by the bridge, so it goes with it.
    auto *front = new Front(bridge);
    front->setParent(bridge);
    // The path holds one object, so the bridge comes off first; with SubPath, every path below it
    // reaches the same handler, which is how addressee() sees each object's id.
    bus.unregisterObject(kAccessiblePath, QDBusConnection::UnregisterTree);
    if (!bus.registerVirtualObject(kAccessiblePath, front, QDBusConnection::SubPath)) {
        // Never leave the bus without the bridge.
        bus.registerVirtualObject(kAccessiblePath, bridge, QDBusConnection::SubPath);
        // front was made a child of bridge, and deleting it also takes it off the bridge's
        // children.
        delete front;
    }
}

// One static instance, installed once; it acts when accessibility is switched on after install().
class ActivationObserver : public QAccessible::ActivationObserver
{
public:
    void accessibilityActiveChanged(bool active) override
    {
        // The bridge registers itself right after telling that accessibility is on.
        if (active)
            Dispatch::main([] { standInFrontOfBridge(); });
    }
};

} // namespace

void AccessibilityBusAnswers::install()
{
    // call_once keeps the observer from being installed twice, even when install() is called again
    // or from several threads.
    static std::once_flag installed;
    std::call_once(installed, [] {
        static ActivationObserver observer;
        QAccessible::installActivationObserver(&observer);
    });
    if (QAccessible::isActive())
        standInFrontOfBridge();
}

// Replaces the callback for every later GetAttributes message; an empty callback hands those
// messages back to the bridge.
void AccessibilityBusAnswers::setObjectAttributes(ObjectAttributes attributes)
{
    objectAttributes() = std::move(attributes);
}

std::optional<AccessibilityBusAnswers::Run> AccessibilityBusAnswers::attributeRun(
    QAccessibleInterface *iface, int offset)
{
    QAccessibleTextInterface *text = iface ? iface->textInterface() : nullptr;
    if (!text)
        return std::nullopt;
    const int count = text->characterCount();
    // offset may equal count, the position after the last character.
    if (offset < 0 || offset > count)
        return std::nullopt;
    int start = offset;
    int end = offset;
    // A text with attributes of its own (a rich text) reports real runs: the bridge passes them on.
    if (!text->attributes(offset, &start, &end).isEmpty() || end > start)
        return std::nullopt;
    // A plain text is one run covering all of it, with no attributes.
    return Run { {}, 0, count };
}

AccessibilityBusAnswers::Piece AccessibilityBusAnswers::textAt(
    const QString &text, int offset, Boundary boundary, Side side)
{
    // Example for word starts in "ab cd": the edges are {0, 3, 5}, so offset 4 lies in "cd" [3,
    // 5), Before gives "ab " [0, 3), and After gives an empty piece at 5.
    const int n = int(text.size());
    const QList<int> edges = boundaries(text, boundary);
    const int pieces = int(edges.size()) - 1;
    // The piece holding the offset: edges[i] <= offset < edges[i + 1], or `pieces` at the end.
    int i = int(std::upper_bound(edges.begin(), edges.end(), std::clamp(offset, 0, n)) - edges.begin()) - 1;
    // At the text's end the last piece is taken; characters are the exception, since the end
    // offset has no character and gives an empty piece.
    if (i == pieces && boundary != Boundary::Char && pieces > 0)
        --i;
    i += side == Side::Before ? -1 : side == Side::After ? 1 : 0;
    // Stepping before the first piece gives an empty piece at 0; stepping past the last gives an
    // empty piece at n.
    if (i < 0)
        return { QString(), 0, 0 };
    if (i >= pieces)
        return { QString(), n, n };
    return { text.mid(edges[i], edges[i + 1] - edges[i]), edges[i], edges[i + 1] };
}

AccessibilityBusAnswers::Piece AccessibilityBusAnswers::stringAt(
    const QString &text, int offset, Granularity granularity)
{
    const int n = int(text.size());
    const int at = std::clamp(offset, 0, n);
    const auto span = [&text](int start, int end) { return Piece { text.mid(start, end - start), start, end }; };
    switch (granularity) {
    case Granularity::Char:
        return textAt(text, offset, Boundary::Char, Side::At);
    case Granularity::Word: {
        // The word that starts at or before the offset, up to its end.
        QList<int> starts;
        QList<int> ends;
        wordEdges(text, &starts, &ends);
        // Example: in "ab cd", offset 2 (the space) takes the word that starts at 0 and ends it at
        // 2, giving "ab". An offset before the first word, as in leading spaces, gives an empty
        // piece there.
        const auto start = std::upper_bound(starts.begin(), starts.end(), at);
        if (start == starts.begin())
            return span(at, at);
        const int from = *(start - 1);
        const auto end = std::upper_bound(ends.begin(), ends.end(), from);
        return span(from, end == ends.end() ? n : *end);
    }
    case Granularity::Sentence: {
        const QList<int> starts = sentenceStarts(text);
        const auto next = std::upper_bound(starts.begin(), starts.end(), at);
        // 0 starts the first sentence of any non-empty text, so this empty piece is only for an
        // empty text.
        if (next == starts.begin())
            return span(at, at);
        const int from = *(next - 1);
        // The sentence runs to the next sentence's start, or to the text's end, less the spaces
        // just before it.
        return span(from, sentenceEnd(text, next == starts.end() ? n : *next, from));
    }
    case Granularity::Line:
    case Granularity::Paragraph: {
        // Lines and paragraphs are both the run between the breaks around the offset. In "ab\ncd"
        // offset 4 gives "cd", and offset 2 (the break itself) gives "ab", the line that the break
        // ends.
        int from = at;
        while (from > 0 && !isLineBreak(text.at(from - 1)))
            --from;
        int to = from;
        while (to < n && !isLineBreak(text.at(to)))
            ++to;
        return span(from, to);
    }
    }
    // Reached only for a Granularity value that none of the cases names.
    return span(at, at);
}

std::optional<QDBusMessage> AccessibilityBusAnswers::reply(const QDBusMessage &message)
{
    const QString interface = message.interface();
    const QString member = message.member();
    // A member the table lists must carry exactly its listed signature; the bridge reads arguments
    // by position, so a mismatched call is refused here with InvalidArgs, and the message names
    // both signatures.
    if (const std::optional<QLatin1StringView> expected = expectedSignature(interface, member)) {
        const QString signature = signatureOf(message);
        if (signature != *expected) {
            return invalidArguments(
                message, QStringLiteral("%1.%2 takes (%3), not (%4)").arg(interface, member, *expected, signature));
        }
    }
    const QVariantList arguments = message.arguments();
    if (interface == kPropertiesInterface) {
        // The bridge takes "Get" or "Set" and the property's name for one of its methods, whose
        // arguments it then reads from the property's call: only its own properties may reach it.
        if (member == QLatin1String("GetAll"))
            return message.createErrorReply(QDBusError::NotSupported, QStringLiteral("Properties are read one by one"));
        // value() gives an empty QVariant for a missing argument, so a short call yields empty
        // names, which match no property.
        const QString propertyInterface = arguments.value(0).toString();
        const QString name = arguments.value(1).toString();
        const Property *known = property(propertyInterface, name);
        if (member == QLatin1String("Get") || member == QLatin1String("Set")) {
            if (!known || (member == QLatin1String("Set") && !known->writable))
                return message.createErrorReply(QDBusError::UnknownProperty,
                    QStringLiteral("No property %1 in %2 to %3").arg(name, propertyInterface, member));
        }
        // A plain text's CaretOffset and CharacterCount are answered here: member plus name makes
        // "GetCaretOffset" or "GetCharacterCount" for textReply.
        if (member == QLatin1String("Get") && propertyInterface == kTextInterface) {
            QAccessibleInterface *iface = addressee(message);
            if (QAccessibleTextInterface *text = plainText(iface))
                return textReply(iface, text, member + name, message);
        }
        // Every other known property goes to the bridge.
        return std::nullopt;
    }
    if (interface == QLatin1String("org.a11y.atspi.Accessible") && member == QLatin1String("GetAttributes")) {
        // With no callback set, or an empty map from it, the bridge answers instead.
        QAccessibleInterface *iface = objectAttributes() ? addressee(message) : nullptr;
        const QMap<QString, QString> attributes = iface ? objectAttributes()(iface) : QMap<QString, QString>();
        if (attributes.isEmpty())
            return std::nullopt;
        return message.createReply(QVariant::fromValue(attributes));
    }
    if (interface == QLatin1String("org.a11y.atspi.Accessible") && member == QLatin1String("GetState")) {
        QAccessibleInterface *iface = addressee(message);
        // Only checkable objects have their state answered here; every other object keeps the
        // bridge's answer.
        const std::optional<quint64> states = iface ? AccessibilityBusAnswers::checkableStates(iface) : std::nullopt;
        if (!states)
            return std::nullopt;
        // The 64 state bits go out as two 32-bit words, low word first, so kCheckable (41) lands
        // in the second word as its bit 9.
        const QList<uint> words { uint(*states & 0xffffffffu), uint(*states >> 32) };
        return message.createReply(QVariant::fromValue(words));
    }
    if (interface == kTextInterface) {
        QAccessibleInterface *iface = addressee(message);
        if (QAccessibleTextInterface *text = plainText(iface))
            return textReply(iface, text, member, message);
        return std::nullopt;
    }
    // Only the EditableText members the table lists are handled here, and only for plain texts
    // with an editable interface; the bridge gets the rest.
    if (interface == kEditableText && expectedSignature(interface, member)) {
        QAccessibleInterface *iface = addressee(message);
        QAccessibleEditableTextInterface *editable = iface ? iface->editableTextInterface() : nullptr;
        if (QAccessibleTextInterface *text = editable ? plainText(iface) : nullptr)
            return editReply(iface, text, editable, member, message);
        return std::nullopt;
    }
    if (interface == kValue && member == QLatin1String("SetCurrentValue")) {
        QAccessibleInterface *iface = addressee(message);
        if (QAccessibleValueInterface *value = iface ? iface->valueInterface() : nullptr) {
            // The signature "d" was checked above, so the first argument is there.
            value->setCurrentValue(arguments.first().toDouble());
            return message.createReply();
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<quint64> AccessibilityBusAnswers::checkableStates(QAccessibleInterface *iface)
{
    if (!iface || !iface->isValid())
        return std::nullopt;
    const QAccessible::State state = iface->state();
    // An object that is not checkable gives nullopt and keeps the bridge's answer.
    if (!state.checkable)
        return std::nullopt;
    // As the bridge maps them, with "checkable" besides.
    quint64 bits = 0;
    // Each flag that is on sets bit 1 << its SpiState number in one 64-bit word.
    const auto set = [&bits](bool on, SpiState bit) {
        if (on)
            bits |= quint64(1) << bit;
    };
    set(state.active, kActive);
    set(state.editable && !state.readOnly, kEditable);
    set(!state.disabled, kEnabled);
    set(!state.disabled, kSensitive);
    set(state.selected, kSelected);
    set(state.focused, kFocused);
    set(state.pressed, kPressed);
    set(state.checked, kChecked);
    set(state.checkStateMixed, kIndeterminate);
    set(state.defaultButton, kIsDefault);
    set(state.expanded, kExpanded);
    set(state.collapsed, kCollapsed);
    set(state.busy, kBusy);
    set(state.marqueed || state.animated, kAnimated);
    set(!state.invisible && !state.offscreen, kShowing);
    set(!state.invisible && !state.offscreen, kVisible);
    set(state.sizeable, kResizable);
    set(state.focusable, kFocusable);
    set(state.selectable || state.extSelectable, kSelectable);
    set(state.traversed, kVisited);
    set(state.multiSelectable, kMultiSelectable);
    set(state.modal, kModal);
    set(state.multiLine, kMultiLine);
    set(iface->tableInterface() != nullptr, kManagesDescendants);
    // The bridge keeps screen readers from caching list items, whose paths it reuses; a list's row
    // read as another role (a settings row as its switch) is one too, in the list or in the object
    // that holds a list's rows.
    const QAccessibleInterface *parent = iface->parent();
    set(iface->role() == QAccessible::ListItem || iface->role() == QAccessible::TreeItem
            || (parent && parent->role() == QAccessible::List)
            || dynamic_cast<const ListRowsAccessible *>(parent),
        kTransient);
    set(true, kCheckable);
    return bits;
}

} // namespace tarnik
