#include "Platform/PartialFiles.h"

#include "Support/MediaFixtures.h"
#include "Support/TestFifo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnik {
namespace {

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The number of a process that has ended (and been reaped), as a killed writer's is at the next start.
qint64 endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return qint64(child);
}

// Rewrites the record of a partial file as if another process had made it.
void recordAsWrittenBy(const QString &partial, qint64 pid)
{
    for (const QString &name : filesIn(PartialFiles::recordsFolder())) {
        QFile record(PartialFiles::recordsFolder() + QLatin1Char('/') + name);
        ASSERT_TRUE(record.open(QIODevice::ReadWrite));
        const QByteArray content = record.readAll();
        if (!content.endsWith(partial.toUtf8()))
            continue;
        record.resize(0);
        record.seek(0);
        record.write(QByteArray::number(pid) + '\n' + partial.toUtf8());
        return;
    }
    FAIL() << "no record of " << partial.toStdString();
}

// Runs the clean-up where a wait can be seen: whenever it has not ended within a few seconds, a
// reader waiting on one of the FIFOs is let go, so that the test fails instead of hanging. Whether
// one had to be.
bool removeLeftoversLettingGo(const std::vector<const test::TestFifo *> &fifos, int &removed)
{
    const QFuture<int> removal = QtConcurrent::run(&PartialFiles::removeLeftovers);
    bool waited = false;
    while (!QTest::qWaitFor([&] { return removal.isFinished(); }, 5000)) {
        for (const test::TestFifo *fifo : fifos)
            waited = fifo->releaseReader() || waited;
    }
    for (const test::TestFifo *fifo : fifos)
        waited = fifo->releaseReader() || waited;
    removed = removal.result();
    return waited;
}

class PartialFilesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString path(const QString &name) const { return folder.filePath(name); }
    // The files of this test's folder that have a record (other tests may be writing their own).
    QSet<QString> recorded() const
    {
        QSet<QString> paths;
        for (const QString &name : filesIn(PartialFiles::recordsFolder())) {
            QFile record(PartialFiles::recordsFolder() + QLatin1Char('/') + name);
            if (!record.open(QIODevice::ReadOnly))
                continue;
            const QString path = QString::fromUtf8(record.readAll().split('\n').value(1));
            if (path.startsWith(folder.path() + QLatin1Char('/')))
                paths.insert(QFileInfo(path).fileName());
        }
        return paths;
    }

    QTemporaryDir folder;
};

TEST_F(PartialFilesTest, NamesAreHiddenKeepTheExtensionAndNeverGrowWhenNested)
{
    auto partial = PartialFiles::create(path(QStringLiteral("Song_AAC.m4a")));
    ASSERT_TRUE(partial);
    const QString name = QFileInfo(partial->path()).fileName();
    EXPECT_TRUE(name.startsWith(QStringLiteral(".Song_AAC.tarnik-partial-"))) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral(".m4a")));
    EXPECT_TRUE(PartialFiles::isPartialName(name));
    EXPECT_EQ(QFileInfo(partial->path()).size(), 0);
    EXPECT_EQ(QFileInfo(partial->path()).permissions() & 0x0077, 0) << "for the owner alone until it is complete";

    // A partial file named after another one.
    auto nested = PartialFiles::create(partial->path());
    ASSERT_TRUE(nested);
    EXPECT_EQ(QFileInfo(nested->path()).fileName().size(), name.size());
    EXPECT_NE(nested->path(), partial->path());

    for (const char *user : { "Song.m4a", ".Song.m4a", "Song.tarnik-partial.m4a", ".Song.tarnik-partial-short.m4a" })
        EXPECT_FALSE(PartialFiles::isPartialName(QString::fromLatin1(user))) << user;

    EXPECT_EQ(recorded(), QSet<QString>({ name, QFileInfo(nested->path()).fileName() }));
    partial.reset();
    nested.reset();
    EXPECT_TRUE(recorded().isEmpty());
    EXPECT_TRUE(filesIn(folder.path()).isEmpty()) << "a file never moved into place goes with its owner";
}

