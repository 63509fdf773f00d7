/*
 * Tests how EntryViewModelController lists folders and loads rows, along with the ListedEntries
 * table it fills. The fixture creates files in a temporary directory and lists it with getFiles,
 * recording every fetch completion, each of which must arrive on the main thread. list() waits for
 * the first page. askFor() asks for a row and waits only when that request started a new page. The
 * listing tests cover paging by 100, natural order, hidden names, the typing of files and links,
 * the revealed row, dropped listings and very large folders. UpdateQueueTest adds rows made by
 * hand and covers shared load operations, the memory and disk caches, the order of callbacks and
 * the final typing of damaged media.
 */
#include "Entries/EntryViewModelController.h"

#include "App/PathExtension.h"
#include "App/Preferences.h"
#include "Entries/Entry.h"
#include "Entries/EntryViewModel.h"
#include "Entries/EntryViewModelOperation.h"
#include "Entries/NaturalSort.h"
#include "Platform/Dispatch.h"
#include "Platform/Media/MediaAsset.h"
#include "Support/EntriesSupport.h"
#include "Support/MediaFixtures.h"
#include "Support/MediaTagFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tarnik;

namespace {

// Holds the four arguments of one fetch completion, so tests can compare pages after they have
// arrived.
struct Callback
{
    bool success = false;
    std::optional<QString> error;
    std::optional<QList<IndexPath>> indexPaths;
    std::optional<IndexPath> revealed;
};

class EntryViewModelControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::resetEntrySettings();
        // An ASSERT that fails in SetUp stops the test before a controller is made, so no test
        // body runs against a missing directory.
        ASSERT_TRUE(m_dir.isValid());
        m_controller = std::make_unique<EntryViewModelController>();
    }

    // Joined by hand: QDir::filePath() takes a name beginning with ":" for a resource path.
    QString path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // The pattern's %1 is filled with 0 up to count - 1; the default makes "file 0.txt" up to
    // "file 249.txt" for 250 files. An ASSERT that fails here returns only from this helper, not
    // from the test.
    void makeFiles(int count, const QString &pattern = QStringLiteral("file %1.txt"))
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(test::touch(path(pattern.arg(i))));
    }

    EntryViewModelController::FetchCompletion recorder()
    {
        // Each completion is appended in the order it arrives; indexing m_callbacks later depends
        // on that order.
        return [this](bool success, const std::optional<QString> &error, const std::optional<QList<IndexPath>> &paths,
                   const std::optional<IndexPath> &revealed) {
            EXPECT_TRUE(Dispatch::isMainThread());
            m_callbacks.append(Callback { success, error, paths, revealed });
        };
    }

    // Lists a directory and waits for the first page.
    void list(const QString &directory, const std::optional<QString> &filePath = std::nullopt)
    {
        // Cleared first, so the wait below sees only this listing's first page and not a callback
        // left by an earlier one.
        m_callbacks.clear();
        m_controller->getFiles(directory, filePath, recorder());
        // Waits for the first page only; later pages come through askFor or fetchToEnd.
        ASSERT_TRUE(test::waitUntil([&] { return !m_callbacks.isEmpty(); }));
    }

    // Asks for a row and waits for the page it starts, if any.
    void askFor(int row)
    {
        // The counts are taken before the request, so any change can be credited to this call.
        const qsizetype before = m_callbacks.size();
        const int pagesBefore = m_controller->currentPage();
        m_controller->viewModel(row);
        // Only a request that started a page makes currentPage change. With 250 files, row 98
        // starts nothing and returns at once, while row 99 starts page 2 and waits for one more
        // callback.
        if (m_controller->currentPage() != pagesBefore) {
            ASSERT_TRUE(test::waitUntil([&] { return m_callbacks.size() > before; }));
        }
    }

    // Names of the rows built so far, in row order; rows of pages not yet loaded are left out.
    QStringList listedNames() const
    {
        QStringList names;
        for (int row = 0; row < m_controller->numberOfViewModels(); ++row)
            names.append(m_controller->entry(row)->name());
        return names;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<EntryViewModelController> m_controller;
    QList<Callback> m_callbacks;
};

// A half-open range of section-0 paths: rows(200, 250) gives the 50 paths from {200, 0} to {249,
// 0}.
QList<IndexPath> rows(int first, int end)
{
    QList<IndexPath> paths;
    for (int i = first; i < end; ++i)
        paths.append(IndexPath { i, 0 });
    return paths;
}

} // namespace

// A directory that is empty, missing, a plain file or unreadable must each give one successful
// callback with the single path {0, 0}, no rows, and currentPage 1.
TEST_F(EntryViewModelControllerTest, EmptyMissingOrUnreadableDirectoriesReportOneEmptyPage)
{
    const QString unreadable = path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(unreadable));
    ASSERT_TRUE(test::touch(unreadable + QStringLiteral("/inside")));
    ::chmod(QFile::encodeName(unreadable).constData(), 0);
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("empty"))));
    ASSERT_TRUE(test::touch(path(QStringLiteral("plain"))));

    // When running as root the unreadable folder is swapped for an empty string, which the loop
    // skips.
    const QString directories[] = { path(QStringLiteral("empty")), path(QStringLiteral("missing")),
        path(QStringLiteral("plain")), geteuid() == 0 ? QString() : unreadable };
    for (const QString &directory : directories) {
        if (directory.isEmpty())
            continue; // root reads every folder
        list(directory);
        // Draining the main queue shows that no second callback follows the first.
        test::drainMainQueue();
        ASSERT_EQ(m_callbacks.size(), 1) << directory.toStdString();
        const Callback &callback = m_callbacks.first();
        EXPECT_TRUE(callback.success);
        EXPECT_FALSE(callback.error.has_value());
        EXPECT_EQ(callback.indexPaths, (QList<IndexPath> { IndexPath { 0, 0 } }));
        EXPECT_FALSE(callback.revealed.has_value());
        EXPECT_EQ(m_controller->numberOfFiles(), 0);
        EXPECT_EQ(m_controller->numberOfViewModels(), 0);
        EXPECT_EQ(m_controller->currentPage(), 1);
        // With no rows, even row 0 is out of range and gives no view model.
        EXPECT_FALSE(m_controller->viewModel(0));
    }
    ::chmod(QFile::encodeName(unreadable).constData(), 0700);
}

// 250 files give three pages: 100 rows, then 100, then 50.
TEST_F(EntryViewModelControllerTest, PagesOfAHundredLoadWhenTheLastRowIsAskedFor)
{
    makeFiles(250);
    list(m_dir.path());
    EXPECT_EQ(m_controller->numberOfFiles(), 250);
    ASSERT_EQ(m_callbacks.size(), 1);
    EXPECT_EQ(m_callbacks.last().indexPaths, rows(0, 100));
    EXPECT_EQ(m_controller->numberOfViewModels(), 100);

    // Rows outside 0 to 99 give nothing; asking for them must not start a page.
    EXPECT_FALSE(m_controller->viewModel(-1));
    EXPECT_FALSE(m_controller->viewModel(100));
    askFor(98);
    EXPECT_EQ(m_controller->currentPage(), 1) << "only the last loaded row starts a page";

    askFor(99);
    EXPECT_EQ(m_callbacks.last().indexPaths, rows(100, 200));
    // Row 199 is the last row of page 2, so it starts page 3, which holds only rows 200 to 249.
    askFor(199);
    EXPECT_EQ(m_callbacks.last().indexPaths, rows(200, 250));
    EXPECT_EQ(m_controller->numberOfViewModels(), 250);
    // Page 3 came back short, so asking for its last row starts nothing and currentPage stays at
    // 3.
    askFor(249);
    test::drainMainQueue();
    EXPECT_EQ(m_callbacks.size(), 3) << "250 is no multiple of 100: no further page";
    EXPECT_EQ(m_controller->currentPage(), 3);
    EXPECT_EQ(m_controller->viewModel(249)->title(), QStringLiteral("file 249.txt"));
    // The entry's index path matches its row number in the whole listing, not its place within its
    // page.
    EXPECT_EQ(m_controller->entry(249)->indexPath(), (IndexPath { 249, 0 }));
    EXPECT_EQ(m_controller->entries().size(), 250);
}

