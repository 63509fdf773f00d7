/*
 * Checks Preferences against real files in the preferences folder: key names, defaults, setters
 * that write in the background while getters reread the file, unknown keys kept with their types,
 * and how unusable folders, odd lock files, held locks and killed writers are handled. Each
 * fixture test starts and ends with an emptied preferences folder. A fake alert presenter records
 * every alert so its text can be compared. The cross-process tests rerun this same binary with
 * environment variables that select the disabled child test, which writes into this process's
 * folder. Tests call written() before reading a file back, so no change still queued lands after
 * the check.
 */
#include "App/Preferences.h"

#include "App/Constants.h"
#include "App/UnusableFolder.h"
#include "Platform/Dispatch.h"
#include "Platform/PropertyList.h"
#include "Platform/QuitOnSignals.h"
#include "Platform/StandardFolders.h"
#include "Support/EventLoopGaps.h"
#include "Support/FakeAlertPresenter.h"
#include "Support/PropertyListTools.h"
#include "Support/TestFifo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUrl>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarnik {

namespace {

using Key = Preferences::Key;
using SaltrigKey = Preferences::Saltrig::Key;

// Set in the environment of a copy of this test binary that the cross-process tests start.
constexpr char kChildModeVariable[] = "TARNIK_PREFERENCES_CHILD";
// Carries this process's data folder to the child, which sets XDG_DATA_HOME from it so both
// processes resolve the same preferences folder.
constexpr char kChildFolderVariable[] = "TARNIK_PREFERENCES_FOLDER";
// Carries the stored text of the key the child writes; the child turns it back into a Key with
// keyFromRawValue and stops if that fails.
constexpr char kChildKeyVariable[] = "TARNIK_PREFERENCES_CHILD_KEY";

// A file that cannot be opened gives an empty array, so a missing file and an empty file compare
// equal here.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first, then replaces any old content; true only when the open succeeded
// and every byte was written. Tests use it to put broken or foreign bytes where a settings file or
// folder belongs.
bool spit(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Keys this app does not know, of every property-list type, as another program might leave them.
QVariantMap foreignKeys()
{
    // Tests that seed a file with these compare the whole file to this map afterwards, so a key
    // lost or given another type by a write fails the check.
    return {
        { QStringLiteral("foreignBool"), false },
        { QStringLiteral("foreignInteger"), QVariant::fromValue(qint64(-42)) },
        { QStringLiteral("foreignReal"), 2.5 },
        { QStringLiteral("foreignText"), QStringLiteral("kept") },
        { QStringLiteral("foreignData"), QByteArray("\0\1", 2) },
        { QStringLiteral("foreignDate"), QDateTime::fromSecsSinceEpoch(1500000000, QTimeZone::utc()) },
        { QStringLiteral("foreignList"), QVariantList { QVariant(qint64(1)), QVariant(QStringLiteral("x")) } },
        { QStringLiteral("foreignDictionary"), QVariantMap { { QStringLiteral("inner"), true } } },
    };
}

// A file that does not read as a dictionary becomes a one-key map, which fails any comparison with
// real content and names the cause in the failure output.
QVariantMap fileContent(const QString &path)
{
    return PropertyList::readDictionary(path).value_or(QVariantMap { { QStringLiteral("<unreadable>"), true } });
}

// Gives each test an empty preferences folder and a fake alert presenter whose recorded alerts the
// test can inspect.
class PreferencesTest : public ::testing::Test
{
protected:
    // UnusableFolder is reset so an unusable-folder alert already shown in an earlier test does
    // not keep this test's alert from appearing.
    void SetUp() override
    {
        removeSettingsFiles();
        UnusableFolder::resetForTesting();
        m_alerts = std::make_shared<testing::FakeAlertPresenter>();
        // A tab bar with a selected screen becomes the root, giving alerts a screen to be
        // presented from.
        ViewController *tabBar = m_alerts->makeScreen(testing::FakeAlertPresenter::Kind::tabBar);
        m_alerts->setSelected(tabBar, m_alerts->makeScreen());
        m_alerts->setRoot(tabBar);
        setAlertPresenter(m_alerts);
    }

    // Clears the presenter and empties the folder again, so the tests that use no fixture also
    // start with no settings file.
    void TearDown() override
    {
        setAlertPresenter(nullptr);
        removeSettingsFiles();
    }

    // Runs from both SetUp and TearDown; the order is wait for pending writes, remove the folder,
    // remove a regular file of that name, then make the folder again empty.
    static void removeSettingsFiles()
    {
        // A change still waiting would land after the files went.
        written();
        QDir(Preferences::preferencesDirectory()).removeRecursively();
        QFile::remove(Preferences::preferencesDirectory()); // a test may have left a regular file there
        QDir().mkpath(Preferences::preferencesDirectory());
    }

    // Waits until the settings writer has put every change made so far in its file.
    static void written() { ASSERT_TRUE(Preferences::waitUntilWritten()); }

    // The alerts shown so far, as "title|message"; waits for the main-queue hop when one is expected.
    QStringList alerts(qsizetype expected = 0)
    {
        // An alert reaches the presenter through the main queue, so when one is expected this
        // polls until that many have arrived; with expected 0 it does not wait.
        if (expected > 0) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_alerts->alerts().size() >= expected; }));
        }
        // Runs queued events once so an alert already posted is counted even when none was
        // expected, which lets isEmpty checks catch a stray alert.
        QCoreApplication::processEvents();
        QStringList shown;
        for (const auto &alert : m_alerts->alerts())
            shown.append(alert.title + QLatin1Char('|') + alert.message);
        return shown;
    }

    std::shared_ptr<testing::FakeAlertPresenter> m_alerts;
};

} // namespace

// Every key's stored text and case name match except playerShouldRepeat, whose stored text is
// shouldRepeat; the reverse lookup takes only the stored text.
TEST_F(PreferencesTest, KeysConvertFromTheirStoredTextExactly)
{
    const struct
    {
        Key key;
        const char *stored;
        const char *caseName;
    } rows[] = {
        { Key::hideUnsupported, "hideUnsupported", "hideUnsupported" },
        { Key::showHidden, "showHidden", "showHidden" },
        { Key::showImageThumbnail, "showImageThumbnail", "showImageThumbnail" },
        { Key::showVideoThumbnail, "showVideoThumbnail", "showVideoThumbnail" },
        { Key::isListView, "isListView", "isListView" },
        { Key::lastDirectory, "lastDirectory", "lastDirectory" },
        { Key::tempDirectory, "tempDirectory", "tempDirectory" },
        { Key::usePersistentCache, "usePersistentCache", "usePersistentCache" },
        { Key::playerShouldRepeat, "shouldRepeat", "playerShouldRepeat" },
    };
    for (const auto &row : rows) {
        EXPECT_EQ(Preferences::rawValue(row.key), QLatin1String(row.stored));
        EXPECT_EQ(Preferences::caseName(row.key), QLatin1String(row.caseName));
        EXPECT_EQ(Preferences::keyFromRawValue(QLatin1String(row.stored)), row.key);
    }
    EXPECT_EQ(Preferences::Saltrig::rawValue(SaltrigKey::shouldNotifyOnCompletion),
        QStringLiteral("shouldNotifyOnCompletion"));
    EXPECT_EQ(Preferences::Saltrig::keyFromRawValue(QStringLiteral("shouldAddFadeInFadeOut")),
        SaltrigKey::shouldAddFadeInFadeOut);
    // Lookup is exact: the case name, another capitalization, a trailing space, the empty text and
    // a Saltrig key all give no key.
    for (const char *text : { "playerShouldRepeat", "ShouldRepeat", "isListView ", "", "shouldNotifyOnCompletion" })
        EXPECT_EQ(Preferences::keyFromRawValue(QLatin1String(text)), std::nullopt) << text;
    // The two key sets are separate: a main-file key is not a Saltrig key.
    EXPECT_EQ(Preferences::Saltrig::keyFromRawValue(QStringLiteral("isListView")), std::nullopt);
}

