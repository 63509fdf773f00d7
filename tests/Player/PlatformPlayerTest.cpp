// The platform player on Qt Multimedia, playing real files through the test's PulseAudio null sink.

#include "Platform/Playback/PlatformPlayer.h"

#include "MediaFixtures.h"
#include "Platform/Playback/PlayerLayer.h"
#include "Platform/Playback/QtPlaybackBackend.h"

#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>
#include <gtest/gtest.h>

namespace tarnik {
namespace {

using test::MediaFixtures;
using FixtureKind = MediaFixtures::Kind;

// Every wait on loading, playing, reaching the end or getting a frame is bounded by these 15 s,
// far longer than any fixture here, which lasts 1 to 3 s.
constexpr int kLoadTimeoutMs = 15'000;

// One instance, made on the first call and kept until the program exits, so every test in this
// file draws its generated files from the same MediaFixtures.
MediaFixtures &fixtures()
{
    static MediaFixtures made;
    return made;
}

// One parameter row: the fixture kind and whether its file should carry a video track, which also
// decides whether frames must reach the sink.
struct FormatRow
{
    FixtureKind kind;
    bool hasVideo;
};

class RealPlaybackTest : public ::testing::TestWithParam<FormatRow>
{
};

// The item is first probed on a worker, then played through once. The test checks a single end
// signal for this item, rate 0 afterwards, at least two 0.25 s ticks over the 1.5 s file, and
// frames only for the video row.
TEST_P(RealPlaybackTest, PlaysFromStartToEndOfItem)
{
    const FormatRow row = GetParam();
    const QString path = fixtures().file(row.kind, 1.5);
    ASSERT_FALSE(path.isEmpty()) << "ffmpeg could not make the fixture";

    auto item = std::make_shared<PlayerItem>(path);
    // What the file holds comes from a worker.
    bool probed = false;
    // The callback only sets a flag; qWaitFor spins the event loop so that it can arrive. Probing
    // alone leaves the status unknown (checked below), since the item is not yet in a player.
    item->loadProbe([&probed] { probed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return probed; }, 10000));
    EXPECT_TRUE(item->isProbed());
    EXPECT_EQ(item->hasVideoTrack(), row.hasVideo);
    // The fixture was asked for 1.5 s; 0.2 s of slack covers the container's own rounding of the
    // length.
    EXPECT_NEAR(item->duration().seconds(), 1.5, 0.2);
    EXPECT_EQ(item->status(), PlayerItem::Status::unknown);

    PlatformPlayer player(std::make_unique<QtPlaybackBackend>());
    QList<double> ticks;
    player.addPeriodicTimeObserver(
        MediaTime::fromSeconds(0.25), [&](const MediaTime &time) { ticks.append(time.seconds()); });
    int ends = 0;
    // Counted rather than flagged, so that a second end signal for the same item fails the
    // EXPECT_EQ(ends, 1) below.
    QObject::connect(&player, &PlatformPlayer::itemDidPlayToEndTime, [&](PlayerItem *ended) {
        EXPECT_EQ(ended, item.get());
        ++ends;
    });
    QVideoSink sink;
    int frames = 0;
    // Only valid frames count, so for the audio-only rows the count must stay at zero.
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame &frame) {
        if (frame.isValid())
            ++frames;
    });
    player.setVideoOutput(&sink);

    player.replaceCurrentItem(item);
    player.play();
    // play() reports playing at once, before the wait below sees the item become readyToPlay.
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->status() == PlayerItem::Status::readyToPlay; }, kLoadTimeoutMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.currentTime().seconds() > 0.3; }, kLoadTimeoutMs))
        << "the position did not advance";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends > 0; }, kLoadTimeoutMs)) << "no end of item";
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(player.rate(), 0.0);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_GE(ticks.size(), 2);
    // For a video row frames must be positive, and for every other row zero, including the MP3
    // whose cover art is a picture.
    EXPECT_EQ(frames > 0, row.hasVideo);
}

