// The inbox copy of a handed-over document: sparse files and disks without room for them.
#include "App/AlertPresenting.h"
#include "App/Preferences.h"
#include "Platform/PartialFiles.h"
#include "Shell/IncomingDocuments.h"
#include "Support/FakeAlertPresenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tarnik;

namespace {

constexpr off_t kMiB = 1024 * 1024;

// A little data at a few places of a file that is otherwise holes.
struct SparseFile
{
    off_t size;
    std::vector<std::pair<off_t, QByteArray>> pieces;
};

bool writeSparse(const QString &path, const SparseFile &file)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && ::ftruncate(fd, file.size) == 0;
    for (const auto &[offset, bytes] : file.pieces)
        ok = ok && ::pwrite(fd, bytes.constData(), size_t(bytes.size()), offset) == bytes.size();
    return fd >= 0 && ::close(fd) == 0 && ok;
}

QByteArray readAt(const QString &path, off_t offset, qsizetype length)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    return file.read(length);
}

struct stat statOf(const QString &path)
{
    struct stat info = {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

SparseFile fewPiecesIn(off_t size)
{
    return { size,
        { { 0, QByteArray("head of the document") }, { size / 3, QByteArray(64 * 1024, 'm') },
            { size - 4, QByteArray("tail") } } };
}

// Runs `body` in a child process in which `folder` is a file system of `size` ("1m") of its own,
// in a mount namespace of the child's own. The child's exit code; -1 when this system gives the
// test no namespace to mount in (the caller skips then).
int withSmallDisk(const QString &folder, const char *size, const std::function<int()> &body)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const pid_t child = ::fork();
    if (child == 0) {
        // The forked child is single-threaded, which a user namespace requires.
        const auto write = [](const char *path, const QByteArray &text) {
            QFile file(QString::fromLatin1(path));
            return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
        };
        if (uid == 0 ? ::unshare(CLONE_NEWNS) != 0
                     : ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !write("/proc/self/setgroups", "deny")
                    || !write("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1")
                    || !write("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1"))
            ::_exit(77);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                   QByteArray(QByteArray("size=") + size + ",mode=0700").constData())
                != 0)
            ::_exit(77);
        const int code = body();
        std::fflush(stderr);
        ::_exit(code);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 1000;
    return WEXITSTATUS(status) == 77 ? -1 : WEXITSTATUS(status);
}

} // namespace

TEST(InboxCopyTest, ASparseDocumentKeepsItsHolesInTheInbox)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("hollow.mp3"));
    const SparseFile sparse = fewPiecesIn(256 * kMiB);
    ASSERT_TRUE(writeSparse(source, sparse));
    if (statOf(source).st_blocks * 512 >= sparse.size)
        GTEST_SKIP() << "this file system keeps no holes";

    const std::optional<QString> copy = IncomingDocuments::copyIntoInbox(source, dir.filePath(QStringLiteral("Inbox")));
    ASSERT_TRUE(copy);
    EXPECT_EQ(statOf(*copy).st_size, sparse.size);
    // About as many blocks as the source: a block or so more at each piece at most.
    EXPECT_LE(statOf(*copy).st_blocks, statOf(source).st_blocks + 3 * 64)
        << "the copy takes " << statOf(*copy).st_blocks / 2 << " KiB on disk";
    for (const auto &[offset, bytes] : sparse.pieces)
        EXPECT_EQ(readAt(*copy, offset, bytes.size()), bytes) << "at " << offset;
    EXPECT_EQ(readAt(*copy, sparse.size / 2, 4096), QByteArray(4096, '\0'));
}

TEST(InboxCopyTest, ADocumentLargerThanTheFreeSpaceIsRefusedWithAMessage)
{
    // An inbox on a 1 MiB disk: a sparse document larger than that fits, for its data does; a
    // dense one is refused, and the user is told why.
    QTemporaryDir dir;
    const QString sparse = dir.filePath(QStringLiteral("hollow.mp3"));
    const QString dense = dir.filePath(QStringLiteral("dense.mp3"));
    ASSERT_TRUE(writeSparse(sparse, fewPiecesIn(8 * kMiB)));
    ASSERT_TRUE(writeSparse(dense, { 0, { { 0, QByteArray(4 * kMiB, 'd') } } }));
    const QString inbox = Preferences::inboxPath();
    ASSERT_TRUE(QDir().mkpath(inbox));

    const int code = withSmallDisk(inbox, "1m", [&] {
        const std::optional<QString> hollow = IncomingDocuments::copyIntoInbox(sparse, inbox);
        if (!hollow || readAt(*hollow, 8 * kMiB - 4, 4) != "tail") {
            std::fprintf(stderr, "the sparse document was not copied\n");
            return 1;
        }
        QFile::remove(*hollow);

        auto alerts = std::make_shared<tarnik::testing::FakeAlertPresenter>();
        ViewController *tabs = alerts->makeScreen(tarnik::testing::FakeAlertPresenter::Kind::tabBar);
        alerts->setSelected(tabs, alerts->makeScreen());
        alerts->setRoot(tabs);
        setAlertPresenter(alerts);
        const std::optional<QString> url = IncomingDocuments::urlForArgument(dense, QStringLiteral("/"));
        // The alert is queued on the main queue; a refusal without one waits out the time.
        (void)QTest::qWaitFor([&] { return !alerts->alerts().isEmpty(); }, 5000);
        setAlertPresenter(nullptr);
        if (url) {
            std::fprintf(stderr, "the dense document was copied\n");
            return 2;
        }
        if (!QDir(inbox).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty()) {
            std::fprintf(stderr, "the refused copy left something in the inbox\n");
            return 3;
        }
        if (alerts->alerts().size() != 1 || !alerts->alerts().first().message.contains(QStringLiteral("dense.mp3"))) {
            std::fprintf(stderr, "no message names the refused document\n");
            return 4;
        }
        // The companion's imports copy the same way and tell a full disk by isOnFullDisk().
        const int source = ::open(QFile::encodeName(dense).constData(), O_RDONLY | O_CLOEXEC);
        std::optional<PartialFiles::PartialFile> partial = PartialFiles::create(inbox + QStringLiteral("/dense.mp3"));
        const bool copied = partial && partial->copyContentsOf(source);
        ::close(source);
        if (!partial || copied || !partial->isOnFullDisk()) {
            std::fprintf(stderr, "a copy refused for want of room does not tell a full disk\n");
            return 5;
        }
        return 0;
    });
    if (code == -1)
        GTEST_SKIP() << "no mount namespace for a small disk here";
    EXPECT_EQ(code, 0);
}
