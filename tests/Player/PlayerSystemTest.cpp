// The player end to end: the shared player driven by a real MPRIS client, and a player on Qt
// Multimedia moving through a real queue.

#include "App/AlertPresenting.h"
#include "App/SharedPlayerLink.h"
#include "Import/Metadata.h"
#include "MediaFixtures.h"
#include "Platform/MediaModule.h"
#include "Platform/Mpris/MprisService.h"
#include "Platform/Playback/QtPlaybackBackend.h"
#include "PlayerTestSupport.h"
#include "PlayerctlClient.h"
#include "Support/FakeAlertPresenter.h"
#include "Support/MediaFixtures.h"
#include "Support/PrivateSoundServer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace tarnik {
namespace {

using test::playerctl;

// Fills the now-playing information the way the player view does.
class NowPlayingDelegate : public test::RecordingPlayerDelegate
{
public:
    explicit NowPlayingDelegate(Player &player, NowPlayingInfoCenter &nowPlaying = NowPlayingInfoCenter::shared())
        : m_player(player)
        , m_nowPlaying(nowPlaying)
    {
    }

    void playerShouldRefreshNowPlaying() override
    {
        RecordingPlayerDelegate::playerShouldRefreshNowPlaying();
        const auto metadata = m_player.metadata();
        if (!metadata)
            return;
        QVariantMap info;
        if (metadata->title)
            info.insert(NowPlayingInfoCenter::mediaItemPropertyTitle, *metadata->title);
        if (metadata->artist)
            info.insert(NowPlayingInfoCenter::mediaItemPropertyArtist, *metadata->artist);
        if (metadata->albumName)
            info.insert(NowPlayingInfoCenter::mediaItemPropertyAlbumTitle, *metadata->albumName);
        if (const QImage &art = m_player.retrievedArtwork(); !art.isNull())
            info.insert(NowPlayingInfoCenter::mediaItemPropertyArtwork, art);
        if (m_player.currentItem()) {
            if (const quint64 item = m_player.nowPlayingItem(); item != 0)
                info.insert(NowPlayingInfoCenter::mediaItemPropertyPersistentID, item);
            info.insert(
                NowPlayingInfoCenter::nowPlayingInfoPropertyElapsedPlaybackTime, m_player.currentTime().seconds());
            if (const double seconds = m_player.duration().seconds(); std::isfinite(seconds) && seconds > 0)
                info.insert(NowPlayingInfoCenter::mediaItemPropertyPlaybackDuration, seconds);
        }
        info.insert(NowPlayingInfoCenter::nowPlayingInfoPropertyPlaybackRate, 1.0);
        m_nowPlaying.setNowPlayingInfo(info);
    }

private:
    Player &m_player;
    NowPlayingInfoCenter &m_nowPlaying;
};

QByteArray pngOfSize(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(SharedPlayer, ARealMprisClientDrivesItAndReadsItBack)
{
    FakePlaybackBackend *fake = nullptr;
    PlaybackBackend::setFactory([&fake] {
        auto backend = std::make_unique<FakePlaybackBackend>();
        fake = backend.get();
        return backend;
    });
    Player &player = Player::shared();
    PlaybackBackend::setFactory({});
    ASSERT_EQ(&player.backend(), fake) << "the shared player was made before this test";
    EXPECT_EQ(&Player::shared(), &player);
    const MprisService &service = MprisService::shared();
    ASSERT_TRUE(service.isRegistered());
    const auto run = [&](const QStringList &arguments) { return playerctl(service.busName(), arguments).output; };

    NowPlayingDelegate delegate(player);
    player.setDelegate(&delegate);
    auto entries = test::PlayerRig::entries(3);
    const char *titles[] = { "One", "Two", "Three" };
    for (int i = 0; i < 3; ++i) {
        Metadata metadata(QString::fromLatin1(titles[i]));
        metadata.artist = QStringLiteral("The Artist");
        metadata.albumName = QStringLiteral("The Album");
        metadata.artwork = pngOfSize(10 + i, 10);
        entries[i]->setMetadata(metadata);
    }
    player.setQueue(entries);
    player.play(0);

    EXPECT_EQ(run({ QStringLiteral("status") }), QStringLiteral("Playing"));
    EXPECT_EQ(run({ QStringLiteral("metadata"), QStringLiteral("--format"),
                  QStringLiteral("{{title}}|{{artist}}|{{album}}|{{mpris:length}}") }),
        QStringLiteral("One|The Artist|The Album|10000000"));
    ASSERT_TRUE(
        QTest::qWaitFor([] { return MprisService::shared().metadata().contains(QStringLiteral("mpris:artUrl")); }));
    const QUrl artUrl(run({ QStringLiteral("metadata"), QStringLiteral("mpris:artUrl") }));
    EXPECT_EQ(QImage(artUrl.toLocalFile()).size(), QSize(10, 10));

    run({ QStringLiteral("pause") });
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(run({ QStringLiteral("status") }), QStringLiteral("Paused"));
    run({ QStringLiteral("play") });
    EXPECT_TRUE(player.isPlaying());
    run({ QStringLiteral("play-pause") });
    EXPECT_FALSE(player.isPlaying());
    run({ QStringLiteral("play-pause") });
    EXPECT_TRUE(player.isPlaying());

    run({ QStringLiteral("position"), QStringLiteral("3") });
    EXPECT_EQ(fake->position(), 3'000'000);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_NEAR(run({ QStringLiteral("position") }).toDouble(), 3.0, 0.5);

    run({ QStringLiteral("next") });
    EXPECT_EQ(player.currentIndex(), 1);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(run({ QStringLiteral("metadata"), QStringLiteral("title") }), QStringLiteral("Two"));

    // Paused, skipping keeps it paused, and the controls say so.
    run({ QStringLiteral("pause") });
    run({ QStringLiteral("next") });
    EXPECT_EQ(player.currentIndex(), 2);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(run({ QStringLiteral("status") }), QStringLiteral("Paused"));
    EXPECT_EQ(run({ QStringLiteral("metadata"), QStringLiteral("title") }), QStringLiteral("Three"));
    run({ QStringLiteral("previous") });
    EXPECT_EQ(player.currentIndex(), 1);
    EXPECT_FALSE(player.isPlaying());

    // The app delegate reaches the player's delegate through its link.
    const auto link = Player::makeSharedPlayerLink();
    delegate.calls.clear();
    link->delegatePlayerDidChangeItem();
    link->delegatePlayerShouldRefreshNowPlaying();
    EXPECT_EQ(delegate.calls, QStringList({ QStringLiteral("item"), QStringLiteral("refresh") }));

    // Leave the shared player with nothing to play for the other tests.
    player.setDelegate(nullptr);
    link->delegatePlayerDidChangeItem();
    player.pause();
    player.setQueue(Player::EntryList {});
    player.replaceCurrentItem(nullptr);
}

// What a client of the media controls hears: each PropertiesChanged of the player's MPRIS object
// on the test's bus, as dbus-monitor prints it.
class MprisSignals
{
public:
    struct Change
    {
        bool hasMetadata = false;
        QString title;
        bool hasLength = false;
        bool hasArtwork = false;
        QString status;
        QString trackId;
        qint64 lengthUs = 0;
    };

    MprisSignals()
    {
        m_monitor.start(QStringLiteral("dbus-monitor"),
            { QStringLiteral("--session"),
                QStringLiteral("type='signal',path='%1',member='PropertiesChanged'").arg(MprisService::objectPath) });
    }
    ~MprisSignals()
    {
        m_monitor.kill();
        m_monitor.waitForFinished();
    }

    // The monitor listens (it says so once it is on the bus).
    bool start()
    {
        return m_monitor.waitForStarted(10'000)
            && QTest::qWaitFor([&] { return m_monitor.waitForReadyRead(0) || m_monitor.bytesAvailable() > 0; }, 10'000);
    }

    QList<Change> changes()
    {
        m_monitor.waitForReadyRead(0);
        m_text += QString::fromUtf8(m_monitor.readAll());
        QList<Change> changes;
        const QStringList lines = m_text.split(QLatin1Char('\n'));
        const auto quoted = [](const QString &line) {
            const qsizetype first = line.indexOf(QLatin1Char('"'));
            return line.mid(first + 1, line.lastIndexOf(QLatin1Char('"')) - first - 1);
        };
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString line = lines.at(i).trimmed();
            if (line.startsWith(QStringLiteral("signal ")) && line.contains(QStringLiteral("member=PropertiesChanged")))
                changes.append(Change {});
            if (changes.isEmpty())
                continue;
            Change &change = changes.last();
            if (line == QStringLiteral("string \"Metadata\""))
                change.hasMetadata = true;
            else if (line == QStringLiteral("string \"mpris:length\"") && i + 1 < lines.size()) {
                change.hasLength = true;
                change.lengthUs = lines.at(i + 1).trimmed().section(QLatin1Char(' '), -1).toLongLong();
            } else if (line == QStringLiteral("string \"mpris:trackid\"") && i + 1 < lines.size())
                change.trackId = quoted(lines.at(i + 1));
            else if (line == QStringLiteral("string \"mpris:artUrl\""))
                change.hasArtwork = true;
            else if (line == QStringLiteral("string \"xesam:title\"") && i + 1 < lines.size())
                change.title = quoted(lines.at(i + 1));
            else if (line == QStringLiteral("string \"PlaybackStatus\"") && i + 1 < lines.size())
                change.status = quoted(lines.at(i + 1));
        }
        return changes;
    }

private:
    QProcess m_monitor;
    QString m_text;
};

// Songs with their titles and pictures on the app's engine, one after another in a queue, then
// one tapped again in a new queue (its length not known yet at the tap): the media controls hear
// of each song once, with its title, its length and its picture together, and hear "Playing"
// throughout the queue's changes of song, never "Paused" between two songs.
// A player on the app's engine that tells the desktop's media controls of what it plays, as the
// app's does, starting from controls that know of nothing.
struct PlayerTellingTheMediaControls
{
    test::PlayerRig rig;
    Player player { MediaModule::get().makePlaybackBackend(), environment(rig) };
    NowPlayingDelegate delegate { player };

    PlayerTellingTheMediaControls()
    {
        player.setDelegate(&delegate);
        NowPlayingInfoCenter::shared().setNowPlayingInfo({});
        NowPlayingInfoCenter::shared().setPlaybackState(NowPlayingInfoCenter::PlaybackState::stopped);
    }

    static PlayerEnvironment environment(test::PlayerRig &rig)
    {
        PlayerEnvironment environment;
        environment.audioSession = &rig.audioSession;
        environment.remoteCommands = &rig.remoteCommands;
        environment.nowPlaying = &NowPlayingInfoCenter::shared();
        environment.shouldRepeat = [] { return false; };
        environment.isApplicationActive = [] { return false; };
        environment.showMessage = [](const QString &, const QString &) {};
        return environment;
    }
};

TEST(SharedPlayer, TheMediaControlsHearOfEachSongOnceAndPlayingThroughout)
{
    const MprisService &service = MprisService::shared();
    if (!service.isRegistered())
        GTEST_SKIP() << "the media controls are not on the bus";
    test::MediaFixtures fixtures;
    const QStringList titles { QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three") };
    const QStringList colours { QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue") };
    QStringList songs;
    for (int i = 0; i < titles.size(); ++i) {
        const QString picture = fixtures.folder() + QStringLiteral("/cover%1.png").arg(i);
        const QString song = fixtures.folder() + QStringLiteral("/%1.mp3").arg(titles.at(i));
        ASSERT_TRUE(test::media::makePicture(picture, 64, 64, colours.at(i)));
        ASSERT_TRUE(test::media::makeToneWithCover(
            song, picture, 1.5, { QStringLiteral("-metadata"), QStringLiteral("title=") + titles.at(i) }));
        songs.append(song);
    }
    PlayerTellingTheMediaControls told;
    Player &player = told.player;
    MprisSignals heard;
    ASSERT_TRUE(heard.start());
    const auto queue = [&] {
        Player::EntryList entries;
        for (const QString &song : songs)
            entries.append(test::PlayerRig::entry(song));
        return entries;
    };

    player.setQueue(queue());
    player.play(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentIndex() == 2 && !player.isPlaying(); }, 20'000));
    // A new queue, its song tapped.
    player.setQueue(queue());
    player.play(1, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isPlaying() && player.currentTime().seconds() > 0.5; }, 10'000))
        << "at item " << player.currentIndex() << (player.isPlaying() ? ", playing" : ", paused") << " at "
        << player.currentTime().seconds() << " s";
    player.pause();

    QStringList metadata;
    QStringList statuses;
    const auto tally = [&] {
        metadata.clear();
        statuses.clear();
        for (const MprisSignals::Change &change : heard.changes()) {
            if (change.hasMetadata)
                metadata.append(change.title + (change.hasLength ? QString() : QStringLiteral(" (no length)"))
                    + (change.hasArtwork ? QString() : QStringLiteral(" (no picture)")));
            if (!change.status.isEmpty())
                statuses.append(change.status);
        }
        return statuses.size() >= 4 && metadata.size() >= 4;
    };
    EXPECT_TRUE(QTest::qWaitFor(tally, 5'000)) << metadata.join(QStringLiteral(", ")).toStdString() << "; "
                                               << statuses.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(metadata, QStringList({ titles.at(0), titles.at(1), titles.at(2), titles.at(1) }));
    EXPECT_EQ(statuses,
        QStringList({ QStringLiteral("Playing"), QStringLiteral("Paused"), QStringLiteral("Playing"),
            QStringLiteral("Paused") }));

    player.setDelegate(nullptr);
    NowPlayingInfoCenter::shared().setNowPlayingInfo({});
    NowPlayingInfoCenter::shared().setPlaybackState(NowPlayingInfoCenter::PlaybackState::stopped);
}

// MP3s without a frame table followed by megabytes of junk (bytes of 0xff, as a bad copy pads a
// file: the count looks at each of them, and takes a moment), whose length FFmpeg estimates from
// the file's size at minutes: one tapped, then the queue moving on to the next by itself. The
// media controls hear of each song as one track from its tap to its end, with its length once it
// is counted or none, never the estimate.
TEST(SharedPlayer, EachSongIsOneTrackOfItsOwnLengthOnTheMediaControls)
{
    const MprisService &service = MprisService::shared();
    if (!service.isRegistered())
        GTEST_SKIP() << "the media controls are not on the bus";
    constexpr double kSeconds = 2.0;
    test::MediaFixtures fixtures;
    const QStringList titles { QStringLiteral("Junk One"), QStringLiteral("Junk Two") };
    Player::EntryList entries;
    for (int i = 0; i < titles.size(); ++i) {
        const QString tone = fixtures.tone(QStringLiteral("tone%1.mp3").arg(i),
            { QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k"),
                QStringLiteral("-write_xing"), QStringLiteral("0"), QStringLiteral("-metadata"),
                QStringLiteral("title=") + titles.at(i) },
            kSeconds, 440 + 220 * i);
        ASSERT_FALSE(tone.isEmpty());
        const QString song = fixtures.folder() + QStringLiteral("/junk%1.mp3").arg(i);
        ASSERT_TRUE(
            test::media::writeFile(song, test::media::readFile(tone) + QByteArray(3 * 1024 * 1024, char(0xff))));
        entries.append(test::PlayerRig::entry(song));
    }
    PlayerTellingTheMediaControls told;
    Player &player = told.player;
    MprisSignals heard;
    ASSERT_TRUE(heard.start());

    player.setQueue(entries);
    player.play(0, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentIndex() == 1 && !player.isPlaying(); }, 30'000))
        << "at item " << player.currentIndex();

    // Each title with the tracks and the lengths it was heard with.
    std::map<QString, QSet<QString>> tracks;
    std::map<QString, QStringList> lengths;
    const auto tally = [&] {
        tracks.clear();
        lengths.clear();
        for (const MprisSignals::Change &change : heard.changes()) {
            if (!change.hasMetadata || change.title.isEmpty())
                continue;
            tracks[change.title].insert(change.trackId);
            if (change.hasLength)
                lengths[change.title].append(QString::number(double(change.lengthUs) / 1e6));
        }
        return tracks.size() == 2 && lengths.size() == 2;
    };
    EXPECT_TRUE(QTest::qWaitFor(tally, 5'000));
    for (const QString &title : titles) {
        SCOPED_TRACE(title.toStdString());
        const QStringList ids(tracks[title].begin(), tracks[title].end());
        EXPECT_EQ(ids.size(), 1) << "heard as tracks " << ids.join(QStringLiteral(", ")).toStdString();
        EXPECT_FALSE(lengths[title].isEmpty()) << "its length was never heard";
        for (const QString &length : lengths[title])
            EXPECT_NEAR(length.toDouble(), kSeconds, 0.3)
                << "heard lengths " << lengths[title].join(QStringLiteral(", ")).toStdString();
    }
    EXPECT_TRUE((tracks[titles.at(0)] & tracks[titles.at(1)]).isEmpty()) << "two songs heard as one track";

    player.setDelegate(nullptr);
    NowPlayingInfoCenter::shared().setNowPlayingInfo({});
    NowPlayingInfoCenter::shared().setPlaybackState(NowPlayingInfoCenter::PlaybackState::stopped);
}

// A queue that reaches songs it cannot play (an M4A whose tags name it and claim a long length
// but none of whose packets decodes, then an MP3 of bytes 0xff) skips them: the media controls
// never hear of a refused song, say "Playing" from the first song to the next one that plays,
// with no "Stopped" between, and the next song follows promptly.
TEST(SharedPlayer, TheMediaControlsNeverHearOfASongTheQueueSkips)
{
    const MprisService &service = MprisService::shared();
    if (!service.isRegistered())
        GTEST_SKIP() << "the media controls are not on the bus";
    test::MediaFixtures fixtures;
    const QString first = fixtures.tone(
        QStringLiteral("first.mp3"), { QStringLiteral("-metadata"), QStringLiteral("title=Song One") }, 1.0);
    const QString last = fixtures.tone(
        QStringLiteral("last.mp3"), { QStringLiteral("-metadata"), QStringLiteral("title=Song Two") }, 1.0, 660);
    const QString sound = fixtures.tone(QStringLiteral("sound.m4a"),
        { QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-metadata"), QStringLiteral("title=Refused") },
        60.0);
    ASSERT_FALSE(first.isEmpty() || last.isEmpty() || sound.isEmpty());
    const QString refused = fixtures.folder() + QStringLiteral("/refused.m4a");
    const QString junk = fixtures.folder() + QStringLiteral("/junk.mp3");
    ASSERT_TRUE(test::media::writeFile(refused, test::media::withNoiseForMediaData(test::media::readFile(sound))));
    ASSERT_TRUE(test::media::writeFile(junk, QByteArray(3 * 1024 * 1024, char(0xff))));

    PlayerTellingTheMediaControls told;
    Player &player = told.player;
    QObject context;
    QElapsedTimer sinceEnd;
    QObject::connect(&player, &PlatformPlayer::itemDidPlayToEndTime, &context, [&] {
        if (!sinceEnd.isValid())
            sinceEnd.start();
    });
    MprisSignals heard;
    ASSERT_TRUE(heard.start());

    player.setQueue(Player::EntryList { test::PlayerRig::entry(first), test::PlayerRig::entry(refused),
        test::PlayerRig::entry(junk), test::PlayerRig::entry(last) });
    player.play(0, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentIndex() == 3 && player.isPlaying(); }, 30'000))
        << "at item " << player.currentIndex();
    const qint64 skipped = sinceEnd.elapsed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentIndex() == 3 && !player.isPlaying(); }, 30'000));

    QStringList titles;
    QStringList statuses;
    const auto tally = [&] {
        titles.clear();
        statuses.clear();
        for (const MprisSignals::Change &change : heard.changes()) {
            if (change.hasMetadata && (titles.isEmpty() || titles.last() != change.title))
                titles.append(change.title);
            if (!change.status.isEmpty())
                statuses.append(change.status);
        }
        return statuses.contains(QStringLiteral("Paused"));
    };
    EXPECT_TRUE(QTest::qWaitFor(tally, 5'000)) << statuses.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(titles.join(QStringLiteral(", ")), QStringLiteral("Song One, Song Two"));
    EXPECT_EQ(statuses.join(QStringLiteral(", ")), QStringLiteral("Playing, Paused"));
    // Both refusals are known within moments of opening, whatever the files claim (the bound is
    // for a busy machine).
    EXPECT_LT(skipped, 5'000);

    player.setDelegate(nullptr);
    NowPlayingInfoCenter::shared().setNowPlayingInfo({});
    NowPlayingInfoCenter::shared().setPlaybackState(NowPlayingInfoCenter::PlaybackState::stopped);
}

// Runs in a child process of this test program whose session bus cannot be reached.
TEST(SharedPlayer, PlaysOnWithoutASessionBus)
{
    if (qEnvironmentVariableIsSet("TARNIK_TEST_WITHOUT_BUS")) {
        PlaybackBackend::setFactory([] { return std::make_unique<FakePlaybackBackend>(); });
        Player &player = Player::shared();
        EXPECT_FALSE(MprisService::shared().isRegistered());
        player.setQueue(test::PlayerRig::entries(2));
        player.play(0);
        EXPECT_TRUE(player.isPlaying());
        player.next();
        EXPECT_EQ(player.currentIndex(), 1);
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARNIK_TEST_WITHOUT_BUS"), QStringLiteral("1"));
    environment.insert(
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/tarnik-test-bus"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=SharedPlayer.PlaysOnWithoutASessionBus") });
    ASSERT_TRUE(child.waitForFinished(60'000));
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString() << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Media controls are off"))) << errors.toStdString();
}

TEST(PlayerOnQtMultimedia, MovesThroughARealQueueAndRepeats)
{
    test::MediaFixtures fixtures;
    const QString first = fixtures.file(test::MediaFixtures::Kind::mp3, 1.0);
    const QString last = fixtures.file(test::MediaFixtures::Kind::ogg, 1.0);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(last.isEmpty());

    AudioSession session;
    RemoteCommandCenter commands;
    NowPlayingInfoCenter nowPlaying;
    bool repeat = false;
    PlayerEnvironment environment;
    environment.audioSession = &session;
    environment.remoteCommands = &commands;
    environment.nowPlaying = &nowPlaying;
    environment.shouldRepeat = [&] { return repeat; };
    environment.isApplicationActive = [] { return false; };
    Player player(std::make_unique<QtPlaybackBackend>(), environment);
    test::RecordingPlayerDelegate delegate;
    player.setDelegate(&delegate);
    int ends = 0;
    QObject::connect(&player, &PlatformPlayer::itemDidPlayToEndTime, [&] { ++ends; });

    player.setQueue(Player::EntryList { test::PlayerRig::entry(first), test::PlayerRig::entry(last) });
    player.play(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentIndex() == 1; }, 15'000)) << "the end did not advance";
    EXPECT_TRUE(player.isPlaying());

    // The end of the last item rewinds it and pauses.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 2 && !player.isPlaying(); }, 15'000));
    const QString pausedMarker
        = QStringLiteral("marker ") + player.currentEntry()->identifier() + QStringLiteral(" paused");
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.calls.contains(pausedMarker); }, 15'000));
    EXPECT_EQ(player.currentIndex(), 1);
    EXPECT_LT(player.currentTime().seconds(), 0.1);
    EXPECT_EQ(nowPlaying.playbackState(), NowPlayingInfoCenter::PlaybackState::paused);
    EXPECT_FALSE(delegate.calls.filter(QStringLiteral("time ")).isEmpty()) << "no time updates";

    // With repeat on, the end plays the same item again from its start.
    repeat = true;
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 3; }, 15'000));
    EXPECT_EQ(player.currentIndex(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.isPlaying() && player.currentTime().seconds() > 0.3; }, 15'000))
        << "the repeated item did not play";
    player.pause();
}

TEST(PlayerOnQtMultimedia, ASeekAnywherePlaysOnFromThereOrEndsAndMovesOn)
{
    // Thirty seeks while playing, one in each item of a queue, at places drawn with a fixed seed:
    // anywhere, into the last second, to the end and past it. Each one plays on from where it went
    // (the media controls count from there too), and the item still ends and the next one starts.
    test::MediaFixtures fixtures;
    const QStringList songs { fixtures.file(test::MediaFixtures::Kind::mp3, 3.0),
        fixtures.file(test::MediaFixtures::Kind::ogg, 3.0) };
    ASSERT_FALSE(songs[0].isEmpty());
    ASSERT_FALSE(songs[1].isEmpty());
    constexpr int kSeeks = 30;
    Player::EntryList queue;
    for (int i = 0; i <= kSeeks; ++i)
        queue.append(test::PlayerRig::entry(songs[i % 2]));

    AudioSession session;
    RemoteCommandCenter commands;
    NowPlayingInfoCenter nowPlaying;
    PlayerEnvironment environment;
    environment.audioSession = &session;
    environment.remoteCommands = &commands;
    environment.nowPlaying = &nowPlaying;
    environment.shouldRepeat = [] { return false; };
    environment.isApplicationActive = [] { return false; };
    Player player(std::make_unique<QtPlaybackBackend>(), environment);
    int jumps = 0;
    QObject::connect(&nowPlaying, &NowPlayingInfoCenter::elapsedTimeJumped, [&] { ++jumps; });
    player.setQueue(queue);

    // For a failure's message: when the player reported each item's position (on this thread, as
    // it plays) and when the test looked, to tell a player that stood still from a wait that did
    // not get to look.
    struct Reports
    {
        qint64 firstMs = -1;
        qint64 lastMs = -1;
        double furthest = 0.0;
    };
    std::map<int, Reports> reports;
    QElapsedTimer clock;
    clock.start();
    player.addPeriodicTimeObserver(MediaTime::fromSeconds(0.1), [&](const MediaTime &time) {
        Reports &item = reports[player.currentIndex()];
        if (item.firstMs < 0)
            item.firstMs = clock.elapsed();
        item.lastMs = clock.elapsed();
        item.furthest = std::max(item.furthest, time.seconds());
    });
    qint64 lookedMs = 0;
    qint64 longestGapMs = 0;
    const auto look = [&] {
        const qint64 now = clock.elapsed();
        longestGapMs = std::max(longestGapMs, now - lookedMs);
        lookedMs = now;
    };
    const auto history = [&](int from) {
        std::string text = "at " + std::to_string(clock.elapsed()) + " ms; the test looked last at "
            + std::to_string(lookedMs) + " ms, at most " + std::to_string(longestGapMs) + " ms apart";
        for (auto it = reports.lower_bound(from - 1); it != reports.end(); ++it)
            text += "; item " + std::to_string(it->first) + " reported from " + std::to_string(it->second.firstMs)
                + " to " + std::to_string(it->second.lastMs) + " ms, up to " + std::to_string(it->second.furthest)
                + " s";
        return text;
    };
    player.play(0);

    enum class Where { anywhere, lastSecond, end, pastEnd };
    std::mt19937 random(43);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < kSeeks; ++round) {
        const auto where = static_cast<Where>(round % 4);
        const double leadIn = 0.2 + 0.8 * unit(random);
        longestGapMs = 0;
        lookedMs = clock.elapsed();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                look();
                return player.currentIndex() == round && player.isPlaying() && player.currentTime().seconds() >= leadIn;
            },
            15'000))
            << "item " << round << " did not play: at item " << player.currentIndex() << ", "
            << (player.isPlaying() ? "playing" : "paused") << " at " << player.currentTime().seconds() << " s of "
            << player.duration().seconds() << " s (" << history(round) << ")";
        const double duration = player.duration().seconds();
        ASSERT_GT(duration, 2.5);
        double target = 0.0;
        switch (where) {
        case Where::anywhere:
            target = (duration - 1.0) * unit(random);
            break;
        case Where::lastSecond:
            target = duration - 1.0 + unit(random);
            break;
        case Where::end:
            target = duration;
            break;
        case Where::pastEnd:
            target = duration + 5.0 * unit(random);
            break;
        }
        SCOPED_TRACE("item " + std::to_string(round) + ": from " + std::to_string(player.currentTime().seconds())
            + " s to " + std::to_string(target) + " s");
        const int jumpsBefore = jumps;
        player.seek(MediaTime::fromSeconds(target));
        ASSERT_TRUE(QTest::qWaitFor([&] { return jumps > jumpsBefore || player.currentIndex() > round; }, 5'000))
            << "the seek was not reported (" << history(round) << ")";
        if (target < duration - 1.0) {
            // Still on the item: it plays on from the target, and the controls say so.
            ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentTime().seconds() > target + 0.3; }, 10'000))
                << "it did not play on from the target (" << history(round) << ")";
            EXPECT_LT(player.currentTime().seconds(), target + 2.0);
            // (A loaded machine may hold the sound back a moment after the move; the controls
            // catch up with the next report of the position.)
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return std::abs(nowPlaying.currentElapsedTime() - player.currentTime().seconds()) < 0.5; },
                2'000))
                << "the controls say " << nowPlaying.currentElapsedTime() << " s where the player is at "
                << player.currentTime().seconds() << " s";
        }
    }
    // The last seek's item ended too, and the next one plays.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return player.currentIndex() == kSeeks && player.isPlaying() && player.currentTime().seconds() > 0.2; },
        15'000))
        << history(kSeeks);
    player.pause();
}

// GStreamer's sound output keeps one server connection for the whole process, to the server its
// environment named at its start: a pipeline played earlier in this program would hand its
// connection, to the suite's server, to the test's. So a test about the sound server runs again in
// a child process of this program, whose every pipeline plays on the test's own server, named in
// its environment from its start (TARNIK_TEST_OWN_SOUND_SERVER holds its folder).
void runInAChildWithItsOwnSoundServer(int timeoutMs)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARNIK_TEST_OWN_SOUND_SERVER"), folder.path());
    environment.insert(
        QStringLiteral("PULSE_SERVER"), QString::fromUtf8(test::PrivateSoundServer::serverIn(folder.path())));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=%1.%2")
                .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name())) });
    ASSERT_TRUE(child.waitForFinished(timeoutMs));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}

// The sound server ends while a video plays and is started again: meanwhile the player says once
// that the video cannot be played and does not claim to play it; played again, it is heard.
// Disabled: on the shared test machine it passed four runs in a row and then failed in every run,
// already at hearing the first play on the private server's sink, before the restart. So what it
// measures there (where the pipeline's sound goes, or what the monitor records) is not yet
// understood well enough for it to guard the suite. Run it with --gtest_also_run_disabled_tests.
TEST(PlayerOnQtMultimedia, DISABLED_AVideoWhoseSoundServerRestartsStopsSaysSoOnceAndIsHeardWhenPlayedAgain)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
        GTEST_SKIP() << "no pulseaudio daemon installed";
    if (!qEnvironmentVariableIsSet("TARNIK_TEST_OWN_SOUND_SERVER")) {
        runInAChildWithItsOwnSoundServer(120'000);
        return;
    }
    test::PrivateSoundServer server(qEnvironmentVariable("TARNIK_TEST_OWN_SOUND_SERVER"));
    ASSERT_TRUE(server.start());
    ASSERT_EQ(qgetenv("PULSE_SERVER"), server.server());
    test::MediaFixtures fixtures;
    const QString video = fixtures.file(test::MediaFixtures::Kind::mp4, 8.0);
    ASSERT_FALSE(video.isEmpty());

    test::PlayerRig rig;
    Player player(std::make_unique<QtPlaybackBackend>(), [&] {
        PlayerEnvironment environment;
        environment.audioSession = &rig.audioSession;
        environment.remoteCommands = &rig.remoteCommands;
        environment.nowPlaying = &rig.nowPlaying;
        environment.shouldRepeat = [] { return false; };
        environment.isApplicationActive = [] { return false; };
        environment.showMessage = [&](const QString &title, const QString &message) {
            rig.messages.append(title + QStringLiteral(": ") + message);
        };
        return environment;
    }());
    const auto heard = [&](double seconds) {
        double sound = 0;
        return QTest::qWaitFor(
            [&] {
                sound += server.soundSeconds();
                return sound >= seconds;
            },
            10'000);
    };
    player.setQueue(Player::EntryList { test::PlayerRig::entry(video) });
    ASSERT_TRUE(server.listen());
    player.play(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isPlaying() && player.currentTime().seconds() > 0.3; }, 15'000));
    EXPECT_TRUE(heard(0.4));

    server.kill();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.messages.isEmpty(); }, 10'000)) << "the loss was not told";
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.backend().isPlaying()) << "the pipeline runs on without a sound";
    EXPECT_NE(rig.nowPlaying.playbackState(), NowPlayingInfoCenter::PlaybackState::playing);
    const double stoodAt = player.currentTime().seconds();
    EXPECT_LT(stoodAt, 7.0);

    ASSERT_TRUE(server.start());
    ASSERT_TRUE(server.listen());
    // The user plays it again (a tap on its row).
    player.play(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.isPlaying() && player.currentTime().seconds() > 0.3; }, 15'000));
    EXPECT_TRUE(heard(0.4)) << "played again after the restart, it is not heard";
    EXPECT_EQ(rig.messages.size(), 1) << rig.messages.join(QStringLiteral("; ")).toStdString();
    player.pause();
}

// A video tapped while the sound server is down (it ran when the app started, then ended) is not
// blamed: the player says that no sound output is available, as it does for a song, and does not
// claim to play. Tapped again once the server is back, it plays, and nothing more is said.
TEST(PlayerOnTheAppsEngine, AVideoTappedWhileTheSoundServerIsDownSaysThereIsNoSoundOutput)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
        GTEST_SKIP() << "no pulseaudio daemon installed";
    if (!qEnvironmentVariableIsSet("TARNIK_TEST_OWN_SOUND_SERVER")) {
        runInAChildWithItsOwnSoundServer(180'000);
        return;
    }
    test::PrivateSoundServer server(qEnvironmentVariable("TARNIK_TEST_OWN_SOUND_SERVER"));
    ASSERT_TRUE(server.start());
    ASSERT_EQ(qgetenv("PULSE_SERVER"), server.server());
    test::MediaFixtures fixtures;
    const QString video = fixtures.file(test::MediaFixtures::Kind::mp4, 8.0);
    ASSERT_FALSE(video.isEmpty());

    test::PlayerRig rig;
    Player player(MediaModule::get().makePlaybackBackend(), [&] {
        PlayerEnvironment environment;
        environment.audioSession = &rig.audioSession;
        environment.remoteCommands = &rig.remoteCommands;
        environment.nowPlaying = &rig.nowPlaying;
        environment.shouldRepeat = [] { return false; };
        environment.isApplicationActive = [] { return false; };
        environment.showMessage = [&](const QString &title, const QString &message) {
            rig.messages.append(title + QStringLiteral(": ") + message);
        };
        return environment;
    }());
    // A tap on the video's row, as the browser makes it.
    const auto tap = [&] {
        player.setQueue(Player::EntryList { test::PlayerRig::entry(video) });
        player.play(0, true);
    };
    // The media framework starts while the server runs, as in an app that started with sound.
    MediaModule::get().startMediaFramework();
    server.kill();

    tap();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.messages.isEmpty(); }, 20'000)) << "the tap said nothing";
    EXPECT_EQ(rig.messages,
        QStringList { QStringLiteral("No Sound Output: \u201C") + QFileInfo(video).fileName()
            + QStringLiteral("\u201D was paused: no sound output is available.") });
    EXPECT_FALSE(player.isPlaying());
    EXPECT_NE(rig.nowPlaying.playbackState(), NowPlayingInfoCenter::PlaybackState::playing);

    ASSERT_TRUE(server.start());
    tap();
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.isPlaying() && player.currentTime().seconds() > 0.3; }, 20'000))
        << "tapped again once the server was back, it did not play";
    EXPECT_EQ(rig.messages.size(), 1) << rig.messages.join(QStringLiteral("; ")).toStdString();
    player.pause();
}

// A queue that reaches a file it cannot play (deleted while the one before it played, or one that
// opens and whose decoding ends before it gave any sound) skips it with a notice, no alert, and
// plays on.
TEST(QueueOnTheAppsEngine, AFileItCannotPlayIsSkippedWithANotice)
{
    struct Case
    {
        const char *name;
        const char *fileName;
        bool deleted; // while the first song plays; else it holds no sound
        const char *notice;
    };
    const Case cases[] = {
        { "deleted", "second.mp3", true, "\u201Csecond.mp3\u201D no longer exists and was skipped." },
        { "noisy packets", "second.m4a", false, "\u201Csecond.m4a\u201D cannot be played and was skipped." },
        { "empty data", "second.wav", false, "\u201Csecond.wav\u201D cannot be played and was skipped." },
    };
    test::MediaFixtures fixtures;
    const QString first = fixtures.tone(QStringLiteral("first.mp3"), {}, 1.0);
    const QString third = fixtures.tone(QStringLiteral("third.mp3"), {}, 2.0, 660);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(third.isEmpty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString fileName = QString::fromLatin1(c.fileName);
        const QString second = c.deleted ? fixtures.tone(fileName, {}, 1.0, 550) : fixtures.withoutSound(fileName);
        ASSERT_FALSE(second.isEmpty());

        // The player tells the user through the app's own alert and notice helpers, as in the app.
        auto screens = std::make_shared<tarnik::testing::FakeAlertPresenter>();
        ViewController *tabs = screens->makeScreen(tarnik::testing::FakeAlertPresenter::Kind::tabBar);
        screens->setSelected(tabs, screens->makeScreen());
        screens->setRoot(tabs);
        setAlertPresenter(screens);

        AudioSession session;
        RemoteCommandCenter commands;
        NowPlayingInfoCenter nowPlaying;
        PlayerEnvironment environment;
        environment.audioSession = &session;
        environment.remoteCommands = &commands;
        environment.nowPlaying = &nowPlaying;
        environment.shouldRepeat = [] { return false; };
        environment.isApplicationActive = [] { return false; };
        Player player(MediaModule::get().makePlaybackBackend(), environment);
        player.setQueue(Player::EntryList {
            test::PlayerRig::entry(first), test::PlayerRig::entry(second), test::PlayerRig::entry(third) });
        player.play(0);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return player.isPlaying() && player.currentTime().seconds() > 0.1; }, 10'000));
        if (c.deleted) {
            ASSERT_TRUE(QFile::remove(second));
        }

        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return player.currentIndex() == 2 && player.isPlaying() && player.currentTime().seconds() > 0.3; },
            15'000))
            << "at item " << player.currentIndex() << ", " << (player.isPlaying() ? "playing" : "paused");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screens->notices().isEmpty(); }, 5'000));
        EXPECT_EQ(screens->notices(), QStringList { QString::fromUtf8(c.notice) });
        EXPECT_TRUE(screens->alerts().isEmpty()) << screens->alerts().first().message.toStdString();
        player.pause();
        setAlertPresenter(nullptr);
    }
}