// The last argument names each instance after its fixture kind through MediaFixtures::name, so a
// failure shows which format it was.
INSTANTIATE_TEST_SUITE_P(Formats, RealPlaybackTest,
    ::testing::Values(FormatRow { FixtureKind::mp3, false }, FormatRow { FixtureKind::m4a, false }, FormatRow { FixtureKind::ogg, false },
        FormatRow { FixtureKind::mp4, true },
        // Cover art is a picture, not a video track.
        FormatRow { FixtureKind::mp3WithCover, false }),
    [](const auto &row) { return MediaFixtures::name(row.param.kind).toStdString(); });

TEST(RealPlayback, VideoOutputAttachesAndDetaches)
{
    const QString path = fixtures().file(FixtureKind::mp4, 3.0);
    ASSERT_FALSE(path.isEmpty());
    PlatformPlayer player(std::make_unique<QtPlaybackBackend>());
    auto item = std::make_shared<PlayerItem>(path);
    int frames = 0;
    auto sink = std::make_unique<QVideoSink>();
    QObject::connect(sink.get(), &QVideoSink::videoFrameChanged, [&](const QVideoFrame &frame) {
        if (frame.isValid())
            ++frames;
    });

    player.replaceCurrentItem(item);
    // The output is set after the item is already current, so attaching has to work on a loaded
    // player.
    player.setVideoOutput(sink.get());
    EXPECT_EQ(player.videoOutput(), sink.get());
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames > 0; }, kLoadTimeoutMs)) << "no frame reached the output";

    // Detached, the picture stops while the sound goes on.
    player.setVideoOutput(nullptr);
    EXPECT_EQ(player.videoOutput(), nullptr);
    const int framesWhenDetached = frames;
    const double detachedAt = player.currentTime().seconds();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.currentTime().seconds() > detachedAt + 0.5; }, kLoadTimeoutMs));
    // One frame may still be in flight when the output is detached, hence the +1. The reattach
    // wait below has to get past that same bound.
    EXPECT_LE(frames, framesWhenDetached + 1);

    // Attached again, frames flow again; a destroyed output detaches itself.
    player.setVideoOutput(sink.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames > framesWhenDetached + 1; }, kLoadTimeoutMs));
    // Destroying the sink, without calling setVideoOutput, must be enough to clear the player's
    // pointer to it.
    sink.reset();
    EXPECT_EQ(player.videoOutput(), nullptr);
    player.pause();
}

TEST(RealPlayback, APlayerLayerShowsThePictureOfItsPlayer)
{
    const QString path = fixtures().file(FixtureKind::mp4, 3.0);
    ASSERT_FALSE(path.isEmpty());
    PlatformPlayer player(std::make_unique<QtPlaybackBackend>());
    player.replaceCurrentItem(std::make_shared<PlayerItem>(path));
    PlayerLayer layer;
    // At 128 by 96, the pixel (64, 48) sampled below is the layer's centre, where any fitted frame
    // lands.
    layer.resize(128, 96);
    layer.setBackgroundColor(Qt::black);

    layer.setPlayer(&player);
    // setPlayer hands the layer's own sink to the player as its video output.
    EXPECT_EQ(player.videoOutput(), layer.videoSink());
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return layer.hasFrame(); }, kLoadTimeoutMs));
    // The test picture is colourful: the fitted frame covers the middle of the black layer.
    const QImage shown = layer.grab().toImage();
    EXPECT_NE(shown.pixelColor(64, 48), QColor(Qt::black));

    // Taking the player away detaches the output and leaves the background.
    layer.setPlayer(nullptr);
    EXPECT_EQ(player.videoOutput(), nullptr);
    EXPECT_FALSE(layer.hasFrame());
    EXPECT_EQ(layer.grab().toImage().pixelColor(64, 48), QColor(Qt::black));
    player.pause();
}

