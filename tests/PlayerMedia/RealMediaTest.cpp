// The player views with real media through Qt Multimedia and the test
// runner's null-sink sound server.

#include "Platform/Playback/PlayerLayer.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Player/ArtworkView.h"
#include "Player/SlidingLabel.h"
#include "Player/VideoPlayerViewController.h"
#include "Support/MediaFixtures.h"
#include "Support/PlayerScreenSupport.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoSink>

using namespace tarnik;
using namespace tarnik::test;
using Phase = GestureRecognizer::Phase;

// Runs the player screens against the real backend, with a fresh temporary folder per test for the
// generated media files.
class RealMediaTest : public PlayerScreenTest
{
public:
    // Runs once before the suite's first test, so realBackend is already set when each test's
    // SetUp builds the screens.
    static void SetUpTestSuite() { realBackend = true; }
    std::shared_ptr<Entry> entryFor(const QString &path)
    {
        // The entry's name is the text after the last slash, e.g. "/tmp/x/song.mp3" gives
        // "song.mp3".
        return std::make_shared<Entry>(path, path.section(QLatin1Char('/'), -1), EntryType::exportable, IndexPath {});
    }
    QTemporaryDir dir;
};

TEST_F(RealMediaTest, TheMiniPlayerShowsARealSong)
{
    const QString cover = dir.filePath(QStringLiteral("cover.png"));
    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    ASSERT_TRUE(media::makePicture(cover, 64, 64, QStringLiteral("blue")));
    // A 3-second tone carrying the blue picture as its cover plus title, artist and album tags,
    // which the checks below read back.
    ASSERT_TRUE(media::makeToneWithCover(song, cover, 3.0,
        { QStringLiteral("-metadata"), QStringLiteral("title=Night Drive"), QStringLiteral("-metadata"),
            QStringLiteral("artist=The Examples"), QStringLiteral("-metadata"), QStringLiteral("album=Fixtures") }));

    mini()->play(Player::EntryList { entryFor(song) }, 0);
    wait(0.3);
    EXPECT_TRUE(mini()->isVisible());
    // The tags and the cover are read off the GUI thread and show when they arrive.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mini()->title()->text() == QStringLiteral("Night Drive"); }));
    EXPECT_EQ(mini()->title()->text(), QStringLiteral("Night Drive"));
    // Artist and album are joined with an em dash.
    EXPECT_EQ(mini()->artist()->text(), QStringLiteral("The Examples \u2014 Fixtures"));
    const QImage art = mini()->imageView()->image();
    ASSERT_FALSE(art.isNull());
    // A strongly blue, barely red centre pixel shows the drawn artwork is the cover embedded
    // above.
    const QColor centre = art.pixelColor(art.width() / 2, art.height() / 2);
    EXPECT_GT(centre.blue(), 200);
    EXPECT_LT(centre.red(), 60);

    // Time passes on the real player and reaches the bar.
    Player &player = Player::shared();
    // Polls for up to 10 seconds; both the real clock and the label must move, so a stuck label or
    // a stuck player fails alike.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QCoreApplication::processEvents();
            return player.currentTime().seconds() >= 1.0 && mini()->elapsedLabel()->text() != QStringLiteral("0:00");
        },
        10000));
    EXPECT_TRUE(player.isPlaying());
    // The remaining time counts down, so its text starts with a minus sign.
    EXPECT_EQ(mini()->remainingLabel()->text().left(1), QStringLiteral("-"));
}

TEST_F(RealMediaTest, AVideoPlaysInTheVideoScreen)
{
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(media::makeVideo(path, 3.0, true));
    mini()->play(Player::EntryList { entryFor(path) }, 0);
    wait(0.3);
    // Whether it is a video comes from a worker.
    ASSERT_TRUE(QTest::qWaitFor([] { return Player::shared().isVideo(); }, 10000));
    settle();
    host->miniPlayerViewTapped();
    wait(0.4);
    PlayerViewController *full = host->playerViewController();
    // A 0.05-second tap at (5, 5) on the full player's view, fed as a begin and an end phase.
    full->playerView()->tapGesture()->feed(Phase::began, { 5, 5 }, 50.0);
    full->playerView()->tapGesture()->feed(Phase::ended, { 5, 5 }, 50.05);
    wait(0.4);
    auto *video = qobject_cast<VideoPlayerViewController *>(full->presentedViewController());
    ASSERT_NE(video, nullptr);
    QSignalSpy frames(qobject_cast<QVideoSink *>(video->videoView()->videoSink()), &QVideoSink::videoFrameChanged);
    // Three or more frames show the video advancing rather than one still frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames.count() >= 3; }, 10000));
    EXPECT_TRUE(video->videoView()->hasFrame());
    video->close();
    wait(0.4);
    // Once the video screen closes, the player's video output is back on the full player's layer
    // sink.
    EXPECT_EQ(Player::shared().videoOutput(), full->playerView()->playerLayer()->videoSink());
}