// With no settings file, each getter falls back to its default; tempDirectory and lastDirectory
// have none and give nullopt.
TEST_F(PreferencesTest, WithoutAFileEverySettingHasItsDefault)
{
    EXPECT_FALSE(Preferences::hideUnsupported());
    EXPECT_FALSE(Preferences::showHidden());
    EXPECT_TRUE(Preferences::showImageThumbnail());
    EXPECT_TRUE(Preferences::showVideoThumbnail());
    EXPECT_TRUE(Preferences::isListView());
    EXPECT_FALSE(Preferences::usePersistentCache());
    EXPECT_FALSE(Preferences::playerShouldRepeat());
    EXPECT_EQ(Preferences::tempDirectory(), std::nullopt);
    EXPECT_TRUE(Preferences::Saltrig::shouldNotifyOnCompletion());
    EXPECT_TRUE(Preferences::Saltrig::shouldAddFadeInFadeOut());
    EXPECT_EQ(Preferences::value(Key::lastDirectory), std::nullopt);
}

// Function pointers let one loop check each bool setting of both files; saltrig picks which file
// the stored key must land in.
TEST_F(PreferencesTest, SettersStoreUnderTheStoredKeyAndGettersReadTheFileAgain)
{
    const struct
    {
        const char *stored;
        bool (*get)();
        void (*set)(bool);
        bool saltrig;
    } rows[] = {
        { "hideUnsupported", &Preferences::hideUnsupported, &Preferences::setHideUnsupported, false },
        { "showHidden", &Preferences::showHidden, &Preferences::setShowHidden, false },
        { "showImageThumbnail", &Preferences::showImageThumbnail, &Preferences::setShowImageThumbnail, false },
        { "showVideoThumbnail", &Preferences::showVideoThumbnail, &Preferences::setShowVideoThumbnail, false },
        { "isListView", &Preferences::isListView, &Preferences::setIsListView, false },
        { "usePersistentCache", &Preferences::usePersistentCache, &Preferences::setUsePersistentCache, false },
        { "shouldRepeat", &Preferences::playerShouldRepeat, &Preferences::setPlayerShouldRepeat, false },
        { "shouldNotifyOnCompletion", &Preferences::Saltrig::shouldNotifyOnCompletion,
            &Preferences::Saltrig::setShouldNotifyOnCompletion, true },
        { "shouldAddFadeInFadeOut", &Preferences::Saltrig::shouldAddFadeInFadeOut,
            &Preferences::Saltrig::setShouldAddFadeInFadeOut, true },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.stored);
        const QString file
            = row.saltrig ? Preferences::Saltrig::preferencesFilePath() : Preferences::preferencesFilePath();
        // true, false, true exercises both changes; the getter must show the value at once, and
        // the file only after written(), since writing happens in the background.
        for (const bool value : { true, false, true }) {
            row.set(value);
            EXPECT_EQ(row.get(), value);
            written();
            EXPECT_EQ(fileContent(file).value(QLatin1String(row.stored)), QVariant(value));
        }
        // Another program replacing the file is seen by the next read.
        QVariantMap changed = fileContent(file);
        // Only the stored key is changed to false, so every other key of the file stays as
        // written.
        changed.insert(QLatin1String(row.stored), false);
        ASSERT_TRUE(PropertyList::write(file, changed));
        EXPECT_FALSE(row.get());
    }
    // The case name is never used as the stored key in the file.
    EXPECT_FALSE(fileContent(Preferences::preferencesFilePath()).contains(QStringLiteral("playerShouldRepeat")));

    // tempDirectory takes an optional text, so it is checked outside the table; none of these
    // writes may raise an alert.
    Preferences::setTempDirectory(QStringLiteral("/tmp/x"));
    EXPECT_EQ(Preferences::tempDirectory(), QStringLiteral("/tmp/x"));
    written();
    EXPECT_TRUE(alerts().isEmpty());
}

// Kept values must never hide what is on disk: an in-place rewrite and a deletion are both seen by
// the next read.
TEST_F(PreferencesTest, KeptSettingsFollowEveryChangeOnDisk)
{
    const QString path = Preferences::preferencesFilePath();
    // Two keys are set so the later checks show that a changed file keeps the other key, and a
    // deleted one resets both.
    Preferences::setTempDirectory(QStringLiteral("/tmp/aaaa"));
    Preferences::setIsListView(false);
    ASSERT_EQ(Preferences::tempDirectory(), QStringLiteral("/tmp/aaaa"));
    written();

    // Rewritten in place by another program: same file, same size, other content.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.contains("/tmp/aaaa"));
    // Both paths are nine characters, so the byte count is unchanged and writing from offset 0
    // covers the old content exactly.
    bytes.replace("/tmp/aaaa", "/tmp/bbbb");
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    EXPECT_EQ(Preferences::tempDirectory(), QStringLiteral("/tmp/bbbb"));
    EXPECT_FALSE(Preferences::isListView());

    // Deleted (a reset): every setting reads as its default again.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(Preferences::isListView());
    EXPECT_EQ(Preferences::tempDirectory(), std::nullopt);
}

// Each damaged or non-dictionary file reads as defaults, and the next write replaces it with a
// dictionary holding only the new key, so nothing from the broken file is carried over.
TEST_F(PreferencesTest, UnreadableFilesReadAsDefaultsAndTheNextWriteReplacesThem)
{
    // XML and binary forms of the same one-key dictionary, cut short below so neither parses.
    const QByteArray xml = *PropertyList::toBytes(QVariantMap { { QStringLiteral("isListView"), false } });
    const QByteArray binary
        = *PropertyList::toBytes(QVariantMap { { QStringLiteral("isListView"), false } }, PropertyList::Format::Binary);
    const struct
    {
        const char *name;
        QByteArray bytes;
    } rows[] = {
        { "empty", {} },
        { "text", "isListView = NO" },
        { "truncatedXml", xml.left(xml.size() - 12) },
        { "truncatedBinary", binary.left(binary.size() - 4) },
        { "arrayRoot", *PropertyList::toBytes(QVariantList { false }) },
        { "stringRoot", *PropertyList::toBytes(QStringLiteral("isListView")) },
    };
    const QString path = Preferences::preferencesFilePath();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(spit(path, row.bytes));
        EXPECT_TRUE(Preferences::isListView());
        EXPECT_FALSE(Preferences::hideUnsupported());
        Preferences::setHideUnsupported(true);
        written();
        // The whole file is compared, not one key, which shows the broken content was dropped
        // rather than merged.
        EXPECT_EQ(PropertyList::readDictionary(path), QVariantMap({ { QStringLiteral("hideUnsupported"), true } }));
    }
    EXPECT_TRUE(alerts().isEmpty());
}

