/*
 * Tests how AppDelegate::applicationOpenUrl handles links and file URLs. Locate links select the
 * browser tab and browse to a path, import links read a records property list and hand a filled
 * record to the browser's top level, older-form links read one entry from a section, and file URLs
 * hand a document to the top level. The fixture places a fake directory browser at tab index 1,
 * and it writes a track, an artwork and two records files in a temporary folder. Results are
 * awaited through openUrlFinished, and a refused link must leave the selected tab and the browsing
 * untouched.
 */
#include "Shell/AppDelegate.h"
#include "App/Preferences.h"
#include "Platform/PropertyList.h"
#include "Platform/UI/TabBarController.h"
#include "Support/ShellFakes.h"
#include "Support/UiTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>

using namespace tarnik;
using namespace tarnik::test;

namespace {

// Percent-encodes every reserved character, so "/a b" becomes "%2Fa%20b" and a path travels as one
// query value.
QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Creates the parent folders first; a failed ASSERT here returns only from this helper, not from
// the calling test.
void putFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class OpenUrlTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        makeWindow();
        tabs = new TabBarController;
        browser = new FakeDirectoryNavigationController;
        // The browser sits at index 1, so a successful open is expected to select tab 1 and a
        // refused one to leave tab 0.
        tabs->setViewControllers({ new ViewController, browser, new ViewController });
        window->setRootViewController(tabs);
        root = dir.path();
        track = root + QStringLiteral("/Downloads/track.mp3");
        artwork = root + QStringLiteral("/Artworks/track.jpg");
        putFile(track);
        putFile(artwork);

        // Records keyed "tracks" then "u1", the urn that addOnUrl names, with one title to check
        // that the record is carried over.
        addOnRecords = root + QStringLiteral("/addon.plist");
        QVariantMap record { { QStringLiteral("title"), QStringLiteral("Song") } };
        PropertyList::write(addOnRecords,
            QVariantMap { { QStringLiteral("tracks"), QVariantMap { { QStringLiteral("u1"), record } } } });
        olderRecords = root + QStringLiteral("/older.plist");
        // Builds an older-form entry whose filePath is the real track, plus whatever extra keys a
        // row needs.
        const auto entry = [&](std::initializer_list<std::pair<QString, QVariant>> extra) {
            QVariantMap r { { QStringLiteral("filePath"), track } };
            for (const auto &[k, v] : extra)
                r.insert(k, v);
            return r;
        };
        // Each key under "songs" exercises one rule in OlderFormNameAndVideoRules, and "list" is a
        // section that is an array rather than a dictionary.
        PropertyList::write(olderRecords,
            QVariantMap { { QStringLiteral("songs"),
                              QVariantMap {
                                  { QStringLiteral("plain"), entry({}) },
                                  { QStringLiteral("named"),
                                      entry({ { QStringLiteral("name"), QStringLiteral("track.m4a") },
                                          { QStringLiteral("extension"), QStringLiteral("m4a") } }) },
                                  { QStringLiteral("caseDiffers"),
                                      entry({ { QStringLiteral("name"), QStringLiteral("track.m4a") },
                                          { QStringLiteral("extension"), QStringLiteral("M4A") } }) },
                                  { QStringLiteral("noExtension"),
                                      entry({ { QStringLiteral("name"), QStringLiteral("track.m4a") } }) },
                                  { QStringLiteral("video"), entry({ { QStringLiteral("isVideo"), false } }) },
                                  { QStringLiteral("noPath"),
                                      QVariantMap { { QStringLiteral("name"), QVariant(QStringLiteral("x")) } } },
                                  { QStringLiteral("notADictionary"), QStringLiteral("text") },
                                  { QStringLiteral("climbing"),
                                      QVariantMap { { QStringLiteral("filePath"),
                                          QVariant(root + QStringLiteral("/a/../b")) } } },
                              } },
                { QStringLiteral("list"), QVariantList { 1, 2 } } });
    }

    // Builds an import link for urn u1 with the given kind and records path and the fixture's
    // track; withArtwork false leaves out artworkPath.
    QString addOnUrl(const QString &kind, const QString &plist, bool withArtwork = true) const
    {
        QString url = QStringLiteral("tarnik://import?urn=u1&mediaKind=") + kind + QStringLiteral("&plistPath=")
            + encoded(plist) + QStringLiteral("&trackPath=") + encoded(track);
        if (withArtwork)
            url += QStringLiteral("&artworkPath=") + encoded(artwork);
        return url;
    }
    // Builds an older-form link, with no host or path, that names a section and a key in the
    // fixture's older records.
    QString olderUrl(const QString &kind, const QString &key, const QString &section = QStringLiteral("songs")) const
    {
        return QStringLiteral("tarnik://?mediaKind=") + kind + QStringLiteral("&section=") + section
            + QStringLiteral("&theKey=") + key + QStringLiteral("&plist=") + encoded(olderRecords);
    }
    FakeDirectoryLevel *level() const { return browser->level(); }

    // Opens a link and waits for what became of it: a link's records are read on a worker.
    bool opened(const QString &url)
    {
        // The spy exists before the call because the signal can come during applicationOpenUrl
        // itself; the isEmpty check then skips the wait.
        QSignalSpy finished(&delegate, &AppDelegate::openUrlFinished);
        delegate.applicationOpenUrl(url);
        if (finished.isEmpty() && !finished.wait(30000))
            return false;
        EXPECT_EQ(finished.size(), 1);
        // The signal's second argument is the success flag; a 30 s timeout above counts as a
        // refusal.
        return finished.first().at(1).toBool();
    }

    AppDelegate delegate;
    TabBarController *tabs = nullptr;
    FakeDirectoryNavigationController *browser = nullptr;
    QTemporaryDir dir;
    QString root, track, artwork, addOnRecords, olderRecords;
};