// The rows still to come are known with the first page (the names are counted before it), and the
// keyboard's End has every page made, one after another, without asking for rows; stopping it
// lets only the page under way arrive, and a new listing forgets it.
TEST_F(EntryViewModelControllerTest, RowsToComeAreKnownAtOnceAndCanAllBePagedIn)
{
    makeFiles(250);
    list(m_dir.path());
    // 250 names are counted before the first page is built, so 250 - 100 = 150 rows are known to
    // be still to come.
    EXPECT_EQ(m_controller->numberOfRowsToCome(), 150);
    // fetchToEnd is expected to bring in pages 2 and 3 without any row being asked for.
    m_controller->fetchToEnd();
    ASSERT_TRUE(test::waitUntil([&] { return m_controller->numberOfViewModels() == 250; }));
    test::drainMainQueue();
    ASSERT_EQ(m_callbacks.size(), 3);
    EXPECT_EQ(m_callbacks[1].indexPaths, rows(100, 200));
    EXPECT_EQ(m_callbacks[2].indexPaths, rows(200, 250));
    EXPECT_EQ(m_controller->numberOfRowsToCome(), 0);
    EXPECT_EQ(listedNames().last(), QStringLiteral("file 249.txt"));

    list(m_dir.path());
    // Stopping right after starting lets only the page already under way finish: 2 callbacks in
    // all, and 250 - 200 = 50 rows still to come.
    m_controller->fetchToEnd();
    m_controller->stopFetchingToEnd();
    ASSERT_TRUE(test::waitUntil([&] { return m_callbacks.size() == 2; }));
    test::drainMainQueue();
    EXPECT_EQ(m_callbacks.size(), 2);
    EXPECT_EQ(m_controller->numberOfRowsToCome(), 50);

    // A fetchToEnd started before a new listing has no effect on the new listing: only its first
    // page arrives, with 150 rows to come.
    m_controller->fetchToEnd();
    list(m_dir.path());
    test::drainMainQueue();
    EXPECT_EQ(m_callbacks.size(), 1) << "a new listing pages in nothing by itself";
    EXPECT_EQ(m_controller->numberOfRowsToCome(), 150);
}

// With exactly 100 files, asking for row 99 starts page 2. That page succeeds with an empty list
// of paths, after which asking for row 99 again starts nothing.
TEST_F(EntryViewModelControllerTest, AnExactlyFullLastPageIsFollowedByOneEmptyPage)
{
    makeFiles(100);
    list(m_dir.path());
    askFor(99);
    ASSERT_EQ(m_callbacks.size(), 2);
    EXPECT_EQ(m_callbacks.last().indexPaths, QList<IndexPath> {});
    EXPECT_TRUE(m_callbacks.last().success);
    askFor(99);
    test::drainMainQueue();
    EXPECT_EQ(m_callbacks.size(), 2);
    EXPECT_EQ(m_controller->currentPage(), 2);
}

// Seven names, two of them hidden, one by a leading "." and one by a leading ":".
TEST_F(EntryViewModelControllerTest, NamesSortNaturallyAndHiddenNamesFollowTheSetting)
{
    for (const char *name : { "10.txt", "2.txt", "b.txt", "A.txt", ".hidden", ":colon", "a.txt" })
        ASSERT_TRUE(test::touch(path(QLatin1String(name))));
    list(m_dir.path());
    // In natural order the number 2 comes before 10, and letters are compared without regard to
    // case.
    const QStringList visible { QStringLiteral("2.txt"), QStringLiteral("10.txt"), QStringLiteral("A.txt"),
        QStringLiteral("a.txt"), QStringLiteral("b.txt") };
    // "A.txt" and "a.txt" compare as the same: they keep the directory's order.
    QStringList listed = listedNames();
    // Moves a.txt after A.txt whenever the listing put them the other way round, so the tie is not
    // checked for order.
    if (listed.indexOf(QStringLiteral("a.txt")) < listed.indexOf(QStringLiteral("A.txt")))
        listed.swapItemsAt(listed.indexOf(QStringLiteral("a.txt")), listed.indexOf(QStringLiteral("A.txt")));
    EXPECT_EQ(listed, visible);
    EXPECT_EQ(m_controller->files().size(), 5);

    // With hidden files shown, all 7 names are listed, both ".hidden" and ":colon" among them.
    Preferences::setShowHidden(true);
    list(m_dir.path());
    EXPECT_EQ(m_controller->numberOfFiles(), 7);
    EXPECT_TRUE(listedNames().contains(QStringLiteral(".hidden")));
    EXPECT_TRUE(listedNames().contains(QStringLiteral(":colon")));
}

TEST_F(EntryViewModelControllerTest, KindsLinksAndOddNamesAreTypedWithoutOpeningNonRegularFiles)
{
    ASSERT_TRUE(test::media::makeTone(path(QStringLiteral("song.m4a")), 0.5));
    ASSERT_TRUE(test::media::makePicture(path(QStringLiteral("pic.png")), 4, 4));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("folder"))));
    ASSERT_TRUE(test::touch(path(QStringLiteral("folder/inner.txt"))));
    // The kinds that must never be opened: opening a FIFO for reading blocks without a writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo.mp3"))).constData(), 0600), 0);
    // The socket is bound at a path inside the folder, so the folder holds a socket file under an
    // audio name.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(path(QStringLiteral("sock.mp3")));
    // sun_path must leave room for the terminating zero; because address was zero-filled, copying
    // without the zero still leaves the path terminated.
    ASSERT_LT(size_t(socketPath.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    // Links: absolute, relative (to the link's folder), dangling, and a loop.
    QFile::link(path(QStringLiteral("folder")), path(QStringLiteral("absolute-link")));
    // A relative link target is resolved against the link's folder, so "folder" here means the
    // folder beside the link.
    ASSERT_EQ(::symlink("folder", QFile::encodeName(path(QStringLiteral("relative-link"))).constData()), 0);
    ASSERT_EQ(::symlink("song.m4a", QFile::encodeName(path(QStringLiteral("relative-song"))).constData()), 0);
    ASSERT_EQ(::symlink("nowhere.mp3", QFile::encodeName(path(QStringLiteral("dangling.mp3"))).constData()), 0);
    ASSERT_EQ(::symlink("loop-b", QFile::encodeName(path(QStringLiteral("loop-a"))).constData()), 0);
    ASSERT_EQ(::symlink("loop-a", QFile::encodeName(path(QStringLiteral("loop-b"))).constData()), 0);
    // Names with a newline and with bytes that are not UTF-8.
    ASSERT_TRUE(test::touch(path(QStringLiteral("line\nbreak.txt"))));
    // The raw bytes are appended to the encoded path, so the name reaches the disk exactly as
    // given, with no conversion.
    const QByteArray badName = QFile::encodeName(m_dir.path()) + "/bad-\xff\xfe.mp3";
    ::close(::open(badName.constData(), O_CREAT | O_WRONLY, 0600));

    // The socket is closed only after the listing, so its file still exists while the folder is
    // read.
    list(m_dir.path());
    ::close(sock);
    // Rows are keyed by name; the row whose name cannot be decoded is counted but not looked up.
    QHash<QString, std::shared_ptr<Entry>> byName;
    for (int row = 0; row < m_controller->numberOfViewModels(); ++row)
        byName.insert(m_controller->entry(row)->name(), m_controller->entry(row));

    struct Case
    {
        QString name;
        EntryType type;
        QString path;
    };
    const QString dir = m_dir.path();
    // A FIFO and a socket are expected to be regular even under an .mp3 name. A link takes the
    // type of its destination and reports the destination as its path. A dangling link reports its
    // missing target. loop-a stays regular, with loop-b as its path.
    const Case cases[] = {
        { QStringLiteral("song.m4a"), EntryType::exportable, dir + QStringLiteral("/song.m4a") },
        { QStringLiteral("pic.png"), EntryType::image, dir + QStringLiteral("/pic.png") },
        { QStringLiteral("folder"), EntryType::directory, dir + QStringLiteral("/folder") },
        { QStringLiteral("fifo.mp3"), EntryType::regular, dir + QStringLiteral("/fifo.mp3") },
        { QStringLiteral("sock.mp3"), EntryType::regular, dir + QStringLiteral("/sock.mp3") },
        { QStringLiteral("absolute-link"), EntryType::directory, dir + QStringLiteral("/folder") },
        { QStringLiteral("relative-link"), EntryType::directory, dir + QStringLiteral("/folder") },
        { QStringLiteral("relative-song"), EntryType::exportable, dir + QStringLiteral("/song.m4a") },
        { QStringLiteral("dangling.mp3"), EntryType::regular, dir + QStringLiteral("/nowhere.mp3") },
        { QStringLiteral("loop-a"), EntryType::regular, dir + QStringLiteral("/loop-b") },
        { QStringLiteral("line\nbreak.txt"), EntryType::regular, dir + QStringLiteral("/line\nbreak.txt") },
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(byName.contains(c.name)) << c.name.toStdString();
        EXPECT_EQ(byName[c.name]->type(), c.type) << c.name.toStdString();
        EXPECT_EQ(byName[c.name]->path(), c.path) << c.name.toStdString();
    }
    // Besides the cases: "loop-b" and the undecodable name.
    EXPECT_EQ(m_controller->numberOfViewModels(), int(std::size(cases)) + 2);
    // Only song.m4a and relative-song, the link to it, should count as media.
    EXPECT_EQ(m_controller->exportableEntries().size(), 2);
    for (const auto &entry : m_controller->exportableEntries())
        EXPECT_EQ(entry->type(), EntryType::exportable);
}

// Listing "/" is expected to give at least one path beginning with "//", that is, the folder, a
// separator and the name.
TEST_F(EntryViewModelControllerTest, TheRootListsWithDoubleSlashPaths)
{
    list(QStringLiteral("/"));
    ASSERT_GT(m_controller->numberOfViewModels(), 0);
    bool sawDoubleSlash = false;
    for (int row = 0; row < m_controller->numberOfViewModels(); ++row)
        sawDoubleSlash = sawDoubleSlash || m_controller->entry(row)->path().startsWith(QLatin1String("//"));
    EXPECT_TRUE(sawDoubleSlash);
}

TEST_F(EntryViewModelControllerTest, KernelFoldersListWithoutBlocking)
{
    for (const char *directory : { "/dev", "/proc", "/sys", "/proc/self/fd" }) {
        // Folders missing on this system are skipped.
        if (!QFileInfo(QLatin1String(directory)).isDir())
            continue;
        list(QLatin1String(directory));
        // Page through the whole folder: every page must arrive.
        while (m_controller->numberOfViewModels() > 0
            && m_controller->numberOfViewModels() == m_controller->currentPage() * EntryViewModelController::kPageSize)
            askFor(m_controller->numberOfViewModels() - 1);
        EXPECT_GE(m_controller->numberOfViewModels(), 0) << directory;
        // Nothing in a kernel folder may be taken for media; each exportable entry found is
        // reported as a failure.
        for (const auto &entry : m_controller->exportableEntries())
            ADD_FAILURE() << "a kernel file was taken for media: " << entry->path().toStdString();
    }
}

// The revealed path must be reported by the page that builds its row and by no earlier page.
TEST_F(EntryViewModelControllerTest, RevealedFileIsReportedByThePageThatBuildsItsRow)
{
    makeFiles(200, QStringLiteral("f%1"));
    // Natural order: f0 .. f199, so row 149 is "f149".
    const QString target = m_dir.path() + QStringLiteral("/f149");
    // The target is row 149, which is on page 2, so the first page reports no revealed row.
    list(m_dir.path(), target);
    EXPECT_FALSE(m_callbacks.last().revealed.has_value());
    // Row 99 starts page 2, whose callback carries {149, 0}.
    askFor(99);
    ASSERT_EQ(m_callbacks.size(), 2);
    EXPECT_EQ(m_callbacks.last().revealed, (IndexPath { 149, 0 }));
}

TEST_F(EntryViewModelControllerTest, NowPlayingMarkerSetsTheIdentifierAndKeepsIt)
{
    ASSERT_TRUE(test::touch(path(QStringLiteral("playing.mp3"))));
    const QString playingPath = m_dir.path() + QStringLiteral("/playing.mp3");
    // The identifier is taken from an Entry on the same path, so it matches the one the listing
    // builds for playing.mp3.
    const QString identifier = Entry(playingPath, QStringLiteral("playing.mp3"), EntryType::regular, {}).identifier();
    Preferences::setNowPlaying(identifier, true);
    list(m_dir.path());
    EXPECT_EQ(m_controller->nowPlayingIdentifier(), identifier);
    // The mark is cleared before the second listing, so the identifier seen afterwards is the one
    // the controller kept from the first listing.
    Preferences::clearNowPlaying(identifier);
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("other"))));
    list(path(QStringLiteral("other")));
    EXPECT_EQ(m_controller->nowPlayingIdentifier(), identifier);
}