// Values of the wrong type are ignored by the typed getters: a text for a bool, integers 1 and 0
// for bools, an integer for a path and a list for a Saltrig bool.
TEST_F(PreferencesTest, ValuesOfTheWrongTypeReadAsDefaults)
{
    ASSERT_TRUE(PropertyList::write(Preferences::preferencesFilePath(),
        QVariantMap {
            { QStringLiteral("isListView"), QStringLiteral("NO") },
            { QStringLiteral("showHidden"), 1 },
            { QStringLiteral("showImageThumbnail"), 0 },
            { QStringLiteral("tempDirectory"), 5 },
            { QStringLiteral("shouldRepeat"), QStringLiteral("YES") },
        }));
    ASSERT_TRUE(PropertyList::write(Preferences::Saltrig::preferencesFilePath(),
        QVariantMap { { QStringLiteral("shouldAddFadeInFadeOut"), QVariantList { false } } }));
    EXPECT_TRUE(Preferences::isListView());
    // showHidden stored as 1 still reads false, and showImageThumbnail stored as 0 still reads
    // true, so integers are not taken as bools.
    EXPECT_FALSE(Preferences::showHidden());
    EXPECT_TRUE(Preferences::showImageThumbnail());
    EXPECT_EQ(Preferences::tempDirectory(), std::nullopt);
    EXPECT_FALSE(Preferences::playerShouldRepeat());
    EXPECT_TRUE(Preferences::Saltrig::shouldAddFadeInFadeOut());
    // The raw reader hands the value over as it is.
    EXPECT_EQ(Preferences::value(Key::isListView), QVariant(QStringLiteral("NO")));
}

// A write must change only its own key, keeping every foreign key, its value and its type, in the
// same file.
TEST_F(PreferencesTest, AWriteChangesOneKeyAndKeepsEveryOtherKeyWithItsType)
{
    // The file starts as a binary property list, as other programs write them.
    QVariantMap start = foreignKeys();
    start.insert(QStringLiteral("isListView"), false);
    start.insert(QStringLiteral("tempDirectory"), QStringLiteral("/old/tmp"));
    const QString path = Preferences::preferencesFilePath();
    ASSERT_TRUE(spit(path, *PropertyList::toBytes(start, PropertyList::Format::Binary)));

    Preferences::setPlayerShouldRepeat(true);
    written();
    // Values are compared and then each key's type, so a value kept equal but stored as another
    // type still fails.
    QVariantMap expected = start;
    expected.insert(QStringLiteral("shouldRepeat"), true);
    EXPECT_EQ(fileContent(path), expected);
    for (auto it = start.cbegin(); it != start.cend(); ++it)
        EXPECT_EQ(fileContent(path).value(it.key()).metaType(), it.value().metaType()) << it.key().toStdString();

    // Setting nullopt removes the key from the file rather than storing an empty value.
    Preferences::setTempDirectory(std::nullopt);
    written();
    expected.remove(QStringLiteral("tempDirectory"));
    EXPECT_EQ(fileContent(path), expected);
    EXPECT_EQ(Preferences::tempDirectory(), std::nullopt);

    // The rewritten file is a property list that other readers open.
    const auto other = test::plistutil(path);
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->contains("<key>foreignDictionary</key>"));
    EXPECT_TRUE(other->contains("<key>shouldRepeat</key>\n\t<true/>"));

    // The companion's file is its own.
    Preferences::Saltrig::setShouldNotifyOnCompletion(false);
    written();
    EXPECT_EQ(fileContent(Preferences::Saltrig::preferencesFilePath()),
        QVariantMap({ { QStringLiteral("shouldNotifyOnCompletion"), false } }));
    EXPECT_EQ(fileContent(path), expected);
    EXPECT_TRUE(alerts().isEmpty());
}

// A setter that cannot write returns false, leaves the old file byte for byte and raises one alert
// naming the key.
TEST_F(PreferencesTest, AFailedWriteShowsTheAlertAndKeepsTheOldFile)
{
    const QString path = Preferences::preferencesFilePath();
    Preferences::setIsListView(false);
    written();
    const QByteArray before = fileBytes(path);

    // A value that has no property-list form cannot be written.
    EXPECT_FALSE(Preferences::setValue(QVariant(QUrl(QStringLiteral("file:///x"))), Key::playerShouldRepeat));
    // The alert names the key by its case name, playerShouldRepeat, not the stored shouldRepeat.
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(alerts(1),
        QStringList { QStringLiteral(
            "Error Occurred|Failed to save entry for key: \"playerShouldRepeat\" to the Preferences file.") });
}

TEST_F(PreferencesTest, AFileInAFoldersPlaceIsSaidOnceAndTheFileStays)
{
    // Documents, its settings folder or the app's data folder replaced by a file of the person's,
    // or by a FIFO: no setting can be kept, which the person is told once, with what to do,
    // however many settings are written meanwhile (every screen that appears writes one). Nothing
    // waits on the FIFO.
    const QString documents = Preferences::homeDirectory();
    // The data folder is the parent of Documents.
    const QString data = QFileInfo(documents).path();
    const QString preferences = Preferences::preferencesDirectory();
    const struct
    {
        QString place;
        bool fifo;
    } rows[] = { { preferences, false }, { documents, false }, { data, false }, { documents, true } };
    for (const auto &row : rows) {
        const QString &place = row.place;
        SCOPED_TRACE(place.toStdString() + (row.fifo ? " (a FIFO)" : ""));
        // Each row resets the once-only state; without it the first row's alert would hide every
        // later one.
        UnusableFolder::resetForTesting();
        const qsizetype before = m_alerts->alerts().size();
        // The real folder is moved aside and put back at the end of each row, so later rows and
        // tests find it again.
        const QString aside = place + QStringLiteral(".aside");
        ASSERT_TRUE(QDir().rename(place, aside));
        std::optional<test::TestFifo> fifo;
        if (row.fifo) {
            fifo.emplace(place);
            ASSERT_TRUE(fifo->isMade());
        } else {
            ASSERT_TRUE(spit(place, "the person's file"));
        }
        // Writes to both files, and three to lastDirectory, must still give exactly one alert.
        Preferences::setPlayerShouldRepeat(true);
        Preferences::Saltrig::setShouldAddFadeInFadeOut(false);
        for (int i = 0; i < 3; ++i)
            Preferences::setRootDircetory(QStringLiteral("/"));
        written();
        // mid(before) keeps only this row's alerts; the wording differs for a FIFO and for a
        // regular file.
        EXPECT_EQ(alerts(before + 1).mid(before),
            QStringList { QStringLiteral("Folder Unavailable|Tarnik keeps its own files in \u201C") + place
                + QStringLiteral("\u201D, but ")
                + (row.fifo ? QStringLiteral("a FIFO, a socket or a device") : QStringLiteral("a file"))
                + QStringLiteral(" is in that folder's place. Move or rename it, and Tarnik makes the folder again "
                                 "when it next needs it.") });
        // The unsaved changes are dropped, so the getters give the defaults instead of the values
        // just set.
        EXPECT_FALSE(Preferences::playerShouldRepeat());
        EXPECT_TRUE(Preferences::Saltrig::shouldAddFadeInFadeOut());
        if (row.fifo) {
            EXPECT_FALSE(fifo->releaseReader()) << "nothing waited on the FIFO";
            fifo.reset();
        } else {
            // A regular file in the folder's place keeps its content and is removed by the test
            // itself before the folder returns.
            EXPECT_EQ(fileBytes(place), QByteArray("the person's file"));
            ASSERT_TRUE(QFile::remove(place));
        }
        ASSERT_TRUE(QDir().rename(aside, place));
    }
}

