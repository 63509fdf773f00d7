// The app's media controls as the desktop sees them: a real MPRIS client (playerctl) on the private bus.

#include "Platform/Dispatch.h"
#include "Platform/Mpris/MprisService.h"

#include "Platform/Mpris/NowPlayingInfoCenter.h"
#include "Platform/Mpris/RemoteCommandCenter.h"
#include "Platform/StandardFolders.h"
#include "PlayerctlClient.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDir>
#include <QThreadPool>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <limits>

namespace tarnik {
namespace {

using test::playerctl;
using Kind = RemoteCommandEvent::Kind;
using State = NowPlayingInfoCenter::PlaybackState;

// Each test gets handlers on the shared RemoteCommandCenter for six command kinds, which record
// the event and report success, and starts paused at 4 s of a 10 s track titled Tone.
class MprisServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service().isRegistered()) << "the player did not get onto the session bus";
        for (const Kind kind : { Kind::togglePlayPause, Kind::play, Kind::pause, Kind::changePlaybackPosition,
                 Kind::nextTrack, Kind::previousTrack }) {
            // The handlers capture this, so TearDown must remove them by token before the fixture
            // is destroyed; otherwise a later command would reach a destroyed fixture.
            m_tokens.push_back(RemoteCommandCenter::shared().addTarget(kind, [this](const RemoteCommandEvent &event) {
                m_events.push_back(event);
                return RemoteCommandHandlerStatus::success;
            }));
        }
        // The elapsed 4 s is the point that relative playerctl positions and Seek offsets in these
        // tests count from.
        NowPlayingInfoCenter::shared().setPlaybackState(State::paused);
        setInfo(QStringLiteral("Tone"), 10.0, 4.0);
    }

    void TearDown() override
    {
        for (const auto token : m_tokens)
            RemoteCommandCenter::shared().removeTarget(token);
        // Clearing the information and going back to unknown leaves the shared centers stopped for
        // the next test.
        NowPlayingInfoCenter::shared().setNowPlayingInfo({});
        NowPlayingInfoCenter::shared().setPlaybackState(State::unknown);
    }

    static MprisService &service() { return MprisService::shared(); }
    // The artwork's file is written on a worker; its URL joins the metadata when it is there.
    static bool waitForArtwork()
    {
        // qWaitFor spins the event loop, which lets the worker's result arrive; with no timeout
        // given, it gives up after its default of 5 s.
        return QTest::qWaitFor([] { return service().metadata().contains(QStringLiteral("mpris:artUrl")); });
    }

    static void setInfo(const QString &title, double duration, double elapsed, const QImage &artwork = {})
    {
        QVariantMap info { { NowPlayingInfoCenter::mediaItemPropertyTitle, title },
            { NowPlayingInfoCenter::mediaItemPropertyPlaybackDuration, duration },
            { NowPlayingInfoCenter::nowPlayingInfoPropertyElapsedPlaybackTime, elapsed },
            { NowPlayingInfoCenter::nowPlayingInfoPropertyPlaybackRate, 1.0 } };
        if (!artwork.isNull())
            info.insert(NowPlayingInfoCenter::mediaItemPropertyArtwork, artwork);
        NowPlayingInfoCenter::shared().setNowPlayingInfo(info);
    }

    // playerctl is aimed at the bus name the service actually got, which may be an instance name.
    test::PlayerctlResult run(const QStringList &arguments) { return playerctl(service().busName(), arguments); }

    std::vector<RemoteCommandCenter::Token> m_tokens;
    std::vector<RemoteCommandEvent> m_events;
};

// With a process id of 1234, the expected name is serviceName followed by .instance1234.
TEST_F(MprisServiceTest, TakesAnInstanceNameWhileTheSharedOneIsTaken)
{
    // The test program holds the shared name itself (PlayerctlClient.cpp), as an app already running would.
    EXPECT_EQ(service().busName(),
        MprisService::serviceName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid()));
}