TEST_F(EntryViewModelControllerTest, AnEarlierListingsPagesAreDropped)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("one"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("two"))));
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(test::touch(path(QStringLiteral("one/a%1.txt").arg(i))));
    ASSERT_TRUE(test::touch(path(QStringLiteral("two/b.txt"))));

    // Counts the first listing's completions; it must never be called once a second listing has
    // started.
    int firstCalls = 0;
    m_controller->getFiles(path(QStringLiteral("one")), std::nullopt,
        [&](bool, const std::optional<QString> &, const std::optional<QList<IndexPath>> &,
            const std::optional<IndexPath> &) { ++firstCalls; });
    // Starts the second listing at once, before the first has delivered anything.
    list(path(QStringLiteral("two")));
    test::drainMainQueue();
    EXPECT_EQ(firstCalls, 0);
    ASSERT_EQ(m_callbacks.size(), 1);
    EXPECT_EQ(m_controller->numberOfViewModels(), 1);
    EXPECT_EQ(listedNames(), QStringList { QStringLiteral("b.txt") });
    // Only b.txt remains; none of the 50 entries from "one" may be kept.
    EXPECT_EQ(m_controller->entries().size(), 1);
}

TEST_F(EntryViewModelControllerTest, DirectoryThatVanishesDuringTheListingStillCompletes)
{
    const QString gone = path(QStringLiteral("gone"));
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(test::touch(gone + QStringLiteral("/x%1.png").arg(i)));
    m_callbacks.clear();
    // The listing is started and the folder is removed right away, so the read can meet the folder
    // before, during or after its removal.
    m_controller->getFiles(gone, std::nullopt, recorder());
    ASSERT_TRUE(QDir(gone).removeRecursively());
    ASSERT_TRUE(test::waitUntil([&] { return !m_callbacks.isEmpty(); }));
    // The folder is read on a worker, before, while or after it goes: whatever names were read
    // become rows, from what is left of their files.
    EXPECT_LE(m_controller->numberOfViewModels(), 30);
    test::drainMainQueue();
    // Exactly one completion arrives, whatever the read found.
    EXPECT_EQ(m_callbacks.size(), 1);
}

TEST_F(EntryViewModelControllerTest, ListingAgainFromAWorkerIsCarriedOutOnTheGuiThread)
{
    makeFiles(3);
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("sub"))));
    list(path(QStringLiteral("sub")));
    ASSERT_EQ(m_controller->numberOfFiles(), 0);

    // The GUI thread waits, without running its events, while a worker lists again: nothing of
    // the listing may change meanwhile, since the GUI thread reads it freely.
    m_callbacks.clear();
    // The GUI thread blocks in acquire, so it runs no events until the worker's getFiles call has
    // returned.
    QSemaphore listed;
    Dispatch::global([&] {
        m_controller->getFiles(m_dir.path(), std::nullopt, recorder());
        listed.release();
    });
    listed.acquire();
    // While the GUI thread is blocked the listing still shows "sub" with no files, so the request
    // from the worker has not changed anything yet.
    EXPECT_EQ(m_controller->directory(), path(QStringLiteral("sub")));
    EXPECT_EQ(m_controller->numberOfFiles(), 0);

    ASSERT_TRUE(test::waitUntil([&] { return !m_callbacks.isEmpty(); }));
    EXPECT_EQ(m_controller->directory(), m_dir.path());
    // Three files plus the "sub" folder make 4 entries, which arrive as paths 0 to 3.
    EXPECT_EQ(m_controller->numberOfFiles(), 4);
    EXPECT_EQ(m_callbacks.last().indexPaths, rows(0, 4));
}

TEST_F(EntryViewModelControllerTest, HideUnsupportedLeavesOutRegularFilesAndNumbersRowsInOrder)
{
    ASSERT_TRUE(test::media::makeTone(path(QStringLiteral("b song.m4a")), 0.5));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("c folder"))));
    ASSERT_TRUE(test::touch(path(QStringLiteral("d picture.jpg"))));
    // A full page of unsupported files before them, so one page yields no row at all.
    makeFiles(150, QStringLiteral("a%1.txt"));
    Preferences::setHideUnsupported(true);
    list(m_dir.path());
    // The first page is all hidden; the controller goes on by itself until rows appear.
    ASSERT_TRUE(test::waitUntil([&] { return m_controller->numberOfViewModels() == 3; }));
    EXPECT_EQ(listedNames(),
        (QStringList { QStringLiteral("b song.m4a"), QStringLiteral("c folder"), QStringLiteral("d picture.jpg") }));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(m_controller->entry(row)->indexPath(), (IndexPath { row, 0 }));
    EXPECT_EQ(m_callbacks.last().indexPaths, rows(0, 3));

    Preferences::setHideUnsupported(false);
    list(m_dir.path());
    // With the setting off again, the first page is a full 100 rows.
    EXPECT_EQ(m_controller->numberOfViewModels(), 100);
}