TEST_F(PreferencesTest, WhatIsInTheLockFilesPlaceNeitherBreaksSavesSilentlyNorIsTouched)
{
    // The lock file beside each settings file is the app's own: a link there (to a file of the
    // person's) goes as a name and the save goes through, the file it leads to untouched. Where
    // a folder or a FIFO is, nothing is removed nor waited on: the save fails, saying why.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString theirs = elsewhere.filePath(QStringLiteral("notes.txt"));
    enum class Put { link, folder, fifo };
    const struct
    {
        const char *what;
        Put put;
        bool saltrig;
    } rows[] = {
        { "a link", Put::link, false },
        { "a link beside the companion's settings", Put::link, true },
        { "a folder", Put::folder, false },
        { "a FIFO", Put::fifo, false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from an emptied folder, with the person's file written anew.
        removeSettingsFiles();
        const qsizetype before = m_alerts->alerts().size();
        ASSERT_TRUE(spit(theirs, "the person's notes"));
        // The lock file is the settings file's path with .lock appended.
        const QString lock
            = (row.saltrig ? Preferences::Saltrig::preferencesFilePath() : Preferences::preferencesFilePath())
            + QStringLiteral(".lock");
        std::optional<test::TestFifo> fifo;
        switch (row.put) {
        case Put::link:
            ASSERT_TRUE(QFile::link(theirs, lock));
            break;
        case Put::folder:
            ASSERT_TRUE(QDir().mkpath(lock + QStringLiteral("/inside")));
            break;
        case Put::fifo:
            fifo.emplace(lock);
            ASSERT_TRUE(fifo->isMade());
            break;
        }
        // The link rows write through the settings file beside the link; the folder and FIFO rows
        // write tempDirectory into the main file, which the alert then names.
        const bool taken = row.saltrig
            ? Preferences::Saltrig::setValue(QVariant(false), SaltrigKey::shouldAddFadeInFadeOut)
            : Preferences::setValue(QVariant(QStringLiteral("/x")), Key::tempDirectory);
        EXPECT_TRUE(taken);
        written();
        const QFileInfo lockInfo(lock);
        if (row.put == Put::link) {
            EXPECT_EQ(alerts().size(), before);
            // After a save, the lock's name holds a regular file in place of the link.
            EXPECT_TRUE(lockInfo.isFile() && !lockInfo.isSymLink()) << "the link's name was replaced";
            if (row.saltrig)
                EXPECT_FALSE(Preferences::Saltrig::shouldAddFadeInFadeOut());
            else
                EXPECT_EQ(Preferences::tempDirectory(), QStringLiteral("/x"));
        } else {
            EXPECT_EQ(Preferences::tempDirectory(), std::nullopt) << "the change is dropped with its failure";
            // startsWith is used because the alert text may go on after the lock path; exactly one
            // new alert must come.
            const QStringList said = alerts(before + 1).mid(before);
            ASSERT_EQ(said.size(), 1);
            EXPECT_TRUE(said.first().startsWith(
                QStringLiteral("Error Occurred|Failed to save entry for key: \"tempDirectory\" to the Preferences "
                               "file. A folder, a FIFO, a socket or a device is in the place of its lock file \u201C")
                + lock + QStringLiteral("\u201D.")))
                << said.first().toStdString();
            // A FIFO must still exist at the lock's place, and a folder must keep its content.
            if (fifo) {
                EXPECT_FALSE(fifo->releaseReader()) << "nothing waited on the FIFO";
                EXPECT_TRUE(QFileInfo::exists(lock));
            } else {
                EXPECT_TRUE(QFileInfo::exists(lock + QStringLiteral("/inside")));
            }
        }
        // In every row the person's file keeps its text and stays a regular file, not a link.
        EXPECT_EQ(fileBytes(theirs), QByteArray("the person's notes"));
        EXPECT_TRUE(QFileInfo(theirs).isFile() && !QFileInfo(theirs).isSymLink());
        // Both removals run because the lock's place holds a file in some rows and a folder in
        // another.
        QFile::remove(lock);
        QDir(lock).removeRecursively();
    }
}

// Only a leading "private" is dropped, with no slash needed before it: "privateer" becomes "er",
// and "/private/var/mobile", which begins with a slash, is kept as given.
TEST_F(PreferencesTest, RootDircetorySetterDropsALeadingPrivate)
{
    const struct
    {
        const char *given;
        const char *stored;
    } rows[] = {
        { "private/var/mobile/Media", "/var/mobile/Media" },
        { "/var/mobile/Media", "/var/mobile/Media" },
        { "/private/var/mobile", "/private/var/mobile" },
        { "privateer", "er" },
        { "", "" },
    };
    for (const auto &row : rows) {
        Preferences::setRootDircetory(QLatin1String(row.given));
        EXPECT_EQ(Preferences::value(Key::lastDirectory), QVariant(QLatin1String(row.stored))) << row.given;
    }
}

// rootDircetory gives the stored folder while it exists, otherwise browserHomeDirectory from HOME,
// otherwise "/".
TEST_F(PreferencesTest, RootDircetoryFallsBackToTheUsersHomeThenToTheRoot)
{
    QTemporaryDir dir;
    const QString readable = dir.filePath(QStringLiteral("shown"));
    ASSERT_TRUE(QDir().mkpath(readable));
    Preferences::setRootDircetory(readable);
    EXPECT_EQ(Preferences::rootDircetory(), readable);

    // HOME is pointed at a folder inside the temporary folder so the home fallback can be removed
    // later in the test.
    const QByteArray savedHome = qgetenv("HOME");
    const QString home = dir.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    qputenv("HOME", QFile::encodeName(home));
    EXPECT_EQ(Preferences::browserHomeDirectory(), home);

    ASSERT_TRUE(QDir(readable).removeRecursively());
    EXPECT_EQ(Preferences::rootDircetory(), home);

    // A stored integer is passed over like a folder that does not exist.
    Preferences::setValue(QVariant(qint64(7)), Key::lastDirectory);
    EXPECT_EQ(Preferences::rootDircetory(), home) << "a stored value that is not a text";

    ASSERT_TRUE(QDir(home).removeRecursively());
    EXPECT_EQ(Preferences::rootDircetory(), QStringLiteral("/")) << "a home folder that does not exist";
    // homeDirectory does not depend on HOME's folder; it exists even after that folder is removed.
    EXPECT_TRUE(QFileInfo::exists(Preferences::homeDirectory())) << "the app's own folder is made as before";
    qputenv("HOME", savedHome);
}

// homeDirectory is /var/mobile when that is readable and the documents folder otherwise; every
// other path hangs off it or the preferences folder.
TEST_F(PreferencesTest, PathsHangOffTheHomeFolder)
{
    const QString home = QFileInfo(QStringLiteral("/var/mobile")).isReadable() ? QStringLiteral("/var/mobile")
                                                                               : StandardFolders::documentsDirectory();
    EXPECT_EQ(Preferences::homeDirectory(), home);
    const QString preferences = home + QStringLiteral("/Library/Preferences");
    EXPECT_EQ(Preferences::preferencesDirectory(), preferences);
    EXPECT_EQ(Preferences::preferencesFilePath(), preferences + QStringLiteral("/com.quilmera.tarnik.plist"));
    EXPECT_EQ(Preferences::Saltrig::preferencesFilePath(), preferences + QStringLiteral("/com.quilmera.saltrig.plist"));
    EXPECT_EQ(Preferences::inboxPath(),
        home + QStringLiteral("/Library/Application Support/Containers/") + Common::bundleIdentifier()
            + QStringLiteral("/Documents/Inbox"));
    EXPECT_EQ(Preferences::downloadsPath(), home + QStringLiteral("/Media/Downloads"));
    EXPECT_EQ(Preferences::purchasesPath(), home + QStringLiteral("/Media/Purchases"));
    EXPECT_EQ(Preferences::ringtonesPlistPath(), home + QStringLiteral("/Media/Purchases/Ringtones.plist"));
    EXPECT_EQ(Preferences::downloaderRecordsPath(),
        preferences + QLatin1Char('/') + DownloaderAddOn::bundleIdentifier + QStringLiteral(".plist"));
    EXPECT_TRUE(Preferences::fileTypesPath().endsWith(QStringLiteral("/FileTypes.plist")));
    // fileTypesPath is checked only by its file name and that a file is there.
    EXPECT_TRUE(QFileInfo(Preferences::fileTypesPath()).isFile());
}

// No fixture is used, so no settings folder is prepared.
TEST(PreferencesNowPlaying, MarksOneItemAndRemembersTheFlagsOfEarlierOnes)
{
    const QString a = QStringLiteral("marker-a");
    const QString b = QStringLiteral("marker-b");
    Preferences::setNowPlaying(a, true);
    EXPECT_EQ(Preferences::nowPlaying(), (Preferences::NowPlaying { a, true }));
    // Marking the same item with the same flag again leaves the result unchanged.
    Preferences::setNowPlaying(a, true); // the same mark again changes nothing
    EXPECT_EQ(Preferences::nowPlaying(), (Preferences::NowPlaying { a, true }));
    Preferences::setNowPlaying(a, false);
    EXPECT_EQ(Preferences::nowPlaying(), (Preferences::NowPlaying { a, false }));

    Preferences::setNowPlaying(b, true);
    EXPECT_EQ(Preferences::nowPlaying(), (Preferences::NowPlaying { b, true }));
    // Clearing the marked item leaves nothing marked.
    Preferences::clearNowPlaying(b);
    EXPECT_EQ(Preferences::nowPlaying(), Preferences::NowPlaying {});
    // a's entry kept its last flag: marking it again with that flag shows it as it was.
    Preferences::setNowPlaying(a, false);
    EXPECT_EQ(Preferences::nowPlaying(), (Preferences::NowPlaying { a, false }));

    Preferences::setNowPlaying(QString(), true);
    EXPECT_EQ(Preferences::nowPlaying(), Preferences::NowPlaying {}) << "the empty identifier marks nothing";
}

// Six threads each mark, read and sometimes clear 2000 times; a read returning an identifier that
// does not start with "thread-" would show a torn value.
TEST(PreferencesNowPlaying, ThreadsMayMarkAndReadAtOnce)
{
    std::vector<std::thread> threads;
    std::atomic<int> malformed = 0;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t, &malformed] {
            const QString mine = QStringLiteral("thread-%1").arg(t);
            for (int i = 0; i < 2000; ++i) {
                Preferences::setNowPlaying(mine, i % 2 == 0);
                const auto now = Preferences::nowPlaying();
                if (now.identifier && !now.identifier->startsWith(QStringLiteral("thread-")))
                    ++malformed;
                if (i % 7 == 0)
                    Preferences::clearNowPlaying(mine);
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(malformed, 0);
}

// Records are looked up only for folders holding the add-on's hidden folder, and only from a
// records file whose tracks are all dictionaries.
TEST_F(PreferencesTest, DownloaderRecordsExistOnlyForManagedFolders)
{
    QTemporaryDir dir;
    const QString managed = dir.filePath(QStringLiteral("Managed"));
    const QString unmanaged = dir.filePath(QStringLiteral("Plain"));
    // A folder counts as managed when it holds the add-on's hidden folder; Plain has none.
    ASSERT_TRUE(QDir().mkpath(managed + QLatin1Char('/') + DownloaderAddOn::hiddenFolderName()));
    ASSERT_TRUE(QDir().mkpath(unmanaged));
    const QVariantMap song { { QStringLiteral("title"), QStringLiteral("Song") },
        { QStringLiteral("year"), QVariant::fromValue(qint64(1999)) },
        { QStringLiteral("addOnOwn"), QByteArray("x") } };
    const QVariantMap dotted { { QStringLiteral("title"), QStringLiteral("Dotted") } };
    // Writes the records file with the given tracks and an extra key, which the lookups must
    // ignore.
    const auto records = [&](const QVariant &tracks) {
        ASSERT_TRUE(PropertyList::write(Preferences::downloaderRecordsPath(),
            QVariantMap { { QStringLiteral("tracks"), tracks }, { QStringLiteral("other"), 1 } }));
    };
    const auto at = [](const QString &folder, const QString &name) {
        return Preferences::downloaderMetadata(QUrl::fromLocalFile(folder + QLatin1Char('/') + name));
    };

    EXPECT_EQ(at(managed, QStringLiteral("song.mp3")), std::nullopt) << "no records file";

    records(QVariantMap { { QStringLiteral("song"), song }, { QStringLiteral("a.b"), dotted } });
    // The record comes back with every key and type, plus artworkUrl: for Managed/song.mp3 that is
    // Artworks/song.jpg beside Managed, whether or not the file exists.
    QVariantMap expected = song;
    expected.insert(
        QStringLiteral("artworkUrl"), QUrl::fromLocalFile(dir.filePath(QStringLiteral("Artworks/song.jpg"))));
    EXPECT_EQ(at(managed, QStringLiteral("song.mp3")), expected) << "artworkUrl is added with no artwork file";
    // a.b.m4a finds the record named a.b, so only the last extension is dropped.
    EXPECT_EQ(at(managed, QStringLiteral("a.b.m4a")).value_or(QVariantMap()).value(QStringLiteral("title")),
        QVariant(QStringLiteral("Dotted")));
    EXPECT_EQ(at(unmanaged, QStringLiteral("song.mp3")), std::nullopt) << "a folder without the marker";
    EXPECT_EQ(at(managed, QStringLiteral("other.mp3")), std::nullopt) << "no record of that name";
    // A URL that is not a local file gives no record.
    EXPECT_EQ(Preferences::downloaderMetadata(QUrl(QStringLiteral("https://example.invalid/Managed/song.mp3"))),
        std::nullopt);

    // Any tracks that are not a dictionary of dictionaries, or a root that is a list, gives no
    // record even for a good entry.
    records(QStringLiteral("not a dictionary"));
    EXPECT_EQ(at(managed, QStringLiteral("song.mp3")), std::nullopt);
    records(QVariantMap { { QStringLiteral("song"), song }, { QStringLiteral("broken"), 3 } });
    EXPECT_EQ(at(managed, QStringLiteral("song.mp3")), std::nullopt) << "tracks that are not all dictionaries";
    ASSERT_TRUE(PropertyList::write(Preferences::downloaderRecordsPath(), QVariantList { song }));
    EXPECT_EQ(at(managed, QStringLiteral("song.mp3")), std::nullopt) << "a records file that is not a dictionary";
}

// Nine threads, one per app key, and two for Saltrig keys write 0 to 29 each, while a reader keeps
// parsing the main file.
TEST_F(PreferencesTest, ThreadsWritingDifferentKeysAtOnceLoseNothing)
{
    ASSERT_TRUE(PropertyList::write(Preferences::preferencesFilePath(), foreignKeys()));
    constexpr int kWrites = 30;
    const Key appKeys[] = { Key::hideUnsupported, Key::showHidden, Key::showImageThumbnail, Key::showVideoThumbnail,
        Key::isListView, Key::lastDirectory, Key::tempDirectory, Key::usePersistentCache, Key::playerShouldRepeat };
    std::atomic<bool> writing = true;
    std::atomic<int> unreadable = 0;
    std::vector<std::thread> threads;
    for (const Key key : appKeys) {
        threads.emplace_back([key] {
            for (int i = 0; i < kWrites; ++i)
                Preferences::setValue(QVariant::fromValue(qint64(i)), key);
        });
    }
    for (const SaltrigKey key : { SaltrigKey::shouldNotifyOnCompletion, SaltrigKey::shouldAddFadeInFadeOut }) {
        threads.emplace_back([key] {
            for (int i = 0; i < kWrites; ++i)
                Preferences::Saltrig::setValue(QVariant::fromValue(qint64(i)), key);
        });
    }
    std::thread reader([&] {
        while (writing) {
            if (!PropertyList::readDictionary(Preferences::preferencesFilePath()))
                ++unreadable;
        }
    });
    for (auto &thread : threads)
        thread.join();
    // writing is cleared only after written(), so the reader also covers writes the background
    // writer still does after the setter threads end.
    written();
    writing = false;
    reader.join();

    EXPECT_EQ(unreadable, 0) << "a reader saw a partly written file";
    QVariantMap expected = foreignKeys();
    // Each key ends at its last value, kWrites - 1 = 29, under its stored text, with the foreign
    // keys kept.
    for (const Key key : appKeys)
        expected.insert(Preferences::rawValue(key), QVariant::fromValue(qint64(kWrites - 1)));
    EXPECT_EQ(fileContent(Preferences::preferencesFilePath()), expected);
    EXPECT_EQ(fileContent(Preferences::Saltrig::preferencesFilePath()),
        QVariantMap({ { QStringLiteral("shouldNotifyOnCompletion"), QVariant::fromValue(qint64(kWrites - 1)) },
            { QStringLiteral("shouldAddFadeInFadeOut"), QVariant::fromValue(qint64(kWrites - 1)) } }));
    EXPECT_TRUE(alerts().isEmpty());
}

// MARK: - Other processes

namespace {

// A copy of this binary that runs only DISABLED_PreferencesChild.Writes and writes into this
// process's preferences folder. Its own temporary home goes below `scratch`, which this test
// removes, so a child killed before it could clean up leaves nothing behind.
std::unique_ptr<QProcess> startChild(const QString &mode, Key key, const QString &scratch)
{
    // Standard output is kept readable for the child's progress lines, while its errors are
    // forwarded to this test's output.
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kChildModeVariable), mode);
    // The child gets this process's GenericDataLocation and takes it as its own data folder.
    environment.insert(
        QLatin1String(kChildFolderVariable), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    environment.insert(QLatin1String(kChildKeyVariable), Preferences::rawValue(key));
    environment.insert(QStringLiteral("TMPDIR"), scratch);
    child->setProcessEnvironment(environment);
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child reruns this binary filtered to the disabled child test, which runs only because of
    // --gtest_also_run_disabled_tests.
    child->start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=DISABLED_PreferencesChild.Writes") });
    return child;
}

// Reads the child's progress lines until it has reported `count` writes.
bool waitForWrites(QProcess &child, int count)
{
    // seen keeps all output, so a "wrote" line split across two reads is still counted; 30 seconds
    // without output gives false.
    QByteArray seen;
    while (seen.count("wrote\n") < count) {
        if (!child.waitForReadyRead(30000))
            return false;
        seen += child.readAllStandardOutput();
    }
    return true;
}

// Whether a process holds the flock() on the file at `path`.
bool isLockHeld(const QString &path)
{
    // Tries a non-blocking exclusive flock on a fresh descriptor: EWOULDBLOCK means another holder
    // has it, and a missing file counts as not held.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // lets go of it again when this took it
    return held;
}

// Another program holding a settings file's lock (as a companion stopped mid-write would), through
// the system's flock command, until release().
class HeldLock
{
public:
    // flock runs cat while holding the lock; cat waits on its input, so the lock stays held until
    // release() closes the write channel.
    explicit HeldLock(const QString &settingsFile)
        : m_path(settingsFile + QStringLiteral(".lock"))
    {
        m_holder.start(QStringLiteral("flock"), { QStringLiteral("--exclusive"), m_path, QStringLiteral("cat") });
    }
    ~HeldLock() { release(); }

    // Whether the lock is held, once the command has taken it.
    bool isTaken()
    {
        // Polls until the lock is seen held, since the command takes it a moment after starting.
        return m_holder.waitForStarted() && QTest::qWaitFor([this] { return isLockHeld(m_path); });
    }
    const QString &path() const { return m_path; }

    void release()
    {
        // Returns at once when the holder has already ended, so the destructor may follow an
        // explicit release.
        if (m_holder.state() == QProcess::NotRunning)
            return;
        m_holder.closeWriteChannel(); // cat ends, and flock with it
        // Kills the holder if it has not ended within 30 seconds, then waits for it to finish.
        if (!m_holder.waitForFinished(30000))
            m_holder.kill();
        m_holder.waitForFinished();
    }

private:
    QString m_path;
    QProcess m_holder;
};

} // namespace

// Run only as a child of the cross-process tests; the mode picks whether it writes a count, loops,
// quits at once or waits for a signal.
TEST(DISABLED_PreferencesChild, Writes)
{
    const QString mode = qEnvironmentVariable(kChildModeVariable);
    ASSERT_FALSE(mode.isEmpty()) << "run only by the cross-process tests";
    // Share the parent's preferences folder: this process takes the parent's data folder as its
    // own (a link in its place would be replaced, as every link where a folder of the app's belongs).
    const QString parentsData = qEnvironmentVariable(kChildFolderVariable);
    // Points the data folder, and with it the preferences folder, at the parent's; the next line
    // checks that it took.
    qputenv("XDG_DATA_HOME", QFile::encodeName(parentsData));
    ASSERT_TRUE(Preferences::preferencesDirectory().startsWith(parentsData + QLatin1Char('/')));
    const auto key = Preferences::keyFromRawValue(qEnvironmentVariable(kChildKeyVariable));
    ASSERT_TRUE(key);

    if (mode == QLatin1String("signal")) {
        // Changes a setting and runs, as the app does, until a signal ends its loop. The signals
        // are not left ignored by whoever started the tests (a background job ignores SIGINT).
        for (const int signal : { SIGTERM, SIGINT, SIGHUP })
            std::signal(signal, SIG_DFL);
        // Installed before the change so a signal arriving after "changed" ends the loop through
        // QuitOnSignals.
        const QuitOnSignals quitOnSignals;
        ASSERT_TRUE(quitOnSignals.isInstalled());
        ASSERT_TRUE(Preferences::setValue(QVariant(QStringLiteral("child 0")), *key));
        // Tells the parent the setting is set, so it may send the signal.
        std::cout << "changed\n" << std::flush;
        EXPECT_EQ(QCoreApplication::exec(), 0);
        return;
    }
    // "loop" writes until killed, "quit" writes once, and any other mode is a count of writes;
    // text that is not a number gives 0 writes.
    const int count = mode == QLatin1String("loop") ? std::numeric_limits<int>::max()
        : mode == QLatin1String("quit")             ? 1
                                                    : mode.toInt();
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(Preferences::setValue(QVariant(QStringLiteral("child %1").arg(i)), *key));
        // On quitting, the app writes what still waits itself.
        if (mode != QLatin1String("quit")) {
            ASSERT_TRUE(Preferences::waitUntilWritten());
        }
        // One line per write, which waitForWrites counts.
        std::cout << "wrote\n" << std::flush;
    }
}

