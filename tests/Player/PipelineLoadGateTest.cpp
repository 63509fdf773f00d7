// Loading a source into Qt Multimedia's player without the deadlock its GStreamer pipeline's start can
// run into: the pipeline's outputs are connected only once the load has returned.

#include "Platform/Playback/PipelineLoadGate.h"

#include "MediaFixtures.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

namespace tarnik {
namespace {

TEST(PipelineLoadGate, APipelineConnectsItsOutputsOnlyOnceItsLoadReturned)
{
    test::MediaFixtures fixtures;
    const QString song = fixtures.file(test::MediaFixtures::Kind::ogg, 1.5);
    ASSERT_FALSE(song.isEmpty()) << "ffmpeg could not make the fixture";

    QMediaPlayer player;
    QAudioOutput output;
    player.setAudioOutput(&output);
    bool connectedDuringLoad = true;
    PipelineLoadGate::run([&] {
        player.setSource(QUrl::fromLocalFile(song));
        // As if the GUI thread was held up at the end of setSource: the pipeline meanwhile has all the
        // time it needs to expose its decoded stream, where the player connects its audio output.
        QThread::msleep(500);
        connectedDuringLoad = player.hasAudio();
    });
    EXPECT_FALSE(connectedDuringLoad);
    // It goes on at once afterwards, and the source loads and plays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.mediaStatus() == QMediaPlayer::LoadedMedia; }, 15'000))
        << "status " << int(player.mediaStatus());
    EXPECT_TRUE(player.hasAudio());
    player.play();
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.position() > 200; }, 15'000))
        << "at " << player.position() << " ms";
    player.stop();
}

} // namespace
} // namespace tarnik