TEST_F(EntryViewModelControllerTest, EveryPageIsInTheOrderOfAFullSortOfTheVisibleNames)
{
    // Only the first page's names are ordered before it is built; the rest are ordered later.
    // Whatever order the directory gives, the pages must add up to a full sort, ties included.
    std::uint32_t seed = 99;
    // A fixed seed and a linear step give the same names on every run, so a failure can be
    // repeated; the low 8 bits are shifted out.
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const QStringList pieces { QStringLiteral("track "), QStringLiteral("Track "), QStringLiteral("é"),
        QStringLiteral("e"), QStringLiteral("007"), QStringLiteral("7"), QStringLiteral("12"),
        QStringLiteral("1234567890"), QStringLiteral("."), QStringLiteral(":"), QStringLiteral("b") };
    QSet<QString> made;
    while (made.size() < 340) {
        QString name;
        // Each name joins 1 to 4 pieces drawn from a list that includes case pairs, an accented
        // letter, zero-padded and long numbers, and a leading "." or ":".
        const int count = 1 + int(next() % 4);
        for (int k = 0; k < count; ++k)
            name += pieces[qsizetype(next() % pieces.size())];
        // "." and ".." cannot be file names, and names already made are drawn again until 340
        // distinct files exist.
        if (name == QLatin1String(".") || name == QLatin1String("..") || made.contains(name))
            continue;
        made.insert(name);
        ASSERT_TRUE(test::touch(path(name))) << name.toStdString();
    }
    // The names as the directory gives them, then sorted: the order a full sort gives.
    QStringList expected;
    DIR *dir = ::opendir(QFile::encodeName(m_dir.path()).constData());
    ASSERT_NE(dir, nullptr);
    while (const dirent *item = ::readdir(dir)) {
        const QString name = QFile::decodeName(item->d_name);
        // Names beginning with "." or ":" are hidden from the listing, so they are left out of the
        // expected list too.
        if (!name.startsWith(QLatin1Char('.')) && !name.startsWith(QLatin1Char(':')))
            expected.append(name);
    }
    ::closedir(dir);
    NaturalSort::sort(expected);
    // More than 200 visible names make at least three pages, so ordering across page boundaries is
    // tested.
    ASSERT_GT(expected.size(), 200);

    // Asks for the last row until every page is in (listedNames() may have started one already).
    const auto listAllPages = [this, &expected] {
        // At most 9 further pages are asked for; each step asks for the last row and waits until
        // the row count grows.
        for (int page = 1; page < 10 && m_controller->numberOfViewModels() < expected.size(); ++page) {
            const int rows = m_controller->numberOfViewModels();
            m_controller->viewModel(rows - 1);
            ASSERT_TRUE(test::waitUntil([&] { return m_controller->numberOfViewModels() > rows; }));
        }
    };
    list(m_dir.path());
    EXPECT_EQ(m_controller->numberOfFiles(), expected.size());
    // The first page must match the first 100 names of the full sort, and files() must give the
    // whole sorted list.
    EXPECT_EQ(listedNames(), expected.mid(0, 100));
    EXPECT_EQ(m_controller->files(), expected);
    listAllPages();
    EXPECT_EQ(listedNames(), expected);

    // The same at once through a second listing, without asking for files() first; a listing
    // started while the previous one's names are still being ordered is not disturbed by them.
    list(m_dir.path());
    // Two listings back to back, so the second starts while the first's names may still be in the
    // middle of being sorted.
    list(m_dir.path());
    listAllPages();
    EXPECT_EQ(listedNames(), expected);
}

TEST_F(EntryViewModelControllerTest, ExtremelyLargeDirectoryListsItsFirstPage)
{
    // 100,000 files, each made with a bare open and close to keep setup fast.
    const int count = 100000;
    const QByteArray base = QFile::encodeName(m_dir.path()) + "/n";
    for (int i = 0; i < count; ++i) {
        const QByteArray name = base + QByteArray::number(i);
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // The folder is read and put in order on a worker: the call returns before any of it.
    m_callbacks.clear();
    m_controller->getFiles(m_dir.path(), std::nullopt, recorder());
    // Right after the call, nothing has been listed and no callback has run.
    EXPECT_EQ(m_controller->numberOfFiles(), 0);
    EXPECT_EQ(m_controller->numberOfViewModels(), 0);
    EXPECT_TRUE(m_callbacks.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return !m_callbacks.isEmpty(); }));
    EXPECT_EQ(m_controller->numberOfFiles(), count);
    EXPECT_EQ(m_controller->numberOfViewModels(), 100);
    // In natural order n0 comes first and n99 is row 99, not n10 or n100.
    EXPECT_EQ(m_controller->entry(0)->name(), QStringLiteral("n0"));
    EXPECT_EQ(m_controller->entry(99)->name(), QStringLiteral("n99"));
    // The next pages come in order, whether the rest of the names were ordered by then or not.
    m_controller->entry(99);
    ASSERT_TRUE(test::waitUntil([&] { return m_controller->numberOfViewModels() == 200; }));
    EXPECT_EQ(m_controller->entry(100)->name(), QStringLiteral("n100"));
    EXPECT_EQ(m_controller->entry(199)->name(), QStringLiteral("n199"));
}

TEST_F(EntryViewModelControllerTest, RemovedRowsKeepTheirEntries)
{
    makeFiles(3);
    list(m_dir.path());
    const auto last = m_controller->entry(2);
    // Removing row 0 shifts the others up, so the old row 2 becomes row 1.
    m_controller->removeViewModel(0);
    // Out of range: no row is removed and nothing changes.
    m_controller->removeViewModel(7); // no such row: ignored
    EXPECT_EQ(m_controller->numberOfViewModels(), 2);
    EXPECT_EQ(m_controller->entry(1), last);
    // The entries and the file count still hold all 3, removed row included.
    EXPECT_EQ(m_controller->entries().size(), 3);
    EXPECT_EQ(m_controller->numberOfFiles(), 3);
}

TEST_F(EntryViewModelControllerTest, EntriesAreFoundByIdentifierAcrossPagesRemovalsAndSharedIdentifiers)
{
    // Two names that differ only far from the end of a long path share an identifier (it keeps
    // the end of the path); the one listed later is the one found.
    const QString tail = QString(120, QLatin1Char('x')) + QStringLiteral(".txt");
    ASSERT_TRUE(test::touch(path(QStringLiteral("a") + tail)));
    ASSERT_TRUE(test::touch(path(QStringLiteral("b") + tail)));
    // The two long names sort before "file 0.txt" ("a" and "b" come before "f"), so they take rows
    // 0 and 1 and the 250 files take rows 2 to 251.
    makeFiles(250);
    list(m_dir.path());
    while (m_controller->numberOfViewModels() < m_controller->numberOfFiles())
        askFor(m_controller->numberOfViewModels() - 1);
    ASSERT_EQ(m_controller->numberOfViewModels(), 252);
    ASSERT_EQ(m_controller->entry(0)->name(), QStringLiteral("a") + tail);
    ASSERT_EQ(m_controller->entry(1)->name(), QStringLiteral("b") + tail);
    const auto second = m_controller->entry(1);
    ASSERT_EQ(m_controller->entry(0)->identifier(), second->identifier());
    // 252 rows but 251 entries, because two rows share one identifier.
    EXPECT_EQ(m_controller->entries().size(), 251);
    // Of the two rows sharing the identifier, the one listed later (row 1) is the one found.
    EXPECT_EQ(m_controller->entries().value(second->identifier()), second);

    for (int row = 2; row < 252; ++row) {
        const auto entry = m_controller->entry(row);
        EXPECT_EQ(m_controller->entries().value(entry->identifier()), entry) << row;
    }
    // A path that was never listed is not found, and neither is an empty identifier.
    EXPECT_EQ(m_controller->entries().value(PathExtension(path(QStringLiteral("none.txt"))).identifier()), nullptr);
    EXPECT_FALSE(m_controller->entries().contains(QString()));

    // A removed row's entry is still found, and stays alive for whoever asks.
    const auto removed = m_controller->entry(2);
    const QString identifier = removed->identifier();
    m_controller->removeViewModel(2);
    EXPECT_EQ(m_controller->entries().value(identifier), removed);
    // Row 2 was "file 0.txt", the first of the numbered files.
    EXPECT_EQ(m_controller->entries().value(identifier)->path(), path(QStringLiteral("file 0.txt")));

    // A new listing forgets them all.
    list(path(QStringLiteral("missing")));
    // Listing a missing folder clears the table, so even the removed row's entry is no longer
    // found.
    EXPECT_TRUE(m_controller->entries().isEmpty());
    EXPECT_EQ(m_controller->entries().value(identifier), nullptr);
}

TEST(ListedEntriesTest, EveryEntryIsFoundWhileTheTableGrowsAndALaterEntryOfAnIdentifierWins)
{
    // The table grows at 32, 64, 128... entries and moves its old slots a few per insert
    // afterwards, so lookups and replacements meet entries on either side of a move; 2,100 entries
    // end with the last growth's move still under way.
    const QString folder = QStringLiteral("/listed");
    // 2,100 entries go past the growth steps at 32, 64 and up to 2048, so lookups also happen
    // while the last move is still under way.
    constexpr int kCount = 2100;
    std::vector<std::shared_ptr<Entry>> made;
    // The entry each name should find: the latest made for it.
    std::vector<std::shared_ptr<Entry>> latest;
    ListedEntries entries;
    // insert takes a raw pointer, so every entry made is also held in made for the whole test;
    // that keeps each pointer valid, replaced ones included.
    const auto make = [&](int index) {
        auto entry = std::make_shared<Entry>(Entry::InFolder { folder }, QStringLiteral("file %1").arg(index),
            EntryType::regular, IndexPath { index, 0 });
        made.push_back(entry);
        entries.insert(entry.get());
        return entry;
    };
    const auto expectAllFound = [&](int inserted) {
        for (int index = 0; index < int(latest.size()); ++index)
            ASSERT_EQ(entries.value(latest[size_t(index)]->identifier()), latest[size_t(index)])
                << index << " of " << inserted;
    };
    for (int index = 0; index < kCount; ++index) {
        latest.push_back(make(index));
        // Now and then a name listed again, from the oldest (still waiting to move after a
        // growth) to the newest: the table keeps one entry per identifier, the later one.
        if (index % 7 == 3) {
            // (index × 13) mod (index + 1) falls between 0 and index. Index 3 gives 39 mod 4 = 3,
            // the newest entry; index 10 gives 130 mod 11 = 9; index 17 gives 221 mod 18 = 5, an
            // old one.
            const int again = (index * 13) % (index + 1);
            latest[size_t(again)] = make(again);
        }
        // Inserting a name again replaces its entry, so the size stays at one per distinct name,
        // index + 1.
        ASSERT_EQ(entries.size(), index + 1);
        ASSERT_EQ(entries.value(latest[size_t(index)]->identifier()), latest[size_t(index)]);
        // A full check runs every 50 entries, at each power of two, and at each number one below a
        // power of two, so the points right around each growth are checked.
        if (index % 50 == 0 || (index & (index - 1)) == 0 || ((index + 1) & index) == 0)
            expectAllFound(index + 1);
    }
    expectAllFound(kCount);
    // Names run from 0 to 2099, so "file 2100" was never made.
    EXPECT_EQ(entries.value(PathExtension(folder + QStringLiteral("/file 2100")).identifier()), nullptr);
    EXPECT_FALSE(entries.contains(QString()));

    entries.clear();
    EXPECT_TRUE(entries.isEmpty());
    EXPECT_EQ(entries.value(latest[0]->identifier()), nullptr);
    // After clear, inserting again works from an empty table.
    entries.insert(latest[5].get());
    EXPECT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.value(latest[5]->identifier()), latest[5]);
}