TEST_F(OpenUrlTest, LocateShowsAFolderOrFileInTheBrowser)
{
    EXPECT_TRUE(opened(
        QStringLiteral("tarnik://?locate=") + encoded(root + QStringLiteral("/Downloads"))));
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_EQ(browser->browsed, QStringList { root + QStringLiteral("/Downloads") });
    EXPECT_TRUE(level()->handOvers.isEmpty());
}

TEST_F(OpenUrlTest, LinksThatNameNothingUsableAreRefusedAndChangeNothing)
{
    // 100,000 characters, far longer than any real path.
    const QString huge = QStringLiteral("tarnik://?locate=") + QString(100000, QLatin1Char('a'));
    const QString rows[] = {
        QStringLiteral("tarnik://?locate=") + encoded(root + QStringLiteral("/missing")),
        QStringLiteral("Tarnik://?locate=") + encoded(root),
        QStringLiteral("tarnik://") + root, // no query at all
        QStringLiteral("tarnik://?"),
        QStringLiteral("tarnik://?locate=%zz"), // malformed escape
        QStringLiteral("tarnik://?locate=%252Fzz%25"), // a second decoding fails
        QStringLiteral("tarnik://?locate=") + encoded(root + QStringLiteral("/Downloads/../Downloads")),
        QStringLiteral("tarnik://?locate=Downloads"), // not absolute
        huge,
        QStringLiteral("http://example.com/?locate=") + encoded(root),
        QStringLiteral("not a url at all"),
        QStringLiteral(""),
    };
    // Every row must be refused without moving off tab 0 or browsing anything.
    for (const QString &url : rows) {
        EXPECT_FALSE(opened(url)) << url.left(80).toStdString();
        EXPECT_EQ(tabs->selectedIndex(), 0) << url.left(80).toStdString();
        EXPECT_TRUE(browser->browsed.isEmpty());
    }
}

