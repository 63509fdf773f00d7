#include "Shell/InstanceChannel.h"

#include "Platform/OwnFolder.h"
#include "Platform/StandardFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarnik {

namespace {
// "tarnik-arguments-2 <fields>\n", then that many fields, each ended by a zero byte (no field
// holds one): the activation token (often empty), then the arguments.
const QByteArray kMagic("tarnik-arguments-2 ");
// What the listener answers once it has taken a message.
const QByteArray kAcknowledgement("ok\n");
constexpr int kMaxArguments = 256;
constexpr int kMaxArgumentLength = 64 * 1024;
constexpr qint64 kMaxMessage = qint64(kMaxArguments + 1) * (kMaxArgumentLength + 1) + 64;
constexpr int kBacklog = 128;

using Clock = std::chrono::steady_clock;

Clock::duration lasting(double seconds)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::optional<sockaddr_un> addressOf(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (native.isEmpty() || native.size() >= qsizetype(sizeof address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    return address;
}

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::max<long long>(0, left));
}

// Waits for `events` on `fd` until the deadline; false on a timeout or an error.
bool await(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd entry { fd, events, 0 };
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

// A socket connected to the listener at `path`; -1 with errno set when none answers. A full
// queue (a listener that is busy) is waited out until the deadline.
int connectTo(const QString &path, Clock::time_point deadline)
{
    const std::optional<sockaddr_un> address = addressOf(path);
    if (!address) {
        errno = ENAMETOOLONG;
        return -1;
    }
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof *address) == 0)
            return fd;
        const int error = errno;
        ::close(fd);
        if (error != EAGAIN || remainingMs(deadline) == 0) {
            errno = error == EAGAIN ? ETIMEDOUT : error;
            return -1;
        }
        ::poll(nullptr, 0, std::min(20, remainingMs(deadline)));
    }
}

// Who is at the other end of a connected socket, as the kernel tells it; none when unknown.
std::optional<ucred> credentialsOf(int descriptor)
{
    ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return std::nullopt;
    return credentials;
}

enum class Parsed { incomplete, complete, bad };

// Reads a message of ours from `buffer`: the token and the arguments once it is whole.
Parsed parse(const QByteArray &buffer, QString &token, QStringList &arguments)
{
    if (buffer.size() < kMagic.size())
        return kMagic.startsWith(buffer) ? Parsed::incomplete : Parsed::bad;
    if (!buffer.startsWith(kMagic))
        return Parsed::bad;
    const qsizetype newline = buffer.indexOf('\n', kMagic.size());
    if (newline < 0)
        return buffer.size() > kMagic.size() + 4 ? Parsed::bad : Parsed::incomplete;
    bool isNumber = false;
    const int fields = buffer.mid(kMagic.size(), newline - kMagic.size()).toInt(&isNumber);
    if (!isNumber || fields < 1 || fields > kMaxArguments + 1)
        return Parsed::bad;
    const QByteArray body = buffer.mid(newline + 1);
    const qsizetype ends = body.count('\0');
    if (ends < fields)
        return Parsed::incomplete;
    if (ends > fields || !body.endsWith('\0'))
        return Parsed::bad;
    const QList<QByteArray> parts = body.left(body.size() - 1).split('\0');
    token = QString::fromUtf8(parts.first());
    arguments.clear();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (parts.at(i).size() <= kMaxArgumentLength)
            arguments.append(QString::fromUtf8(parts.at(i)));
    }
    return Parsed::complete;
}

} // namespace

// The listening socket and its connections, served on a thread of the acceptor's own that nothing
// else touches: it accepts, reads, checks and acknowledges, and hands each whole message to
// `deliver` (on that thread) before acknowledging it. Stopped and joined when it goes.
class InstanceChannel::Acceptor
{
public:
    using Deliver = std::function<void(const QStringList &arguments, const QString &token)>;