// Two children write different keys 150 times each while this process writes a third; all three
// end at their last values with the foreign keys kept.
TEST_F(PreferencesTest, WritersInOtherProcessesLoseNothing)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(PropertyList::write(Preferences::preferencesFilePath(), foreignKeys()));
    constexpr int kWrites = 150;
    auto first = startChild(QString::number(kWrites), Key::tempDirectory, scratch.path());
    auto second = startChild(QString::number(kWrites), Key::lastDirectory, scratch.path());
    for (int i = 0; i < kWrites; ++i)
        Preferences::setValue(QVariant::fromValue(qint64(i)), Key::usePersistentCache);
    written();
    for (auto *child : { first.get(), second.get() }) {
        ASSERT_TRUE(child->waitForFinished(60000));
        // On failure the last 2000 bytes of the child's output are shown.
        EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardOutput().right(2000).toStdString();
    }
    QVariantMap expected = foreignKeys();
    expected.insert(QStringLiteral("tempDirectory"), QStringLiteral("child %1").arg(kWrites - 1));
    expected.insert(QStringLiteral("lastDirectory"), QStringLiteral("child %1").arg(kWrites - 1));
    expected.insert(QStringLiteral("usePersistentCache"), QVariant::fromValue(qint64(kWrites - 1)));
    EXPECT_EQ(fileContent(Preferences::preferencesFilePath()), expected);
}

