#include "Shell/InstanceChannel.h"

#include "Platform/StandardFolders.h"
#include "Support/MediaFixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace tarnik;

namespace {

using Forwarded = InstanceChannel::Forwarded;
using Listening = InstanceChannel::Listening;

// Forwards from a thread of its own, as a later start does from its process, while this thread's
// event loop serves the listener.
Forwarded forwardWhileServing(const QStringList &arguments, const QString &name, int timeoutMs = 5000,
    const QString &token = QString(), const InstanceChannel::PeerUser &peerUser = InstanceChannel::systemPeerUser())
{
    auto result = std::async(
        std::launch::async, [=] { return InstanceChannel::forward(arguments, name, timeoutMs, token, peerUser); });
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The message was queued to this thread before its acknowledgement went out.
    QCoreApplication::processEvents();
    return result.get();
}

// Serves this thread's events until `done` answers true or `seconds` have passed.
bool serveUntil(const std::function<bool()> &done, double seconds)
{
    const QDeadlineTimer deadline(qint64(seconds * 1000));
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The socket address of a path.
sockaddr_un socketAddress(const QString &path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), std::min(size_t(native.size()), sizeof address.sun_path - 1));
    return address;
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
    ASSERT_TRUE(test::media::writeFile(name, "not a socket"));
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
        const sockaddr_un address = socketAddress(name);
        ASSERT_EQ(::bind(foreign, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(foreign, 8), 0);
        EXPECT_EQ(InstanceChannel::forward(
                      { QStringLiteral("/home/me/private.mp3") }, name, 2000, QStringLiteral("token"), anotherUser()),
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
    QCoreApplication::processEvents();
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
    const sockaddr_un address = socketAddress(path);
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

TEST(InstanceChannelTest, OutOfDescriptorsTheListenerKeepsItsSocketAndDropsIdleConnections)
{
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/flood.socket");
    InstanceChannel channel(name);
    ASSERT_EQ(channel.listen(), Listening::listening);
    QSignalSpy received(&channel, &InstanceChannel::received);

    // Few descriptors left: the flood's ends and the listener's share them, so the process runs
    // out as it would under the usual limit with a thousand connections.
    rlimit saved = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = rlim_t(openDescriptors() + 48);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> clients;
    for (int i = 0; i < 200; ++i) {
        const int fd = idleClient(name);
        if (fd < 0)
            break;
        clients.push_back(fd);
    }
    ASSERT_GT(clients.size(), size_t(16));
    QCoreApplication::processEvents();
    // Most flooders give up; the others stay, idle.
    while (clients.size() > 12) {
        ::close(clients.back());
        clients.pop_back();
    }
    EXPECT_TRUE(QFileInfo::exists(name)) << "the socket is kept";
    EXPECT_NE(InstanceChannel(name).listen(), Listening::listening) << "a second instance never takes it over";

    // Idle connections do not stay: every flooding client is dropped within a few lifetimes.
    const bool allDropped = serveUntil([&] { return std::all_of(clients.begin(), clients.end(), closedByPeer); },
        4 * (InstanceChannel::kConnectionLifetimeSeconds + InstanceChannel::kAcceptRetrySeconds));
    EXPECT_TRUE(allDropped);
    EXPECT_EQ(InstanceChannel(name).listen(), Listening::anotherInstance) << "a second instance still finds the first";
    const Forwarded forwarded = forwardWhileServing({ QStringLiteral("/music/after.mp3") }, name, 5000);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    for (const int fd : clients)
        ::close(fd);
    ASSERT_EQ(forwarded, Forwarded::delivered);
    EXPECT_EQ(received.last().first().toStringList(), QStringList { QStringLiteral("/music/after.mp3") });
}

TEST(InstanceChannelTest, ALaterStartIsAcknowledgedWhileTheGuiThreadIsBusy)
{
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/busy.socket");
    InstanceChannel channel(name);
    ASSERT_EQ(channel.listen(), Listening::listening);
    QSignalSpy received(&channel, &InstanceChannel::received);

    // The GUI thread itself sends and waits, serving no event meanwhile.
    const QStringList arguments { QStringLiteral("/music/while busy.mp3") };
    EXPECT_EQ(InstanceChannel::forward(arguments, name, 3000, QStringLiteral("token-2")), Forwarded::delivered);
    // Once it is free again, the message is there for it.
    QCoreApplication::processEvents();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().at(0).toStringList(), arguments);
    EXPECT_EQ(received.first().at(1).toString(), QStringLiteral("token-2"));
}

namespace {

double monotonicSeconds()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A peer of the user's own that opens connections to `address` without pause, as many as its
// descriptors allow, drops each 2 s after opening it and opens it again, for `seconds`; then it
// writes the most it held at once to `report` and ends. It runs in a child process, so it only
// makes system calls, on memory made before the fork.
[[noreturn]] void floodAndExit(const sockaddr_un &address, double seconds, int report, std::array<int, 1024> &fds,
    std::array<double, 1024> &opened)
{
    fds.fill(-1);
    const double start = monotonicSeconds();
    int most = 0;
    for (double now = start; now - start < seconds; now = monotonicSeconds()) {
        int open = 0;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i] >= 0 && now - opened[i] >= 2.0) {
                ::close(fds[i]);
                fds[i] = -1;
            }
            if (fds[i] < 0) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
                    fds[i] = fd;
                    opened[i] = now;
                } else if (fd >= 0) {
                    ::close(fd);
                }
            }
            open += fds[i] >= 0 ? 1 : 0;
        }
        most = std::max(most, open);
        // A breath between sweeps: the flood stays nonstop without taking a core of its own.
        ::poll(nullptr, 0, 1);
    }
    [[maybe_unused]] const ssize_t written = ::write(report, &most, sizeof most);
    ::_exit(0);
}

