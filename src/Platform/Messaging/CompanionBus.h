#pragma once
// For the .cpp files of this folder only: D-Bus types stay out of other headers.

#include "Platform/Messaging/SaltrigProtocol.h"

#include <QDBusConnection>

namespace tarnik {

// The bus the companion serves on, as TARNIK_BUS chooses it.
inline QDBusConnection companionBus()
{
    return SaltrigProtocol::usesSystemBus() ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
}

} // namespace tarnik
