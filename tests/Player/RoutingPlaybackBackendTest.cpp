// The shared player on the engine the app gives it, with songs in every format the app lists as a
// song, played through the null sink and heard from its monitor.

#include "Platform/MediaModule.h"
#include "Platform/Mpris/MprisService.h"
#include "Player/PlayerView.h"

#include "MediaFixtures.h"
#include "PlayerTestSupport.h"
#include "Support/EventLoopGaps.h"
#include "Support/MediaFixtures.h"
#include "Support/MediaTagFixtures.h"
#include "Support/PrivateSoundServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace tarnik {
namespace {

// What the null sink plays, recorded from its monitor as mono 16-bit samples.
class SinkMonitor
{
public:
    static constexpr int kRate = 8000;

    // The test server's null sink, or `sink` of the server at `server` (a PulseAudio address).
    explicit SinkMonitor(const QString &server = {}, const QString &sink = QStringLiteral("null"))
    {
        m_process.start(QStringLiteral("parec"),
            QStringList(server.isEmpty() ? QStringList() : QStringList { QStringLiteral("--server=") + server })
                + QStringList { QStringLiteral("--device=") + sink + QStringLiteral(".monitor"),
                    QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                    QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--latency-msec=20"),
                    QStringLiteral("--verbose") });
        // The recording begins once the server made its stream, which on a busy machine may come
        // a second after the start: sound played before then would go unheard.
        QByteArray said;
        const bool recording = QTest::qWaitFor(
            [&] {
                said += m_process.readAllStandardError();
                return said.contains("Stream successfully created") || m_process.state() == QProcess::NotRunning;
            },
            15'000);
        if (!recording || m_process.state() == QProcess::NotRunning)
            ADD_FAILURE() << "the sink's monitor never started recording: " << said.constData();
    }

    ~SinkMonitor()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    // Drops what was recorded so far.
    void restart()
    {
        m_process.waitForReadyRead(0);
        m_process.readAll();
        m_sound = 0;
    }

    // Whether the monitor delivered at least this many seconds of sound since the start (or the
    // restart), within a second: a busy machine may hand the recording over late.
    bool heard(double seconds)
    {
        return QTest::qWaitFor(
            [&] {
                m_sound += soundSeconds();
                return m_sound >= seconds;
            },
            1'000);
    }

    // The seconds of sound recorded since the last call: 50 ms stretches louder than a quiet hum.
    double soundSeconds()
    {
        m_process.waitForReadyRead(0);
        const QByteArray data = m_process.readAll();
        const auto *samples = reinterpret_cast<const qint16 *>(data.constData());
        const qsizetype count = data.size() / qsizetype(sizeof(qint16));
        constexpr qsizetype kWindow = kRate / 20;
        int loud = 0;
        for (qsizetype start = 0; start + kWindow <= count; start += kWindow) {
            double sum = 0;
            for (qsizetype i = start; i < start + kWindow; ++i)
                sum += double(samples[i]) * samples[i];
            if (std::sqrt(sum / kWindow) / 32768.0 > 0.02)
                ++loud;
        }
        return loud * 0.05;
    }

    // Reads what the monitor delivered into samples(), noting when each part arrived.
    void collect(qint64 nowMs)
    {
        m_process.waitForReadyRead(0);
        const QByteArray data = m_process.readAll();
        const auto *samples = reinterpret_cast<const qint16 *>(data.constData());
        m_samples.insert(m_samples.end(), samples, samples + data.size() / qsizetype(sizeof(qint16)));
        if (!data.isEmpty())
            m_arrivals.push_back({ qint64(m_samples.size()), nowMs });
    }

    const std::vector<qint16> &samples() const { return m_samples; }

    // When the sample at index was played, in the clock's milliseconds: it arrived with its part,
    // a part's last sample being the one played last.
    double playedAtMs(qint64 index) const
    {
        for (const auto &[count, ms] : m_arrivals) {
            if (index < count)
                return double(ms) - double(count - index) * 1000.0 / kRate;
        }
        return -1;
    }

    // The pitch of the samples from index on, over a window, from their zero crossings.
    double pitchAt(qint64 index, qint64 window) const
    {
        int crossings = 0;
        for (qint64 i = index + 1; i < index + window && i < qint64(m_samples.size()); ++i)
            crossings += (m_samples[size_t(i - 1)] < 0) != (m_samples[size_t(i)] < 0);
        return crossings / 2.0 / (double(window) / kRate);
    }

    // How long the recording held the pitch, loud: 50 ms windows, one each 10 ms.
    double secondsAtPitch(double hz) const
    {
        constexpr qint64 kWindow = kRate / 20;
        constexpr qint64 kStride = kRate / 100;
        int count = 0;
        for (qint64 i = 0; i + kWindow <= qint64(m_samples.size()); i += kStride) {
            double sum = 0;
            for (qint64 j = i; j < i + kWindow; ++j)
                sum += double(m_samples[size_t(j)]) * m_samples[size_t(j)];
            if (std::sqrt(sum / kWindow) / 32768.0 > 0.02 && std::abs(pitchAt(i, kWindow) - hz) < hz * 0.06)
                ++count;
        }
        return count > 0 ? (count - 1) * double(kStride) / kRate + double(kWindow) / kRate : 0.0;
    }

private:
    QProcess m_process;
    double m_sound = 0;
    std::vector<qint16> m_samples;
    std::vector<std::pair<qint64, qint64>> m_arrivals;
};

bool runFFmpeg(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        QStringList { QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-y") }
            + arguments);
    return ffmpeg.waitForFinished(60'000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

struct PlayerOnTheAppsEngine
{
    PlayerOnTheAppsEngine()
    {
        PlayerEnvironment environment;
        environment.audioSession = &audioSession;
        environment.remoteCommands = &remoteCommands;
        environment.nowPlaying = &nowPlaying;
        environment.shouldRepeat = [] { return false; };
        environment.isApplicationActive = [] { return false; };
        environment.showMessage = [this](const QString &title, const QString &message) {
            messages.append(title + QStringLiteral(": ") + message);
        };
        player = std::make_unique<Player>(MediaModule::get().makePlaybackBackend(), environment);
        player->setDelegate(&delegate);
    }

    bool waitForTime(double seconds, int timeoutMs = 10'000)
    {
        return QTest::qWaitFor(
            [&] { return player->isPlaying() && player->currentTime().seconds() >= seconds; }, timeoutMs);
    }

    std::string where() const
    {
        return "at item " + std::to_string(player->currentIndex()) + ", " + (player->isPlaying() ? "playing" : "paused")
            + " at " + std::to_string(player->currentTime().seconds()) + " s; messages: "
            + messages.join(QStringLiteral("; ")).toStdString();
    }

    AudioSession audioSession;
    RemoteCommandCenter remoteCommands;
    NowPlayingInfoCenter nowPlaying;
    test::RecordingPlayerDelegate delegate;
    QStringList messages;
    std::unique_ptr<Player> player;
};

struct Format
{
    const char *name;
    const char *fileName;
    QStringList options;
};

// Every kind of song the app lists, as ffmpeg makes them.
const Format kFormats[] = {
    { "WMA", "song.wma", { QStringLiteral("-c:a"), QStringLiteral("wmav2") } },
    { "CAF", "song.caf", {} },
    { "RealAudio", "song.ra", { QStringLiteral("-f"), QStringLiteral("rm"), QStringLiteral("-c:a"), QStringLiteral("ac3") } },
    { "WavPack", "song.wv", { QStringLiteral("-c:a"), QStringLiteral("wavpack") } },
    { "TrueAudio", "song.tta", { QStringLiteral("-c:a"), QStringLiteral("tta") } },
    { "AIFF", "song.aiff", {} },
    { "FLAC", "song.flac", {} },
    { "Ogg", "song.ogg", { QStringLiteral("-c:a"), QStringLiteral("libvorbis") } },
    { "Opus", "song.opus", { QStringLiteral("-c:a"), QStringLiteral("libopus") } },
    { "M4A", "song.m4a", { QStringLiteral("-c:a"), QStringLiteral("aac") } },
    { "MP3", "song.mp3", { QStringLiteral("-c:a"), QStringLiteral("libmp3lame") } },
    { "WAV", "song.wav", {} },
};

class EveryListedFormat : public ::testing::TestWithParam<Format>
{
};

TEST_P(EveryListedFormat, PlaysWithSoundSeeksIntoItsMiddleAndEndsIntoTheNextSong)
{
    const Format &format = GetParam();
    test::MediaFixtures fixtures;
    const QString song = fixtures.tone(QString::fromLatin1(format.fileName), format.options, 4.0);
    const QString next = fixtures.tone(QStringLiteral("next.wav"), {}, 2.0, 660);
    ASSERT_FALSE(song.isEmpty()) << "ffmpeg made no " << format.name;
    ASSERT_FALSE(next.isEmpty());

    PlayerOnTheAppsEngine rig;
    Player &player = *rig.player;
    player.setQueue(Player::EntryList { test::PlayerRig::entry(song), test::PlayerRig::entry(next) });
    SinkMonitor sink;
    player.play(0);
    ASSERT_TRUE(rig.waitForTime(1.4)) << "it did not play: " << rig.where();
    EXPECT_TRUE(sink.heard(1.0)) << "the sink was silent";
    // The media controls count with it.
    EXPECT_NEAR(rig.nowPlaying.currentElapsedTime(), player.currentTime().seconds(), 0.15);
    EXPECT_EQ(rig.nowPlaying.playbackState(), NowPlayingInfoCenter::PlaybackState::playing);

    bool moved = false;
    player.seek(MediaTime::fromSeconds(2.0), [&](bool finished) { moved = finished; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return moved; }, 5'000)) << "the seek did not finish: " << rig.where();
    sink.restart();
    ASSERT_TRUE(rig.waitForTime(2.8)) << "it did not play on after the seek: " << rig.where();
    EXPECT_EQ(player.currentIndex(), 0);
    EXPECT_TRUE(sink.heard(0.5)) << "silent after the seek";
    EXPECT_NEAR(rig.nowPlaying.currentElapsedTime(), player.currentTime().seconds(), 0.15);

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return player.currentIndex() == 1 && player.isPlaying() && player.currentTime().seconds() > 0.2; },
        10'000))
        << "the end did not start the next song: " << rig.where();
    sink.restart();
    ASSERT_TRUE(rig.waitForTime(1.0)) << rig.where();
    EXPECT_TRUE(sink.heard(0.5)) << "the next song was silent";
    EXPECT_TRUE(rig.messages.isEmpty()) << rig.where();
    player.pause();
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryListedFormat, ::testing::ValuesIn(kFormats),
    [](const ::testing::TestParamInfo<Format> &format) { return std::string(format.param.name); });

TEST(PlayerOnTheAppsEngine, AFileThatCannotPlaySaysSoAndTheNextOnePlaysWithSound)
{
    test::MediaFixtures fixtures;
    const QString removed = fixtures.tone(QStringLiteral("removed.mp3"), {}, 2.0);
    const QString good = fixtures.tone(QStringLiteral("good.ogg"), { QStringLiteral("-c:a"), QStringLiteral("libvorbis") }, 3.0);
    const QString garbage = fixtures.folder() + QStringLiteral("/noise.mp3");
    // These open, and their decoding ends before it gave any sound.
    const QString noisyPackets = fixtures.withoutSound(QStringLiteral("noisy packets.m4a"));
    const QString emptyData = fixtures.withoutSound(QStringLiteral("empty data.wav"));
    ASSERT_FALSE(removed.isEmpty());
    ASSERT_FALSE(good.isEmpty());
    ASSERT_FALSE(noisyPackets.isEmpty());
    ASSERT_FALSE(emptyData.isEmpty());
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(64 * 1024, '\x5a'));
    }

    PlayerOnTheAppsEngine rig;
    Player &player = *rig.player;
    const auto goodEntry = test::PlayerRig::entry(good);
    player.setQueue(Player::EntryList { test::PlayerRig::entry(removed), goodEntry, test::PlayerRig::entry(garbage),
        test::PlayerRig::entry(noisyPackets), test::PlayerRig::entry(emptyData) });
    // Removed while it waited in the queue.
    ASSERT_TRUE(QFile::remove(removed));

    for (const int index : { 0, 2, 3, 4 }) {
        SCOPED_TRACE("item " + std::to_string(index));
        const QString name = player.queue()->at(index)->name();
        rig.messages.clear();
        rig.delegate.calls.clear();
        player.play(index);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.messages.isEmpty(); }, 5'000)) << "no message; " << rig.where();
        EXPECT_FALSE(player.isPlaying()) << rig.where();
        // The row's marker rests: the last word the delegate had for the row is "paused".
        const QString marker = QStringLiteral("marker ") + player.queue()->at(index)->identifier();
        const QStringList markers = rig.delegate.calls.filter(marker);
        ASSERT_FALSE(markers.isEmpty());
        EXPECT_EQ(markers.last(), marker + QStringLiteral(" paused"));
        EXPECT_NE(rig.nowPlaying.playbackState(), NowPlayingInfoCenter::PlaybackState::playing);
        ASSERT_EQ(rig.messages.size(), 1) << rig.where();
        // A row listed before its file was deleted says so; a file there that holds no sound cannot be played.
        EXPECT_EQ(rig.messages.first(),
            QStringLiteral("Cannot Play: \u201C") + name
                + (index == 0 ? QStringLiteral("\u201D no longer exists.") : QStringLiteral("\u201D cannot be played.")));

        // The next song plays, with sound.
        SinkMonitor sink;
        player.play(1);
        ASSERT_TRUE(rig.waitForTime(1.0)) << rig.where();
        EXPECT_TRUE(sink.heard(0.7));
        EXPECT_EQ(rig.nowPlaying.playbackState(), NowPlayingInfoCenter::PlaybackState::playing);
        player.pause();
    }
}

TEST(PlayerOnTheAppsEngine, TheMediaControlsPositionIsThatOfTheSoundHeard)
{
    // Over 20 s of a song whose pitch steps up each second, each step heard on the sink is compared
    // with where the media controls (and so MPRIS) said the song was at that moment.
    constexpr double kSeconds = 21.0;
    test::MediaFixtures fixtures;
    const QString song = fixtures.steppedTone(QStringLiteral("steps.wav"), kSeconds);
    ASSERT_FALSE(song.isEmpty());
    PlayerOnTheAppsEngine rig;
    Player &player = *rig.player;
    player.setQueue(Player::EntryList { test::PlayerRig::entry(song) });

    SinkMonitor sink;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<qint64, double>> said; // (ms, the controls' position in seconds)
    player.play(0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const qint64 now = clock.elapsed();
            sink.collect(now);
            if (player.isPlaying())
                said.emplace_back(now, rig.nowPlaying.currentElapsedTime());
            return player.currentTime().seconds() > kSeconds - 0.5 || (!player.isPlaying() && now > 5'000);
        },
        int(kSeconds * 1000) + 10'000))
        << "it did not play to its last second";
    player.pause();
    ASSERT_GT(said.size(), 100u);

    const auto saidAt = [&](double ms) {
        for (size_t i = 1; i < said.size(); ++i) {
            if (said[i].first >= ms) {
                const auto &[ms0, s0] = said[i - 1];
                const auto &[ms1, s1] = said[i];
                return ms1 == ms0 ? s1 : s0 + (s1 - s0) * (ms - double(ms0)) / double(ms1 - ms0);
            }
        }
        return -1.0;
    };
    const auto &samples = sink.samples();
    constexpr qint64 kWindow = SinkMonitor::kRate / 40; // 25 ms
    const auto isPitchOf = [&](qint64 index, int second) {
        return std::abs(sink.pitchAt(index, kWindow) - (300.0 + 100.0 * second)) < 45.0;
    };
    int steps = 0;
    qint64 from = 0;
    for (int second = 1; second < int(kSeconds) - 1; ++second) {
        // The first two stretches in a row at the new pitch (one that mixes both pitches has
        // neither).
        qint64 step = -1;
        for (qint64 i = from; i + 2 * kWindow < qint64(samples.size()); i += kWindow / 5) {
            if (isPitchOf(i, second) && isPitchOf(i + kWindow, second)) {
                step = i;
                break;
            }
        }
        if (step < 0)
            continue;
        from = step;
        ++steps;
        const double heardMs = sink.playedAtMs(step);
        EXPECT_NEAR(saidAt(heardMs), double(second), 0.1) << "at the step into second " << second;
    }
    EXPECT_GE(steps, 15) << "the steps of pitch were not heard";
}

// What a player shows and publishes of its first item while it plays, looked at on each report of
// the engine's position (the last one comes just before the item ends).
struct LengthWatch
{
    explicit LengthWatch(PlayerOnTheAppsEngine &watched)
        : rig(watched)
    {
        QObject::connect(&rig.player->backend(), &PlaybackBackend::positionChanged, &context, [this] { look(); });
    }

    void look()
    {
        Player &player = *rig.player;
        if (player.currentIndex() != 0)
            return;
        const double now = player.currentTime().seconds();
        const MediaTime duration = player.duration();
        furthest = std::max(furthest, now);
        const QString remaining = PlayerView::remainingText(player.currentTime(), duration);
        if (remaining == QStringLiteral("-0:00") && zeroAt < 0)
            zeroAt = now;
        if (remaining != QStringLiteral("-:--") && (remaining.count(QLatin1Char('-')) > 1 || !remaining.startsWith(QLatin1Char('-'))))
            nonsense.append(remaining);
        if (duration.isNumeric() && now > duration.seconds() + 0.3)
            pastLength = true;
        const double elapsed = rig.nowPlaying.currentElapsedTime();
        // The media controls count on with the sound, not stuck at a length the file claimed.
        if (player.isPlaying() && now > 1.0 && std::abs(elapsed - now) > 0.5)
            controlsBehind = true;
        lastLength = duration.seconds();
    }

    double published() const
    {
        return rig.nowPlaying.nowPlayingInfo().value(NowPlayingInfoCenter::mediaItemPropertyPlaybackDuration).toDouble();
    }

    PlayerOnTheAppsEngine &rig;
    QObject context;
    double furthest = 0;
    double lastLength = 0;
    // Where the remaining time first read -0:00.
    double zeroAt = -1;
    bool pastLength = false;
    bool controlsBehind = false;
    QStringList nonsense;
};

// Two Vorbis streams one after the other (2 s of 440 Hz stereo at 44.1 kHz, then 4 s of 880 Hz
// mono at 22.05 kHz), a file that claims the first part's length: both parts are heard at their
// pitch, the time shown and published follows the sound, and the real length is known by the end.
TEST(PlayerOnTheAppsEngine, AChainedOggPlaysEveryPartAndLearnsItsLength)
{
    test::MediaFixtures fixtures;
    const QString first = fixtures.tone(QStringLiteral("first.ogg"),
        { QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("libvorbis") }, 2.0, 440);
    const QString second = fixtures.tone(QStringLiteral("second.ogg"),
        { QStringLiteral("-ar"), QStringLiteral("22050"), QStringLiteral("-ac"), QStringLiteral("1"),
            QStringLiteral("-c:a"), QStringLiteral("libvorbis") },
        4.0, 880);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    const QString chained = fixtures.folder() + QStringLiteral("/chained.ogg");
    ASSERT_TRUE(test::media::writeFile(chained, test::media::readFile(first) + test::media::readFile(second)));

    PlayerOnTheAppsEngine rig;
    Player &player = *rig.player;
    player.setQueue(Player::EntryList { test::PlayerRig::entry(chained) });
    LengthWatch watch(rig);
    SinkMonitor sink;
    QElapsedTimer clock;
    clock.start();
    player.play(0);
    ASSERT_TRUE(rig.waitForTime(0.5)) << rig.where();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            sink.collect(clock.elapsed());
            watch.look();
            return !player.isPlaying();
        },
        20'000))
        << "it did not end: " << rig.where();
    EXPECT_GT(watch.furthest, 5.5) << "the second part did not play";
    EXPECT_FALSE(watch.pastLength) << "the time went past the length shown";
    EXPECT_FALSE(watch.controlsBehind) << "the media controls lost the position";
    EXPECT_TRUE(watch.nonsense.isEmpty()) << watch.nonsense.join(QLatin1Char(' ')).toStdString();
    EXPECT_NEAR(player.duration().seconds(), 6.0, 0.15);
    EXPECT_NEAR(watch.published(), 6.0, 0.15);

    // Both pitches were heard, each for about its part's length.
    const auto &samples = sink.samples();
    constexpr qint64 kWindow = SinkMonitor::kRate / 10;
    double low = 0;
    double high = 0;
    for (qint64 i = 0; i + kWindow <= qint64(samples.size()); i += kWindow) {
        const double pitch = sink.pitchAt(i, kWindow);
        low += std::abs(pitch - 440) < 30 ? 0.1 : 0.0;
        high += std::abs(pitch - 880) < 30 ? 0.1 : 0.0;
    }
    EXPECT_GT(low, 1.5);
    EXPECT_GT(high, 3.0) << "the second part was not heard at its pitch";
}

// RealAudio 14.4 stamps every packet 0 and tells no length: a move from the media controls
// (MPRIS SetPosition) goes where it asks and plays on from there, and the length is known by the end.
TEST(PlayerOnTheAppsEngine, ARealAudioSongMovesWhereTheMediaControlsAsk)
{
    test::MediaFixtures fixtures;
    const QString song = fixtures.tone(QStringLiteral("speech.ra"),
        { QStringLiteral("-ar"), QStringLiteral("8000"), QStringLiteral("-ac"), QStringLiteral("1"),
            QStringLiteral("-c:a"), QStringLiteral("real_144") },
        6.0);
    if (song.isEmpty())
        GTEST_SKIP() << "this ffmpeg has no RealAudio 14.4 encoder";
    PlayerOnTheAppsEngine rig;
    Player &player = *rig.player;
    player.setQueue(Player::EntryList { test::PlayerRig::entry(song) });
    LengthWatch watch(rig);
    SinkMonitor sink;
    player.play(0);
    ASSERT_TRUE(rig.waitForTime(1.0)) << rig.where();
    EXPECT_TRUE(sink.heard(0.5)) << "silent before the move";

    RemoteCommandEvent move;
    move.kind = RemoteCommandEvent::Kind::changePlaybackPosition;
    move.positionTime = 4.0;
    EXPECT_EQ(rig.remoteCommands.send(move), RemoteCommandHandlerStatus::success);
    sink.restart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentTime().seconds() >= 4.6; }, 5'000)) << rig.where();
    EXPECT_TRUE(player.isPlaying()) << rig.where();
    EXPECT_LT(player.currentTime().seconds(), 5.5) << rig.where();
    EXPECT_TRUE(sink.heard(0.3)) << "silent after the move";
    EXPECT_NEAR(rig.nowPlaying.currentElapsedTime(), player.currentTime().seconds(), 0.3);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            watch.look();
            return !player.isPlaying();
        },
        10'000))
        << rig.where();
    EXPECT_GT(watch.furthest, 5.5);
    EXPECT_NEAR(player.duration().seconds(), 6.0, 0.15);
    EXPECT_TRUE(watch.nonsense.isEmpty()) << watch.nonsense.join(QLatin1Char(' ')).toStdString();
}

// An MP3 without a frame table whose middle holds 64 KB of garbage: the length FFmpeg estimates
// from its size (10 s) is longer than its sound (6 s). Its frames counted, the window and the media
// controls show the sound's length from its first moments; the song ends when its sound ends, the
// next one starts, and the remaining time never reads below zero, ending near zero.
TEST(PlayerOnTheAppsEngine, AnMp3WithGarbageEndsWithItsSound)
{
    test::MediaFixtures fixtures;
    const QStringList mp3 { QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
        QStringLiteral("128k"), QStringLiteral("-write_xing"), QStringLiteral("0") };
    const QString first = fixtures.tone(QStringLiteral("first.mp3"), mp3, 3.0, 440);
    const QString second = fixtures.tone(QStringLiteral("second.mp3"), mp3, 3.0, 660);
    const QString next = fixtures.tone(QStringLiteral("next.wav"), {}, 2.0, 550);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    ASSERT_FALSE(next.isEmpty());
    const QString song = fixtures.folder() + QStringLiteral("/garbled.mp3");
    ASSERT_TRUE(test::media::writeFile(
        song, test::media::readFile(first) + test::media::noise(64 * 1024, 7) + test::media::readFile(second)));

    PlayerOnTheAppsEngine rig;
    Player &player = *rig.player;
    player.setQueue(Player::EntryList { test::PlayerRig::entry(song), test::PlayerRig::entry(next) });
    LengthWatch watch(rig);
    player.play(0);
    ASSERT_TRUE(rig.waitForTime(0.5)) << rig.where();
    EXPECT_NEAR(player.duration().seconds(), 6.0, 0.3) << "the length shown is not the sound's";
    EXPECT_NEAR(watch.published(), 6.0, 0.3) << "the length published is not the sound's";
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.currentIndex() == 1; }, 20'000)) << rig.where();
    EXPECT_LT(clock.elapsed(), 7'500) << "it played past its sound";
    const double endedAt = watch.furthest;
    EXPECT_NEAR(endedAt, 6.2, 0.4);
    EXPECT_NEAR(watch.lastLength, endedAt, 0.5) << "the length shown at the end is not the sound's";
    EXPECT_TRUE(watch.nonsense.isEmpty()) << watch.nonsense.join(QLatin1Char(' ')).toStdString();
    player.pause();
}

// An ADTS AAC song whose every seventh frame, the first among them, lies about its length: it
// plays what decodes of it, with sound, and the media controls say it plays.
TEST(PlayerOnTheAppsEngine, ADamagedAdtsSongPlaysWithSound)
{
    test::MediaFixtures fixtures;
    const QString clean = fixtures.tone(QStringLiteral("clean.aac"),
        { QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("aac"),
            QStringLiteral("-q:a"), QStringLiteral("1") },
        6.0);
    ASSERT_FALSE(clean.isEmpty());
    const QString song = fixtures.folder() + QStringLiteral("/damaged.aac");
    ASSERT_TRUE(test::media::writeFile(song, test::media::withDamagedAdtsLengths(test::media::readFile(clean), 7)));

    PlayerOnTheAppsEngine rig;
    Player &player = *rig.player;
    player.setQueue(Player::EntryList { test::PlayerRig::entry(song) });
    SinkMonitor sink;
    player.play(0);
    ASSERT_TRUE(rig.waitForTime(1.0)) << rig.where();
    EXPECT_TRUE(sink.heard(0.7)) << "the sink was silent";
    EXPECT_EQ(rig.nowPlaying.playbackState(), NowPlayingInfoCenter::PlaybackState::playing);
    EXPECT_TRUE(rig.messages.isEmpty()) << rig.where();
    player.pause();
}

// Songs with a long damaged stretch, as a partial download or a bad copy leaves them: an M4A of 29 s
// whose data is zero-filled for 25 s after its first 2 s, one of 27 s whose first 25 s are random
// bytes, and an ADTS stream of 3 s after 2,000 frames of a header alone. Each plays what decodes of
// it, with sound, its time moving over the stretch where the file counts it; the length shown stays
// the file's, and the next song starts once the song's sound ended.
TEST(PlayerOnTheAppsEngine, ASongWithALongDamagedStretchPlaysOnPastIt)
{
    test::MediaFixtures fixtures;
    const QStringList aac { QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("aac"),
        QStringLiteral("-b:a"), QStringLiteral("32k") };
    const QString middle = fixtures.tone(QStringLiteral("middle.m4a"), aac, 29.0);
    const QString start = fixtures.tone(QStringLiteral("start.m4a"), aac, 27.0);
    const QString stream = fixtures.tone(QStringLiteral("stream.aac"), aac, 3.0);
    const QString next = fixtures.tone(QStringLiteral("next.wav"), {}, 2.0, 660);
    ASSERT_FALSE(middle.isEmpty());
    ASSERT_FALSE(start.isEmpty());
    ASSERT_FALSE(stream.isEmpty());
    ASSERT_FALSE(next.isEmpty());
    using test::media::Damage;
    const QByteArray adts = test::media::readFile(stream);
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *fileName;
        double length;
        // Where the sound goes on after the stretch.
        double after;
    } songs[] = {
        { "zeros after 2 s",
            test::media::withDamagedMediaData(test::media::readFile(middle), 2.0 / 29, 27.0 / 29, Damage::zeros),
            "zeros.m4a", 29.0, 27.0 },
        { "noise from the start",
            test::media::withDamagedMediaData(test::media::readFile(start), 0.0, 25.0 / 27, Damage::noise), "noise.m4a",
            27.0, 25.0 },
        { "2,000 headers alone before the stream",
            test::media::withDamagedAdtsLengths(adts.left(7), 1).repeated(2000) + adts, "headers.aac", 3.0, 0.0 },
    };
    for (const auto &[name, bytes, fileName, length, after] : songs) {
        SCOPED_TRACE(name);
        const QString song = fixtures.folder() + QLatin1Char('/') + QLatin1String(fileName);
        ASSERT_TRUE(test::media::writeFile(song, bytes));
        PlayerOnTheAppsEngine rig;
        Player &player = *rig.player;
        player.setQueue(Player::EntryList { test::PlayerRig::entry(song), test::PlayerRig::entry(next) });
        LengthWatch watch(rig);
        SinkMonitor sink;
        player.play(0);
        const auto playsPast = [&](double seconds) {
            return QTest::qWaitFor(
                [&] {
                    return player.currentIndex() == 0 && player.isPlaying()
                        && player.currentTime().seconds() > after + seconds;
                },
                15'000);
        };
        ASSERT_TRUE(playsPast(0.2)) << "it did not play past the stretch: " << rig.where();
        sink.restart();
        ASSERT_TRUE(playsPast(1.2)) << rig.where();
        EXPECT_TRUE(sink.heard(0.5)) << "silent past the stretch";
        EXPECT_NEAR(player.duration().seconds(), length, 0.3);
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentIndex() == 1; }, 10'000)) << rig.where();
        EXPECT_GT(watch.furthest, length - 0.5) << "it ended before its sound did";
        EXPECT_NEAR(watch.lastLength, length, 0.3) << "the length shown at the end is not the file's";
        EXPECT_TRUE(watch.nonsense.isEmpty()) << watch.nonsense.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(rig.messages.isEmpty()) << rig.where();
        player.pause();
    }
}