// How many more descriptors this process could open now, counting up to `wanted`.
int spareDescriptors(int wanted)
{
    std::vector<int> taken;
    for (int i = 0; i < wanted; ++i) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        taken.push_back(fd);
    }
    for (const int fd : taken)
        ::close(fd);
    return int(taken.size());
}

} // namespace

// Under the usual limit of 1,024 descriptors, a peer that connects nonstop (each connection
// dropped after 2 s and made again) never leaves the rest of the app without descriptors, and real
// later starts still get through while it goes on.
TEST(InstanceChannelTest, ALaterStartGetsThroughAFloodOfConnectionsUnderTheUsualDescriptorLimit)
{
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/flood.socket");
    rlimit saved = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_GE(saved.rlim_max, rlim_t(1024));
    rlimit usual = saved;
    usual.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &usual), 0);
    struct Restore
    {
        rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restore { saved };

    InstanceChannel channel(name);
    ASSERT_EQ(channel.listen(), Listening::listening);
    QSignalSpy received(&channel, &InstanceChannel::received);

    const sockaddr_un address = socketAddress(name);
    int report[2] = { -1, -1 };
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    auto fds = std::make_unique<std::array<int, 1024>>();
    auto opened = std::make_unique<std::array<double, 1024>>();
    constexpr double kFloodSeconds = 5.0;
    const pid_t flooder = ::fork();
    ASSERT_GE(flooder, 0);
    if (flooder == 0)
        floodAndExit(address, kFloodSeconds, report[1], *fds, *opened);
    ::close(report[1]);

    // While it floods, later starts come one after another, and the rest of the app keeps room
    // for what it opens (a thread's wake-up pipe, a media file).
    int starts = 0;
    int delivered = 0;
    int leastSpare = 64;
    bool flooding = true;
    while (flooding) {
        auto start = std::async(std::launch::async, [name, starts] {
            return InstanceChannel::forward({ QStringLiteral("/music/start %1.mp3").arg(starts) }, name, 5000);
        });
        while (start.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            leastSpare = std::min(leastSpare, spareDescriptors(64));
        }
        ++starts;
        delivered += start.get() == Forwarded::delivered ? 1 : 0;
        pollfd ended { report[0], POLLIN, 0 };
        flooding = ::poll(&ended, 1, 100) == 0;
    }
    int most = 0;
    EXPECT_EQ(::read(report[0], &most, sizeof most), ssize_t(sizeof most));
    ::close(report[0]);
    int status = 0;
    ::waitpid(flooder, &status, 0);
    QCoreApplication::processEvents();

    EXPECT_GT(most, 900) << "the flood held most of its descriptors' worth of connections at once";
    EXPECT_GE(starts, 5);
    EXPECT_EQ(delivered, starts);
    EXPECT_GE(received.size(), delivered);
    EXPECT_EQ(leastSpare, 64) << "the listener left the process without room";
    EXPECT_EQ(InstanceChannel(name).listen(), Listening::anotherInstance) << "the first instance still listens";
}

// A later start held up between connecting and sending (a busy machine can pause it for a while)
// keeps its connection while another process opens hundreds behind it.
TEST(InstanceChannelTest, ASlowLaterStartIsNotPushedOutByAnotherProcesssFlood)
{
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/slow.socket");
    InstanceChannel channel(name);
    ASSERT_EQ(channel.listen(), Listening::listening);
    QSignalSpy received(&channel, &InstanceChannel::received);

    // The sender's check of the listener runs between its connecting and its sending: it waits
    // there until the flood has come and gone.
    std::atomic<bool> connected { false };
    std::atomic<bool> flooded { false };
    const InstanceChannel::PeerUser slow = [&](int descriptor) {
        connected = true;
        while (!flooded)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return InstanceChannel::systemPeerUser()(descriptor);
    };
    auto start = std::async(std::launch::async,
        [&] { return InstanceChannel::forward({ QStringLiteral("/music/slow.mp3") }, name, 5000, QString(), slow); });
    while (!connected)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    int report[2] = { -1, -1 };
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    auto fds = std::make_unique<std::array<int, 1024>>();
    auto opened = std::make_unique<std::array<double, 1024>>();
    const sockaddr_un address = socketAddress(name);
    const pid_t flooder = ::fork();
    ASSERT_GE(flooder, 0);
    if (flooder == 0)
        floodAndExit(address, 0.6, report[1], *fds, *opened);
    ::close(report[1]);
    int most = 0;
    EXPECT_EQ(::read(report[0], &most, sizeof most), ssize_t(sizeof most));
    ::close(report[0]);
    flooded = true;

    EXPECT_GT(most, InstanceChannel::kMaxConnections * 2) << "the flood opened far more than the listener holds";
    EXPECT_EQ(start.get(), Forwarded::delivered);
    int status = 0;
    ::waitpid(flooder, &status, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().first().toStringList(), QStringList { QStringLiteral("/music/slow.mp3") });
}