namespace {

class UpdateQueueTest : public EntryViewModelControllerTest
{
protected:
    std::shared_ptr<EntryViewModel> rowFor(const QString &name, EntryType type = EntryType::regular)
    {
        // Rows made here are not from a listing; the file is created first, since a row is only
        // good for the file it was made from.
        const QString file = path(name);
        // The file exists: a row counts only for the file it was made from.
        if (type != EntryType::directory && !QFile::exists(file)) {
            EXPECT_TRUE(test::touch(file));
        }
        auto viewModel = std::make_shared<EntryViewModel>(Entry(file, name, type, IndexPath {}));
        // Any disk cache left for this path by an earlier run is deleted, so the row loads from
        // the file itself.
        QFile::remove(viewModel->persistentCachePath());
        return viewModel;
    }

    int liveOperations() const
    {
        int count = 0;
        // Cancelled operations may still sit in the queue, so only live ones are counted.
        for (const auto &operation : m_controller->updateQueue().operations())
            count += operation->isCancelled() ? 0 : 1;
        return count;
    }
};

} // namespace

TEST_F(UpdateQueueTest, RepeatedRequestsShareOneOperationAndTheLastCallbackWins)
{
    auto viewModel = rowFor(QStringLiteral("a.txt"));
    // The queue is suspended, so both requests meet before any work starts.
    m_controller->updateQueue().setSuspended(true);
    int first = 0;
    int second = 0;
    m_controller->update(viewModel, [&](const std::shared_ptr<EntryViewModel> &) { ++first; });
    m_controller->update(viewModel, [&](const std::shared_ptr<EntryViewModel> &loaded) {
        EXPECT_TRUE(Dispatch::isMainThread());
        EXPECT_EQ(loaded, viewModel);
        ++second;
    });
    // Both requests share one operation, which holds the row they asked for.
    EXPECT_EQ(liveOperations(), 1);
    EXPECT_EQ(m_controller->operation(viewModel->identifier())->viewModel(), viewModel);
    m_controller->updateQueue().setSuspended(false);
    ASSERT_TRUE(test::waitUntil([&] { return second == 1; }));
    test::drainMainQueue();
    // The second callback replaced the first: only the second runs, once, on the main thread.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(viewModel->state(), UpdateState::updated);
}

TEST_F(UpdateQueueTest, RequestWithoutCallbackStillLoadsTheRow)
{
    auto viewModel = rowFor(QStringLiteral("b.txt"));
    m_controller->update(viewModel);
    ASSERT_TRUE(test::waitUntil([&] { return viewModel->state() == UpdateState::updated; }));
    // The extension string is the name's extension in capitals.
    EXPECT_EQ(viewModel->extensionString(), QStringLiteral("TXT"));
}

TEST_F(UpdateQueueTest, WithdrawnRowsNeverLoadAndCanBeAskedAgain)
{
    auto viewModel = rowFor(QStringLiteral("c.txt"));
    m_controller->updateQueue().setSuspended(true);
    int calls = 0;
    m_controller->update(viewModel, [&](const std::shared_ptr<EntryViewModel> &) { ++calls; });
    // Withdrawing a row from the suspended queue is expected to leave the queue running again and
    // to remove the row's operation. Withdrawing an identifier that has nothing queued changes
    // nothing.
    m_controller->cancelUpdate(viewModel->identifier());
    EXPECT_FALSE(m_controller->updateQueue().isSuspended());
    EXPECT_FALSE(m_controller->operation(viewModel->identifier()));
    m_controller->cancelUpdate(QStringLiteral("nothing-queued"));
    EXPECT_FALSE(m_controller->updateQueue().isSuspended());

    ASSERT_TRUE(test::waitUntil([&] { return m_controller->updateQueue().operationCount() == 0; }));
    test::drainMainQueue();
    EXPECT_EQ(calls, 0);
    // A withdrawn row is never loaded and stays in the new_ state.
    EXPECT_EQ(viewModel->state(), UpdateState::new_);

    // The same row can be asked for again and then loads normally.
    m_controller->update(viewModel, [&](const std::shared_ptr<EntryViewModel> &) { ++calls; });
    ASSERT_TRUE(test::waitUntil([&] { return calls == 1; }));
}

TEST_F(UpdateQueueTest, SavedRowsComeFromTheDiskCache)
{
    Preferences::setUsePersistentCache(true);
    auto saved = rowFor(QStringLiteral("song.txt"));
    saved->setTitle(QStringLiteral("From disk"));
    // Marking the row updated is expected to save it to disk; the wait below holds until it is
    // saved.
    saved->setState(UpdateState::updated);
    ASSERT_TRUE(test::waitUntil([&] { return saved->isCached(); }));
    // The memory cache is emptied, so the saved file on disk is the only source left.
    viewModelCache().removeAllObjects();

    auto fresh
        = std::make_shared<EntryViewModel>(Entry(saved->url(), QStringLiteral("song.txt"), EntryType::regular, {}));
    std::shared_ptr<EntryViewModel> delivered;
    m_controller->update(fresh, [&](const std::shared_ptr<EntryViewModel> &loaded) {
        EXPECT_TRUE(Dispatch::isMainThread());
        delivered = loaded;
    });
    // A row found on disk needs no operation in the queue.
    EXPECT_EQ(m_controller->updateQueue().operationCount(), 0) << "no operation for a saved row";
    ASSERT_TRUE(test::waitUntil([&] { return delivered != nullptr; }));
    // The row delivered is a new object made from the saved file, not the one asked for, and it
    // has the saved title.
    EXPECT_NE(delivered, fresh);
    EXPECT_EQ(delivered->title(), QStringLiteral("From disk"));
    EXPECT_EQ(delivered->accessoryImage(), fresh->accessoryImage());
}

TEST_F(UpdateQueueTest, UnusableSavedRowFallsBackToLoading)
{
    Preferences::setUsePersistentCache(true);
    auto viewModel = rowFor(QStringLiteral("noimage.txt"));
    // The saved row is rewritten with a stale title and no image data, which the controller must
    // not use.
    QJsonObject json = QJsonDocument::fromJson(viewModel->encode()).object();
    json.insert(QStringLiteral("state"), 1);
    json.insert(QStringLiteral("title"), QStringLiteral("stale"));
    json.insert(QStringLiteral("imageData"), QJsonValue(QJsonValue::Null));
    QFile file(viewModel->persistentCachePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(json).toJson());
    file.close();

    std::shared_ptr<EntryViewModel> delivered;
    m_controller->update(viewModel, [&](const std::shared_ptr<EntryViewModel> &loaded) { delivered = loaded; });
    ASSERT_TRUE(test::waitUntil([&] { return delivered != nullptr; }));
    // The saved file is ignored: the row asked for is loaded itself and takes its title,
    // "noimage", from the file name.
    EXPECT_EQ(delivered, viewModel);
    EXPECT_EQ(delivered->title(), QStringLiteral("noimage"));
    EXPECT_EQ(delivered->state(), UpdateState::updated);
}

TEST_F(UpdateQueueTest, NothingIsCalledAfterTheControllerIsGone)
{
    auto viewModel = rowFor(QStringLiteral("late.txt"));
    int calls = 0;
    m_controller->update(viewModel, [&](const std::shared_ptr<EntryViewModel> &) { ++calls; });
    // The controller is destroyed while the load may still be running; its callback must never run
    // after that.
    m_controller.reset();
    test::drainMainQueue();
    EXPECT_EQ(calls, 0);
}