TEST(RealPlayback, SeekMovesThePositionAndCompletes)
{
    const QString path = fixtures().file(FixtureKind::m4a, 3.0);
    ASSERT_FALSE(path.isEmpty());
    PlatformPlayer player(std::make_unique<QtPlaybackBackend>());
    auto item = std::make_shared<PlayerItem>(path);
    // Sought before it is current, the item starts there.
    item->seek(MediaTime::fromSeconds(1.0));
    player.replaceCurrentItem(item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->status() == PlayerItem::Status::readyToPlay; }, kLoadTimeoutMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.currentTime().seconds() >= 0.9; }, kLoadTimeoutMs));

    std::optional<bool> finished;
    // The player reports the target at once (within 1 ms), before the backend finishes. After the
    // completion callback with true, the real position is still within 0.15 s of it.
    player.seek(MediaTime::fromSeconds(2.0), [&](bool done) { finished = done; });
    EXPECT_NEAR(player.currentTime().seconds(), 2.0, 0.001);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.has_value(); }, kLoadTimeoutMs));
    EXPECT_TRUE(*finished);
    EXPECT_NEAR(player.currentTime().seconds(), 2.0, 0.15);
}

TEST(RealPlayback, AnItemPlaysAgainAfterItsEnd)
{
    const QString path = fixtures().file(FixtureKind::ogg, 1.0);
    ASSERT_FALSE(path.isEmpty());
    PlatformPlayer player(std::make_unique<QtPlaybackBackend>());
    auto item = std::make_shared<PlayerItem>(path);
    int ends = 0;
    QObject::connect(&player, &PlatformPlayer::itemDidPlayToEndTime, [&] { ++ends; });
    player.replaceCurrentItem(item);
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 1; }, kLoadTimeoutMs));
    // The backend counts in microseconds, as the positionChanged handler's division by 1e6 shows.
    // This value is compared again after the rewind to show the item was not reloaded.
    const qint64 durationUs = player.backend().duration();
    EXPECT_GT(durationUs, 0);
    // Whatever the player does to start again, the item stays loaded and ready for its users.
    int statusChanges = 0;
    // Connected only after the first end, so any status change caused by replaying or rewinding
    // counts, and there must be none.
    QObject::connect(&player, &PlatformPlayer::currentItemStatusChanged, [&] { ++statusChanges; });

    // Pausing at the end leaves it there.
    player.pause();
    EXPECT_GT(player.currentTime().seconds(), 0.9);

    // Played again as it is, it starts over and reaches the end again.
    double furthest = 0;
    QObject::connect(&player.backend(), &PlaybackBackend::positionChanged,
        [&](qint64 us) { furthest = std::max(furthest, us / 1e6); });
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 2; }, kLoadTimeoutMs)) << "stopped at " << furthest << " s";
    EXPECT_FALSE(player.isPlaying());

    // Rewound and paused first, as a repeating queue does, it plays once more.
    std::optional<bool> finished;
    // The completion callback pauses, as a repeating queue does. currentTime reads 0 at once, and
    // under 0.1 s once the seek has finished.
    player.seek(MediaTime::zero(), [&](bool done) {
        finished = done;
        player.pause();
    });
    EXPECT_EQ(player.currentTime().seconds(), 0.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.has_value(); }, kLoadTimeoutMs));
    EXPECT_TRUE(*finished);
    EXPECT_LT(player.currentTime().seconds(), 0.1);
    EXPECT_EQ(player.backend().duration(), durationUs);
    furthest = 0;
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 3; }, kLoadTimeoutMs)) << "stopped at " << furthest << " s";
    EXPECT_EQ(statusChanges, 0);
    EXPECT_EQ(item->status(), PlayerItem::Status::readyToPlay);
}

TEST(RealPlayback, AFileThatIsNoMediaFails)
{
    QTemporaryDir dir;
    // The file is 4096 'x' bytes under an .mp3 name, so the extension claims audio that the
    // content does not hold. The item must reach failed, with the rate left at 0.
    const QString path = dir.filePath(QStringLiteral("noise.mp3"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();

    PlatformPlayer player(std::make_unique<QtPlaybackBackend>());
    auto item = std::make_shared<PlayerItem>(path);
    player.replaceCurrentItem(item);
    player.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->status() == PlayerItem::Status::failed; }, kLoadTimeoutMs));
    EXPECT_EQ(player.rate(), 0.0);
}

} // namespace
} // namespace tarnik