// Songs of 5 s of a quiet tone then 10 s of noise whose headers misstate their length: a VBR MP3
// without a Xing frame and a VBR AAC stream in ADTS frames, whose lengths FFmpeg estimates from the
// first frames' low bit rate (40.7 s and 74 s), and a VBR MP3 whose Xing frame counts a quarter of
// its frames (3.75 s claimed). Within a second of the tap the window and the media controls (MPRIS)
// both show its real length, and the remaining time reads -0:00 when the sound ends, not seconds
// before.
TEST(PlayerOnTheAppsEngine, ASongWhoseHeadersMisstateItsLengthShowsItsExactLengthAtOnce)
{
    constexpr double kSeconds = 15.0;
    const struct
    {
        const char *name;
        QStringList options;
        // Its Xing frame's count of frames is cut to a quarter.
        bool shortFrameTable = false;
    } songs[] = {
        { "vbr.mp3",
            { QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-q:a"), QStringLiteral("0"),
                QStringLiteral("-write_xing"), QStringLiteral("0") } },
        { "vbr.aac", { QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-q:a"), QStringLiteral("2") } },
        { "short-table.mp3",
            { QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-q:a"), QStringLiteral("0") },
            true },
    };
    test::MediaFixtures fixtures;
    for (const auto &[name, options, shortFrameTable] : songs) {
        SCOPED_TRACE(name);
        const QString song = fixtures.folder() + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(runFFmpeg(QStringList { QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("sine=frequency=440:duration=5:sample_rate=44100,volume=0.05"),
                                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("anoisesrc=duration=10:sample_rate=44100:amplitude=0.5"),
                                  QStringLiteral("-filter_complex"), QStringLiteral("[0:a][1:a]concat=n=2:v=0:a=1") }
            + options + QStringList { song }));
        if (shortFrameTable) {
            QByteArray bytes = test::media::readFile(song);
            const qsizetype table = bytes.indexOf("Xing");
            ASSERT_GT(table, 0) << "no Xing frame";
            ASSERT_TRUE(quint8(bytes.at(table + 7)) & 1) << "the Xing frame holds no count of frames";
            qToBigEndian(qFromBigEndian<quint32>(bytes.constData() + table + 8) / 4, bytes.data() + table + 8);
            ASSERT_TRUE(test::media::writeFile(song, bytes));
        }

        PlayerOnTheAppsEngine rig;
        MprisService mpris(rig.remoteCommands, rig.nowPlaying);
        Player &player = *rig.player;
        player.setQueue(Player::EntryList { test::PlayerRig::entry(song) });
        LengthWatch watch(rig);
        const auto publishedSeconds = [&] {
            return mpris.metadata().value(QStringLiteral("mpris:length")).toLongLong() / 1e6;
        };
        player.play(0);
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return std::abs(player.duration().seconds() - kSeconds) < 0.1
                    && std::abs(publishedSeconds() - kSeconds) < 0.1;
            },
            5'000))
            << "shown " << player.duration().seconds() << " s, published " << publishedSeconds() << " s";
        EXPECT_LT(clock.elapsed(), 1'000) << "the length came late";
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                watch.look();
                // Shown and published alike all the way.
                if (player.isPlaying() && std::abs(publishedSeconds() - player.duration().seconds()) > 0.01)
                    watch.nonsense.append(QStringLiteral("published %1 s, shown %2 s")
                                              .arg(publishedSeconds())
                                              .arg(player.duration().seconds()));
                return !player.isPlaying();
            },
            25'000))
            << rig.where();
        EXPECT_GT(watch.furthest, kSeconds - 0.3) << "it did not play to its end";
        EXPECT_GT(watch.zeroAt, kSeconds - 1.0) << "the remaining time read -0:00 seconds before the end";
        EXPECT_TRUE(watch.nonsense.isEmpty()) << watch.nonsense.mid(0, 5).join(QStringLiteral("; ")).toStdString();
        EXPECT_NEAR(player.duration().seconds(), kSeconds, 0.1);
    }
}

// A tag of twenty thousand user-text frames takes FFmpeg seconds to read: the engine opens and
// decodes the song while the window answers, and it plays.
TEST(PlayerOnTheAppsEngine, ASongWithAHugeTagPlaysWhileTheWindowAnswers)
{
    test::MediaFixtures fixtures;
    const QString song = fixtures.folder() + QStringLiteral("/crowded.mp3");
    ASSERT_TRUE(test::media::makeCrowdedMp3(song, QStringLiteral("Crowded")));
    const std::unique_ptr<PlaybackBackend> engine = MediaModule::get().makePlaybackBackend();
    bool ended = false;
    QObject::connect(engine.get(), &PlaybackBackend::endOfMedia, [&] { ended = true; });

    test::EventLoopGaps gaps;
    gaps.start();
    engine->setSource(song);
    engine->play();
    qint64 furthestUs = 0;
    // Whether it ended is checked below, with what it played.
    (void)QTest::qWaitFor(
        [&] {
            furthestUs = std::max(furthestUs, engine->position());
            return ended;
        },
        60'000);
    EXPECT_LT(gaps.longestBusyMs(), 100) << "the GUI thread worked on the file";
    EXPECT_LT(gaps.longestWallMs(), 1000) << "the GUI thread waited for the file";
    EXPECT_EQ(engine->status(), PlaybackBackend::Status::readyToPlay);
    EXPECT_TRUE(ended) << "it did not play to its end";
    EXPECT_GT(furthestUs, 500'000) << "it did not play";
}

// A song ending in half a second of a tone of its own, then the next song: all of the closing
// tone is heard before the next song starts, whatever the sound server holds in its buffers.
TEST(PlayerOnTheAppsEngine, TheLastHalfSecondOfASongIsHeardBeforeTheNextOne)
{
    test::MediaFixtures fixtures;
    const QString next = fixtures.tone(QStringLiteral("next.wav"), {}, 2.0, 660);
    ASSERT_FALSE(next.isEmpty());
    for (const char *extension : { "wav", "mp3" }) {
        SCOPED_TRACE(extension);
        const QString song = fixtures.folder() + QStringLiteral("/closing.") + QLatin1String(extension);
        ASSERT_TRUE(runFFmpeg({ QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=400:duration=3:sample_rate=44100"), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=1000:duration=0.5:sample_rate=44100"),
            QStringLiteral("-filter_complex"), QStringLiteral("[0:a][1:a]concat=n=2:v=0:a=1"), song }));
        PlayerOnTheAppsEngine rig;
        Player &player = *rig.player;
        player.setQueue(Player::EntryList { test::PlayerRig::entry(song), test::PlayerRig::entry(next) });
        SinkMonitor sink;
        QElapsedTimer clock;
        clock.start();
        player.play(0);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                sink.collect(clock.elapsed());
                return player.currentIndex() == 1 && player.currentTime().seconds() > 0.8;
            },
            15'000))
            << "the next song did not play: " << rig.where();
        player.pause();
        const double closing = sink.secondsAtPitch(1000);
        std::printf("closing tone of the %s heard for %.2f s\n", extension, closing);
        EXPECT_GE(closing, 0.45);
        EXPECT_LE(closing, 0.6);
        EXPECT_GE(sink.secondsAtPitch(660), 0.5) << "the next song was not heard";
        EXPECT_TRUE(rig.messages.isEmpty()) << rig.where();
    }
}

// The sound server plays a few rates; every rate FFmpeg decodes is converted to one it takes. Each
// song opens with half a second of a lower tone, which is heard too: a stream the server converts
// from far above its sink's rate lost its first stretch. A header whose rate no conversion serves
// fails as any file that cannot play, and the next plays.
TEST(PlayerOnTheAppsEngine, EverySampleRatePlaysAtItsPitchAndOneNoConversionServesFails)
{
    test::MediaFixtures fixtures;
    const QString good = fixtures.tone(QStringLiteral("good.wav"), {}, 3.0, 660);
    ASSERT_FALSE(good.isEmpty());
    PlayerOnTheAppsEngine rig;
    Player &player = *rig.player;

    const std::pair<int, const char *> rates[] = { { 8000, "pcm_s16le" }, { 44100, "pcm_s16le" },
        { 192000, "pcm_s24le" }, { 352800, "pcm_s24le" }, { 705600, "pcm_s24le" }, { 768000, "pcm_s24le" } };
    for (const auto &[rate, codec] : rates) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        const QString song = fixtures.folder() + QStringLiteral("/rate-%1.wav").arg(rate);
        ASSERT_TRUE(runFFmpeg({ QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=330:duration=0.5:sample_rate=%1").arg(rate), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:duration=2.5:sample_rate=%1").arg(rate),
            QStringLiteral("-filter_complex"), QStringLiteral("[0:a][1:a]concat=n=2:v=0:a=1"), QStringLiteral("-ac"),
            QStringLiteral("2"), QStringLiteral("-c:a"), QLatin1String(codec), song }));
        player.setQueue(Player::EntryList { test::PlayerRig::entry(song) });
        SinkMonitor sink;
        QElapsedTimer clock;
        clock.start();
        player.play(0);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                sink.collect(clock.elapsed());
                return player.isPlaying() && player.currentTime().seconds() > 1.8;
            },
            10'000))
            << rig.where();
        player.pause();
        EXPECT_GE(sink.secondsAtPitch(330), 0.25) << "its opening was not heard at its pitch";
        EXPECT_GE(sink.secondsAtPitch(440), 0.9) << "not heard at its pitch";
        EXPECT_TRUE(rig.messages.isEmpty()) << rig.where();
    }

    // Headers that claim a rate: WAV's little-endian integer, CAF's big-endian double.
    const QString wav = fixtures.tone(QStringLiteral("plain.wav"), {}, 2.0);
    const QString caf = fixtures.tone(QStringLiteral("plain.caf"), {}, 2.0);
    ASSERT_FALSE(wav.isEmpty());
    ASSERT_FALSE(caf.isEmpty());
    struct Claim
    {
        const char *name;
        double rate;
    };
    const Claim claims[] = { { "one.wav", 1 }, { "giga.wav", 1e9 }, { "intmax.wav", 2147483647.0 }, { "huge.caf", 4e9 } };
    for (const Claim &claim : claims) {
        SCOPED_TRACE(claim.name);
        const QString path = fixtures.folder() + QLatin1Char('/') + QLatin1String(claim.name);
        const bool isCaf = path.endsWith(QStringLiteral(".caf"));
        QFile source(isCaf ? caf : wav);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QByteArray bytes = source.readAll();
        if (isCaf) {
            ASSERT_EQ(bytes.mid(8, 4), QByteArray("desc"));
            quint64 bits = 0;
            std::memcpy(&bits, &claim.rate, sizeof bits);
            qToBigEndian(bits, bytes.data() + 20);
        } else {
            ASSERT_EQ(bytes.mid(12, 4), QByteArray("fmt "));
            qToLittleEndian(quint32(claim.rate), bytes.data() + 24);
            qToLittleEndian(quint32(std::min(claim.rate * 4, 4294967295.0)), bytes.data() + 28);
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        const auto entry = test::PlayerRig::entry(path);
        player.setQueue(Player::EntryList { entry, test::PlayerRig::entry(good) });
        rig.messages.clear();
        player.play(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.messages.isEmpty(); }, 10'000)) << rig.where();
        EXPECT_FALSE(player.isPlaying()) << rig.where();
        EXPECT_NE(rig.nowPlaying.playbackState(), NowPlayingInfoCenter::PlaybackState::playing);
        ASSERT_EQ(rig.messages.size(), 1) << rig.where();
        EXPECT_TRUE(rig.messages.first().contains(entry->name())) << rig.messages.first().toStdString();

        SinkMonitor sink;
        player.play(1);
        ASSERT_TRUE(rig.waitForTime(0.8)) << rig.where();
        EXPECT_TRUE(sink.heard(0.5)) << "the next song was silent";
        player.pause();
    }
}