TEST_F(PreferencesTest, AWriterKilledMidWriteLeavesAWholeFile)
{
    QTemporaryDir scratch;
    const QString path = Preferences::preferencesFilePath();
    ASSERT_TRUE(PropertyList::write(path, foreignKeys()));
    // Kill the child at different points of its loop; it spends nearly all its time writing.
    for (const int writes : { 1, 25, 150 }) {
        SCOPED_TRACE(writes);
        auto child = startChild(QStringLiteral("loop"), Key::tempDirectory, scratch.path());
        // Kills only after the child has reported that many writes.
        ASSERT_TRUE(waitForWrites(*child, writes));
        child->kill();
        ASSERT_TRUE(child->waitForFinished(30000));

        // The file must parse both here and through plistutil after each kill.
        const auto content = PropertyList::readDictionary(path);
        ASSERT_TRUE(content) << "the file is not a whole property list";
        ASSERT_TRUE(test::plistutil(path));
        // Apart from the child's tempDirectory and this test's hideUnsupported from an earlier
        // round, the file holds exactly the foreign keys.
        QVariantMap withoutChild = *content;
        EXPECT_TRUE(withoutChild.take(QStringLiteral("tempDirectory")).toString().startsWith(QStringLiteral("child ")));
        withoutChild.remove(QStringLiteral("hideUnsupported"));
        EXPECT_EQ(withoutChild, foreignKeys());

        // The lock the child may have died holding does not stop the next writer.
        EXPECT_TRUE(Preferences::setValue(QVariant(writes % 2 == 0), Key::hideUnsupported));
        // writes % 2 makes the rounds for 1 and 25 write false and the round for 150 write true,
        // so the last round changes the value.
        EXPECT_EQ(Preferences::hideUnsupported(), writes % 2 == 0);
        written();
        EXPECT_EQ(fileContent(path).value(QStringLiteral("hideUnsupported")), QVariant(writes % 2 == 0));
    }
}