TEST_F(UpdateQueueTest, ListedRowsAreServedFromTheMemoryCacheOnlyForTheirOwnPath)
{
    makeFiles(2);
    list(m_dir.path());
    auto row = m_controller->viewModel(0);
    // Loads row 0, so the memory cache now holds it in its updated state.
    m_controller->update(row);
    ASSERT_TRUE(test::waitUntil([&] { return row->state() == UpdateState::updated; }));
    m_controller->getFiles(m_dir.path(), std::nullopt, recorder());
    ASSERT_TRUE(test::waitUntil([&] { return m_controller->numberOfViewModels() == 2; }));
    // After the folder is listed again, row 0 is the same object taken from the cache.
    EXPECT_EQ(m_controller->viewModel(0), row) << "a loaded row is served from the cache after a new listing";

    // A cached row of another path under the same identifier is not this row.
    auto impostor = std::make_shared<EntryViewModel>(
        Entry(QStringLiteral("/elsewhere"), QStringLiteral("x"), EntryType::regular, {}));
    const QString identifier = m_controller->viewModel(1)->identifier();
    // A cached row under the same identifier but for another path must not be served; the row
    // given out reads its own entry's path.
    viewModelCache().setObject(identifier, impostor);
    EXPECT_NE(m_controller->viewModel(1), impostor);
    EXPECT_EQ(m_controller->viewModel(1)->url(), m_controller->entry(1)->path());
}

TEST_F(UpdateQueueTest, RowConfiguredThenPrefetchedLoadsOnce)
{
    auto viewModel = rowFor(QStringLiteral("race.txt"));
    const QString identifier = viewModel->identifier();
    int configured = 0;
    int prefetched = 0;
    m_controller->update(viewModel, [&](const std::shared_ptr<EntryViewModel> &) { ++configured; });
    // The operation has done its work and left the queue, but the GUI thread has not committed
    // its result yet: the row's load is still under way.
    m_controller->updateQueue().waitUntilAllOperationsAreFinished();
    EXPECT_EQ(viewModel->state(), UpdateState::new_);
    EXPECT_TRUE(m_controller->operation(identifier));

    // This request joins the load still under way instead of queueing a second one, and only its
    // callback runs.
    m_controller->update(viewModel, [&](const std::shared_ptr<EntryViewModel> &) { ++prefetched; });
    EXPECT_EQ(m_controller->updateQueue().operationCount(), 0) << "a second load was queued";
    ASSERT_TRUE(test::waitUntil([&] { return prefetched == 1; }));
    test::drainMainQueue();
    EXPECT_EQ(configured, 0);
    EXPECT_EQ(prefetched, 1);
    EXPECT_EQ(viewModel->state(), UpdateState::updated);
    // The operation is removed only once its result is committed.
    EXPECT_FALSE(m_controller->operation(identifier)) << "the load ends once its result is committed";
}

TEST_F(UpdateQueueTest, AFileAndALinkToItAreTwoRowsEachWithItsOwnLoad)
{
    ASSERT_TRUE(test::media::makeTone(path(QStringLiteral("x.mp3")), 0.3));
    ASSERT_EQ(::symlink("x.mp3", QFile::encodeName(path(QStringLiteral("a-link.mp3"))).constData()), 0);
    list(m_dir.path());
    ASSERT_EQ(m_controller->numberOfViewModels(), 2);
    // "a-link.mp3" sorts before "x.mp3", so the link is row 0.
    const auto link = m_controller->viewModel(0);
    const auto file = m_controller->viewModel(1);
    ASSERT_EQ(m_controller->entry(0)->name(), QStringLiteral("a-link.mp3"));
    EXPECT_EQ(link->url(), file->url()) << "a link's row reads its destination";
    // A link and its file read the same destination but count as two rows with separate
    // identifiers, and each is loaded once.
    EXPECT_NE(link->identifier(), file->identifier());

    int linkCalls = 0;
    int fileCalls = 0;
    m_controller->update(link, [&](const std::shared_ptr<EntryViewModel> &) { ++linkCalls; });
    m_controller->update(file, [&](const std::shared_ptr<EntryViewModel> &) { ++fileCalls; });
    ASSERT_TRUE(test::waitUntil([&] { return linkCalls == 1 && fileCalls == 1; }));
    test::drainMainQueue();
    EXPECT_EQ(linkCalls, 1);
    EXPECT_EQ(fileCalls, 1);
    // The file has no title tag: each row's own name gives its title, also from the cache.
    EXPECT_EQ(m_controller->viewModel(0)->title(), QStringLiteral("a-link"));
    // Each title is its own name without the extension, even for a row served from the cache.
    EXPECT_EQ(m_controller->viewModel(1)->title(), QStringLiteral("x"));
}