TEST_F(OpenUrlTest, AddOnHandOverFillsTheRecordAndDefaultsToSong)
{
    // An unknown kind on an import link falls back to song, unlike the older form, which refuses
    // it.
    EXPECT_TRUE(opened(addOnUrl(QStringLiteral("noSuchKind"), addOnRecords)));
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_EQ(browser->browsed, QStringList { track });
    ASSERT_EQ(level()->handOvers.size(), 1);
    const QVariantMap record = level()->handOvers.first();
    EXPECT_EQ(record.value(QStringLiteral("title")), QStringLiteral("Song"));
    EXPECT_EQ(record.value(QStringLiteral("filePath")), track);
    EXPECT_EQ(record.value(QStringLiteral("artworkPath")), artwork);
    EXPECT_EQ(record.value(QStringLiteral("hasArtwork")), true);
    EXPECT_EQ(level()->kinds.first(), MediaKind::song);

    EXPECT_TRUE(opened(addOnUrl(QStringLiteral("musicVideo"), addOnRecords)));
    EXPECT_EQ(level()->kinds.first(), MediaKind::musicVideo);
}

// Each bad records file makes the import fail even though the appended older-form parameters would
// succeed on their own; the last entry, root, is a folder.
TEST_F(OpenUrlTest, AddOnFailuresDoNotFallBackButMissingKeysDo)
{
    const QString notAPlist = root + QStringLiteral("/junk.plist");
    putFile(notAPlist, QByteArray(5000, '\x7f'));
    const QString wrongShape = root + QStringLiteral("/shape.plist");
    PropertyList::write(wrongShape, QVariantMap { { QStringLiteral("tracks"), QVariantList { 1 } } });
    const QString noEntry = root + QStringLiteral("/entry.plist");
    PropertyList::write(
        noEntry, QVariantMap { { QStringLiteral("tracks"), QVariantMap { { QStringLiteral("u1"), 5 } } } });
    const QString older = QStringLiteral("&section=songs&theKey=plain&plist=") + encoded(olderRecords);
    for (const QString &plist :
        QStringList { root + QStringLiteral("/missing.plist"), notAPlist, wrongShape, noEntry, root }) {
        EXPECT_FALSE(opened(addOnUrl(QStringLiteral("song"), plist) + older))
            << plist.toStdString();
        EXPECT_TRUE(browser->browsed.isEmpty());
    }
    // Without "artworkPath" the link is read in the older form.
    EXPECT_TRUE(opened(addOnUrl(QStringLiteral("song"), addOnRecords, false) + older));
    EXPECT_EQ(level()->handOvers.first().value(QStringLiteral("filePath")), track);
    EXPECT_FALSE(level()->handOvers.first().contains(QStringLiteral("hasArtwork")));
}

TEST_F(OpenUrlTest, ARecordsFileFarTooLargeIsRefusedWithoutBeingRead)
{
    // A link may name any file as its records; a huge one (sparse here) must
    // not be read into memory.
    const QString huge = root + QStringLiteral("/huge.plist");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A 1 TiB size (1 << 40) needs sparse-file support, so the test is skipped where resize
        // fails.
        if (!f.resize(qint64(1) << 40))
            GTEST_SKIP() << "no sparse files here";
    }
    EXPECT_FALSE(opened(addOnUrl(QStringLiteral("song"), huge)));
    // The older form, pointed at the same huge file, is refused as well.
    EXPECT_FALSE(opened(
        QStringLiteral("tarnik://?mediaKind=song&section=songs&theKey=plain&plist=") + encoded(huge)));
    EXPECT_TRUE(browser->browsed.isEmpty());
    QFile::remove(huge);
}