TEST_F(PartialFilesTest, ALinkRenamedOverThePartialNameNeverGetsTheDataNorTheFinalName)
{
    // In a folder others may write to, someone renames a link to the user's private file over the
    // partial name while the file is being written.
    QTemporaryDir privateFolder;
    const QString secret = privateFolder.filePath(QStringLiteral("secret"));
    ASSERT_TRUE(test::media::writeFile(secret, "private"));
    const struct
    {
        const char *name;
        PartialFiles::PartialFile::Existing existing;
        bool finalTaken;
    } rows[] = {
        { "keep, free name", PartialFiles::PartialFile::Existing::keep, false },
        { "replace, free name", PartialFiles::PartialFile::Existing::replace, false },
        { "replace, earlier copy", PartialFiles::PartialFile::Existing::replace, true },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString target = path(QStringLiteral("Song_AAC.m4a"));
        QFile::remove(target);
        if (row.finalTaken) {
            ASSERT_TRUE(test::media::writeFile(target, "earlier copy"));
        }
        auto partial = PartialFiles::create(target);
        ASSERT_TRUE(partial);
        const QString link = path(QStringLiteral("link"));
        ASSERT_TRUE(QFile::link(secret, link));
        ASSERT_EQ(::rename(QFile::encodeName(link).constData(), QFile::encodeName(partial->path()).constData()), 0);
        // The writer goes on through its descriptor, as the export does, and through the name
        // that stands for the descriptor, as the tag writer does.
        ASSERT_EQ(::write(partial->descriptor(), "export", 6), 6);
        QFile byDescriptor(partial->descriptorPath());
        ASSERT_TRUE(byDescriptor.open(QIODevice::Append));
        ASSERT_EQ(byDescriptor.write(" tagged"), 7);
        byDescriptor.close();

        // The file lost its only name to someone else, so it cannot be put in place: the move
        // fails, and what has the partial name now never gets the final one.
        EXPECT_FALSE(partial->moveTo(target, row.existing));
        EXPECT_EQ(test::media::readFile(secret), "private");
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_EQ(test::media::readFile(target), row.finalTaken ? QByteArray("earlier copy") : QByteArray());
        partial.reset();
        EXPECT_EQ(test::media::readFile(secret), "private");
        for (const QString &name : filesIn(folder.path()))
            QFile::remove(path(name));
    }
}

TEST_F(PartialFilesTest, MovingNeverReplacesUnlessAskedAndNeverFollowsALinkAtTheFinalName)
{
    QTemporaryDir privateFolder;
    const QString secret = privateFolder.filePath(QStringLiteral("secret"));
    ASSERT_TRUE(test::media::writeFile(secret, "private"));
    const QString target = path(QStringLiteral("Song.m4a"));
    ASSERT_TRUE(QFile::link(secret, target));

    auto partial = PartialFiles::create(target);
    ASSERT_TRUE(partial);
    ASSERT_EQ(::write(partial->descriptor(), "new", 3), 3);
    EXPECT_FALSE(partial->moveTo(target, PartialFiles::PartialFile::Existing::keep));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_TRUE(QFileInfo(target).isSymLink());
    ASSERT_TRUE(partial->setPermissions(0666));
    ASSERT_TRUE(partial->moveTo(target, PartialFiles::PartialFile::Existing::replace));
    EXPECT_FALSE(QFileInfo(target).isSymLink()) << "the link itself is replaced";
    EXPECT_EQ(test::media::readFile(target), "new");
    EXPECT_EQ(test::media::readFile(secret), "private");
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~PartialFiles::currentUmask());
    EXPECT_EQ(filesIn(folder.path()), QStringList { QStringLiteral("Song.m4a") });
    EXPECT_TRUE(recorded().isEmpty());
}