// Honest songs at rates far below what sound servers play (mono WAVs as ffmpeg writes them at
// `-ar 1000`): each is heard at its pitch to its end, or fails as a song that cannot play does,
// never "playing" in silence; either way the next song is heard.
TEST(PlayerOnTheAppsEngine, ASongAtAVeryLowRatePlaysAtItsPitchToItsEndOrSaysItCannot)
{
    test::MediaFixtures fixtures;
    const QString next = fixtures.tone(QStringLiteral("next.wav"), {}, 2.0, 660);
    ASSERT_FALSE(next.isEmpty());
    constexpr double kSeconds = 3.0;
    for (const int rate : { 1000, 1500, 1700 }) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        const QString song = fixtures.folder() + QStringLiteral("/low-%1.wav").arg(rate);
        ASSERT_TRUE(runFFmpeg({ QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=200:duration=%1").arg(kSeconds), QStringLiteral("-ac"), QStringLiteral("1"),
            QStringLiteral("-ar"), QString::number(rate), song }));
        PlayerOnTheAppsEngine rig;
        Player &player = *rig.player;
        const auto entry = test::PlayerRig::entry(song);
        player.setQueue(Player::EntryList { entry, test::PlayerRig::entry(next) });
        SinkMonitor sink;
        QElapsedTimer clock;
        clock.start();
        player.play(0);
        qint64 soundedMs = -1;
        qint64 movedOnMs = -1;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                sink.collect(clock.elapsed());
                if (soundedMs < 0 && player.currentIndex() == 0 && player.currentTime().seconds() > 0.05)
                    soundedMs = clock.elapsed();
                if (movedOnMs < 0 && player.currentIndex() == 1)
                    movedOnMs = clock.elapsed();
                return (player.currentIndex() == 1 && player.isPlaying() && player.currentTime().seconds() > 1.0)
                    || (!rig.messages.isEmpty() && !player.isPlaying());
            },
            20'000))
            << rig.where();
        if (rig.messages.isEmpty()) {
            // Heard whole and at its pitch, and the next song followed when its sound ended.
            EXPECT_GE(sink.secondsAtPitch(200), kSeconds - 0.3) << "not heard at its pitch to its end";
            EXPECT_LT(movedOnMs - soundedMs, qint64(kSeconds * 1000) + 500) << "the song went on after its sound";
        } else {
            ASSERT_EQ(rig.messages.size(), 1) << rig.where();
            EXPECT_TRUE(rig.messages.first().contains(entry->name())) << rig.messages.first().toStdString();
            EXPECT_NE(rig.nowPlaying.playbackState(), NowPlayingInfoCenter::PlaybackState::playing);
            player.play(1);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    sink.collect(clock.elapsed());
                    return player.isPlaying() && player.currentTime().seconds() > 1.0;
                },
                5'000))
                << rig.where();
        }
        player.pause();
        EXPECT_GE(sink.secondsAtPitch(660), 0.5) << "the next song was not heard";
    }
}