    // Takes over both descriptors.
    Acceptor(int listener, int wake, PeerUser peerUser, Deliver deliver)
        : m_listener(listener)
        , m_wake(wake)
        , m_peerUser(std::move(peerUser))
        , m_deliver(std::move(deliver))
        , m_thread([this] { run(); })
    {
    }

    ~Acceptor()
    {
        const std::uint64_t one = 1;
        while (::write(m_wake, &one, sizeof one) < 0 && errno == EINTR) { }
        m_thread.join();
        for (const Connection &connection : m_connections)
            ::close(connection.descriptor);
        ::close(m_wake);
        ::close(m_listener);
    }

    Acceptor(const Acceptor &) = delete;
    Acceptor &operator=(const Acceptor &) = delete;

private:
    struct Connection
    {
        int descriptor;
        pid_t process; // the peer's, to tell one process's many connections from others' few
        Clock::time_point deadline;
        QByteArray buffer; // what it has sent so far, until its message is whole
    };

    void run()
    {
        std::vector<pollfd> watched;
        for (;;) {
            const Clock::time_point now = Clock::now();
            // Connections are kept in the order they came, so the first is the first to expire.
            while (!m_connections.empty() && m_connections.front().deadline <= now)
                close(0);
            const bool resting = now < m_restUntil;
            watched.clear();
            watched.push_back({ m_wake, POLLIN, 0 });
            watched.push_back({ resting ? -1 : m_listener, POLLIN, 0 });
            for (const Connection &connection : m_connections)
                watched.push_back({ connection.descriptor, POLLIN, 0 });
            Clock::time_point next = resting ? m_restUntil : Clock::time_point::max();
            if (!m_connections.empty())
                next = std::min(next, m_connections.front().deadline);
            int timeoutMs = -1;
            if (next != Clock::time_point::max())
                timeoutMs = int(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
            if (::poll(watched.data(), watched.size(), timeoutMs) < 0) {
                if (errno == EINTR)
                    continue;
                m_restUntil = Clock::now() + lasting(kAcceptRetrySeconds);
                continue;
            }
            if (watched[0].revents != 0)
                return;
            // From the last, so that closing one leaves the places of those before it.
            for (size_t i = m_connections.size(); i-- > 0;) {
                if (watched[i + 2].revents != 0 && !serve(m_connections[i]))
                    close(i);
            }
            if (watched[1].revents != 0)
                acceptPending();
        }
    }

    void acceptPending()
    {
        // A round takes at most a backlog's worth, so the connections already open are read too.
        for (int taken = 0; taken < kBacklog;) {
            const int descriptor = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (descriptor >= 0) {
                admit(descriptor);
                ++taken;
                continue;
            }
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors or memory: the waiting peer stays queued. Rest a moment rather
                // than spin on a listener that stays readable, and never give up the socket.
                m_restUntil = Clock::now() + lasting(kAcceptRetrySeconds);
            }
            return;
        }
    }

    void admit(int descriptor)
    {
        // Only the user's own processes: anyone else's connection is closed before a byte is read.
        if (m_peerUser(descriptor) != ::geteuid()) {
            ::close(descriptor);
            return;
        }
        const std::optional<ucred> peer = credentialsOf(descriptor);
        const pid_t process = peer ? peer->pid : 0;
        if (m_connections.size() >= size_t(kMaxConnections))
            close(leastNeeded());
        m_connections.push_back(
            { descriptor, process, Clock::now() + lasting(kConnectionLifetimeSeconds), QByteArray() });
        // A real start has usually sent its message before it is accepted.
        if (!serve(m_connections.back()))
            close(m_connections.size() - 1);
    }

