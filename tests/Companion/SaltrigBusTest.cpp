// The companion as the app meets it: the `saltrig` program on a bus of the
// test's own, driven by the app's own client and by the standard bus tools.
#include "Platform/Dispatch.h"
#include "App/Preferences.h"
#include "App/SaltrigUtils.h"
#include "CompanionSupport.h"
#include "Import/ImportObject.h"
#include "Import/MetadataReader.h"
#include "ImportJournal.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Messaging/MessagingCenter.h"
#include "Platform/Messaging/SaltrigProtocol.h"
#include "Platform/Messaging/ServiceProcess.h"
#include "Platform/PartialFiles.h"
#include "Platform/PropertyList.h"
#include "Support/MediaFixtures.h"
#include "Support/ProcessState.h"
#include "Support/TestFifo.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tarnik {

namespace {

namespace media = test::media;
using test::companion::FakeNotifications;
using test::companion::importRequestItems;
using test::companion::PrivateBus;
using test::companion::treeOf;

// The whole test program talks to one bus of its own, set before anything in
// the program first reaches for the session bus.
class PrivateSessionBus : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (bus.start())
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(QDBusConnection::sessionBus().name()); }

    PrivateBus bus;
};
PrivateSessionBus *const privateBus
    = static_cast<PrivateSessionBus *>(::testing::AddGlobalTestEnvironment(new PrivateSessionBus));

QString saltrigProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/saltrig");
}

struct ToolResult
{
    int exitCode = -1;
    QString output;
};

ToolResult runTool(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()) };
}

// One message to the companion with `gdbus call`; `userInfo` in the text form of GVariant.
ToolResult gdbusCall(const QString &userInfo, const QString &bus = QStringLiteral("--session"),
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    return runTool(QStringLiteral("gdbus"),
        { QStringLiteral("call"), bus, QStringLiteral("--dest"), QStringLiteral("com.quilmera.saltrig.center"),
            QStringLiteral("--object-path"), QStringLiteral("/"), QStringLiteral("--method"),
            QStringLiteral("com.quilmera.saltrig.message"), QStringLiteral("--timeout"), QStringLiteral("60"),
            userInfo },
        environment);
}

// An `aay` in GVariant's text form, or an `av` of byte arrays.
QString byteArraysText(const QByteArrayList &items, bool asVariants = false)
{
    QStringList arrays;
    for (const QByteArray &item : items) {
        QStringList bytes;
        for (const char byte : item)
            bytes.append(QStringLiteral("0x%1").arg(uint(quint8(byte)), 2, 16, QLatin1Char('0')));
        const QString array = QStringLiteral("[byte ") + bytes.join(QLatin1Char(',')) + QLatin1Char(']');
        arrays.append(asVariants ? QLatin1Char('<') + array + QLatin1Char('>') : array);
    }
    return QLatin1Char('[') + arrays.join(QLatin1Char(',')) + QLatin1Char(']');
}

template<typename Function> auto onWorker(Function function)
{
    auto future = QtConcurrent::run(function);
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 60000));
    return future.result();
}

