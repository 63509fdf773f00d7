/*
 * Tests how handed-over arguments are resolved: urlForArgument copies a local file into the inbox
 * at Preferences::inboxPath() and returns the copy's file URL, passes links through unchanged, and
 * yields nothing for input it cannot use, while copyIntoInbox does the copying into a given
 * folder. IncomingDocumentQueue runs a resolver for each argument off the GUI thread and passes
 * each result to its open callback in the order the arguments were enqueued. It emits copyStarted
 * once per batch, copyFinished with a name and a success flag for each argument that is not a
 * link, and drained at the end.
 */
#include "Shell/IncomingDocuments.h"

#include "Shell/IncomingDocumentQueue.h"
#include "Platform/StandardFolders.h"
#include "Shell/InstanceChannel.h"
#include "App/Preferences.h"
#include "Platform/Dispatch.h"
#include "Support/Decoy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
// ASSERT_TRUE in a void helper leaves only this helper on failure, so the calling test keeps
// going; the file is flushed and closed when f goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
// A file that cannot be opened reads as an empty array, so a missing copy never equals non-empty
// expected bytes.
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
    // The relative name is resolved against dir.path().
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
    // A name that does not exist, a directory, a FIFO and an empty string each give no URL.
    for (const QString &bad : { QStringLiteral("missing.mp3"), dir.path(), fifo, QString() })
        EXPECT_FALSE(IncomingDocuments::urlForArgument(bad, dir.path())) << bad.toStdString();

    // Relative names are joined to the working directory; the link is left as it is.
    EXPECT_EQ(IncomingDocuments::absoluteArguments(
                  { QStringLiteral("a.mp3"), QStringLiteral("tarnik://?x=1") }, QStringLiteral("/music")),
        (QStringList { QStringLiteral("/music/a.mp3"), QStringLiteral("tarnik://?x=1") }));
}

TEST(IncomingDocumentsTest, ACopyNeverLandsWhereALinkInTheInboxsPlaceLeads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString original = dir.filePath(QStringLiteral("notes.txt"));
    writeFile(original, "handed over");
    const test::Decoy decoy(dir.filePath(QStringLiteral("decoy")));
    ASSERT_TRUE(decoy.isMade());
    // The inbox path is replaced by a link that leads to the decoy.
    ASSERT_TRUE(decoy.linkFrom(Preferences::inboxPath()));

    const auto copied = IncomingDocuments::urlForArgument(original, dir.path());
    ASSERT_TRUE(copied);
    // The link gave way to the app's own inbox, and the copy is there.
    const QFileInfo inbox(Preferences::inboxPath());
    EXPECT_TRUE(inbox.isDir() && !inbox.isSymLink());
    EXPECT_EQ(QUrl(*copied).toLocalFile(), Preferences::inboxPath() + QStringLiteral("/notes.txt"));
    EXPECT_EQ(readFile(QUrl(*copied).toLocalFile()), "handed over");
    // The decoy's contents are unchanged, so nothing was written through the link.
    EXPECT_EQ(decoy.contents(), decoy.original());
}

TEST(IncomingDocumentsTest, HandedOverFilesAreCopiedOffTheGuiThreadInOrder)
{
    QTemporaryDir dir;
    const QString large = dir.path() + QStringLiteral("/Large Film.mp4");
    // Bytes taken from the index, e.g. i = 1 gives 7919 >> 5 = 247, so a truncated or shuffled
    // copy differs; 17 extra bytes keep the size off a round number.
    QByteArray content(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 7919) >> 5);
    writeFile(large, content);

    // The copy waits until the test has seen the GUI thread go on without it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> copiedOnGuiThread { false };
    // Blocks for up to 5 s until release, so enqueue returns while the first copy is still
    // pending; the bound keeps a broken test from hanging.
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
    // Only the copy and the link are opened; "missing.mp3" resolves to nothing.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(readFile(QUrl(opened.at(0)).toLocalFile()), content);
    EXPECT_EQ(opened.at(1), QStringLiteral("tarnik://?locate=%2F"));
    ASSERT_EQ(finished.size(), 2);
    // Each entry holds the file name and whether its copy succeeded; the link has no entry.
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
    // 256 KiB is well under the 2 MiB source; ignoring SIGXFSZ makes the oversized write fail with
    // an error instead of ending the process.
    low.rlim_cur = 256 * 1024;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
    const std::optional<QString> copy = IncomingDocuments::copyIntoInbox(source, inbox);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(copy);
    // Neither a partial nor a hidden temporary file may remain.
    EXPECT_EQ(QDir(inbox).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {});
    // With room again the same file copies whole, under its own name.
    const std::optional<QString> second = IncomingDocuments::copyIntoInbox(source, inbox);
    ASSERT_TRUE(second);
    // The failed attempt left nothing, so the original name is free again.
    EXPECT_EQ(*second, inbox + QStringLiteral("/song.mp3"));
    EXPECT_EQ(QFileInfo(*second).size(), 2 * 1024 * 1024);
    // The copy is readable by neither group nor others.
    EXPECT_EQ(QFileInfo(*second).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}
