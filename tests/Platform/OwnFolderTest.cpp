/*
 * Tests how OwnFolder reaches a folder of the app's own under the generic data location, and what
 * it writes and removes there. When making, each link on the path is replaced by a real folder.
 * When opening an existing folder, the walk stops at a link with ELOOP. A file or FIFO where a
 * folder belongs blocks the walk with ENOTDIR and names the entry and its kind. Writes and
 * removals through the opened descriptor stay inside the folder. The fixture gives each test an
 * empty own folder and a temporary folder elsewhere for decoys, whose contents must come out
 * unchanged.
 */
#include "Platform/OwnFolder.h"

#include "Support/Decoy.h"
#include "Support/MediaFixtures.h"
#include "Support/TestFifo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnik {
namespace {

using test::Decoy;

// lstat does not follow a final link, so a link to a folder is not a real folder here.
bool isRealFolder(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isLink(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

class OwnFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(elsewhere.isValid());
        // Below the data folder, as the app's own folders are: everything under it is walked.
        own = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/own-folder-test");
        // Clears what an earlier run may have left, so each test starts from an empty folder.
        QDir(own).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(own));
    }
    void TearDown() override { QDir(own).removeRecursively(); }

    // Lies outside the own folder and holds the decoys that a followed link would reach.
    QTemporaryDir elsewhere;
    QString own;
};

TEST_F(OwnFolderTest, ALinkOnTheWayIsReplacedOnlyWhenMakingAndWhereItLeadsIsUntouched)
{
    struct Case
    {
        const char *name;
        const char *link; // where the link to the decoy is, below `own`
        OwnFolder::Making making;
    };
    const Case cases[] = {
        { "the folder itself, making", "a/b/c", OwnFolder::Making::make },
        { "a folder on the way, making", "a/b", OwnFolder::Making::make },
        { "the first folder, making", "a", OwnFolder::Making::make },
        { "the folder itself, opening", "a/b/c", OwnFolder::Making::existing },
        { "a folder on the way, opening", "a", OwnFolder::Making::existing },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must start with nothing at a, whether the previous case left a folder tree or
        // a link there.
        QDir(own + QStringLiteral("/a")).removeRecursively();
        QFile::remove(own + QStringLiteral("/a"));
        // The decoy holds what the walk would find were it followed: the rest of the path.
        const Decoy decoy(elsewhere.filePath(QString::fromLatin1(c.name)), { QStringLiteral("b/c/kept.txt") });
        ASSERT_TRUE(decoy.isMade());
        // Makes the link's parent folders. For "a/b/c" that is own/a/b, and the link then takes
        // the place of c.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(own + QLatin1Char('/') + QLatin1String(c.link)).path()));
        ASSERT_TRUE(decoy.linkFrom(own + QLatin1Char('/') + QLatin1String(c.link)));

        const OwnFolder::Opened opened = OwnFolder::openOwn(own + QStringLiteral("/a/b/c"), c.making);
        // Making replaces the link with a real folder, so c is new and empty rather than the
        // decoy's folder holding kept.txt.
        if (c.making == OwnFolder::Making::make) {
            ASSERT_TRUE(opened.isOpen());
            EXPECT_TRUE(OwnFolder::names(opened.fd).isEmpty()) << "a new, empty folder";
            EXPECT_TRUE(OwnFolder::writeFile(opened.fd, QStringLiteral("written.txt"), "ours"));
            ::close(opened.fd);
            EXPECT_TRUE(isRealFolder(own + QLatin1Char('/') + QLatin1String(c.link)));
            EXPECT_EQ(test::media::readFile(own + QStringLiteral("/a/b/c/written.txt")), QByteArray("ours"));
        } else {
            // Opening an existing folder refuses at the first link it meets and leaves the link in
            // place.
            EXPECT_FALSE(opened.isOpen());
            EXPECT_EQ(opened.error, ELOOP);
            EXPECT_TRUE(isLink(own + QLatin1Char('/') + QLatin1String(c.link))) << "opening changes nothing";
        }
        // Checked in every case: whatever the walk did, it never changed where a link led.
        EXPECT_EQ(decoy.contents(), decoy.original());
    }
}

