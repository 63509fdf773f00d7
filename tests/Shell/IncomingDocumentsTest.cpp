#include "Shell/IncomingDocuments.h"

#include "Shell/IncomingDocumentQueue.h"
#include "Platform/StandardFolders.h"
#include "Shell/InstanceChannel.h"
#include "App/Preferences.h"
#include "Platform/Dispatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QSet>
#include <QUrl>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <thread>
#include <vector>

using namespace tarnik;

namespace {
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(IncomingDocumentsTest, FilesAreCopiedIntoTheInboxAndTheCopyIsOpened)
{
    QTemporaryDir dir;
    const QString original = dir.path() + QStringLiteral("/My Song.mp3");
    writeFile(original, "original");
    const auto first = IncomingDocuments::urlForArgument(QStringLiteral("My Song.mp3"), dir.path());
    ASSERT_TRUE(first);
    const QString copy = QUrl(*first).toLocalFile();
    EXPECT_EQ(QFileInfo(copy).absolutePath(), Preferences::inboxPath());
    EXPECT_EQ(readFile(copy), "original");
    // The same name again gets a new one; a file URL works too.
    const auto second
        = IncomingDocuments::urlForArgument(QUrl::fromLocalFile(original).toString(), QStringLiteral("/"));
    ASSERT_TRUE(second);
    EXPECT_TRUE(QUrl(*second).toLocalFile().endsWith(QStringLiteral("/My Song-1.mp3")));
    // Removing the copy cannot touch the original.
    QFile::remove(copy);
    EXPECT_EQ(readFile(original), "original");

    // Links pass through unchanged, letter case included.
    EXPECT_EQ(IncomingDocuments::urlForArgument(QStringLiteral("Tarnik://?locate=%2F"), dir.path()),
        QStringLiteral("Tarnik://?locate=%2F"));
    // Nothing usable: missing files, folders, FIFOs, empty text.
    const QString fifo = dir.path() + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &bad : { QStringLiteral("missing.mp3"), dir.path(), fifo, QString() })
        EXPECT_FALSE(IncomingDocuments::urlForArgument(bad, dir.path())) << bad.toStdString();

    EXPECT_EQ(IncomingDocuments::absoluteArguments(
                  { QStringLiteral("a.mp3"), QStringLiteral("tarnik://?x=1") }, QStringLiteral("/music")),
        (QStringList { QStringLiteral("/music/a.mp3"), QStringLiteral("tarnik://?x=1") }));
}

namespace {

using Forwarded = InstanceChannel::Forwarded;
using Listening = InstanceChannel::Listening;

// Forwards from a thread of its own, as a later start does from its process, while this thread's
// event loop serves the listener.
Forwarded forwardWhileServing(const QStringList &arguments, const QString &name, int timeoutMs = 5000,
    const QString &token = QString(), const InstanceChannel::PeerUser &peerUser = InstanceChannel::systemPeerUser())
{
    auto result = std::async(std::launch::async,
        [=] { return InstanceChannel::forward(arguments, name, timeoutMs, token, peerUser); });
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return result.get();
}

// A peer-credential check that reports another user at the other end.
InstanceChannel::PeerUser anotherUser()
{
    return [](int) -> std::optional<uid_t> { return ::geteuid() + 1; };
}

} // namespace

TEST(InstanceChannelTest, ASecondInstanceForwardsItsArgumentsToTheFirst)
{
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/test.socket");
    EXPECT_EQ(InstanceChannel::forward({ QStringLiteral("x") }, name, 200), Forwarded::noInstance);

    InstanceChannel first(name);
    ASSERT_EQ(first.listen(), Listening::listening);
    QSignalSpy received(&first, &InstanceChannel::received);
    InstanceChannel second(name);
    EXPECT_EQ(second.listen(), Listening::anotherInstance); // the first is alive

    const QStringList args { QStringLiteral("/music/a b.mp3"), QStringLiteral("tarnik://?locate=%2F") };
    ASSERT_EQ(forwardWhileServing(args, name, 5000, QStringLiteral("token-1")), Forwarded::delivered);
    ASSERT_EQ(received.size(), 1) << "delivered before the acknowledgement";
    EXPECT_EQ(received.first().at(0).toStringList(), args);
    EXPECT_EQ(received.first().at(1).toString(), QStringLiteral("token-1"));
}