// While another process holds the main file's lock, the setters return at once, the changes show,
// the Saltrig file is written, and after 10 seconds one alert is raised.
TEST_F(PreferencesTest, ALockHeldElsewhereNeverHoldsTheWindowAndTheChangesAreWrittenOnceItFrees)
{
    const QString path = Preferences::preferencesFilePath();
    const QString companion = Preferences::Saltrig::preferencesFilePath();
    ASSERT_TRUE(PropertyList::write(path, foreignKeys()));
    HeldLock held(path);
    ASSERT_TRUE(held.isTaken());
    // The writer's wait runs on this virtual clock, so the 10-second limit is passed with
    // advance() instead of sleeping.
    Dispatch::VirtualClock clock;

    // Records the longest gap in the event loop; under 1000 ms shows no setter blocked it.
    test::EventLoopGaps gaps;
    gaps.start();
    Preferences::setShowHidden(true);
    Preferences::setRootDircetory(QStringLiteral("/one"));
    Preferences::setRootDircetory(QStringLiteral("/two"));
    Preferences::Saltrig::setShouldNotifyOnCompletion(false);
    // The changes show at once.
    EXPECT_TRUE(Preferences::showHidden());
    EXPECT_EQ(Preferences::value(Key::lastDirectory), QVariant(QStringLiteral("/two")));
    EXPECT_FALSE(Preferences::Saltrig::shouldNotifyOnCompletion());
    // The companion's file, whose lock is free, does not wait for the app's.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return fileContent(companion).value(QStringLiteral("shouldNotifyOnCompletion")) == QVariant(false); }));
    // The writer has met the held lock once it counts the time it is held on the clock.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clock.pendingCount() > 0; }));
    EXPECT_LT(gaps.longestWallMs(), 1000) << "the window waited for the lock";
    EXPECT_EQ(fileContent(path), foreignKeys());

    // 9.9 seconds gives no alert; 0.2 more passes 10 seconds and gives one, naming the first key
    // changed, showHidden.
    clock.advance(9.9);
    EXPECT_TRUE(alerts().isEmpty());
    clock.advance(0.2);
    const QStringList expected { QStringLiteral("Error Occurred|Failed to save entry for key: \"showHidden\" to the "
                                                "Preferences file. Another program has held its lock file \u201C")
        + held.path() + QStringLiteral("\u201D for longer than 10 seconds.") };
    EXPECT_EQ(alerts(1), expected);
    EXPECT_TRUE(Preferences::showHidden()) << "the change still shows while it waits";

    // Once the lock frees, the waiting changes land, lastDirectory with its last value "/two".
    held.release();
    QVariantMap landed = foreignKeys();
    landed.insert(QStringLiteral("showHidden"), true);
    landed.insert(QStringLiteral("lastDirectory"), QStringLiteral("/two"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fileContent(path) == landed; }));
    EXPECT_EQ(Preferences::value(Key::lastDirectory), QVariant(QStringLiteral("/two")));
    // Advancing 20 more seconds gives no second alert.
    clock.advance(20);
    EXPECT_EQ(alerts(), expected) << "said once";
}