TEST_F(MprisServiceTest, ClientCommandsBecomeRemoteCommands)
{
    struct Row
    {
        QStringList arguments;
        Kind kind;
        double position; // for position changes
    };
    // Worked from the fixture's 4 s of 10 s: 2+ gives 6 s, 9- would give -5 s and is held at 0,
    // and 30+ would give 34 s, past the end.
    const Row rows[] = {
        { { QStringLiteral("play") }, Kind::play, 0 },
        { { QStringLiteral("pause") }, Kind::pause, 0 },
        { { QStringLiteral("play-pause") }, Kind::togglePlayPause, 0 },
        { { QStringLiteral("next") }, Kind::nextTrack, 0 },
        { { QStringLiteral("previous") }, Kind::previousTrack, 0 },
        // There is no stopped state: stopping pauses.
        { { QStringLiteral("stop") }, Kind::pause, 0 },
        { { QStringLiteral("position"), QStringLiteral("7.5") }, Kind::changePlaybackPosition, 7.5 },
        // Relative seeks start from the elapsed time (paused at 4 s).
        { { QStringLiteral("position"), QStringLiteral("2+") }, Kind::changePlaybackPosition, 6.0 },
        { { QStringLiteral("position"), QStringLiteral("9-") }, Kind::changePlaybackPosition, 0.0 },
        // Past the end goes to the next track.
        { { QStringLiteral("position"), QStringLiteral("30+") }, Kind::nextTrack, 0 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.arguments.join(QLatin1Char(' ')).toStdString());
        // Events are cleared for each row and exactly one is required, so a command that fired
        // twice, or also fired another kind, fails its row.
        m_events.clear();
        const auto result = run(row.arguments);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 0);
        ASSERT_EQ(m_events.size(), 1u);
        EXPECT_EQ(m_events[0].kind, row.kind);
        if (row.kind == Kind::changePlaybackPosition) {
            // Only position changes carry a meaningful time; the other rows hold 0 there and are
            // not compared.
            EXPECT_NEAR(m_events[0].positionTime, row.position, 1e-6);
        }
    }
}