    // The connection to push out to make room. A later start is one process with one connection,
    // and it may be held up for a moment between connecting and sending, so it must not be the
    // first to go when another process opens connections nonstop: the process holding the most
    // gives one up, one that has sent nothing first, and of those the one that has waited longest.
    size_t leastNeeded() const
    {
        const auto held = [this](pid_t process) {
            return std::count_if(m_connections.begin(), m_connections.end(),
                [process](const Connection &connection) { return connection.process == process; });
        };
        size_t chosen = 0;
        auto chosenRank = std::make_pair(held(m_connections[0].process), m_connections[0].buffer.isEmpty());
        for (size_t i = 1; i < m_connections.size(); ++i) {
            const auto rank = std::make_pair(held(m_connections[i].process), m_connections[i].buffer.isEmpty());
            // Strictly greater, so among equals the oldest stays chosen.
            if (rank > chosenRank) {
                chosen = i;
                chosenRank = rank;
            }
        }
        return chosen;
    }

    // Reads what the connection has sent; false once it is done with (answered, refused, ended).
    bool serve(Connection &connection)
    {
        for (;;) {
            char chunk[16 * 1024];
            const ssize_t count = ::recv(connection.descriptor, chunk, sizeof chunk, 0);
            if (count > 0) {
                if (connection.buffer.size() + count > kMaxMessage || m_buffered + count > kMaxBufferedBytes)
                    return false; // too much at once: this message is refused, and its sender says so
                connection.buffer.append(chunk, count);
                m_buffered += count;
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            QString token;
            QStringList arguments;
            switch (parse(connection.buffer, token, arguments)) {
            case Parsed::incomplete:
                // An empty connection that ends is a probe that only checked whether this instance is alive.
                return count < 0;
            case Parsed::bad:
                return false;
            case Parsed::complete:
                m_deliver(arguments, token);
                ::send(connection.descriptor, kAcknowledgement.constData(), size_t(kAcknowledgement.size()),
                    MSG_NOSIGNAL | MSG_DONTWAIT);
                return false;
            }
            return false;
        }
    }

    void close(size_t index)
    {
        const Connection &connection = m_connections[index];
        m_buffered -= connection.buffer.size();
        ::close(connection.descriptor);
        m_connections.erase(m_connections.begin() + std::ptrdiff_t(index));
    }

    const int m_listener;
    const int m_wake; // readable once the acceptor is to stop
    const PeerUser m_peerUser;
    const Deliver m_deliver;
    // The acceptor's thread only: the connections, oldest first; the bytes they hold; when a failed
    // accept's rest ends.
    std::vector<Connection> m_connections;
    qint64 m_buffered = 0;
    Clock::time_point m_restUntil;
    std::thread m_thread; // last: it starts once everything above is made
};

InstanceChannel::PeerUser InstanceChannel::systemPeerUser()
{
    return [](int descriptor) -> std::optional<uid_t> {
        const std::optional<ucred> peer = credentialsOf(descriptor);
        return peer ? std::optional<uid_t>(peer->uid) : std::nullopt;
    };
}

InstanceChannel::InstanceChannel(QString socketName, PeerUser peerUser, QObject *parent)
    : QObject(parent)
    , m_name(std::move(socketName))
    , m_peerUser(std::move(peerUser))
{
}

InstanceChannel::~InstanceChannel()
{
    if (!m_acceptor)
        return;
    // Stopped first, so nothing more is handed to this object.
    m_acceptor.reset();
    ::unlink(QFile::encodeName(m_path).constData());
}

QString InstanceChannel::defaultSocketName()
{
    // Qt hands out a runtime folder only when it is the user's own and private; it is checked
    // again all the same.
    return socketNameFor(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
}

QString InstanceChannel::socketNameFor(const QString &runtime)
{
    if (StandardFolders::isPrivateFolder(runtime) && addressOf(runtime + QStringLiteral("/tarnik.socket")))
        return runtime + QStringLiteral("/tarnik.socket");
    // Otherwise a folder of the app's own, never the shared temporary folder, where anyone could
    // listen first.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        return {};
    // The app's own cache folder, made where missing and never reached through a link.
    const OwnFolder::Opened made = OwnFolder::openOwn(cache, OwnFolder::Making::make);
    if (!made.isOpen())
        return {};
    ::close(made.fd);
    const QString own = cache + QStringLiteral("/instance");
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!StandardFolders::isPrivateFolder(own) || !addressOf(own + QStringLiteral("/tarnik.socket")))
        return {};
    return own + QStringLiteral("/tarnik.socket");
}

InstanceChannel::Listening InstanceChannel::listen()
{
    if (m_acceptor)
        return Listening::listening;
    const std::optional<sockaddr_un> address = addressOf(m_name);
    if (!QDir::isAbsolutePath(m_name) || !address
        || !StandardFolders::isPrivateFolder(QFileInfo(m_name).absolutePath()))
        return Listening::unavailable;
    // Ask first: listening would replace the socket of a running instance.
    if (const int probe = connectTo(m_name, Clock::now() + std::chrono::milliseconds(500)); probe >= 0) {
        const std::optional<uid_t> peer = m_peerUser(probe);
        ::close(probe);
        if (peer == ::geteuid())
            return Listening::anotherInstance;
        // Someone else's listener has no business in the user's own folder: it is replaced.
    } else if (errno == ETIMEDOUT) {
        return Listening::anotherInstance; // one that is too busy to take the connection now
    } else if (errno != ECONNREFUSED && errno != ENOENT) {
        return Listening::unavailable; // out of descriptors, say: the socket there is left alone
    }
    // A socket left by a crashed instance answers nobody: take it over.
    ::unlink(address->sun_path);

    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return Listening::unavailable;
    if (::bind(listener, reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0
        || ::listen(listener, kBacklog) != 0) {
        ::close(listener);
        return Listening::unavailable;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        ::close(listener);
        ::unlink(address->sun_path);
        return Listening::unavailable;
    }
    m_path = m_name;
    // Queued to this object, so a message reaches the GUI thread however busy it is, and is in its
    // queue before the sender hears that it arrived.
    m_acceptor = std::make_unique<Acceptor>(
        listener, wake, m_peerUser, [this](const QStringList &arguments, const QString &token) {
            QMetaObject::invokeMethod(
                this, [this, arguments, token] { Q_EMIT received(arguments, token); }, Qt::QueuedConnection);
        });
    return Listening::listening;
}

InstanceChannel::Forwarded InstanceChannel::forward(const QStringList &arguments, const QString &socketName,
    int timeoutMs, const QString &activationToken, const PeerUser &peerUser)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const int fd = connectTo(socketName, deadline);
    if (fd < 0)
        return errno == ETIMEDOUT ? Forwarded::noAnswer : Forwarded::noInstance;
    const auto finish = [fd](Forwarded result) {
        ::close(fd);
        return result;
    };
    // Nothing goes to a listener of another user.
    if (peerUser(fd) != ::geteuid())
        return finish(Forwarded::refused);

    const QStringList sent = arguments.mid(0, kMaxArguments);
    QByteArray message = kMagic + QByteArray::number(sent.size() + 1) + '\n';
    message += activationToken.toUtf8().replace('\0', QByteArray()) + '\0';
    for (const QString &argument : sent)
        message += argument.toUtf8() + '\0';
    for (qsizetype written = 0; written < message.size();) {
        const ssize_t count = ::send(fd, message.constData() + written, size_t(message.size() - written), MSG_NOSIGNAL);
        if (count > 0) {
            written += count;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN && await(fd, POLLOUT, deadline))
            continue;
        return finish(count < 0 && errno == EAGAIN ? Forwarded::noAnswer : Forwarded::refused);
    }
    QByteArray answer;
    while (answer.size() < kAcknowledgement.size()) {
        if (!await(fd, POLLIN, deadline))
            return finish(Forwarded::noAnswer);
        char buffer[8];
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count <= 0)
            return finish(Forwarded::refused); // closed without taking the message
        answer.append(buffer, count);
    }
    return finish(answer.startsWith(kAcknowledgement) ? Forwarded::delivered : Forwarded::refused);
}

} // namespace tarnik
