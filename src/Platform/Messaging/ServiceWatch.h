#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <mutex>

class QObject;

namespace tarnik {

// Brings a bus-activated service back when it ends while work handed to it may
// be unfinished. The companion journals each import it accepts and finishes it
// when it next starts, but it starts only when it is called; without this watch
// an import cut short by the companion's end would wait for the user's next
// import. So from the moment a hand-over goes out the watch follows who owns
// the service's name, and when the owner goes away it calls `wake` once, which
// sends one harmless request that has the bus start the service again.
//
// The work counts as possibly unfinished while a hand-over waits for its
// answer, and after one that was not answered as finished, for
// kWindowSeconds from the last hand-over; an answer that says the work is done
// (with none still waiting) ends the watch at once. One wake per owner that goes
// away, at most kMaximumWakes since the last hand-over, and none when the owner
// was ended on purpose (expectDeliberateEnd()).
//
// Thread-safe: every public function may be called from any thread. The bus
// watcher lives on the GUI thread (a child of the application object) and
// `wake` is called there, so it must not wait on the bus itself.
class ServiceWatch
{
public:
    static constexpr double kWindowSeconds = 600;
    static constexpr int kMaximumWakes = 5;

    ~ServiceWatch();
    ServiceWatch(const ServiceWatch &) = delete;
    ServiceWatch &operator=(const ServiceWatch &) = delete;

    // The watch of the companion's name ("com.quilmera.saltrig.center", on the
    // bus TARNIK_BUS chooses), waking it with the device identifier request
    // (sent on a worker).
    static ServiceWatch &companion();

    QString serviceName() const { return m_serviceName; }

    // A hand-over is about to be sent: watch from now on.
    void handOverStarted();
    // Its answer came (or did not): `finished` when the service said the work
    // was done, false for no answer or an answer that it goes on.
    void handOverAnswered(bool finished);

    // The owner of `serviceName` is about to be ended on purpose: that end
    // wakes nothing. Undone by deliberateEndFailed() when it was not ended.
    void expectDeliberateEnd(const QString &serviceName);
    void deliberateEndFailed(const QString &serviceName);

private:
    // Lives as long as the process: queued and delayed work refers to it.
    ServiceWatch(QString serviceName, std::function<void()> wake);

    void watchOnGuiThread(quint64 generation);
    void ownerVanished();
    void closeWindow(quint64 generation);
    // Drops the bus watcher once nothing may be unfinished; m_mutex held.
    void stopIfIdle();

    const QString m_serviceName;
    const std::function<void()> m_wake;

    std::mutex m_mutex;
    int m_waiting = 0; // hand-overs sent and not answered yet
    bool m_mayBeUnfinished = false; // an answered hand-over left work that may go on
    bool m_windowOpen = false;
    bool m_deliberateEnd = false;
    int m_wakes = 0; // since the last hand-over
    quint64 m_generation = 0; // of the last hand-over
    QPointer<QObject> m_watcher; // GUI thread
};

} // namespace tarnik