TEST_F(PartialFilesTest, AFolderSwappedForALinkAfterThePartialIsMadeRedirectsNothing)
{
    // Someone who owns the folder around `shared` renames it away once the partial file is made
    // and puts a link to the user's private folder in its place.
    const struct
    {
        const char *name;
        PartialFiles::PartialFile::Existing existing;
        bool finalTaken;
        bool moves;
    } rows[] = {
        { "keep, free name", PartialFiles::PartialFile::Existing::keep, false, true },
        { "replace, free name", PartialFiles::PartialFile::Existing::replace, false, true },
        { "replace, earlier copy", PartialFiles::PartialFile::Existing::replace, true, true },
        { "keep, name taken", PartialFiles::PartialFile::Existing::keep, true, false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir around;
        QTemporaryDir privateMusic;
        const QString shared = around.filePath(QStringLiteral("shared"));
        const QString original = around.filePath(QStringLiteral("shared, renamed away"));
        ASSERT_TRUE(QDir().mkpath(shared));
        const QString target = shared + QStringLiteral("/song_AAC.m4a");
        if (row.finalTaken) {
            ASSERT_TRUE(test::media::writeFile(target, "earlier copy"));
        }
        auto partial = PartialFiles::create(target);
        ASSERT_TRUE(partial);
        const QString partialName = QFileInfo(partial->path()).fileName();
        ASSERT_EQ(::write(partial->descriptor(), "export", 6), 6);
        ASSERT_TRUE(QFile::rename(shared, original));
        ASSERT_TRUE(QFile::link(privateMusic.path(), shared));

        EXPECT_EQ(partial->moveTo(target, row.existing), row.moves);
        EXPECT_EQ(filesIn(privateMusic.path()).join(u',').toStdString(), "") << "nothing lands behind the link";
        if (!row.moves) {
            // Not moved: the partial is still there, and so is its record, until it goes.
            EXPECT_TRUE(filesIn(original).contains(partialName));
            bool recorded = false;
            for (const QString &name : filesIn(PartialFiles::recordsFolder()))
                recorded = recorded
                    || test::media::readFile(PartialFiles::recordsFolder() + QLatin1Char('/') + name)
                           .endsWith(partial->path().toUtf8());
            EXPECT_TRUE(recorded);
        }
        partial.reset();
        EXPECT_EQ(filesIn(privateMusic.path()).join(u',').toStdString(), "");
        EXPECT_EQ(filesIn(original).join(u',').toStdString(), "song_AAC.m4a") << "no partial stays behind";
        EXPECT_EQ(test::media::readFile(original + QStringLiteral("/song_AAC.m4a")),
            row.moves ? QByteArray("export") : QByteArray("earlier copy"));
        for (const QString &name : filesIn(PartialFiles::recordsFolder()))
            EXPECT_FALSE(test::media::readFile(PartialFiles::recordsFolder() + QLatin1Char('/') + name)
                             .contains(partialName.toUtf8()))
                << "the record goes with its file";
    }
}

TEST_F(PartialFilesTest, MovingElsewhereThanTheFolderItWasMadeInIsRefused)
{
    QTemporaryDir other;
    auto partial = PartialFiles::create(path(QStringLiteral("Song.m4a")));
    ASSERT_TRUE(partial);
    EXPECT_FALSE(
        partial->moveTo(other.filePath(QStringLiteral("Song.m4a")), PartialFiles::PartialFile::Existing::keep));
    EXPECT_EQ(errno, EXDEV);
    EXPECT_TRUE(filesIn(other.path()).isEmpty());
    // The same folder spelled another way is the same folder.
    EXPECT_TRUE(
        partial->moveTo(folder.path() + QStringLiteral("//./Song.m4a"), PartialFiles::PartialFile::Existing::keep));
    EXPECT_EQ(filesIn(folder.path()), QStringList { QStringLiteral("Song.m4a") });
}

TEST_F(PartialFilesTest, TheNextStartRemovesWhatKilledWritersLeftAndNothingElse)
{
    const qint64 ended = endedProcess();
    // A conversion killed mid-export: its own partial file and the export session's beside it.
    const auto conversion = PartialFiles::create(path(QStringLiteral("Long_AAC.m4a")));
    const auto exporting = PartialFiles::create(conversion->path());
    // One still being written by a live process (this one), one renamed into place before the kill,
    // and one whose name now belongs to a link.
    const auto live = PartialFiles::create(path(QStringLiteral("Live_AAC.m4a")));
    const auto renamed = PartialFiles::create(path(QStringLiteral("Done_AAC.m4a")));
    const auto linked = PartialFiles::create(path(QStringLiteral("Link_AAC.m4a")));
    ASSERT_TRUE(conversion && exporting && live && renamed && linked);
    ASSERT_EQ(::write(exporting->descriptor(), QByteArray(4096, 'a').constData(), 4096), 4096);
    for (const auto *partial : { &conversion, &exporting, &renamed, &linked })
        recordAsWrittenBy((*partial)->path(), ended);
    ASSERT_TRUE(QFile::rename(renamed->path(), path(QStringLiteral("Done_AAC.m4a"))));
    ASSERT_TRUE(QFile::remove(linked->path()));
    ASSERT_TRUE(test::media::writeFile(path(QStringLiteral("target")), "user's"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("target")), linked->path()));
    // A user's files, one of them named like a partial file but never recorded.
    ASSERT_TRUE(test::media::writeFile(path(QStringLiteral("Long.ogg")), "music"));
    ASSERT_TRUE(test::media::writeFile(path(QStringLiteral(".Other.tarnik-partial-0123456789abc.m4a")), "x"));

    EXPECT_EQ(PartialFiles::removeLeftovers(), 2);

    const QStringList left = filesIn(folder.path());
    EXPECT_EQ(QSet<QString>(left.begin(), left.end()),
        QSet<QString>({ QFileInfo(live->path()).fileName(), QFileInfo(linked->path()).fileName(),
            QStringLiteral(".Other.tarnik-partial-0123456789abc.m4a"), QStringLiteral("Done_AAC.m4a"),
            QStringLiteral("Long.ogg"), QStringLiteral("target") }));
    EXPECT_EQ(recorded(), QSet<QString>({ QFileInfo(live->path()).fileName() })) << "only the live writer's record stays";
}