TEST(InstanceChannelTest, AStaleSocketIsTakenOverAndGarbageIsIgnored)
{
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/stale.socket");
    writeFile(name, "not a socket");
    InstanceChannel channel(name);
    ASSERT_EQ(channel.listen(), Listening::listening);
    QSignalSpy received(&channel, &InstanceChannel::received);

    QLocalSocket socket;
    socket.connectToServer(name);
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(QByteArray("\xff\xff\xff\x7f garbage", 13));
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    // A good message after the bad one still arrives, alone; so does an
    // empty one (a second start without arguments brings the window up).
    ASSERT_EQ(forwardWhileServing({ QStringLiteral("ok") }, name), Forwarded::delivered);
    EXPECT_EQ(received.last().first().toStringList(), QStringList { QStringLiteral("ok") });
    EXPECT_EQ(received.size(), 1);
    ASSERT_EQ(forwardWhileServing({}, name), Forwarded::delivered);
    EXPECT_EQ(received.last().first().toStringList(), QStringList {});
}

TEST(InstanceChannelTest, OnlyTheUsersOwnProcessesTakePart)
{
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/peers.socket");

    // Someone else listens at the socket first: a later start sends them nothing, and the app,
    // starting, takes the socket over.
    {
        const int foreign = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(name);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        ASSERT_EQ(::bind(foreign, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(foreign, 8), 0);
        EXPECT_EQ(InstanceChannel::forward({ QStringLiteral("/home/me/private.mp3") }, name, 2000,
                      QStringLiteral("token"), anotherUser()),
            Forwarded::refused);
        const int accepted = ::accept4(foreign, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        ASSERT_GE(accepted, 0);
        char byte = 0;
        EXPECT_EQ(::recv(accepted, &byte, 1, 0), 0) << "the connection closed without a byte";
        ::close(accepted);

        InstanceChannel starting(name, anotherUser());
        EXPECT_EQ(starting.listen(), Listening::listening);
        ::close(foreign);
    }

    // Someone else connects to a running instance: nothing they send is taken.
    InstanceChannel channel(name, anotherUser());
    ASSERT_EQ(channel.listen(), Listening::listening);
    QSignalSpy received(&channel, &InstanceChannel::received);
    EXPECT_EQ(forwardWhileServing({ QStringLiteral("tarnik://import?plist=/tmp/x") }, name), Forwarded::refused);
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.isEmpty());
}

TEST(InstanceChannelTest, TheSocketLivesOnlyInAFolderOfTheUsersOwn)
{
    QTemporaryDir dir;
    const QString open = dir.path() + QStringLiteral("/open");
    const QString shared = dir.path() + QStringLiteral("/shared");
    const QString own = dir.path() + QStringLiteral("/own");
    const QString link = dir.path() + QStringLiteral("/link");
    ASSERT_EQ(::mkdir(QFile::encodeName(open).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    ASSERT_EQ(::mkdir(QFile::encodeName(shared).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01770), 0);
    ASSERT_EQ(::mkdir(QFile::encodeName(own).constData(), 0700), 0);
    ASSERT_TRUE(QFile::link(own, link));
    EXPECT_FALSE(StandardFolders::isPrivateFolder(open));
    EXPECT_FALSE(StandardFolders::isPrivateFolder(shared));
    EXPECT_FALSE(StandardFolders::isPrivateFolder(link));
    EXPECT_FALSE(StandardFolders::isPrivateFolder(dir.path() + QStringLiteral("/missing")));
    EXPECT_TRUE(StandardFolders::isPrivateFolder(own));
    // A socket name in a folder others may write to is never listened on.
    EXPECT_EQ(InstanceChannel(open + QStringLiteral("/tarnik.socket")).listen(), Listening::unavailable);

    // The runtime folder when it is private; without one (or with one someone else made), a
    // folder of the app's own, made private, never a shared folder; when that folder is not
    // private either, there is none.
    EXPECT_EQ(InstanceChannel::socketNameFor(own), own + QStringLiteral("/tarnik.socket"));
    for (const QString &runtime : { QString(), open, shared, link }) {
        SCOPED_TRACE(runtime.toStdString());
        const QString fallback = InstanceChannel::socketNameFor(runtime);
        ASSERT_FALSE(fallback.isEmpty());
        const QString folder = QFileInfo(fallback).absolutePath();
        EXPECT_FALSE(folder.startsWith(dir.path()));
        EXPECT_NE(folder, QDir::tempPath());
        struct stat info = {};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    const QString folder = QFileInfo(InstanceChannel::socketNameFor(QString())).absolutePath();
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0733), 0);
    EXPECT_EQ(InstanceChannel::socketNameFor(QString()), QString());
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

TEST(InstanceChannelTest, EveryLaterStartDuringAStallIsDeliveredAndAcknowledged)
{
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/busy.socket");
    InstanceChannel channel(name);
    ASSERT_EQ(channel.listen(), Listening::listening);
    QSignalSpy received(&channel, &InstanceChannel::received);

    // Twenty starts while the GUI thread is busy: all of them are queued before it gets to the
    // listener, and each waits for its acknowledgement.
    constexpr int kStarts = 20;
    std::atomic<int> connected { 0 };
    // The senders' own check of the listener counts the connections made.
    const InstanceChannel::PeerUser counting = [&](int descriptor) {
        ++connected;
        return InstanceChannel::systemPeerUser()(descriptor);
    };
    std::vector<std::future<Forwarded>> starts;
    for (int i = 0; i < kStarts; ++i) {
        starts.push_back(std::async(std::launch::async, [&, i] {
            return InstanceChannel::forward(
                { QStringLiteral("tarnik://open?n=%1").arg(i) }, name, 60000, QString(), counting);
        }));
    }
    // The stall: the GUI thread gets to the listener only once every start has connected.
    while (connected.load() < kStarts)
        std::this_thread::yield();

    for (auto &start : starts) {
        while (start.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(start.get(), Forwarded::delivered);
    }
    QSet<QString> links;
    for (const QList<QVariant> &arguments : received)
        links.insert(arguments.first().toStringList().value(0));
    EXPECT_EQ(links.size(), kStarts);
}

namespace {

int openDescriptors()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// A client that connects and then says nothing; -1 when no descriptor or queue place is left.
int idleClient(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the other end has closed the connection.
bool closedByPeer(int fd)
{
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

} // namespace

TEST(InstanceChannelTest, AFloodOfIdleConnectionsNeverEndsSingleInstance)
{
    Dispatch::VirtualClock clock;
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/flood.socket");
    InstanceChannel channel(name);
    ASSERT_EQ(channel.listen(), Listening::listening);
    QSignalSpy received(&channel, &InstanceChannel::received);

    // Few descriptors left: the flood runs the process out of them as a thousand connections
    // would under the usual limit.
    rlimit saved = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = rlim_t(openDescriptors() + 48);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // They all queue before the channel gets to accept any.
    std::vector<int> clients;
    for (int i = 0; i < 200; ++i) {
        const int fd = idleClient(name);
        if (fd < 0)
            break;
        clients.push_back(fd);
    }
    ASSERT_GT(clients.size(), size_t(32));
    QCoreApplication::processEvents();
    // Some flooders give up; the others stay, idle.
    for (int i = 0; i < 16; ++i) {
        ::close(clients.back());
        clients.pop_back();
    }
    clock.advance(InstanceChannel::kAcceptRetrySeconds);
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFileInfo::exists(name)) << "the socket is kept";
    EXPECT_NE(InstanceChannel(name).listen(), Listening::listening) << "a second instance never takes it over";

    // Idle connections do not stay: every flooding client is dropped within a few lifetimes.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::processEvents();
        clock.advance(InstanceChannel::kConnectionLifetimeSeconds + InstanceChannel::kAcceptRetrySeconds);
    }
    QCoreApplication::processEvents();
    for (const int fd : clients)
        EXPECT_TRUE(closedByPeer(fd));
    EXPECT_EQ(InstanceChannel(name).listen(), Listening::anotherInstance) << "a second instance still finds the first";
    const Forwarded forwarded = forwardWhileServing({ QStringLiteral("/music/after.mp3") }, name, 5000);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    for (const int fd : clients)
        ::close(fd);
    ASSERT_EQ(forwarded, Forwarded::delivered);
    EXPECT_EQ(received.last().first().toStringList(), QStringList { QStringLiteral("/music/after.mp3") });
}

TEST(IncomingDocumentsTest, HandedOverFilesAreCopiedOffTheGuiThreadInOrder)
{
    QTemporaryDir dir;
    const QString large = dir.path() + QStringLiteral("/Large Film.mp4");
    QByteArray content(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 7919) >> 5);
    writeFile(large, content);

    // The copy waits until the test has seen the GUI thread go on without it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> copiedOnGuiThread { false };
    const auto resolver = [&, released](const QString &argument, const QString &workingDirectory) {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            copiedOnGuiThread = true;
        released.wait_for(std::chrono::seconds(5));
        return IncomingDocuments::urlForArgument(argument, workingDirectory);
    };
    QStringList opened;
    IncomingDocumentQueue queue([&](const QString &url) { opened.append(url); }, resolver);
    QSignalSpy started(&queue, &IncomingDocumentQueue::copyStarted);
    QSignalSpy finished(&queue, &IncomingDocumentQueue::copyFinished);
    QSignalSpy drained(&queue, &IncomingDocumentQueue::drained);

    queue.enqueue({ large, QStringLiteral("tarnik://?locate=%2F"), QStringLiteral("missing.mp3") }, dir.path());
    EXPECT_EQ(started.size(), 1) << "the loader shows at once";
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(queue.isBusy());
    release.set_value();
    ASSERT_TRUE(drained.wait(10000));

    EXPECT_FALSE(copiedOnGuiThread);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(readFile(QUrl(opened.at(0)).toLocalFile()), content);
    EXPECT_EQ(opened.at(1), QStringLiteral("tarnik://?locate=%2F"));
    ASSERT_EQ(finished.size(), 2);
    EXPECT_EQ(finished.at(0), (QVariantList { QStringLiteral("Large Film.mp4"), true }));
    EXPECT_EQ(finished.at(1), (QVariantList { QStringLiteral("missing.mp3"), false }));
    EXPECT_FALSE(queue.isBusy());
}

TEST(IncomingDocumentsTest, AFailedCopyLeavesNothingInTheInbox)
{
    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/song.mp3");
    writeFile(source, QByteArray(2 * 1024 * 1024, 'x'));
    const QString inbox = dir.path() + QStringLiteral("/Inbox");

    // A file-size limit makes the writes fail part-way, as a full disk would.
    rlimit saved = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 256 * 1024;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
    const std::optional<QString> copy = IncomingDocuments::copyIntoInbox(source, inbox);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(copy);
    EXPECT_EQ(QDir(inbox).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {});
    // With room again the same file copies whole, under its own name.
    const std::optional<QString> second = IncomingDocuments::copyIntoInbox(source, inbox);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, inbox + QStringLiteral("/song.mp3"));
    EXPECT_EQ(QFileInfo(*second).size(), 2 * 1024 * 1024);
    EXPECT_EQ(QFileInfo(*second).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}