// A running `saltrig`, stopped with SIGTERM when the test ends.
class Companion
{
public:
    explicit Companion(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    ~Companion() { stop(); }

    // Starts the program and waits until it owns its name on `bus`.
    bool start(QDBusConnection bus = QDBusConnection::sessionBus())
    {
        QDBusServiceWatcher watcher(SaltrigProtocol::serviceName, bus, QDBusServiceWatcher::WatchForRegistration);
        QSignalSpy registered(&watcher, &QDBusServiceWatcher::serviceRegistered);
        m_process.start(saltrigProgram(), {});
        if (!m_process.waitForStarted(30000))
            return false;
        return registered.wait(30000) || bus.interface()->isServiceRegistered(SaltrigProtocol::serviceName);
    }

    int stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitCode();
        m_process.terminate();
        if (!m_process.waitForFinished(60000))
            m_process.kill();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

class SaltrigBusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (privateBus->bus.address().isEmpty() || !QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no private bus (dbus-daemon is missing)";
        ASSERT_TRUE(QFile::exists(saltrigProgram()));
        ASSERT_TRUE(sources.isValid());
        QDir(Preferences::homeDirectory() + QStringLiteral("/Media")).removeRecursively();
        Preferences::Saltrig::setShouldAddFadeInFadeOut(true);
        Preferences::Saltrig::setShouldNotifyOnCompletion(true);
        ASSERT_TRUE(companion.start());
    }

    QString library(const QString &relative) const
    {
        return Preferences::homeDirectory() + QLatin1Char('/') + relative;
    }
    QString source(const QString &name) const { return sources.filePath(name); }

    // Whether the companion still answers.
    bool answers()
    {
        return onWorker([] { return SaltrigUtils::deviceIdentifier(); }).has_value();
    }

    // Ten one-second songs to import and the files they become, in order.
    struct Takes
    {
        QByteArrayList items;
        QStringList files;
    };
    Takes tenTakes() const
    {
        QList<ImportItem> records;
        Takes takes;
        for (int number = 1; number <= 10; ++number) {
            const QString path = source(QStringLiteral("take%1.wav").arg(number));
            EXPECT_TRUE(media::makeTone(path, 1.0));
            const QString title = QStringLiteral("Take %1").arg(number, 2, 10, QLatin1Char('0'));
            records.append(ImportItem(MediaKind::song, path, Metadata(title)));
            takes.files.append(title + QStringLiteral(".m4a"));
        }
        takes.items = importRequestItems(records);
        return takes;
    }

    // Runs `end`, which ends the companion, and waits until the name is gone and whatever its
    // end set off in this process has run: the app's reaction comes on the GUI thread, and the
    // call it may make on the pool. The app's client watches the name after each import, in
    // one test as in the next.
    void endAndSettle(const std::function<void()> &end)
    {
        QDBusServiceWatcher watcher(
            SaltrigProtocol::serviceName, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForUnregistration);
        QSignalSpy gone(&watcher, &QDBusServiceWatcher::serviceUnregistered);
        end();
        ASSERT_TRUE(!gone.isEmpty() || gone.wait(30000));
        QCoreApplication::processEvents();
        Dispatch::globalPool().waitForDone();
    }

    // Hands the takes over with the app's client to a companion that stops itself once three
    // songs have landed, and kills it right there; the app's call ends unanswered. The
    // fixture's companion must have been stopped.
    void handOverAndKillAfterThree(const Takes &takes)
    {
        QProcessEnvironment gated = QProcessEnvironment::systemEnvironment();
        gated.insert(QStringLiteral("SALTRIG_TEST_STOP_AFTER_RECORDS"), QStringLiteral("3"));
        Companion first(gated);
        ASSERT_TRUE(first.start());
        const QByteArrayList items = takes.items;
        const QFuture<bool> call = QtConcurrent::run([items] { return SaltrigUtils::importItems(items); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return test::processState(first.process().processId()) == 'T'; }, 60000));
        EXPECT_EQ(QDir(library(QStringLiteral("Media/Library/Music"))).entryList(QDir::Files), takes.files.mid(0, 3));
        first.process().kill();
        ASSERT_TRUE(first.process().waitForFinished(30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return call.isFinished(); }, 30000));
    }

    // One notice for all ten, each song once and whole, nothing partial beside them nor left in
    // the journal.
    void expectEveryTakeLanded(const FakeNotifications &notifications, const Takes &takes)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !notifications.notices.isEmpty(); }, 120000));
        ASSERT_EQ(notifications.notices.size(), 1);
        EXPECT_EQ(notifications.notices.first(),
            QStringLiteral("Saltrig|Import Complete|10 of 10 imported.\n") + takes.files.join(QLatin1Char('\n')));
        const QString music = library(QStringLiteral("Media/Library/Music"));
        EXPECT_EQ(QDir(music).entryList(QDir::Files | QDir::Hidden | QDir::System), takes.files);
        for (const QString &name : takes.files)
            EXPECT_NEAR(MediaAsset(music + QLatin1Char('/') + name).duration().value_or(0), 1.0, 0.15)
                << name.toStdString();
        EXPECT_TRUE(QDir(PartialFiles::recordsFolder()).isEmpty(QDir::Files | QDir::Hidden | QDir::System));
        EXPECT_TRUE(QDir(ImportJournal::defaultFolder()).isEmpty(QDir::Files | QDir::Hidden | QDir::System));
    }

    QTemporaryDir sources;
    Companion companion;
};