TEST_F(OwnFolderTest, AFileOrAFifoInAFoldersPlaceStaysAndSaysWhatItIs)
{
    ASSERT_TRUE(test::media::writeFile(own + QStringLiteral("/file"), "someone's"));
    test::TestFifo fifo(own + QStringLiteral("/fifo"));
    ASSERT_TRUE(fifo.isMade());
    struct Case
    {
        QString path;
        QString blocked;
        QString kind;
    };
    const Case cases[] = {
        { own + QStringLiteral("/file"), own + QStringLiteral("/file"), QStringLiteral("a file") },
        { own + QStringLiteral("/file/below"), own + QStringLiteral("/file"), QStringLiteral("a file") },
        { own + QStringLiteral("/fifo/below"), own + QStringLiteral("/fifo"),
            QStringLiteral("a FIFO, a socket or a device") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Both modes must fail alike. Unlike a link, a file or FIFO in a folder's place is never
        // replaced.
        for (const OwnFolder::Making making : { OwnFolder::Making::make, OwnFolder::Making::existing }) {
            const OwnFolder::Opened opened = OwnFolder::openOwn(c.path, making);
            EXPECT_FALSE(opened.isOpen());
            EXPECT_EQ(opened.error, ENOTDIR);
            // The blocked entry is the first one on the path that is not a folder, even when the
            // path goes on below it.
            EXPECT_EQ(opened.blocked, c.blocked);
            EXPECT_EQ(opened.blockedKind, c.kind);
        }
    }
    EXPECT_FALSE(fifo.releaseReader()) << "nothing waited on the FIFO";
    // The blocking file keeps its content and the FIFO is still a FIFO.
    EXPECT_EQ(test::media::readFile(own + QStringLiteral("/file")), QByteArray("someone's"));
    struct stat info = {};
    EXPECT_TRUE(::lstat(QFile::encodeName(fifo.path()).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
}

TEST_F(OwnFolderTest, WritingAndRemovingStayInsideTheFolder)
{
    const Decoy decoy(elsewhere.filePath(QStringLiteral("decoy")));
    ASSERT_TRUE(decoy.isMade());
    const QString folder = own + QStringLiteral("/folder");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inner")));
    ASSERT_TRUE(test::media::writeFile(folder + QStringLiteral("/inner/file"), "x"));
    ASSERT_TRUE(test::media::writeFile(folder + QStringLiteral("/keep.db"), "kept"));
    // settings.plist is a link to a file in the decoy, and linked is a link to the decoy folder
    // itself.
    ASSERT_TRUE(QFile::link(decoy.folder() + QStringLiteral("/notes.txt"), folder + QStringLiteral("/settings.plist")));
    ASSERT_TRUE(QFile::link(decoy.folder(), folder + QStringLiteral("/linked")));

    const OwnFolder::Opened opened = OwnFolder::openOwn(folder, OwnFolder::Making::existing);
    ASSERT_TRUE(opened.isOpen());
    // A write replaces a link at its name, never what it names.
    EXPECT_TRUE(OwnFolder::writeFile(opened.fd, QStringLiteral("settings.plist"), "new"));
    EXPECT_FALSE(isLink(folder + QStringLiteral("/settings.plist")));
    EXPECT_EQ(test::media::readFile(folder + QStringLiteral("/settings.plist")), QByteArray("new"));
    // Nothing reached through a link is removed.
    EXPECT_FALSE(OwnFolder::removeInside(folder, folder + QStringLiteral("/linked/notes.txt")));
    // A path that climbs out with .. is refused just like one that passes through a link.
    EXPECT_FALSE(OwnFolder::removeInside(folder, folder + QStringLiteral("/../outside")));
    EXPECT_EQ(decoy.contents(), decoy.original());
    // Emptying removes links as names and folders with what they hold, and keeps what it is told to.
    EXPECT_TRUE(OwnFolder::removeContents(opened.fd, [](const QByteArray &name) { return name.endsWith(".db"); }));
    ::close(opened.fd);
    // Only the kept name is left. The inner folder went with its file, and both links went as
    // names.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("keep.db") });
    EXPECT_EQ(decoy.contents(), decoy.original());
}

} // namespace
} // namespace tarnik
