#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <time.h>

namespace tarnik::test {

// Measures how promptly the GUI thread's event loop answers: a timer due every 10 ms notes, at
// each firing, the time since the one before, in two ways. The busy time is what the GUI thread
// itself worked meanwhile (its CPU time): a task that holds the loop shows there, while a thread
// that merely waited for a core on a loaded machine does not. The wall time catches a loop held by
// a wait (a lock, a read), with a margin such waiting for a core never reaches. The timer fires
// only while the test serves events, so every wait in the measured stretch must serve them
// (processEvents, tick, waitUntil).
class EventLoopGaps : public QObject
{
public:
    EventLoopGaps()
    {
        m_beat.setInterval(10);
        m_beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_beat, &QTimer::timeout, this, [this] {
            const qint64 wall = m_clock.elapsed();
            const qint64 busy = threadCpuMs();
            m_longestWallMs = std::max(m_longestWallMs, wall - m_lastWallMs);
            m_longestBusyMs = std::max(m_longestBusyMs, busy - m_lastBusyMs);
            m_lastWallMs = wall;
            m_lastBusyMs = busy;
        });
    }

    void start()
    {
        m_clock.start();
        m_lastWallMs = 0;
        m_lastBusyMs = threadCpuMs();
        m_longestWallMs = 0;
        m_longestBusyMs = 0;
        m_beat.start();
    }

    // The longest stretch between two firings so far, counting the one still open: the GUI
    // thread's own work in it, and the time it took.
    // Under the sanitizers every instruction costs several times what it does in the shipped build,
    // so both times are scaled back to keep the tests' limits those of the app people run.
    qint64 longestBusyMs() const
    {
        return std::max(m_longestBusyMs, threadCpuMs() - m_lastBusyMs) / kSanitizerSlowdown;
    }
    qint64 longestWallMs() const
    {
        return std::max(m_longestWallMs, m_clock.elapsed() - m_lastWallMs) / kSanitizerSlowdown;
    }

#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kUnderSanitizers = true;
#else
    static constexpr bool kUnderSanitizers = false;
#endif

private:
    static constexpr qint64 kSanitizerSlowdown = kUnderSanitizers ? 3 : 1;

    // The calling (GUI) thread's CPU time.
    static qint64 threadCpuMs()
    {
        timespec now = {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }

    QTimer m_beat;
    QElapsedTimer m_clock;
    qint64 m_lastWallMs = 0;
    qint64 m_lastBusyMs = 0;
    qint64 m_longestWallMs = 0;
    qint64 m_longestBusyMs = 0;
};

} // namespace tarnik::test