TEST_F(SaltrigBusTest, TheAppsOwnClientImportsASongAndReadsTheIdentifier)
{
    FakeNotifications notifications;
    ASSERT_TRUE(notifications.publish());

    const auto identifier = onWorker([] { return SaltrigUtils::deviceIdentifier(); });
    ASSERT_TRUE(identifier);
    EXPECT_EQ(identifier->size(), 40);

    const QString tone = source(QStringLiteral("song.mp3"));
    ASSERT_TRUE(media::makeTone(tone, 8.0));
    Metadata metadata(QStringLiteral("Over The Bus"));
    metadata.artist = QStringLiteral("Sender");
    ImportItem record(MediaKind::song, tone, metadata);
    record.timeRange = MediaTimeRange::fromTimeToTime(MediaTime::fromSeconds(1.0), MediaTime::fromSeconds(5.0));
    record.volume = 0.5f;
    const QByteArrayList items = importRequestItems({ record });
    EXPECT_TRUE(onWorker([items] { return SaltrigUtils::importItems(items); }));

    // An import that outlasts the reply budget is answered before it is done: the file itself.
    const QString song = library(QStringLiteral("Media/Library/Music/Over The Bus.m4a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(song); }, 60000));
    EXPECT_NEAR(MediaAsset(song).duration().value_or(0), 4.0, 0.15);
    const QVariantMap tags = MetadataReader::metadataDictionary(song);
    EXPECT_EQ(tags.value(QStringLiteral("artist")).toString(), QStringLiteral("Sender"));

    EXPECT_TRUE(QTest::qWaitFor([&] { return !notifications.notices.isEmpty(); }, 30000));
    ASSERT_EQ(notifications.notices.size(), 1);
    EXPECT_TRUE(notifications.notices.first().startsWith(QStringLiteral("Saltrig|Import Complete|1 of 1 imported.")));

    // With completion notices off, a refused file still reaches the desktop, named with its reason.
    Preferences::Saltrig::setShouldNotifyOnCompletion(false);
    const QByteArrayList refused = importRequestItems({ ImportItem(MediaKind::song, source(QStringLiteral("gone.mp3"))) });
    onWorker([refused] { return SaltrigUtils::importItems(refused); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifications.notices.size() > 1; }, 30000));
    ASSERT_EQ(notifications.notices.size(), 2);
    EXPECT_EQ(notifications.notices.last(), QStringLiteral("Saltrig|Import Incomplete|0 of 1 imported.\n\nNot imported:\n"
                                                           "gone.mp3: The file is missing, or is not a regular file."));
    Preferences::Saltrig::setShouldNotifyOnCompletion(true);
}

TEST_F(SaltrigBusTest, TheBusToolsAreAnsweredAndBadRequestsRefused)
{
    const ToolResult identifier = gdbusCall(QStringLiteral("{'identifier': <uint32 18>}"));
    EXPECT_EQ(identifier.exitCode, 0) << identifier.output.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\(\\{'result': <'[0-9a-f]{40}'>\\},\\)\\s*$"))
                    .match(identifier.output)
                    .hasMatch())
        << identifier.output.toStdString();

    // A ringtone, sent as the app's JSON in byte arrays.
    const QString tone = source(QStringLiteral("ring.wav"));
    ASSERT_TRUE(media::makeTone(tone, 3.0));
    const QString items = byteArraysText(
        importRequestItems({ ImportItem(MediaKind::ringtone, tone, Metadata(QStringLiteral("Bus Tone"))) }));
    const ToolResult ringtone = gdbusCall(QStringLiteral("{'identifier': <uint32 21>, 'items': <%1>}").arg(items));
    EXPECT_EQ(ringtone.output.trimmed(), QStringLiteral("({'result': <true>},)"));
    EXPECT_TRUE(QFile::exists(library(QStringLiteral("Media/Purchases/Bus Tone.m4r"))));
    const auto catalogue = PropertyList::readDictionary(library(QStringLiteral("Media/Purchases/Ringtones.plist")));
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->value(QStringLiteral("Ringtones"))
                  .toMap()
                  .value(QStringLiteral("Bus Tone.m4r"))
                  .toMap()
                  .value(QStringLiteral("Name")),
        QVariant(QStringLiteral("Bus Tone")));
    // The same request with the list as variants, as other senders may write lists.
    const QString variants = byteArraysText(
        importRequestItems({ ImportItem(MediaKind::tone, tone, Metadata(QStringLiteral("Variant Tone"))) }), true);
    EXPECT_EQ(gdbusCall(QStringLiteral("{'identifier': <uint32 21>, 'items': <%1>}").arg(variants)).output.trimmed(),
        QStringLiteral("({'result': <true>},)"));
    EXPECT_TRUE(QFile::exists(library(QStringLiteral("Media/Purchases/Variant Tone.m4r"))));

    const QStringList libraryBefore = treeOf(library(QStringLiteral("Media")));
    const QStringList sourcesBefore = treeOf(sources.path());

    const struct
    {
        const char *name;
        QString userInfo;
    } refused[] = {
        { "garbage byte strings",
            QStringLiteral("{'identifier': <uint32 21>, 'items': <[b'garbage', b'\\x01\\x02\\xff']>}") },
        { "a record naming a missing file",
            QStringLiteral("{'identifier': <uint32 21>, 'items': <%1>}")
                .arg(byteArraysText(
                    importRequestItems({ ImportItem(MediaKind::song, source(QStringLiteral("gone.wav"))) }))) },
        { "a path outside any real file",
            QStringLiteral("{'identifier': <uint32 21>, 'items': <%1>}")
                .arg(byteArraysText(importRequestItems(
                    { ImportItem(MediaKind::song, QStringLiteral("/nonexistent/../../dev/zero")) }))) },
        { "a malformed envelope", QStringLiteral("{'identifier': <uint32 21>, 'items': <[b'{\"bundleId\": 5}']>}") },
        { "items of the wrong type", QStringLiteral("{'identifier': <uint32 21>, 'items': <'text'>}") },
    };
    for (const auto &c : refused) {
        const ToolResult result = gdbusCall(c.userInfo);
        EXPECT_EQ(result.output.trimmed(), QStringLiteral("({'result': <false>},)"))
            << c.name << ": " << result.output.toStdString();
    }

    // A call of another shape never reaches the service; the bus library answers it.
    const ToolResult wrongShape = runTool(QStringLiteral("dbus-send"),
        { QStringLiteral("--session"), QStringLiteral("--print-reply"),
            QStringLiteral("--dest=com.quilmera.saltrig.center"), QStringLiteral("/"),
            QStringLiteral("com.quilmera.saltrig.message"), QStringLiteral("string:garbage") });
    EXPECT_NE(wrongShape.exitCode, 0);
    EXPECT_TRUE(wrongShape.output.contains(QStringLiteral("Error"))) << wrongShape.output.toStdString();

    // A huge request: thousands of records, and one record of megabytes.
    QDBusMessage huge = QDBusMessage::createMethodCall(SaltrigProtocol::serviceName, SaltrigProtocol::objectPath,
        SaltrigProtocol::interfaceName, SaltrigProtocol::methodName);
    QByteArrayList many { ImportObject().data().value() };
    for (int i = 0; i < 5000; ++i)
        many.append(QByteArray(200, 'x'));
    many.append(QByteArray(8 << 20, '{'));
    huge << QVariant::fromValue(userInfoToBus(
        { { QStringLiteral("identifier"), 21u }, { QStringLiteral("items"), QVariant::fromValue(many) } }));
    const QDBusMessage hugeReply
        = onWorker([huge] { return QDBusConnection::sessionBus().call(huge, QDBus::Block, 60000); });
    ASSERT_EQ(hugeReply.type(), QDBusMessage::ReplyMessage) << hugeReply.errorMessage().toStdString();
    EXPECT_EQ(userInfoFromBus(hugeReply.arguments().value(0)).value(QStringLiteral("result")), QVariant(false));

    EXPECT_TRUE(answers());
    EXPECT_EQ(companion.process().state(), QProcess::Running);
    EXPECT_EQ(treeOf(library(QStringLiteral("Media"))), libraryBefore);
    EXPECT_EQ(treeOf(sources.path()), sourcesBefore);
}