// Offsets are in microseconds, as MPRIS Seek uses: 5,000,000 from 4 s lands at 9 s, while
// 6,000,000 reaches 10 s, the whole length, and so asks for the next track.
TEST_F(MprisServiceTest, SeekOffsetsSaturate)
{
    // Paused at 4 s of 10 s. Offsets at the ends of the range neither overflow nor wrap around.
    struct Row
    {
        qlonglong offset;
        Kind kind;
        double position;
    };
    const Row rows[] = {
        { std::numeric_limits<qlonglong>::max(), Kind::nextTrack, 0 },
        { std::numeric_limits<qlonglong>::min(), Kind::changePlaybackPosition, 0.0 },
        // To the end exactly is past it, as far as the next track is concerned.
        { 6'000'000, Kind::nextTrack, 0 },
        { 5'000'000, Kind::changePlaybackPosition, 9.0 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.offset);
        m_events.clear();
        QDBusMessage call = QDBusMessage::createMethodCall(service().busName(), MprisService::objectPath,
            QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Seek"));
        // Streaming a qlonglong sends a 64-bit signed integer, the type Seek takes.
        call << row.offset;
        // Asynchronously, so that this process's event loop can answer it.
        const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
        // Waiting spins this process's event loop, which lets the service handle the call and send
        // its reply.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 10'000));
        EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
        ASSERT_EQ(m_events.size(), 1u);
        EXPECT_EQ(m_events[0].kind, row.kind);
        if (row.kind == Kind::changePlaybackPosition) {
            EXPECT_NEAR(m_events[0].positionTime, row.position, 1e-6);
        }
    }
}

// An absolute position of 11 s lies past the 10 s track; unlike a relative seek past the end, it
// produces no event at all, not even a next track.
TEST_F(MprisServiceTest, PositionsOutsideTheTrackAreIgnored)
{
    m_events.clear();
    EXPECT_TRUE(run({ QStringLiteral("position"), QStringLiteral("11") }).finished);
    EXPECT_TRUE(m_events.empty());
}

TEST_F(MprisServiceTest, MetadataStatusAndPositionReadBack)
{
    QImage artwork(24, 16, QImage::Format_RGB32);
    artwork.fill(Qt::blue);
    // The title holds non-ASCII characters, to check that they pass through the bus and
    // playerctl's output unchanged.
    NowPlayingInfoCenter::shared().setNowPlayingInfo({
        { NowPlayingInfoCenter::mediaItemPropertyTitle, QStringLiteral("Süd – Tone") },
        { NowPlayingInfoCenter::mediaItemPropertyArtist, QStringLiteral("An Artist") },
        { NowPlayingInfoCenter::mediaItemPropertyAlbumTitle, QStringLiteral("An Album") },
        { NowPlayingInfoCenter::mediaItemPropertyArtwork, artwork },
        { NowPlayingInfoCenter::mediaItemPropertyPlaybackDuration, 125.25 },
        { NowPlayingInfoCenter::nowPlayingInfoPropertyElapsedPlaybackTime, 61.0 },
        { NowPlayingInfoCenter::nowPlayingInfoPropertyPlaybackRate, 1.0 },
    });
    ASSERT_TRUE(waitForArtwork());

    const auto metadata = run({ QStringLiteral("metadata"), QStringLiteral("--format"),
        QStringLiteral("{{title}}|{{artist}}|{{album}}|{{mpris:length}}|{{mpris:artUrl}}") });
    ASSERT_TRUE(metadata.finished);
    // None of the values contains '|', so splitting on it gives exactly the five requested fields.
    const QStringList fields = metadata.output.split(QLatin1Char('|'));
    ASSERT_EQ(fields.size(), 5) << metadata.output.toStdString();
    EXPECT_EQ(fields[0], QStringLiteral("Süd – Tone"));
    EXPECT_EQ(fields[1], QStringLiteral("An Artist"));
    EXPECT_EQ(fields[2], QStringLiteral("An Album"));
    // mpris:length is in microseconds: 125.25 s * 1,000,000 = 125250000.
    EXPECT_EQ(fields[3], QStringLiteral("125250000"));
    const QUrl artUrl(fields[4]);
    ASSERT_TRUE(artUrl.isLocalFile());
    // The picture is written under the app's temporary directory and read back at its original
    // 24x16 size.
    EXPECT_TRUE(artUrl.toLocalFile().startsWith(StandardFolders::temporaryDirectory()));
    EXPECT_EQ(QImage(artUrl.toLocalFile()).size(), artwork.size());

    // Paused, the position stays where the information put it.
    EXPECT_EQ(run({ QStringLiteral("status") }).output, QStringLiteral("Paused"));
    EXPECT_EQ(run({ QStringLiteral("position") }).output.toDouble(), 61.0);

    NowPlayingInfoCenter::shared().setPlaybackState(State::playing);
    EXPECT_EQ(run({ QStringLiteral("status") }).output, QStringLiteral("Playing"));
    // While playing, the reported position runs on from the 61 s that was set, so it is only
    // checked as not less.
    EXPECT_GE(run({ QStringLiteral("position") }).output.toDouble(), 61.0);
    NowPlayingInfoCenter::shared().setPlaybackState(State::unknown);
    // Unknown is reported as Stopped, the MPRIS status used for it.
    EXPECT_EQ(run({ QStringLiteral("status") }).output, QStringLiteral("Stopped"));

    // Without artwork the file goes away with the URL.
    setInfo(QStringLiteral("No picture"), 3.0, 0.0);
    // artUrl is still the earlier URL, so this checks that the earlier file was deleted, not just
    // dropped from the metadata.
    EXPECT_FALSE(QFile::exists(artUrl.toLocalFile()));
    EXPECT_EQ(run({ QStringLiteral("metadata"), QStringLiteral("mpris:artUrl") }).output, QString());
}

// A play of an item is one track while what describes it fills in (its title read, its length
// learned): a client's SetPosition aimed at it lands after the change. A new play, even of the same
// song, is a new track, and a SetPosition aimed at the one before goes nowhere.
TEST_F(MprisServiceTest, APlayOfAnItemIsOneTrackWhileItsInformationFillsIn)
{
    // Sets a now-playing item with the given persistent id and title at 1 s, adds a duration only
    // when it is positive, and returns the track id the service then announces.
    const auto setItem = [](quint64 item, const QString &title, double duration) {
        QVariantMap info { { NowPlayingInfoCenter::mediaItemPropertyPersistentID, item },
            { NowPlayingInfoCenter::mediaItemPropertyTitle, title },
            { NowPlayingInfoCenter::nowPlayingInfoPropertyElapsedPlaybackTime, 1.0 },
            { NowPlayingInfoCenter::nowPlayingInfoPropertyPlaybackRate, 1.0 } };
        if (duration > 0)
            info.insert(NowPlayingInfoCenter::mediaItemPropertyPlaybackDuration, duration);
        NowPlayingInfoCenter::shared().setNowPlayingInfo(info);
        return service().trackId();
    };
    // Sends SetPosition to 2 s, which lies inside the 9.5 s length, aimed at the given track id,
    // and reports whether exactly one position change came of it.
    const auto setPosition = [this](const QString &track) {
        m_events.clear();
        QDBusMessage call = QDBusMessage::createMethodCall(service().busName(), MprisService::objectPath,
            QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("SetPosition"));
        call << QVariant::fromValue(QDBusObjectPath(track)) << qlonglong(2'000'000);
        // Asynchronously, so that this process's event loop can answer it.
        const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 10'000));
        return m_events.size() == 1 && m_events[0].kind == Kind::changePlaybackPosition;
    };

    // Item 7 is first seen without a length, then with a changed title, a length and a corrected
    // length; all four must keep the one track id.
    const QString named = setItem(7, QStringLiteral("song"), 0);
    EXPECT_EQ(setItem(7, QStringLiteral("Song"), 0), named) << "its title read";
    EXPECT_EQ(setItem(7, QStringLiteral("Song"), 10.0), named) << "its length learned";
    EXPECT_EQ(setItem(7, QStringLiteral("Song"), 9.5), named) << "its length corrected";
    EXPECT_TRUE(setPosition(named)) << "a SetPosition aimed at it went nowhere";
    // A different persistent id with the same title and length is a new play, so it gets a new id,
    // and the old id stops taking SetPosition.
    const QString again = setItem(8, QStringLiteral("Song"), 9.5);
    EXPECT_NE(again, named) << "the song played again is the same track";
    EXPECT_FALSE(setPosition(named)) << "a SetPosition aimed at the play before landed";
    EXPECT_TRUE(setPosition(again));
}

TEST_F(MprisServiceTest, ArtworkIsWrittenOffTheGuiThreadAndJoinsTheTrackAnnounced)
{
    QImage first(30, 20, QImage::Format_RGB32);
    first.fill(Qt::red);
    QImage second(12, 8, QImage::Format_RGB32);
    second.fill(Qt::green);
    const auto info = [](const QImage &picture) {
        return QVariantMap { { NowPlayingInfoCenter::mediaItemPropertyTitle, QStringLiteral("Pictured") },
            { NowPlayingInfoCenter::mediaItemPropertyArtwork, picture } };
    };
    // The first picture is handed over and replaced before the event loop has run, so its write is
    // either not started yet or already out of date.
    NowPlayingInfoCenter::shared().setNowPlayingInfo(info(first));
    // Nothing is encoded on the way: the track is announced at once, its picture follows.
    EXPECT_FALSE(service().metadata().contains(QStringLiteral("mpris:artUrl")));
    const QString track = service().trackId();
    // Replaced before its file was written, the first picture never shows.
    NowPlayingInfoCenter::shared().setNowPlayingInfo(info(second));
    ASSERT_TRUE(waitForArtwork());
    // Waiting for the global pool lets any write of the first picture finish, and processing
    // events delivers the results queued back to this thread, so the checks that follow see the
    // final state.
    Dispatch::globalPool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(service().trackId(), track);
    const QString path = QUrl(service().metadata().value(QStringLiteral("mpris:artUrl")).toString()).toLocalFile();
    EXPECT_EQ(QImage(path).size(), second.size());
    const QDir folder(StandardFolders::temporaryDirectory());
    // Every artwork file left in the folder must differ from the first picture's 30x20 size.
    for (const QString &name : folder.entryList({ QStringLiteral("nowplaying-artwork-*") }, QDir::Files))
        EXPECT_NE(QImage(folder.filePath(name)).size(), first.size()) << "the first picture's file went";

    // The same picture again is not written again.
    NowPlayingInfoCenter::shared().setNowPlayingInfo(info(second));
    EXPECT_EQ(QUrl(service().metadata().value(QStringLiteral("mpris:artUrl")).toString()).toLocalFile(), path);
}

TEST_F(MprisServiceTest, ClientsFollowingTheStatusAreTold)
{
    // playerctl --follow prints the status on start and again on each PropertiesChanged.
    QProcess follower;
    // playerctl's -p takes the player's name without the org.mpris.MediaPlayer2. prefix, so that
    // prefix is cut from the bus name.
    const QString player = service().busName().mid(QStringLiteral("org.mpris.MediaPlayer2.").size());
    follower.start(QStringLiteral("playerctl"),
        { QStringLiteral("-p"), player, QStringLiteral("--follow"), QStringLiteral("status") });
    ASSERT_TRUE(follower.waitForStarted(10'000));
    QStringList lines;
    // canReadLine only reports whole lines, so a line still being written stays in the buffer
    // until the next poll.
    const auto readLines = [&] {
        while (follower.canReadLine())
            lines.append(QString::fromUtf8(follower.readLine()).trimmed());
    };
    // The first Paused is what playerctl prints on start, from the state SetUp left.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            readLines();
            return lines.contains(QStringLiteral("Paused"));
        },
        20'000));

    NowPlayingInfoCenter::shared().setPlaybackState(State::playing);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            readLines();
            return lines.contains(QStringLiteral("Playing"));
        },
        20'000));
    // Clearing here keeps the Paused printed at the start from satisfying the wait below.
    lines.clear();
    NowPlayingInfoCenter::shared().setPlaybackState(State::paused);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            readLines();
            return lines.contains(QStringLiteral("Paused"));
        },
        20'000));

    // playerctl --follow never exits on its own, so it is ended here.
    follower.terminate();
    follower.waitForFinished(10'000);
}

TEST_F(MprisServiceTest, ASecondPlayerThatCannotRegisterStillTakesCommands)
{
    // The object path is the shared service's; this one logs the failure and works on without the bus.
    RemoteCommandCenter commands;
    // A separate command center and info center, so this service's targets and state do not touch
    // the shared ones the other tests use.
    NowPlayingInfoCenter nowPlaying;
    MprisService second(commands, nowPlaying);
    EXPECT_FALSE(second.isRegistered());
    int plays = 0;
    commands.addTarget(Kind::play, [&](const RemoteCommandEvent &) {
        ++plays;
        return RemoteCommandHandlerStatus::success;
    });
    EXPECT_EQ(commands.send({ Kind::play, 0 }), RemoteCommandHandlerStatus::success);
    // Pause has no target on this center, so sending it reports commandFailed without reaching the
    // play handler.
    EXPECT_EQ(commands.send({ Kind::pause, 0 }), RemoteCommandHandlerStatus::commandFailed);
    EXPECT_EQ(plays, 1);
    // A fresh info center has had no state set, which reads as Stopped.
    EXPECT_EQ(second.playbackStatus(), QStringLiteral("Stopped"));
}

} // namespace
} // namespace tarnik
