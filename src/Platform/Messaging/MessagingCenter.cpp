/*
 * Carries a dictionary to a service on the companion's bus and brings its reply back.
 * userInfoToBus and valueToBus turn Qt containers into the types they travel as on D-Bus, and
 * valueFromBus and userInfoFromBus unwrap what the bus returns into plain maps, lists and
 * byte-array lists. A MessagingCenter holds a service name and a reply timeout; centerNamed hands
 * one out only off the GUI thread while the bus is connected, and sendMessageAndReceiveReply
 * blocks its caller until a reply comes or the timeout passes.
 */
#include "Platform/Messaging/MessagingCenter.h"

#include "Platform/Dispatch.h"
#include "Platform/Messaging/CompanionBus.h"
#include "Platform/Messaging/SaltrigProtocol.h"

#include <QByteArrayList>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDebug>

namespace tarnik {

namespace {

// Converts one value for the bus, recursing through maps and lists so that values nested inside
// them are converted too; any other type goes out unchanged.
QVariant valueToBus(const QVariant &value)
{
    const QMetaType type = value.metaType();
    // A QByteArrayList is written as an explicit array of byte arrays (signature aay), which
    // valueFromBus turns back into a QByteArrayList.
    if (type == QMetaType::fromType<QByteArrayList>()) {
        QDBusArgument argument;
        argument.beginArray(QMetaType::fromType<QByteArray>());
        for (const QByteArray &bytes : value.value<QByteArrayList>())
            argument << bytes;
        argument.endArray();
        return QVariant::fromValue(argument);
    }
    if (type == QMetaType::fromType<QVariantMap>())
        return userInfoToBus(value.toMap());
    if (type == QMetaType::fromType<QVariantList>()) {
        QVariantList list;
        for (const QVariant &element : value.toList())
            list.append(valueToBus(element));
        return list;
    }
    return value;
}

} // namespace

QVariantMap userInfoToBus(const QVariantMap &userInfo)
{
    QVariantMap result;
    for (auto it = userInfo.cbegin(); it != userInfo.cend(); ++it)
        result.insert(it.key(), valueToBus(it.value()));
    return result;
}

QVariant valueFromBus(const QVariant &value)
{
    // A value the bus wrapped as a variant is unwrapped, again and again if wrapped more than
    // once.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return valueFromBus(value.value<QDBusVariant>().variant());
    // Only a QDBusArgument still needs decoding; anything else is already a plain value.
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return value;

    const QDBusArgument argument = value.value<QDBusArgument>();
    switch (argument.currentType()) {
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            const QVariant key = argument.asVariant();
            const QVariant entry = argument.asVariant();
            argument.endMapEntry();
            // Keys become strings through toString, so a non-string key is kept only in that form.
            map.insert(key.toString(), valueFromBus(entry));
        }
        argument.endMap();
        return map;
    }
    case QDBusArgument::ArrayType: {
        // Only an array of byte arrays comes back as a QByteArrayList; every other array becomes a
        // QVariantList of converted elements.
        if (argument.currentSignature() == QLatin1String("aay")) {
            QByteArrayList list;
            argument.beginArray();
            while (!argument.atEnd())
                list.append(argument.asVariant().toByteArray());
            argument.endArray();
            return QVariant::fromValue(list);
        }
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd())
            list.append(valueFromBus(argument.asVariant()));
        argument.endArray();
        return list;
    }
    // A structure's fields become a list in their order.
    case QDBusArgument::StructureType: {
        QVariantList list;
        argument.beginStructure();
        while (!argument.atEnd())
            list.append(valueFromBus(argument.asVariant()));
        argument.endStructure();
        return list;
    }
    default:
        // Any other type is read out as a single variant and converted again.
        return valueFromBus(argument.asVariant());
    }
}

QVariantMap userInfoFromBus(const QVariant &dictionary)
{
    const QVariant plain = valueFromBus(dictionary);
    // Whatever is not a dictionary yields an empty map, not an error.
    return plain.metaType() == QMetaType::fromType<QVariantMap>() ? plain.toMap() : QVariantMap();
}

MessagingCenter::MessagingCenter(QString name)
    : m_name(std::move(name))
    , m_replyTimeoutMilliseconds(SaltrigProtocol::replyTimeoutMilliseconds)
{
}

std::optional<MessagingCenter> MessagingCenter::centerNamed(const QString &name)
{
    // Refused on the GUI thread, as sendMessageAndReceiveReply is, because the call made through
    // the center blocks.
    if (Dispatch::isMainThread()) {
        qWarning() << "MessagingCenter: refusing to look up" << name << "on the GUI thread";
        return std::nullopt;
    }
    if (name.isEmpty() || !companionBus().isConnected())
        return std::nullopt;
    return MessagingCenter(name);
}

std::optional<QVariantMap> MessagingCenter::sendMessageAndReceiveReply(
    const QString &messageName, const QVariantMap &userInfo) const
{
    if (Dispatch::isMainThread()) {
        qWarning() << "MessagingCenter: refusing to wait for" << messageName << "on the GUI thread";
        return std::nullopt;
    }
    // The name splits at its last dot: "a.b.Call" calls method "Call" of interface "a.b". No dot
    // (-1), a leading dot (0) or a trailing dot leaves an empty part and is refused.
    const qsizetype dot = messageName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == messageName.size() - 1)
        return std::nullopt;

    QDBusMessage call = QDBusMessage::createMethodCall(
        m_name, SaltrigProtocol::objectPath, messageName.left(dot), messageName.mid(dot + 1));
    call.setArguments({ QVariant(userInfoToBus(userInfo)) });
    // Blocks this thread until the reply or m_replyTimeoutMilliseconds; an error or a timeout
    // comes back as a non-reply message and yields none.
    const QDBusMessage reply = companionBus().call(call, QDBus::Block, m_replyTimeoutMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qDebug().noquote() << "MessagingCenter: no reply to" << messageName << "from" << m_name << '-'
                           << reply.errorName() << reply.errorMessage();
        return std::nullopt;
    }
    // Only a dictionary of strings to variants is taken as an answer; its first argument is
    // converted back.
    if (reply.signature() != QLatin1String("a{sv}")) {
        qDebug().noquote() << "MessagingCenter: unexpected reply" << reply.signature() << "to" << messageName;
        return std::nullopt;
    }
    return userInfoFromBus(reply.arguments().constFirst());
}

} // namespace tarnik
