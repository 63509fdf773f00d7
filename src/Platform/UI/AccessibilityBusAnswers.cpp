#include "Platform/UI/AccessibilityBusAnswers.h"

#include "Platform/Dispatch.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QPointer>
#include <mutex>

namespace tarnik {

namespace {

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

AccessibilityBusAnswers::ObjectAttributes &objectAttributes()
{
    static AccessibilityBusAnswers::ObjectAttributes f;
    return f;
}

// The object a message is about, by its path on the bus (the bridge's own naming: the path ends
// in the interface's id).
QAccessibleInterface *addressee(const QDBusMessage &message)
{
    const QString path = message.path();
    if (!path.startsWith(kAccessiblePath + QLatin1Char('/')))
        return nullptr;
    bool ok = false;
    const QAccessible::Id id = path.mid(kAccessiblePath.size() + 1).toUInt(&ok);
    QAccessibleInterface *iface = ok ? QAccessible::accessibleInterface(id) : nullptr;
    return iface && iface->isValid() ? iface : nullptr;
}

// Takes the bridge's place on the accessibility bus: answers what it answers wrongly and hands
// every other message on.
class Front : public QDBusVirtualObject
{
public:
    explicit Front(QDBusVirtualObject *bridge)
        : m_bridge(bridge)
    {
    }

    QString introspect(const QString &path) const override { return m_bridge ? m_bridge->introspect(path) : QString(); }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (std::optional<QDBusMessage> reply = answer(message))
            return connection.send(*reply);
        return m_bridge && m_bridge->handleMessage(message, connection);
    }

private:
    static std::optional<QDBusMessage> answer(const QDBusMessage &message)
    {
        const QString interface = message.interface();
        const QString member = message.member();
        if (interface == QLatin1String("org.a11y.atspi.Accessible") && member == QLatin1String("GetAttributes")) {
            QAccessibleInterface *iface = objectAttributes() ? addressee(message) : nullptr;
            const QMap<QString, QString> attributes = iface ? objectAttributes()(iface) : QMap<QString, QString>();
            if (attributes.isEmpty())
                return std::nullopt;
            return message.createReply(QVariant::fromValue(attributes));
        }
        if (interface == QLatin1String("org.a11y.atspi.Accessible") && member == QLatin1String("GetState")) {
            QAccessibleInterface *iface = addressee(message);
            const std::optional<quint64> states
                = iface ? AccessibilityBusAnswers::checkableStates(iface) : std::nullopt;
            if (!states)
                return std::nullopt;
            const QList<uint> words { uint(*states & 0xffffffffu), uint(*states >> 32) };
            return message.createReply(QVariant::fromValue(words));
        }
        if (interface == QLatin1String("org.a11y.atspi.Text")
            && (member == QLatin1String("GetAttributeRun") || member == QLatin1String("GetAttributes"))) {
            const QVariantList arguments = message.arguments();
            QAccessibleInterface *iface = arguments.isEmpty() ? nullptr : addressee(message);
            const std::optional<AccessibilityBusAnswers::Run> run
                = iface ? AccessibilityBusAnswers::attributeRun(iface, arguments.first().toInt()) : std::nullopt;
            if (!run)
                return std::nullopt;
            return message.createReply(QVariantList { QVariant::fromValue(run->attributes), run->start, run->end });
        }
        return std::nullopt;
    }

    QPointer<QDBusVirtualObject> m_bridge;
};

// Puts the answers in front of the bridge once the bridge is on the accessibility bus.
void standInFrontOfBridge()
{
    QDBusConnection bus(QStringLiteral("a11y"));
    if (!bus.isConnected())
        return;
    QObject *registered = bus.objectRegisteredAt(kAccessiblePath);
    auto *bridge = qobject_cast<QDBusVirtualObject *>(registered);
    if (!bridge || dynamic_cast<Front *>(bridge))
        return;
    qDBusRegisterMetaType<QMap<QString, QString>>();
    qDBusRegisterMetaType<QList<uint>>();
    // Owned by the bridge, so it goes with it.
    auto *front = new Front(bridge);
    front->setParent(bridge);
    bus.unregisterObject(kAccessiblePath, QDBusConnection::UnregisterTree);
    if (!bus.registerVirtualObject(kAccessiblePath, front, QDBusConnection::SubPath)) {
        // Never leave the bus without the bridge.
        bus.registerVirtualObject(kAccessiblePath, bridge, QDBusConnection::SubPath);
        delete front;
    }
}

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
    static std::once_flag installed;
    std::call_once(installed, [] {
        static ActivationObserver observer;
        QAccessible::installActivationObserver(&observer);
    });
    if (QAccessible::isActive())
        standInFrontOfBridge();
}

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
    if (offset < 0 || offset > count)
        return std::nullopt;
    int start = offset;
    int end = offset;
    // A text with attributes of its own (a rich text) reports real runs: the bridge passes them on.
    if (!text->attributes(offset, &start, &end).isEmpty() || end > start)
        return std::nullopt;
    return Run { {}, 0, count };
}

std::optional<quint64> AccessibilityBusAnswers::checkableStates(QAccessibleInterface *iface)
{
    if (!iface || !iface->isValid())
        return std::nullopt;
    const QAccessible::State state = iface->state();
    if (!state.checkable)
        return std::nullopt;
    // As the bridge maps them, with "checkable" besides.
    quint64 bits = 0;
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
    // read as another role (a settings row as its switch) is one too.
    const QAccessibleInterface *parent = iface->parent();
    set(iface->role() == QAccessible::ListItem || iface->role() == QAccessible::TreeItem
            || (parent && parent->role() == QAccessible::List),
        kTransient);
    set(true, kCheckable);
    return bits;
}

} // namespace tarnik