TEST_F(PartialFilesTest, RecordsThatAreNoFilesNeitherStopTheStartNorLeadOutOfTheRecordsFolder)
{
    const QString records = PartialFiles::recordsFolder();
    ASSERT_TRUE(QDir().mkpath(records));
    // What another program could leave among the records: a FIFO, links to a FIFO and to a file
    // elsewhere, a folder with a file in it; and a killed writer's real record beside them.
    test::TestFifo fifo(records + QStringLiteral("/fifo"));
    test::TestFifo outsideFifo(path(QStringLiteral("outside-fifo")));
    ASSERT_TRUE(fifo.isMade() && outsideFifo.isMade());
    ASSERT_TRUE(QFile::link(outsideFifo.path(), records + QStringLiteral("/link-to-fifo")));
    ASSERT_TRUE(test::media::writeFile(path(QStringLiteral("user's file")), "kept"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("user's file")), records + QStringLiteral("/link-to-file")));
    ASSERT_TRUE(QDir().mkpath(records + QStringLiteral("/folder/inner")));
    ASSERT_TRUE(test::media::writeFile(records + QStringLiteral("/folder/inner/held"), "x"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("user's file")), records + QStringLiteral("/folder/link-out")));
    const auto killed = PartialFiles::create(path(QStringLiteral("Killed_AAC.m4a")));
    ASSERT_TRUE(killed);
    recordAsWrittenBy(killed->path(), endedProcess());

    int removed = 0;
    EXPECT_FALSE(removeLeftoversLettingGo({ &fifo, &outsideFifo }, removed))
        << "the clean-up waited on a FIFO among the records";
    EXPECT_EQ(removed, 1);

    EXPECT_FALSE(QFileInfo::exists(killed->path()));
    EXPECT_TRUE(recorded().isEmpty());
    for (const char *name : { "fifo", "link-to-fifo", "link-to-file", "folder" }) {
        struct stat info = {};
        EXPECT_NE(::lstat(QFile::encodeName(records + QLatin1Char('/') + QLatin1String(name)).constData(), &info), 0)
            << name << " is still among the records";
    }
    // Only names went: what the links named is untouched.
    EXPECT_EQ(test::media::readFile(path(QStringLiteral("user's file"))), QByteArray("kept"));
    struct stat info = {};
    EXPECT_TRUE(::lstat(QFile::encodeName(outsideFifo.path()).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
}

TEST_F(PartialFilesTest, ARecordsFolderThatIsALinkIsNeverUsedAndWhereItLeadsIsUntouched)
{
    const QString records = PartialFiles::recordsFolder();
    ASSERT_TRUE(QDir(records).removeRecursively());
    // Elsewhere in the home: a FIFO and a file named as records are, the file holding a record of
    // an ended writer that names a partial-looking file of the user's.
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    test::TestFifo fifo(elsewhere + QStringLiteral("/0123456789abcdef0123456789abcdef01234567"));
    ASSERT_TRUE(fifo.isMade());
    const QString usersFile = path(QStringLiteral(".Song.tarnik-partial-0123456789abc.m4a"));
    ASSERT_TRUE(test::media::writeFile(usersFile, "the user's"));
    const QByteArray name = QCryptographicHash::hash(usersFile.toUtf8(), QCryptographicHash::Sha1).toHex();
    ASSERT_TRUE(test::media::writeFile(elsewhere + QLatin1Char('/') + QString::fromLatin1(name),
        QByteArray::number(endedProcess()) + '\n' + usersFile.toUtf8()));
    ASSERT_TRUE(QFile::link(elsewhere, records));

    int removed = 0;
    EXPECT_FALSE(removeLeftoversLettingGo({ &fifo }, removed)) << "the clean-up waited on a FIFO where the link leads";
    EXPECT_EQ(removed, 0);

    EXPECT_EQ(test::media::readFile(usersFile), QByteArray("the user's"));
    EXPECT_EQ(filesIn(elsewhere).size(), 2);
    // The link gave way to a folder of the app's own, which new records go to.
    const QFileInfo folderNow(records);
    EXPECT_TRUE(folderNow.isDir() && !folderNow.isSymLink());
    const auto partial = PartialFiles::create(path(QStringLiteral("New.m4a")));
    ASSERT_TRUE(partial);
    EXPECT_EQ(recorded(), QSet<QString>({ QFileInfo(partial->path()).fileName() }));
    EXPECT_EQ(filesIn(elsewhere).size(), 2);
}

} // namespace
} // namespace tarnik
