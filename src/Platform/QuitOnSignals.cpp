#include "Platform/QuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QtGlobal>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnik {

namespace {

constexpr std::array kSignals { SIGTERM, SIGINT, SIGHUP };

// The socket end the handler writes to; -1 while no instance lives. Atomic, so a handler running
// on another thread as the instance goes sees either the socket or nothing.
std::atomic<int> writeFd { -1 };
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

struct sigaction earlier[kSignals.size()];

void onSignal(int)
{
    const int saved = errno;
    if (const int fd = writeFd.load(); fd >= 0) {
        const char byte = 1;
        // Non-blocking: with the socket full, a byte is already waiting to be read.
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

QuitOnSignals::QuitOnSignals()
{
    Q_ASSERT(writeFd.load() < 0);
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
        qWarning("tarnik: cannot watch for SIGTERM, SIGINT and SIGHUP (%s); they end the app without its quit",
            qUtf8Printable(qt_error_string(errno)));
        return;
    }
    m_readFd = fds[0];
    writeFd.store(fds[1]);
    m_notifier = std::make_unique<QSocketNotifier>(m_readFd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [fd = m_readFd] {
        char bytes[16];
        while (::read(fd, bytes, sizeof bytes) > 0) { }
        QCoreApplication::exit(0);
    });

    struct sigaction action = {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        // A signal the starter ignores stays ignored (SIGHUP under nohup).
        if (::sigaction(kSignals[i], nullptr, &earlier[i]) == 0 && earlier[i].sa_handler != SIG_IGN)
            ::sigaction(kSignals[i], &action, nullptr);
    }
}

QuitOnSignals::~QuitOnSignals()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &earlier[i], nullptr);
    ::close(writeFd.exchange(-1));
    m_notifier.reset();
    ::close(m_readFd);
}

} // namespace tarnik
