#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace tarnik {

// Keeps Tarnik to one instance per user: the first instance listens on a
// local socket in a folder of the user's own; a later one sends it its
// (absolute) arguments and the token that lets it activate its window, waits
// for the first to acknowledge them, and exits. Messages are small: at most
// 256 arguments of at most 64 KiB each; anything larger is dropped.
//
// Only the user's own processes take part: the socket lives only in a folder
// that belongs to the user and that no one else may write (the runtime folder,
// or a folder of the app's own made for it, never a shared temporary folder),
// and both ends check who is at the other end before a byte is read or sent.
//
// The listener runs on a thread of its own, so a later start is acknowledged
// as soon as its message is whole, whatever the GUI thread is doing; the
// message is queued to the GUI thread (the received signal) before the
// acknowledgement goes out. What a peer can hold is bounded: at most
// kMaxConnections connections at once (a new one pushes out one of the
// process holding the most, one that has sent nothing first, the oldest
// first), each for at most
// kConnectionLifetimeSeconds, and the bytes buffered from all of them. When
// accepting fails (no descriptors left) the listener rests a moment and tries
// again instead of giving up its socket. The object itself lives on the GUI
// thread; the peer check is called on the listener's thread.
class InstanceChannel : public QObject
{
    Q_OBJECT
public:
    // How long a connection may stay (a real sender takes milliseconds).
    static constexpr double kConnectionLifetimeSeconds = 2.0;
    // Connections held at once; a real start needs one for a few milliseconds.
    static constexpr int kMaxConnections = 64;
    // How long the listener rests after accepting failed.
    static constexpr double kAcceptRetrySeconds = 0.25;
    // Bytes buffered from all connections at once; a message that would pass it is refused
    // (its sender reports the failure).
    static constexpr qint64 kMaxBufferedBytes = 64 * 1024 * 1024;

    // The user id of the process at the other end of a connected socket; none when unknown.
    // Tests stand in for the kernel's answer.
    using PeerUser = std::function<std::optional<uid_t>(int descriptor)>;
    static PeerUser systemPeerUser();

    explicit InstanceChannel(
        QString socketName = defaultSocketName(), PeerUser peerUser = systemPeerUser(), QObject *parent = nullptr);
    ~InstanceChannel() override;

    // The socket in the user's runtime folder, or else in a private folder of the app's own;
    // empty when no such folder can be had (the app then runs without the channel).
    static QString defaultSocketName();
    // The same with `runtimeFolder` as the runtime folder Qt gave (empty when none).
    static QString socketNameFor(const QString &runtimeFolder);

    enum class Listening {
        listening, // this instance now takes the messages
        anotherInstance, // one of the user's instances already listens
        unavailable, // no socket could be made; the app runs alone
    };
    // Starts listening.
    Listening listen();

    enum class Forwarded {
        delivered, // the running instance acknowledged the message
        noInstance, // nobody listens
        refused, // the listener is not the user's own, or it did not take the message
        noAnswer, // no acknowledgement came in time
    };
    // Sends the arguments (and the activation token, when there is one) to a running instance and
    // waits for its acknowledgement, at most `timeoutMs` in all. Blocks; any thread.
    static Forwarded forward(const QStringList &arguments, const QString &socketName = defaultSocketName(),
        int timeoutMs = 5000, const QString &activationToken = QString(), const PeerUser &peerUser = systemPeerUser());

Q_SIGNALS:
    // The arguments of a later start, and the token it was given to activate a window (empty
    // when none).
    void received(const QStringList &arguments, const QString &activationToken);

private:
    class Acceptor;

    QString m_name;
    PeerUser m_peerUser;
    QString m_path; // the socket file, once this instance listens
    // The listening socket, its connections and the thread that serves them.
    std::unique_ptr<Acceptor> m_acceptor;
};

} // namespace tarnik