TEST_F(SaltrigBusTest, AnImportCutShortByAKillIsFinishedWhenTheCompanionStartsAgain)
{
    FakeNotifications notifications;
    ASSERT_TRUE(notifications.publish());
    const Takes takes = tenTakes();
    ASSERT_NO_FATAL_FAILURE(endAndSettle([this] { EXPECT_EQ(companion.stop(), 0); }));
    ASSERT_NO_FATAL_FAILURE(handOverAndKillAfterThree(takes));
    EXPECT_TRUE(notifications.notices.isEmpty());

    // The next start (the bus would make it on the app's next call) finishes the other seven.
    Companion second;
    ASSERT_TRUE(second.start());
    expectEveryTakeLanded(notifications, takes);
    EXPECT_EQ(second.stop(), 0);
}

TEST_F(SaltrigBusTest, TheCompanionAnswersAtOnceWhateverItsStartFindsAmongItsRecords)
{
    FakeNotifications notifications;
    ASSERT_TRUE(notifications.publish());
    ASSERT_NO_FATAL_FAILURE(endAndSettle([this] { EXPECT_EQ(companion.stop(), 0); }));
    const QString records = PartialFiles::recordsFolder();
    const QString journal = ImportJournal::defaultFolder();
    const QString entry = QStringLiteral("000000000000001-000001");
    // Another folder in the home, and what lies in it: a FIFO, and files named as the journal's
    // leftovers (a write cut short, a progress whose request has gone) that are the user's.
    const QString elsewhere = QDir::homePath() + QStringLiteral("/Elsewhere");
    const QStringList journalNamed { entry + QStringLiteral(".import.plist.Ab12Cd"),
        QStringLiteral("000000000000002-000001.progress.plist") };
    const QString damaged = QStringLiteral(
        "Saltrig|Import Incomplete|An import that was cut short could not be finished: its record is damaged.");

    struct Case
    {
        const char *name;
        QString fifo; // where a FIFO is made
        QString link; // where a link to the FIFO elsewhere is made, when anywhere
        QStringList notices;
    };
    const Case cases[] = {
        { "a FIFO among the partial files' records", records + QStringLiteral("/fifo"), {}, {} },
        { "a link to a FIFO among the records", elsewhere + QStringLiteral("/fifo"), records + QStringLiteral("/link"),
            {} },
        { "a FIFO as a journal entry", journal + QLatin1Char('/') + entry + QStringLiteral(".import.plist"), {},
            { damaged } },
        { "a link to a FIFO as a journal entry", elsewhere + QStringLiteral("/fifo"),
            journal + QLatin1Char('/') + entry + QStringLiteral(".import.plist"), { damaged } },
        { "the journal folder a link to a folder in the home", elsewhere + QStringLiteral("/fifo"), journal, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        notifications.notices.clear();
        QFile::remove(journal); // a link left by a case that failed, never what it names
        ASSERT_TRUE(QDir(elsewhere).removeRecursively() && QDir(journal).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(elsewhere) && QDir().mkpath(records) && QDir().mkpath(journal));
        for (const QString &name : journalNamed)
            ASSERT_TRUE(media::writeFile(elsewhere + QLatin1Char('/') + name, "the user's"));
        if (c.link == journal) {
            ASSERT_TRUE(QDir(journal).removeRecursively());
            ASSERT_TRUE(QFile::link(elsewhere, journal));
        } else if (!c.link.isEmpty()) {
            ASSERT_TRUE(QFile::link(c.fifo, c.link));
        }
        test::TestFifo fifo(c.fifo);
        ASSERT_TRUE(fifo.isMade());

        Companion started;
        ASSERT_TRUE(started.start());
        // Owning its name, it answers at once, whatever its start is doing.
        QDBusMessage call = QDBusMessage::createMethodCall(SaltrigProtocol::serviceName, SaltrigProtocol::objectPath,
            SaltrigProtocol::interfaceName, SaltrigProtocol::methodName);
        call << QVariant::fromValue(
            userInfoToBus({ { QStringLiteral("identifier"), quint32(SaltrigProtocol::Operation::deviceIdentifier) } }));
        const QDBusMessage reply
            = onWorker([call] { return QDBusConnection::sessionBus().call(call, QDBus::Block, 1000); });
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // A start found waiting on the FIFO is let go, so that the rest can be seen.
        EXPECT_FALSE(fifo.releaseReader()) << "the start waited on the FIFO";
        // An import waits until the start's clean-up is over: once it is answered (refused, its file
        // missing), that is.
        const QByteArrayList missing
            = importRequestItems({ ImportItem(MediaKind::song, source(QStringLiteral("missing.wav"))) });
        EXPECT_TRUE(onWorker([missing] { return SaltrigUtils::importItems(missing); }));

        EXPECT_TRUE(QTest::qWaitFor([&] { return notifications.notices.size() >= c.notices.size() + 1; }, 30000));
        EXPECT_EQ(notifications.notices.mid(0, c.notices.size()), c.notices);
        // What was no record of ours has gone as a name; what it named is as it was.
        if (QFileInfo(c.fifo).path() != elsewhere) {
            EXPECT_FALSE(QFileInfo::exists(c.fifo));
        }
        if (!c.link.isEmpty()) {
            EXPECT_FALSE(QFileInfo(c.link).isSymLink());
            struct stat info = {};
            EXPECT_TRUE(::lstat(QFile::encodeName(fifo.path()).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
        }
        for (const QString &name : journalNamed)
            EXPECT_EQ(media::readFile(elsewhere + QLatin1Char('/') + name), QByteArray("the user's"))
                << name.toStdString();
        const QFileInfo journalNow(journal);
        EXPECT_TRUE(!journalNow.exists() || (journalNow.isDir() && !journalNow.isSymLink()));
        ASSERT_NO_FATAL_FAILURE(endAndSettle([&started] { EXPECT_EQ(started.stop(), 0); }));
    }
    QDir(elsewhere).removeRecursively();
}

TEST_F(SaltrigBusTest, TheAppStartsTheCompanionAgainWhenItEndsBeforeAnImportIsDone)
{
    FakeNotifications notifications;
    ASSERT_TRUE(notifications.publish());
    const Takes takes = tenTakes();
    ASSERT_NO_FATAL_FAILURE(endAndSettle([this] { EXPECT_EQ(companion.stop(), 0); }));
    // As where the app is installed, a call to the companion's name starts it.
    PrivateBus::Activation activation(privateBus->bus, SaltrigProtocol::serviceName, saltrigProgram());
    ASSERT_TRUE(activation.isActive());
    ASSERT_NO_FATAL_FAILURE(handOverAndKillAfterThree(takes));

    // With no further call from the test, the other seven land and the notice comes.
    expectEveryTakeLanded(notifications, takes);
    ASSERT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(SaltrigProtocol::serviceName));

    // Ended on purpose (as the downloads repair does), it is not started again.
    ASSERT_NO_FATAL_FAILURE(endAndSettle(
        [] { EXPECT_EQ(ServiceProcess::shared().endOwner(SaltrigProtocol::serviceName), std::nullopt); }));
    EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(SaltrigProtocol::serviceName));
}

TEST_F(SaltrigBusTest, AnImportAnsweredAsDoneLeavesTheCompanionDownWhenItEnds)
{
    const QString tone = source(QStringLiteral("done.wav"));
    ASSERT_TRUE(media::makeTone(tone, 1.0));
    const QByteArrayList items = importRequestItems({ ImportItem(MediaKind::song, tone, Metadata(QStringLiteral("Done"))) });
    ASSERT_TRUE(onWorker([items] { return SaltrigUtils::importItems(items); }));
    // An answer may come while the import goes on ("pending"); its record goes once it is done.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return QDir(ImportJournal::defaultFolder()).isEmpty(QDir::Files | QDir::Hidden | QDir::System); }, 60000));

    // Nothing is left to finish, so its end starts nothing, though the bus could.
    PrivateBus::Activation activation(privateBus->bus, SaltrigProtocol::serviceName, saltrigProgram());
    ASSERT_TRUE(activation.isActive());
    ASSERT_NO_FATAL_FAILURE(endAndSettle([this] { EXPECT_EQ(companion.stop(), 0); }));
    EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(SaltrigProtocol::serviceName));
}