// A sound server whose sink stops taking sound (suspended, as pasuspender does to free the sound
// card) while a queue's song plays. Suspended for a moment, the song plays on by itself. Suspended
// for good, it is the output's failure and not the song's: the song pauses where it was heard, the
// player says once that no sound output is available, and the queue keeps its place; a play while
// the sink is still suspended says nothing more, and once the sink runs again Play carries on from
// where the song stood.
TEST(PlayerOnTheAppsEngine, ASinkThatStopsTakingSoundPausesTheSongAndKeepsTheQueue)
{
    test::PrivateSoundServer server;
    ASSERT_TRUE(server.start());
    const QByteArray previousServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", server.server());
    struct Restore
    {
        QByteArray value;
        ~Restore() { qputenv("PULSE_SERVER", value); }
    } restore { previousServer };

    test::MediaFixtures fixtures;
    const QString song = fixtures.tone(QStringLiteral("song.wav"), {}, 40.0, 440);
    const QString next = fixtures.tone(QStringLiteral("next.wav"), {}, 10.0, 660);
    const QString last = fixtures.tone(QStringLiteral("last.wav"), {}, 10.0, 550);
    ASSERT_FALSE(song.isEmpty());
    ASSERT_FALSE(next.isEmpty());
    ASSERT_FALSE(last.isEmpty());
    PlayerOnTheAppsEngine rig;
    Player &player = *rig.player;
    const auto entry = test::PlayerRig::entry(song);
    player.setQueue(Player::EntryList { entry, test::PlayerRig::entry(next), test::PlayerRig::entry(last) });
    SinkMonitor sink(QString::fromUtf8(server.server()), QStringLiteral("private"));
    player.play(0);
    ASSERT_TRUE(rig.waitForTime(1.0)) << rig.where();
    EXPECT_TRUE(sink.heard(0.5)) << "the song was silent";

    // Three seconds suspended: nothing is said, and the song plays on once the sink runs.
    ASSERT_TRUE(server.suspendSink(true));
    EXPECT_FALSE(QTest::qWaitFor([&] { return !rig.messages.isEmpty() || !player.isPlaying(); }, 3'000))
        << rig.where();
    ASSERT_TRUE(server.suspendSink(false));
    const double resumedFrom = player.currentTime().seconds();
    EXPECT_TRUE(rig.waitForTime(resumedFrom + 0.5)) << rig.where();
    EXPECT_EQ(player.currentIndex(), 0);
    EXPECT_TRUE(rig.messages.isEmpty()) << rig.where();

    // Suspended for good.
    ASSERT_TRUE(server.suspendSink(true));
    const double suspendedAt = player.currentTime().seconds();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.messages.isEmpty(); }, 15'000)) << "still silent: " << rig.where();
    EXPECT_EQ(rig.messages,
        QStringList { QStringLiteral("No Sound Output: \u201C") + entry->name()
            + QStringLiteral("\u201D was paused: no sound output is available.") });
    EXPECT_FALSE(player.isPlaying()) << rig.where();
    EXPECT_EQ(player.currentIndex(), 0) << "the queue moved on";
    EXPECT_EQ(rig.nowPlaying.playbackState(), NowPlayingInfoCenter::PlaybackState::paused);
    const double stoodAt = player.currentTime().seconds();
    EXPECT_NEAR(stoodAt, suspendedAt, 1.0) << "it did not pause where it was heard";

    // Played while the sink is still suspended: it rests again, and nothing more is said.
    player.play();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player.isPlaying(); }, 15'000)) << rig.where();
    EXPECT_EQ(rig.messages.size(), 1) << rig.where();
    EXPECT_EQ(player.currentIndex(), 0) << "the queue moved on";

    // The sink runs again: Play carries on from where the song stood.
    ASSERT_TRUE(server.suspendSink(false));
    sink.restart();
    player.play();
    ASSERT_TRUE(rig.waitForTime(stoodAt + 0.5)) << rig.where();
    EXPECT_TRUE(sink.heard(0.4)) << "the song was silent after the sink ran again";
    EXPECT_LT(player.currentTime().seconds(), stoodAt + 3.0) << "it did not play on from where it stood";
    EXPECT_EQ(player.currentIndex(), 0);
    EXPECT_EQ(rig.messages.size(), 1) << rig.where();
    player.pause();
}