TEST_F(UpdateQueueTest, LoadingManyFoldersKeepsTheRowCacheBounded)
{
    // Pictures whose rows each hold a full 128 x 128 thumbnail, in more folders than the cache
    // holds rows of (sized here for a screen of 10 rows: the cache's least).
    fitViewModelCacheToScreen(10);
    constexpr int kFolders = 11;
    constexpr int kPictures = 60;
    static_assert(kFolders * kPictures > kViewModelCacheMinimumRows);
    QImage picture(160, 160, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    std::shared_ptr<EntryViewModel> last;
    for (int folder = 0; folder < kFolders; ++folder) {
        const QString directory = path(QStringLiteral("folder %1").arg(folder));
        ASSERT_TRUE(QDir().mkpath(directory));
        for (int i = 0; i < kPictures; ++i)
            ASSERT_TRUE(picture.save(directory + QStringLiteral("/picture %1.png").arg(i)));
        list(directory);
        ASSERT_EQ(m_controller->numberOfViewModels(), kPictures);
        int loaded = 0;
        for (int row = 0; row < kPictures; ++row) {
            last = m_controller->viewModel(row);
            // Each callback adds to loaded; the wait ends once every picture in this folder has
            // loaded.
            m_controller->update(last, [&](const std::shared_ptr<EntryViewModel> &) { ++loaded; });
        }
        ASSERT_TRUE(test::waitUntil([&] { return loaded == kPictures; }));
    }
    EXPECT_EQ(last->image().size(), QSize(128, 128));
    // The cache holds exactly its minimum number of rows, and the last row loaded is one of them.
    EXPECT_EQ(viewModelCache().count(), kViewModelCacheMinimumRows);
    EXPECT_EQ(viewModelCache().object(last->identifier()), last) << "the latest rows stay";
}

// Walking down a long listing, loading each row, keeps alive only the rows the row cache holds and
// the last few screens served (each loaded row holds its picture, which is what a listing costs);
// the rows just served are still the objects the owner shows, with pictures for its cells.
TEST_F(UpdateQueueTest, AWalkThroughALongListingKeepsAFewScreensOfRowsAlive)
{
    // The cache is fitted to its smallest size, and rows get a 40 × 40 picture box, which the
    // check at the end reads back.
    fitViewModelCacheToScreen(10);
    constexpr int kFiles = 1500;
    makeFiles(kFiles);
    m_controller->setPictureBox(QSize(40, 40));
    list(m_dir.path());
    std::vector<std::weak_ptr<EntryViewModel>> served;
    int loaded = 0;
    for (int row = 0; row < kFiles; ++row) {
        // Asking for each row in turn pages the listing in as the walk goes down it.
        askFor(row);
        const std::shared_ptr<EntryViewModel> viewModel = m_controller->viewModel(row);
        ASSERT_TRUE(viewModel) << row;
        // Only weak pointers are kept, so the test holds no row alive itself.
        served.push_back(viewModel);
        m_controller->update(viewModel, [&](const std::shared_ptr<EntryViewModel> &) { ++loaded; });
    }
    ASSERT_TRUE(test::waitUntil([&] { return loaded == kFiles; }));
    test::drainMainQueue();
    const auto alive = std::count_if(served.begin(), served.end(), [](const auto &row) { return !row.expired(); });
    // The rows still alive must be at least as many as the cache holds and at most a quarter more
    // than that.
    EXPECT_GE(alive, kViewModelCacheMinimumRows);
    EXPECT_LE(alive, kViewModelCacheMinimumRows * 5 / 4);
    for (int row = kFiles - 20; row < kFiles; ++row) {
        const std::shared_ptr<EntryViewModel> again = m_controller->viewModel(row);
        // The last 20 rows served are still the same objects, each with a 40 × 40 picture.
        EXPECT_EQ(again, served[size_t(row)].lock()) << row;
        EXPECT_EQ(again->image().size(), QSize(40, 40)) << row;
    }
}

namespace {

QByteArray pictureBytes(const QString &path, int width, int height, const QString &colour)
{
    // Returns empty bytes when the picture cannot be made or read back, which the caller treats as
    // failure.
    if (!test::media::makePicture(path, width, height, colour))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(UpdateQueueTest, ListingAgainLoadsOnlyTheRowsOfFilesThatChanged)
{
    ASSERT_TRUE(test::media::makeTone(path(QStringLiteral("a kept.mp3")), 0.3, test::media::args({ "-metadata", "title=Kept" })));
    ASSERT_TRUE(test::media::makeTone(path(QStringLiteral("b changed.mp3")), 0.3, test::media::args({ "-metadata", "title=Before" })));
    list(m_dir.path());
    ASSERT_EQ(m_controller->numberOfViewModels(), 2);
    const auto kept = m_controller->viewModel(0);
    const auto changed = m_controller->viewModel(1);
    m_controller->update(kept);
    m_controller->update(changed);
    ASSERT_TRUE(test::waitUntil([&] { return kept->state() == UpdateState::updated && changed->state() == UpdateState::updated; }));
    // The row for the file that will change first loads with its old title.
    ASSERT_EQ(changed->title(), QStringLiteral("Before"));

    // The cover file's name begins with ".", so it is hidden and the listing still has 2 rows.
    const QByteArray cover = pictureBytes(path(QStringLiteral(".cover.jpg")), 30, 60, QStringLiteral("blue"));
    ASSERT_FALSE(cover.isEmpty());
    ASSERT_TRUE(test::media::writeId3Frames(path(QStringLiteral("b changed.mp3")), { { "TIT2", QStringLiteral("After") }, { "APIC", cover } }));

    list(m_dir.path());
    ASSERT_EQ(m_controller->numberOfViewModels(), 2);
    // The untouched file's row is served from the cache; the retagged file gets a new row in the
    // new_ state.
    EXPECT_EQ(m_controller->viewModel(0), kept) << "an unchanged file's row comes from the cache";
    const auto fresh = m_controller->viewModel(1);
    EXPECT_NE(fresh, changed);
    EXPECT_EQ(fresh->state(), UpdateState::new_);
    m_controller->update(fresh);
    ASSERT_TRUE(test::waitUntil([&] { return fresh->state() == UpdateState::updated; }));
    EXPECT_EQ(fresh->title(), QStringLiteral("After"));
    // The 30 × 60 cover is expected to arrive at 64 × 128, keeping its proportions of 1 to 2.
    EXPECT_EQ(fresh->image().size(), QSize(64, 128)) << "the new cover";
    EXPECT_EQ(m_controller->viewModel(1), fresh);
}

TEST_F(UpdateQueueTest, ASavedRowCountsOnlyForTheFileItWasSavedFrom)
{
    Preferences::setUsePersistentCache(true);
    struct Case
    {
        const char *what;
        std::function<bool(const QString &file, const QString &cacheFile)> change;
        bool fromDisk;
        QString title;
    };
    // Removes the "fileState" key from the saved JSON, leaving a saved row that records no file
    // state.
    const auto withoutState = [](const QString &, const QString &cacheFile) {
        QFile saved(cacheFile);
        if (!saved.open(QIODevice::ReadOnly))
            return false;
        QJsonObject json = QJsonDocument::fromJson(saved.readAll()).object();
        saved.close();
        json.remove(QStringLiteral("fileState"));
        return test::media::writeFile(cacheFile, QJsonDocument(json).toJson());
    };
    // Only the unchanged file is served from disk. A retagged file and a saved row with no file
    // state are loaded again from the file.
    const Case cases[] = {
        { "unchanged", [](const QString &, const QString &) { return true; }, true, QStringLiteral("Saved") },
        { "retagged since",
            [](const QString &file, const QString &) {
                return test::media::writeId3Frames(file, { { "TIT2", QStringLiteral("Retagged") } });
            },
            false, QStringLiteral("Retagged") },
        { "saved by an older version, which kept no file state", withoutState, false, QStringLiteral("Saved") },
    };
    for (const Case &c : cases) {
        // Each case remakes the same file, so every case starts from a freshly tagged song.
        const QString file = path(QStringLiteral("song.mp3"));
        QFile::remove(file);
        ASSERT_TRUE(test::media::makeTone(file, 0.3, test::media::args({ "-metadata", "title=Saved" }))) << c.what;
        list(m_dir.path());
        const auto first = m_controller->viewModel(0);
        // Any saved row left by the previous case is deleted, so the saved file comes from this
        // case only.
        QFile::remove(first->persistentCachePath());
        m_controller->update(first);
        ASSERT_TRUE(test::waitUntil([&] { return first->state() == UpdateState::updated && first->isCached(); })) << c.what;
        ASSERT_TRUE(c.change(file, first->persistentCachePath())) << c.what;

        // As after a restart: nothing in memory, the folder listed anew.
        viewModelCache().removeAllObjects();
        list(m_dir.path());
        const auto listed = m_controller->viewModel(0);
        std::shared_ptr<EntryViewModel> delivered;
        m_controller->update(listed, [&](const std::shared_ptr<EntryViewModel> &loaded) { delivered = loaded; });
        ASSERT_TRUE(test::waitUntil([&] { return delivered != nullptr; })) << c.what;
        // A row served from disk is a different object from the one asked for; a row loaded from
        // the file is the same object.
        EXPECT_EQ(delivered != listed, c.fromDisk) << c.what;
        EXPECT_EQ(delivered->title(), c.title) << c.what;
        // The file is written again for the file as it is now.
        const auto current = FileState::of(file);
        EXPECT_TRUE(test::waitUntil([&] {
            QFile saved(listed->persistentCachePath());
            const auto copy = saved.open(QIODevice::ReadOnly) ? EntryViewModel::decode(saved.readAll()) : nullptr;
            return copy && isSameFileState(copy->fileState(), current);
        })) << c.what;
    }
}

TEST_F(UpdateQueueTest, RowsLoadTogetherButArriveInTheOrderTheyWereAskedFor)
{
    // Rows that take very different times to load: large pictures between tiny files, so that
    // loads running side by side finish out of order.
    QImage large(1600, 1200, QImage::Format_RGB32);
    large.fill(Qt::darkGreen);
    QList<std::shared_ptr<EntryViewModel>> rows;
    // Every third row is a 1600 × 1200 PNG, the rest empty text files, so loads that run side by
    // side finish in a different order from the one asked for.
    for (int i = 0; i < 24; ++i) {
        const QString name = QStringLiteral("row %1.%2").arg(i, 2, 10, QLatin1Char('0')).arg(i % 3 == 0 ? QStringLiteral("png") : QStringLiteral("txt"));
        if (i % 3 == 0) {
            ASSERT_TRUE(large.save(path(name)));
        }
        rows.append(rowFor(name, i % 3 == 0 ? EntryType::image : EntryType::regular));
    }
    // More than one operation must run at a time, or the order of arrival would prove nothing.
    EXPECT_GT(m_controller->updateQueue().maxConcurrentOperationCount(), 1);
    QStringList arrived;
    for (const auto &row : rows)
        m_controller->update(row, [&](const std::shared_ptr<EntryViewModel> &loaded) {
            EXPECT_EQ(loaded->state(), UpdateState::updated);
            arrived.append(loaded->identifier());
        });
    ASSERT_TRUE(test::waitUntil([&] { return arrived.size() == rows.size(); }));
    QStringList asked;
    for (const auto &row : rows)
        asked.append(row->identifier());
    // Callbacks arrive in the order the rows were asked for, not in the order their loads
    // finished.
    EXPECT_EQ(arrived, asked);
    // 1600 × 1200 scaled to a width of 128 keeps its 4:3 shape: 128 × 96.
    EXPECT_EQ(rows.first()->image().size(), QSize(128, 96));
}

namespace {

// The same audio in a dozen containers, then damaged in the ways files get damaged: cut short (to
// its header, a few frames, half), renamed to another format's extension, text or noise under an
// audio name, an empty file, a tag in front of nothing. Returns the names made.
QStringList makeMutatedMedia(const QString &folder, const QString &scratch)
{
    // at places a damaged file in the listed folder; seed reads the clean sources from the scratch
    // folder, which is never listed.
    const auto at = [&](const QString &name) -> QString { return folder + QLatin1Char('/') + name; };
    const auto seed = [&](const QString &name) -> QString { return scratch + QLatin1Char('/') + name; };
    const QStringList seeds = { QStringLiteral("tone.mp3"), QStringLiteral("tone.m4a"), QStringLiteral("tone.flac"),
        QStringLiteral("tone.wav"), QStringLiteral("tone.ogg"), QStringLiteral("tone.opus"), QStringLiteral("tone.aiff"),
        QStringLiteral("tone.aac"), QStringLiteral("tone.caf") };
    for (const QString &name : seeds)
        EXPECT_TRUE(test::media::makeTone(seed(name), 1.0)) << name.toStdString();
    EXPECT_TRUE(test::media::makeVideo(seed(QStringLiteral("clip.mp4")), 1.0, true));
    EXPECT_TRUE(test::media::makeVideo(seed(QStringLiteral("mute.mkv")), 1.0, false));
    EXPECT_TRUE(test::media::makeVideo(seed(QStringLiteral("video-as.m4a")), 1.0, false));

    QStringList names;
    const auto put = [&](const QString &name, const QByteArray &bytes) {
        EXPECT_TRUE(test::media::writeFile(at(name), bytes)) << name.toStdString();
        names.append(name);
    };
    const auto bytesOf = [&](const QString &name) {
        QFile file(seed(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return file.readAll();
    };
    // Each of the 12 clean sources gives 9 files, 108 in all. The extension is everything after
    // the first dot, so "video-as.m4a" gives the base "video-as" and the extension "m4a".
    for (const QString &name : seeds + QStringList { QStringLiteral("clip.mp4"), QStringLiteral("mute.mkv"), QStringLiteral("video-as.m4a") }) {
        const QByteArray whole = bytesOf(name);
        const QString base = name.section(QLatin1Char('.'), 0, 0);
        const QString extension = name.section(QLatin1Char('.'), 1);
        put(QStringLiteral("%1 intact.%2").arg(base, extension), whole);
        put(QStringLiteral("%1 header.%2").arg(base, extension), whole.left(64));
        put(QStringLiteral("%1 start.%2").arg(base, extension), whole.left(600));
        put(QStringLiteral("%1 half.%2").arg(base, extension), whole.left(whole.size() / 2));
        put(QStringLiteral("%1 tail.%2").arg(base, extension), whole.mid(whole.size() / 2));
        // The renamed copies keep the full source name, as in "tone.mp3 renamed.m4a".
        put(QStringLiteral("%1 renamed.mp3").arg(name), whole);
        put(QStringLiteral("%1 renamed.m4a").arg(name), whole);
        put(QStringLiteral("%1 renamed.txt").arg(name), whole);
        put(QStringLiteral("%1 no extension").arg(name), whole);
    }
    const QByteArray text = QByteArrayLiteral("Shopping list\nmilk\neggs\n");
    for (const char *extension : { "mp3", "m4a", "flac", "wav", "ogg", "aac", "txt" })
        put(QStringLiteral("text.%1").arg(QLatin1String(extension)), text);
    for (const char *extension : { "mp3", "m4a", "flac", "ogg", "txt" }) {
        put(QStringLiteral("empty.%1").arg(QLatin1String(extension)), QByteArray());
        put(QStringLiteral("noise.%1").arg(QLatin1String(extension)), test::media::noise(20000, 7));
    }
    // Signatures followed by nothing real.
    put(QStringLiteral("tag only.mp3"), bytesOf(QStringLiteral("tone.mp3")).left(10) + QByteArray(4000, '\0'));
    put(QStringLiteral("tag then noise.mp3"), bytesOf(QStringLiteral("tone.mp3")).left(10) + test::media::noise(20000, 3));
    put(QStringLiteral("fLaC then noise.flac"), QByteArrayLiteral("fLaC") + test::media::noise(20000, 5));
    put(QStringLiteral("RIFF then zeros.wav"), QByteArrayLiteral("RIFF\x10\0\0\0WAVEfmt ") + QByteArray(200, '\0'));
    put(QStringLiteral("ftyp then noise.m4a"), bytesOf(QStringLiteral("tone.m4a")).left(32) + test::media::noise(20000, 9));
    put(QStringLiteral("OggS then noise.ogg"), bytesOf(QStringLiteral("tone.ogg")).left(64) + test::media::noise(20000, 11));
    // The bytes of an mp3 under a picture name, which the probe still counts as a picture by its
    // extension.
    put(QStringLiteral("picture.png"), bytesOf(QStringLiteral("tone.mp3")));
    return names;
}

// What the row of each file is when the file is probed in full: a picture by its extension,
// otherwise media exactly when FFmpeg exports it. "video" marks media with a video track.
QString probedKind(const QString &file)
{
    // The extension is checked first, so a picture name wins over whatever bytes the file holds.
    if (PathExtension(file).isImage())
        return QStringLiteral("image");
    const MediaAsset asset(file);
    if (!asset.isExportable())
        return QStringLiteral("regular");
    return asset.hasVideoTrack() ? QStringLiteral("video") : QStringLiteral("media");
}

QString rowKind(const EntryViewModel &row)
{
    switch (row.type()) {
    case EntryType::directory:
        return QStringLiteral("directory");
    case EntryType::exportable:
        // A video track that is not yet known counts as none, so the row reads as media.
        return row.hasVideoTrack().value_or(false) ? QStringLiteral("video") : QStringLiteral("media");
    case EntryType::image:
        return QStringLiteral("image");
    case EntryType::regular:
        return QStringLiteral("regular");
    }
    // Reached only for a value outside the enumeration's listed cases.
    return {};
}

} // namespace

// Files are typed by their name and first bytes when listed, and probed where their rows load. A
// folder of damaged and renamed media must end up with exactly the rows the full probe gives every
// file, for the rows, the entries and the list of media (the playing queue, select-all, the import).
TEST_F(UpdateQueueTest, AFolderOfMutatedMediaListsTheKindsTheProbeGives)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QStringList names = makeMutatedMedia(m_dir.path(), scratch.path());
    QHash<QString, QString> expected;
    for (const QString &name : names)
        expected.insert(name, probedKind(path(name)));
    // The fixture holds both answers in numbers, or it proves nothing.
    ASSERT_GT(expected.values().count(QStringLiteral("media")), 20);
    ASSERT_GT(expected.values().count(QStringLiteral("regular")), 40);
    ASSERT_GT(expected.values().count(QStringLiteral("video")), 5);

    // Asks for every row, so every page of the folder is loaded.
    const auto listAll = [&] {
        list(m_dir.path());
        for (int row = 0; row < m_controller->numberOfViewModels(); ++row)
            askFor(row);
    };
    const auto expectedMedia = [&] {
        QStringList media;
        for (int row = 0; row < m_controller->numberOfViewModels(); ++row) {
            const QString kind = expected.value(m_controller->entry(row)->name());
            if (kind == QStringLiteral("media") || kind == QStringLiteral("video"))
                media.append(m_controller->entry(row)->name());
        }
        return media;
    };
    const auto listedMedia = [&] {
        QStringList media;
        for (const auto &entry : m_controller->exportableEntries())
            media.append(entry->name());
        return media;
    };

    // Listed: what is not provisional is already the probe's answer; the rest looks like audio.
    listAll();
    ASSERT_EQ(m_controller->numberOfViewModels(), names.size());
    int provisional = 0;
    for (int row = 0; row < m_controller->numberOfViewModels(); ++row) {
        const std::shared_ptr<Entry> entry = m_controller->entry(row);
        const std::shared_ptr<EntryViewModel> viewModel = m_controller->viewModel(row);
        // A provisional entry has not been probed yet and must be typed as media until it is;
        // every other entry must already match the probe.
        if (entry->isTypeProvisional()) {
            ++provisional;
            EXPECT_EQ(entry->type(), EntryType::exportable) << entry->name().toStdString();
            continue;
        }
        EXPECT_EQ(rowKind(*viewModel), expected.value(entry->name())) << entry->name().toStdString();
    }
    // The quick answer is what lists the intact songs, or the listing still probes everything.
    EXPECT_GE(provisional, 9);

    // Loaded: every row, every entry and the list of media are the probe's.
    int changes = 0;
    // Counts changes to the list of media, which the loads make as they settle the provisional
    // entries.
    m_controller->setExportableEntriesChangedHandler([&] { ++changes; });
    int loaded = 0;
    for (int row = 0; row < m_controller->numberOfViewModels(); ++row)
        m_controller->update(m_controller->viewModel(row), [&](const std::shared_ptr<EntryViewModel> &) { ++loaded; });
    // All 132 rows are probed, so the wait is allowed 60 seconds.
    ASSERT_TRUE(test::waitUntil([&] { return loaded == m_controller->numberOfViewModels(); }, std::chrono::seconds(60)));
    for (int row = 0; row < m_controller->numberOfViewModels(); ++row) {
        const std::shared_ptr<Entry> entry = m_controller->entry(row);
        const std::shared_ptr<EntryViewModel> viewModel = m_controller->viewModel(row);
        const QString name = entry->name();
        EXPECT_FALSE(entry->isTypeProvisional()) << name.toStdString();
        EXPECT_EQ(rowKind(*viewModel), expected.value(name)) << name.toStdString();
        EXPECT_EQ(viewModel->type(), entry->type()) << name.toStdString();
        if (viewModel->type() == EntryType::regular) {
            // A row that turns out to be regular carries no accessory image.
            EXPECT_TRUE(viewModel->accessoryImage().isNull()) << name.toStdString();
        }
    }
    EXPECT_EQ(listedMedia(), expectedMedia());
    ASSERT_TRUE(test::waitUntil([&] { return changes > 0; }));

    // Listed again without loading a row: whoever takes the whole list settles it first.
    viewModelCache().removeAllObjects();
    listAll();
    bool settled = false;
    // Settling probes the provisional entries without loading any row, and then calls back.
    m_controller->settleExportableEntries([&] { settled = true; });
    ASSERT_TRUE(test::waitUntil([&] { return settled; }, std::chrono::seconds(60)));
    EXPECT_EQ(listedMedia(), expectedMedia());
    for (const auto &entry : m_controller->exportableEntries())
        EXPECT_FALSE(entry->isTypeProvisional()) << entry->name().toStdString();

    // A listing that hides other files knows at once which rows are media.
    Preferences::setHideUnsupported(true);
    listAll();
    QStringList shown;
    for (int row = 0; row < m_controller->numberOfViewModels(); ++row) {
        EXPECT_FALSE(m_controller->entry(row)->isTypeProvisional());
        shown.append(m_controller->entry(row)->name());
    }
    QStringList notRegular;
    for (const QString &name : names) {
        if (expected.value(name) != QStringLiteral("regular"))
            notRegular.append(name);
    }
    // Both lists are sorted the same way, because the listing's natural order differs from
    // std::sort's.
    std::sort(shown.begin(), shown.end());
    std::sort(notRegular.begin(), notRegular.end());
    EXPECT_EQ(shown, notRegular);
}