TEST_F(SaltrigBusTest, OneCompanionOwnsTheNameAndStopsCleanly)
{
    Companion second;
    second.process().start(saltrigProgram(), {});
    ASSERT_TRUE(second.process().waitForFinished(30000));
    EXPECT_EQ(second.process().exitCode(), 1);
    EXPECT_TRUE(answers());

    EXPECT_EQ(companion.stop(), 0);
    EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(SaltrigProtocol::serviceName));
    EXPECT_FALSE(answers());
}

TEST_F(SaltrigBusTest, TheSystemBusServesWhenAskedFor)
{
    PrivateBus systemBus;
    ASSERT_TRUE(systemBus.start());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARNIK_BUS"), QStringLiteral("system"));
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());

    Companion onSystemBus(environment);
    const QString connectionName = QStringLiteral("companion-test-system-bus");
    QDBusConnection bus = QDBusConnection::connectToBus(systemBus.address(), connectionName);
    ASSERT_TRUE(onSystemBus.start(bus));
    const ToolResult identifier
        = gdbusCall(QStringLiteral("{'identifier': <uint32 18>}"), QStringLiteral("--system"), environment);
    EXPECT_TRUE(identifier.output.contains(QStringLiteral("'result'"))) << identifier.output.toStdString();
    EXPECT_EQ(onSystemBus.stop(), 0);
    QDBusConnection::disconnectFromBus(connectionName);
}

} // namespace
} // namespace tarnik