// discardUnwrittenChanges drops the change waiting for the lock: the getter gives its default, and
// once the lock frees nothing lands and no alert comes, even past 10 seconds.
TEST_F(PreferencesTest, AResetForgetsTheChangesThatWaitForTheLock)
{
    const QString path = Preferences::preferencesFilePath();
    ASSERT_TRUE(PropertyList::write(path, foreignKeys()));
    HeldLock held(path);
    ASSERT_TRUE(held.isTaken());
    Dispatch::VirtualClock clock;
    Preferences::setShowHidden(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clock.pendingCount() > 0; }));

    Preferences::discardUnwrittenChanges();
    EXPECT_FALSE(Preferences::showHidden());
    clock.advance(10.1);
    held.release();
    written();
    EXPECT_EQ(fileContent(path), foreignKeys());
    EXPECT_TRUE(alerts().isEmpty()) << "nothing waits any more";
}

// The child's gtest reports PASSED while the child is still quitting and waiting for the held
// lock; its change must land only after the release.
TEST_F(PreferencesTest, ChangesStillWaitingForTheLockAreWrittenAsTheAppQuits)
{
    QTemporaryDir scratch;
    const QString path = Preferences::preferencesFilePath();
    ASSERT_TRUE(PropertyList::write(path, foreignKeys()));
    HeldLock held(path);
    ASSERT_TRUE(held.isTaken());
    // The child changes a setting and ends at once; the lock frees only once it is quitting.
    auto child = startChild(QStringLiteral("quit"), Key::tempDirectory, scratch.path());
    QByteArray said;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            child->waitForReadyRead(100);
            said += child->readAllStandardOutput();
            return said.contains("[  PASSED  ] 1 test");
        },
        30000))
        << said.toStdString();
    EXPECT_EQ(fileContent(path), foreignKeys());
    held.release();
    ASSERT_TRUE(child->waitForFinished(30000));
    EXPECT_EQ(child->exitCode(), 0);
    QVariantMap expected = foreignKeys();
    expected.insert(QStringLiteral("tempDirectory"), QStringLiteral("child 0"));
    EXPECT_EQ(fileContent(path), expected);
}

// For each of SIGTERM, SIGINT and SIGHUP, the child must end its loop, exit normally with code 0
// and write its change once the lock frees.
TEST_F(PreferencesTest, ASessionsEndOrKillQuitsTheAppAndTheChangesWaitingForTheLockAreWritten)
{
    QTemporaryDir scratch;
    const QString path = Preferences::preferencesFilePath();
    for (const int signal : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(signal);
        ASSERT_TRUE(PropertyList::write(path, foreignKeys()));
        HeldLock held(path);
        ASSERT_TRUE(held.isTaken());
        auto child = startChild(QStringLiteral("signal"), Key::tempDirectory, scratch.path());
        QByteArray said;
        // Stops waiting early when the child has ended; the final contains check then decides.
        const auto hasSaid = [&](const char *words) {
            return QTest::qWaitFor(
                       [&] {
                           child->waitForReadyRead(100);
                           said += child->readAllStandardOutput();
                           return said.contains(words) || child->state() == QProcess::NotRunning;
                       },
                       30000)
                && said.contains(words);
        };
        ASSERT_TRUE(hasSaid("changed\n")) << said.toStdString();
        ASSERT_EQ(::kill(pid_t(child->processId()), signal), 0);
        // Its loop has ended and it is quitting, waiting for the lock.
        EXPECT_TRUE(hasSaid("[  PASSED  ] 1 test")) << said.toStdString();
        EXPECT_EQ(fileContent(path), foreignKeys());
        held.release();
        ASSERT_TRUE(child->state() == QProcess::NotRunning || child->waitForFinished(30000));
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0);
        QVariantMap expected = foreignKeys();
        expected.insert(QStringLiteral("tempDirectory"), QStringLiteral("child 0"));
        EXPECT_EQ(fileContent(path), expected);
    }
}

// Here a leftover is the settings file's name plus a six-character suffix: the longer .Ab12Cd7,
// the .bak, the lock, and other.plist.Ab12Cd all stay.
TEST_F(PreferencesTest, StaleTemporaryFilesOfKilledWritersAreRemovedWhenNoWriterHoldsTheLock)
{
    const QString settings = Preferences::preferencesFilePath();
    const QString companion = Preferences::Saltrig::preferencesFilePath();
    ASSERT_TRUE(PropertyList::write(settings, foreignKeys()));
    const QString stale = settings + QStringLiteral(".Ab12Cd");
    const QString staleCompanion = companion + QStringLiteral(".zZ9yY8");
    const QString folder = Preferences::preferencesDirectory() + QLatin1Char('/');
    const QStringList kept { settings, settings + QStringLiteral(".lock"), settings + QStringLiteral(".Ab12Cd7"),
        settings + QStringLiteral(".bak"), folder + QStringLiteral("other.plist.Ab12Cd") };
    for (const QString &path : QStringList { stale, staleCompanion } + kept.mid(1))
        ASSERT_TRUE(spit(path, "partial"));

    // A writer at work holds the lock: its temporary file is no leftover.
    const int held = ::open(QFile::encodeName(settings + QStringLiteral(".lock")).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    Preferences::removeStaleTemporaryFiles();
    EXPECT_TRUE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(staleCompanion));
    ::close(held);

    // With the lock closed, the main file's leftover goes and every kept name and the settings
    // content remain.
    Preferences::removeStaleTemporaryFiles();
    EXPECT_FALSE(QFileInfo::exists(stale));
    for (const QString &path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_EQ(fileContent(settings), foreignKeys());
}

} // namespace tarnik