// A queue whose last files were deleted while the one before them played: each is skipped, and
// the queue ends naming none of them, in the player and on the media controls (MPRIS). On the
// way the controls hear of each song once, by its title, never first by its file's name.
TEST(QueueOnTheAppsEngine, AQueueThatEndsOnDeletedFilesNamesNoneOfThem)
{
    test::MediaFixtures fixtures;
    QStringList songs;
    for (const char *name : { "first", "second", "third", "fourth" }) {
        songs.append(fixtures.tone(QLatin1String(name) + QStringLiteral(".mp3"),
            { QStringLiteral("-metadata"), QStringLiteral("title=Song ") + QLatin1String(name) }, 1.0));
        ASSERT_FALSE(songs.last().isEmpty());
    }
    AudioSession session;
    RemoteCommandCenter commands;
    NowPlayingInfoCenter nowPlaying;
    MprisService mpris(commands, nowPlaying);
    PlayerEnvironment environment;
    environment.audioSession = &session;
    environment.remoteCommands = &commands;
    environment.nowPlaying = &nowPlaying;
    environment.shouldRepeat = [] { return false; };
    environment.isApplicationActive = [] { return false; };
    QStringList notices;
    environment.showNotice = [&](const QString &notice) { notices.append(notice); };
    Player player(MediaModule::get().makePlaybackBackend(), environment);
    NowPlayingDelegate delegate(player, nowPlaying);
    player.setDelegate(&delegate);
    Player::EntryList queue;
    for (const QString &song : songs)
        queue.append(test::PlayerRig::entry(song));
    player.setQueue(queue);

    // Every title the controls were given, in order, each time their metadata changed.
    QStringList titles;
    QObject context;
    QVariantMap last = mpris.metadata();
    QObject::connect(&nowPlaying, &NowPlayingInfoCenter::nowPlayingInfoChanged, &context, [&] {
        const QVariantMap metadata = mpris.metadata();
        if (metadata == last)
            return;
        last = metadata;
        titles.append(metadata.value(QStringLiteral("xesam:title")).toString());
    });

    player.play(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isPlaying() && player.currentTime().seconds() > 0.1; }, 10'000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return player.currentIndex() == 1 && player.currentTime().seconds() > 0.2; }, 10'000));
    ASSERT_TRUE(QFile::remove(songs.at(2)));
    ASSERT_TRUE(QFile::remove(songs.at(3)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices.size() == 2 && !player.isPlaying(); }, 10'000))
        << notices.join(QStringLiteral("; ")).toStdString();

    EXPECT_EQ(player.currentEntry(), nullptr) << "it names " << player.currentEntry()->name().toStdString();
    EXPECT_FALSE(mpris.metadata().contains(QStringLiteral("xesam:title")))
        << mpris.metadata().value(QStringLiteral("xesam:title")).toString().toStdString();
    EXPECT_NE(mpris.playbackStatus(), QStringLiteral("Playing"));
    // Each song by its title, once; the same title again only with a length learned.
    titles.removeAll(QString());
    titles.removeDuplicates();
    EXPECT_EQ(titles.join(QStringLiteral("; ")), QStringLiteral("Song first; Song second"));
}

} // namespace
} // namespace tarnik