// The Ogg file with its last page's granule position set to `granule`, the page's checksum made
// anew so that a demuxer believes it.
QByteArray withLastGranule(QByteArray ogg, quint64 granule)
{
    const qsizetype page = ogg.lastIndexOf("OggS");
    if (page < 0 || page + 27 > ogg.size())
        return {};
    const int segments = quint8(ogg.at(page + 26));
    qsizetype length = 27 + segments;
    for (int i = 0; i < segments && page + 27 + i < ogg.size(); ++i)
        length += quint8(ogg.at(page + 27 + i));
    if (page + length > ogg.size())
        return {};
    qToLittleEndian(granule, ogg.data() + page + 6);
    qToLittleEndian(quint32(0), ogg.data() + page + 22);
    quint32 crc = 0;
    for (qsizetype i = page; i < page + length; ++i) {
        crc ^= quint32(quint8(ogg.at(i))) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    qToLittleEndian(crc, ogg.data() + page + 22);
    return ogg;
}

// Vorbis and Opus files whose last page claims granule 2^62, a length beyond what microseconds in
// 64 bits count: no negative or impossible length reaches the window or the media controls (MPRIS)
// while the song plays to its end.
TEST(PlayerOnTheAppsEngine, AnOggClaimingAnImpossibleLengthShowsNoneOfIt)
{
    constexpr double kSeconds = 3.0;
    test::MediaFixtures fixtures;
    for (const auto &[name, codec] : { std::pair { "vorbis.ogg", "libvorbis" }, std::pair { "opus.opus", "libopus" } }) {
        SCOPED_TRACE(name);
        const QString made = fixtures.tone(QStringLiteral("made-") + QLatin1String(name),
            { QStringLiteral("-c:a"), QLatin1String(codec) }, kSeconds);
        ASSERT_FALSE(made.isEmpty());
        const QByteArray claiming = withLastGranule(test::media::readFile(made), quint64(1) << 62);
        ASSERT_FALSE(claiming.isEmpty());
        const QString song = fixtures.folder() + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(test::media::writeFile(song, claiming));

        PlayerOnTheAppsEngine rig;
        MprisService mpris(rig.remoteCommands, rig.nowPlaying);
        Player &player = *rig.player;
        player.setQueue(Player::EntryList { test::PlayerRig::entry(song) });
        LengthWatch watch(rig);
        QStringList impossible;
        const auto look = [&] {
            const QVariant published = mpris.metadata().value(QStringLiteral("mpris:length"));
            if (published.isValid() && (published.toLongLong() <= 0 || published.toLongLong() > qint64(kSeconds * 1e6) + 500'000))
                impossible.append(QStringLiteral("MPRIS %1 µs").arg(published.toLongLong()));
            const MediaTime duration = player.duration();
            if (duration.isNumeric() && (duration.seconds() <= 0 || duration.seconds() > kSeconds + 0.5))
                impossible.append(QStringLiteral("window %1 s").arg(duration.seconds()));
        };
        QObject::connect(&rig.nowPlaying, &NowPlayingInfoCenter::nowPlayingInfoChanged, &watch.context, look);
        QObject::connect(&player.backend(), &PlaybackBackend::positionChanged, &watch.context, look);
        player.play(0);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                look();
                return !player.isPlaying();
            },
            15'000))
            << rig.where();
        EXPECT_GT(watch.furthest, kSeconds - 0.5) << "it did not play to its end: " << rig.where();
        EXPECT_TRUE(watch.nonsense.isEmpty()) << watch.nonsense.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(impossible.isEmpty()) << impossible.mid(0, 5).join(QStringLiteral("; ")).toStdString();
        EXPECT_TRUE(rig.messages.isEmpty()) << rig.where();
    }
}

// The sound server ends (as a crash would) while a song plays and comes back: the player never
// claims to play what nobody hears, says so once, and a song tapped afterwards is heard. A tap
// while no server runs at all does not look like playing either.
TEST(PlayerOnTheAppsEngine, WhenTheSoundServerGoesAwayThePlayerPausesAndPlaysAgainOnceItIsBack)
{
    test::PrivateSoundServer server;
    const QByteArray previousServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", server.server());
    struct Restore
    {
        QByteArray value;
        ~Restore() { qputenv("PULSE_SERVER", value); }
    } restore { previousServer };

    test::MediaFixtures fixtures;
    const QString first = fixtures.tone(QStringLiteral("first.wav"), {}, 60.0, 440);
    const QString second = fixtures.tone(QStringLiteral("second.wav"), {}, 60.0, 660);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    PlayerOnTheAppsEngine rig;
    Player &player = *rig.player;
    player.setQueue(Player::EntryList { test::PlayerRig::entry(first), test::PlayerRig::entry(second) });

    player.play(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.messages.isEmpty(); }, 5'000)) << "no word of the missing server";
    EXPECT_FALSE(player.isPlaying()) << rig.where();
    EXPECT_NE(rig.nowPlaying.playbackState(), NowPlayingInfoCenter::PlaybackState::playing);
    EXPECT_EQ(rig.messages.size(), 1) << rig.where();
    // Play again while it is still gone: it rests again, and says nothing new.
    player.play();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !player.isPlaying()
                && rig.nowPlaying.playbackState() != NowPlayingInfoCenter::PlaybackState::playing;
        },
        5'000))
        << rig.where();
    EXPECT_EQ(rig.messages.size(), 1) << rig.where();

    ASSERT_TRUE(server.start());
    int index = 1;
    player.play(index);
    {
        SinkMonitor sink(QString::fromUtf8(server.server()), QStringLiteral("private"));
        ASSERT_TRUE(rig.waitForTime(0.6)) << "a tap once the server came did not play: " << rig.where();
        EXPECT_TRUE(sink.heard(0.4)) << "silent once the server came";
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        rig.messages.clear();
        server.kill();
        ASSERT_TRUE(server.start());
        SinkMonitor sink(QString::fromUtf8(server.server()), QStringLiteral("private"));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return (player.isPlaying() && sink.soundSeconds() > 0)
                    || (!player.isPlaying()
                        && rig.nowPlaying.playbackState() != NowPlayingInfoCenter::PlaybackState::playing);
            },
            5'000))
            << "it claims to play what is not heard: " << rig.where();
        EXPECT_LE(rig.messages.size(), 1) << rig.where();

        index = 1 - index;
        sink.restart();
        player.play(index);
        ASSERT_TRUE(rig.waitForTime(0.6)) << "the tapped song did not play: " << rig.where();
        EXPECT_TRUE(sink.heard(0.4)) << "the tapped song was silent";
        EXPECT_EQ(rig.nowPlaying.playbackState(), NowPlayingInfoCenter::PlaybackState::playing);
    }
    player.pause();
}

} // namespace
} // namespace tarnik