TEST_F(OpenUrlTest, ALargeRecordsFileIsReadWhileTheWindowKeepsAnswering)
{
    // A valid list of 3 MB, well within the limit, whose parsing takes a second or more.
    const QString large = root + QStringLiteral("/large.plist");
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // u1 comes first in the tracks dictionary, and filler keys follow it.
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>tracks</key><dict>"
                   "<key>u1</key><dict><key>title</key><string>Song</string></dict>");
        QByteArray chunk;
        // Adds filler entries k0, k1, and so on until the file reaches 3 MiB, writing the buffer
        // out whenever it passes 1 MiB.
        for (int i = 0; file.size() < 3 * 1024 * 1024; ++i) {
            chunk += "<key>k" + QByteArray::number(i) + "</key><dict><key>title</key><string>x</string></dict>";
            if (chunk.size() > 1 << 20) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk + "</dict></dict></plist>\n");
    }
    // How long reading it takes here, now: a read on the GUI thread would hold the window that
    // long. A slow or sanitized build on a busy machine lengthens both alike.
    QElapsedTimer clock;
    clock.start();
    // This direct read, with a 16 MiB limit, gives the baseline time for one read on this machine.
    ASSERT_TRUE(PropertyList::readDictionary(large, 16 * 1024 * 1024));
    const qint64 readMs = clock.elapsed();
    QSignalSpy finished(&delegate, &AppDelegate::openUrlFinished);
    // The event loop goes on answering while the list is read, the call itself included: a timer
    // meant to fire every 10 ms is never held up for a third of a read (a read there holds it for most
    // of one).
    clock.restart();
    qint64 last = 0;
    qint64 longestGap = 0;
    QTimer beat;
    // Each tick records the time since the previous one, so longestGap is the longest time the
    // event loop went without serving.
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    beat.start(10);
    EXPECT_TRUE(delegate.applicationOpenUrl(addOnUrl(QStringLiteral("song"), large)));
    ASSERT_TRUE(finished.wait(60000));
    beat.stop();
    // Counts the gap from the last tick to the end, so a stall at the very end is not missed.
    longestGap = std::max(longestGap, clock.elapsed() - last);
    EXPECT_TRUE(finished.first().at(1).toBool());
    ASSERT_EQ(level()->handOvers.size(), 1);
    EXPECT_EQ(level()->handOvers.first().value(QStringLiteral("title")), QStringLiteral("Song"));
    // The allowed gap is the larger of 250 ms and a third of the read; a 1500 ms read allows 500
    // ms.
    EXPECT_LT(longestGap, std::max<qint64>(250, readMs / 3))
        << "the window stood still for " << longestGap << " ms of " << clock.elapsed() << "; a read takes " << readMs
        << " ms";
}

TEST_F(OpenUrlTest, OlderFormNameAndVideoRules)
{
    struct Row
    {
        QString key;
        QString kind;
        bool accepted;
        QVariant name;
        QVariant hasArtwork;
    };
    // The "named" entry has extension m4a, so its name track.m4a is expected to lose it and become
    // "track"; "caseDiffers" (M4A) and "noExtension" keep the full name; the "video" entry, which
    // sets isVideo false, expects hasArtwork false.
    const Row rows[] = {
        { QStringLiteral("plain"), QStringLiteral("song"), true, {}, {} },
        { QStringLiteral("named"), QStringLiteral("podcast"), true, QStringLiteral("track"), {} },
        { QStringLiteral("caseDiffers"), QStringLiteral("song"), true, QStringLiteral("track.m4a"), {} },
        { QStringLiteral("noExtension"), QStringLiteral("song"), true, QStringLiteral("track.m4a"), {} },
        { QStringLiteral("video"), QStringLiteral("song"), true, {}, false },
        { QStringLiteral("plain"), QStringLiteral("noSuchKind"), false, {}, {} }, // no default kind here
        { QStringLiteral("noPath"), QStringLiteral("song"), false, {}, {} },
        { QStringLiteral("notADictionary"), QStringLiteral("song"), false, {}, {} },
        { QStringLiteral("missing"), QStringLiteral("song"), false, {}, {} },
        { QStringLiteral("climbing"), QStringLiteral("song"), false, {}, {} },
    };
    for (const Row &row : rows) {
        // A fresh browser for each row, with tab 0 selected, so handOvers, browsed and the
        // selection start empty.
        auto *fresh = new FakeDirectoryNavigationController;
        tabs->setViewControllers({ tabs->viewControllers().first(), fresh });
        browser = fresh;
        tabs->setSelectedIndex(0);
        EXPECT_EQ(opened(olderUrl(row.kind, row.key)), row.accepted) << row.key.toStdString();
        if (!row.accepted) {
            EXPECT_TRUE(browser->browsed.isEmpty()) << row.key.toStdString();
            continue;
        }
        ASSERT_EQ(level()->handOvers.size(), 1);
        const QVariantMap record = level()->handOvers.first();
        EXPECT_EQ(record.value(QStringLiteral("name")), row.name) << row.key.toStdString();
        EXPECT_EQ(record.value(QStringLiteral("hasArtwork")), row.hasArtwork) << row.key.toStdString();
        // The handed kind must be the one the link named.
        EXPECT_EQ(level()->kinds.first().rawValue(), row.kind);
    }
    // A section that is an array is refused.
    EXPECT_FALSE(
        opened(olderUrl(QStringLiteral("song"), QStringLiteral("plain"), QStringLiteral("list"))));
}

