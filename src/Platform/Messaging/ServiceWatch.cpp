#include "Platform/Messaging/ServiceWatch.h"

#include "Platform/Dispatch.h"
#include "Platform/Messaging/MessagingCenter.h"
#include "Platform/Messaging/CompanionBus.h"
#include "Platform/Messaging/SaltrigProtocol.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDebug>

namespace tarnik {

namespace {

// The cheapest request the companion answers: it reads a cached identifier and
// answers on its bus thread, even while a resumed import runs.
void wakeCompanion()
{
    Dispatch::global([] {
        const auto center = MessagingCenter::centerNamed(SaltrigProtocol::serviceName);
        if (!center)
            return;
        const QVariantMap request {
            { SaltrigProtocol::identifierKey, quint32(SaltrigProtocol::Operation::deviceIdentifier) } };
        if (!center->sendMessageAndReceiveReply(SaltrigProtocol::messageName, request))
            qWarning() << "ServiceWatch: the companion service could not be started again";
    });
}

} // namespace

ServiceWatch::ServiceWatch(QString serviceName, std::function<void()> wake)
    : m_serviceName(std::move(serviceName))
    , m_wake(std::move(wake))
{
}

ServiceWatch::~ServiceWatch()
{
    // The watcher is the application object's child: gone with it, or dropped here.
    if (m_watcher)
        m_watcher->deleteLater();
}

ServiceWatch &ServiceWatch::companion()
{
    static ServiceWatch watch(SaltrigProtocol::serviceName, &wakeCompanion);
    return watch;
}

void ServiceWatch::handOverStarted()
{
    quint64 generation = 0;
    {
        const std::lock_guard locker(m_mutex);
        ++m_waiting;
        m_windowOpen = true;
        m_wakes = 0;
        generation = ++m_generation;
    }
    Dispatch::main([this, generation] { watchOnGuiThread(generation); });
    Dispatch::mainAfter(kWindowSeconds, [this, generation] { closeWindow(generation); });
}

void ServiceWatch::handOverAnswered(bool finished)
{
    const std::lock_guard locker(m_mutex);
    if (m_waiting > 0)
        --m_waiting;
    // The service works through its hand-overs in the order they came, so the
    // last one done means every earlier one is done too.
    m_mayBeUnfinished = !finished || (m_mayBeUnfinished && m_waiting > 0);
    stopIfIdle();
}

void ServiceWatch::expectDeliberateEnd(const QString &serviceName)
{
    const std::lock_guard locker(m_mutex);
    // Only while watching: a mark left for a later, unwatched end would
    // swallow a real one.
    if (serviceName == m_serviceName && m_watcher)
        m_deliberateEnd = true;
}

void ServiceWatch::deliberateEndFailed(const QString &serviceName)
{
    const std::lock_guard locker(m_mutex);
    if (serviceName == m_serviceName)
        m_deliberateEnd = false;
}

void ServiceWatch::watchOnGuiThread(quint64 generation)
{
    const std::lock_guard locker(m_mutex);
    if (generation != m_generation || m_watcher || !QCoreApplication::instance())
        return;
    if (m_waiting == 0 && !m_mayBeUnfinished)
        return; // answered as finished before the watch began
    auto *watcher = new QDBusServiceWatcher(m_serviceName, companionBus(),
        QDBusServiceWatcher::WatchForUnregistration, QCoreApplication::instance());
    QObject::connect(watcher, &QDBusServiceWatcher::serviceUnregistered, watcher, [this] { ownerVanished(); });
    m_watcher = watcher;
}

void ServiceWatch::ownerVanished()
{
    bool wake = false;
    {
        const std::lock_guard locker(m_mutex);
        const bool deliberate = std::exchange(m_deliberateEnd, false);
        const bool outstanding = m_waiting > 0 || (m_mayBeUnfinished && m_windowOpen);
        wake = outstanding && !deliberate && m_wakes < kMaximumWakes;
        if (wake)
            ++m_wakes;
        stopIfIdle();
    }
    if (wake) {
        qInfo().noquote() << "ServiceWatch:" << m_serviceName << "ended with work it may not have finished; "
                                                               "starting it again";
        m_wake();
    }
}

void ServiceWatch::closeWindow(quint64 generation)
{
    const std::lock_guard locker(m_mutex);
    if (generation != m_generation)
        return; // a later hand-over keeps it open
    m_windowOpen = false;
    stopIfIdle();
}

void ServiceWatch::stopIfIdle()
{
    if (m_waiting > 0 || (m_mayBeUnfinished && m_windowOpen))
        return;
    m_mayBeUnfinished = false;
    m_deliberateEnd = false;
    if (m_watcher) {
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
}

} // namespace tarnik
