#include "Shell/InstanceChannel.h"

#include "Platform/Dispatch.h"
#include "Platform/StandardFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

InstanceChannel::PeerUser InstanceChannel::systemPeerUser()
{
    return [](int descriptor) -> std::optional<uid_t> {
        ucred credentials = {};
        socklen_t length = sizeof credentials;
        if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
            || length != sizeof credentials)
            return std::nullopt;
        return credentials.uid;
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
    if (m_listener < 0)
        return;
    delete m_notifier;
    ::close(m_listener);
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
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return {};
    const QString own = cache + QStringLiteral("/instance");
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!StandardFolders::isPrivateFolder(own) || !addressOf(own + QStringLiteral("/tarnik.socket")))
        return {};
    return own + QStringLiteral("/tarnik.socket");
}

InstanceChannel::Listening InstanceChannel::listen()
{
    if (m_listener >= 0)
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

    // Accepting is driven by the notifier; a non-blocking listener never stalls the GUI thread.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return Listening::unavailable;
    if (::bind(listener, reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0
        || ::listen(listener, kBacklog) != 0) {
        ::close(listener);
        return Listening::unavailable;
    }
    m_listener = listener;
    m_path = m_name;
    m_notifier = new QSocketNotifier(qintptr(listener), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InstanceChannel::acceptPending);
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

void InstanceChannel::acceptPending()
{
    for (;;) {
        const int descriptor = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor >= 0) {
            adopt(descriptor);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        // Out of descriptors or memory: the waiting peer stays queued. Rest a moment rather
        // than spin on a listener that stays readable, and never give up the socket.
        m_notifier->setEnabled(false);
        Dispatch::mainAfter(kAcceptRetrySeconds, [self = QPointer<InstanceChannel>(this)] {
            if (self && self->m_notifier)
                self->m_notifier->setEnabled(true);
        });
        return;
    }
}

void InstanceChannel::adopt(int descriptor)
{
    // Only the user's own processes: anyone else's connection is closed before a byte is read.
    if (m_peerUser(descriptor) != ::geteuid()) {
        ::close(descriptor);
        return;
    }
    auto *socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(descriptor, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    m_buffers.insert(socket, QByteArray());
    const auto take = [this, socket] {
        const auto buffer = m_buffers.find(socket);
        if (buffer == m_buffers.end())
            return; // answered or dropped already
        const QByteArray bytes = socket->readAll();
        if (buffer->size() + bytes.size() > kMaxMessage || m_buffered + bytes.size() > kMaxBufferedBytes) {
            // Too much at once: this message is refused, and its sender says so.
            drop(socket);
            return;
        }
        buffer->append(bytes);
        m_buffered += bytes.size();
        QString token;
        QStringList arguments;
        const Parsed parsed = parse(*buffer, token, arguments);
        if (parsed == Parsed::incomplete)
            return;
        if (parsed == Parsed::bad) {
            drop(socket);
            return;
        }
        m_buffered -= buffer->size();
        m_buffers.erase(buffer);
        socket->write(kAcknowledgement);
        socket->flush();
        socket->disconnectFromServer();
        Q_EMIT received(arguments, token);
    };
    connect(socket, &QLocalSocket::readyRead, this, take);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, take] {
        // An empty connection is a probe that only checked whether this instance is alive.
        take();
        forget(socket);
        socket->deleteLater();
    });
    // What arrived before the socket was adopted.
    if (socket->bytesAvailable() > 0)
        take();
    Dispatch::mainAfter(kConnectionLifetimeSeconds, [self = QPointer<InstanceChannel>(this), guard = QPointer(socket)] {
        if (self && guard)
            self->drop(guard);
    });
}

void InstanceChannel::forget(QLocalSocket *socket)
{
    if (const auto buffer = m_buffers.find(socket); buffer != m_buffers.end()) {
        m_buffered -= buffer->size();
        m_buffers.erase(buffer);
    }
}

void InstanceChannel::drop(QLocalSocket *socket)
{
    if (!socket)
        return;
    forget(socket);
    // Whatever it sent so far is no message.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

} // namespace tarnik