TEST_F(OpenUrlTest, HandedDocumentsGoToTheTopLevelOrAreRemovedFromTheInbox)
{
    const QString inbox = Preferences::inboxPath();
    const QString copy = inbox + QStringLiteral("/song.mp3");
    putFile(copy);
    EXPECT_TRUE(opened(QUrl::fromLocalFile(copy).toString()));
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_EQ(level()->receivedFiles, QStringList { copy });

    // The browser has no level on top: refused, and the inbox copy goes.
    browser->levelsOnBrowse = false;
    // With levelsOnBrowse off, browsing leaves no level on top to take a document.
    browser->browseToFile(QStringLiteral("/"));
    EXPECT_FALSE(opened(QUrl::fromLocalFile(copy).toString()));
    EXPECT_FALSE(QFileInfo::exists(copy));
    // A document that vanished before it was opened: false, nothing else.
    EXPECT_FALSE(opened(QUrl::fromLocalFile(inbox + QStringLiteral("/gone.mp3")).toString()));
    // A file outside the inbox is never removed, whatever happens to it.
    EXPECT_FALSE(opened(QUrl::fromLocalFile(track).toString()));
    EXPECT_TRUE(QFileInfo::exists(track));
    // The path is written under the inbox but climbs out of it; the file is made at its cleaned
    // location and must survive the refusal.
    const QString sneaky = inbox + QStringLiteral("/../../outside.mp3");
    putFile(QDir::cleanPath(sneaky));
    EXPECT_FALSE(opened(QUrl::fromLocalFile(sneaky).toString()));
    EXPECT_TRUE(QFileInfo::exists(QDir::cleanPath(sneaky)));
}

TEST_F(OpenUrlTest, OpenedLinksFirstDismissWhatTheBrowserPresents)
{
    tabs->setSelectedIndex(1);
    auto *first = new ViewController;
    auto *second = new ViewController;
    // Two presentations are stacked, and an opened link must leave none of them presented.
    browser->present(first, false);
    first->present(second, false);
    EXPECT_TRUE(opened(QStringLiteral("tarnik://?locate=") + encoded(root)));
    EXPECT_EQ(tabs->presentedViewController(), nullptr);
}

TEST(OpenUrlWithoutTabsTest, EveryUrlFailsAndNothingIsRemoved)
{
    AnimationDriver::shared().setManual(true);
    DeviceProfile::setOverride(DeviceProfile::Override { UserInterfaceIdiom::phone, QSizeF(375, 667) });
    Window window;
    // The root is a plain view controller, not a tab bar, so there is no browser to open anything
    // in.
    window.setRootViewController(new ViewController);
    window.makeKeyAndVisible();
    const QString copy = Preferences::inboxPath() + QStringLiteral("/kept.mp3");
    putFile(copy);
    AppDelegate delegate;
    EXPECT_FALSE(delegate.applicationOpenUrl(QUrl::fromLocalFile(copy).toString()));
    EXPECT_FALSE(delegate.applicationOpenUrl(QStringLiteral("tarnik://?locate=%2F")));
    EXPECT_TRUE(QFileInfo::exists(copy));
    QFile::remove(copy);
    // Clears the profile override so later tests see the normal device.
    DeviceProfile::setOverride(std::nullopt);
}
