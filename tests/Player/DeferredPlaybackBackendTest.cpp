/*
 * Checks that DeferredPlaybackBackend makes its real backend only when asked for something to
 * play, keeps what it was given before that and hands it over, and then forwards calls to the real
 * backend and passes its signals on. Each test uses a Deferred helper whose factory counts its
 * runs and keeps a pointer to the fake it made, so the test can inspect the fake directly.
 */
#include "Platform/Playback/DeferredPlaybackBackend.h"
#include "Platform/Playback/FakePlaybackBackend.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

using namespace tarnik;

namespace {

// made and real are declared before backend, so they exist before its factory can run; real does
// not own the fake, which the deferred backend holds, and real stays null until the first make.
struct Deferred
{
    int made = 0;
    FakePlaybackBackend *real = nullptr;
    DeferredPlaybackBackend backend { [this] {
        ++made;
        auto fake = std::make_unique<FakePlaybackBackend>();
        real = fake.get();
        return fake;
    } };
};

} // namespace

// What the player does to its backend at the launch and while nothing plays makes no real backend
// (and so loads no media library); the first thing to play makes it, with all it was given.
TEST(DeferredPlaybackBackend, MakesTheRealBackendOnlyForSomethingToPlayAndHandsItWhatItKept)
{
    Deferred deferred;
    DeferredPlaybackBackend &backend = deferred.backend;
    QObject sink;
    // None of these five calls asks for anything playable: a rate of 0, an empty source, a pause,
    // a sink and a loop range are only kept.
    backend.setPlaybackRate(0.0);
    backend.setSource(QString());
    backend.pause();
    backend.setVideoSink(&sink);
    backend.setLoopRange(1'000'000, 2'000'000);
    EXPECT_EQ(deferred.made, 0);
    EXPECT_EQ(backend.made(), nullptr);
    EXPECT_EQ(backend.source(), QString());
    EXPECT_FALSE(backend.isPlaying());
    EXPECT_EQ(backend.position(), 0);
    EXPECT_EQ(backend.duration(), 0);
    EXPECT_EQ(backend.status(), PlaybackBackend::Status::unknown);

    // The rate is set again before the source, so the fake made by the non-empty source must
    // receive 1.0, not the 0.0 kept earlier.
    backend.setPlaybackRate(1.0);
    backend.setSource(QStringLiteral("/music/song.mp3"));
    ASSERT_EQ(deferred.made, 1);
    EXPECT_EQ(backend.made(), deferred.real);
    EXPECT_EQ(deferred.real->playbackRate(), 1.0);
    EXPECT_EQ(deferred.real->videoSink(), &sink);
    EXPECT_EQ(deferred.real->loopStart(), 1'000'000);
    EXPECT_EQ(deferred.real->loopEnd(), 2'000'000);
    EXPECT_EQ(deferred.real->loadedSources(), QList<QString> { QStringLiteral("/music/song.mp3") });
    EXPECT_EQ(backend.source(), QStringLiteral("/music/song.mp3"));

    // Made once; later calls go straight through.
    backend.clearLoopRange();
    backend.play();
    EXPECT_EQ(deferred.made, 1);
    EXPECT_EQ(deferred.real->loopEnd(), -1);
    EXPECT_EQ(deferred.real->playCount(), 1);
    EXPECT_TRUE(backend.isPlaying());
}

TEST(DeferredPlaybackBackend, APlayOrASeekAloneMakesItToo)
{
    // Each row names a first call and runs it on a fresh Deferred, so neither call depends on the
    // other having made the backend already.
    const std::vector<std::pair<const char *, std::function<void(PlaybackBackend &)>>> firstCalls {
        { "play", [](PlaybackBackend &backend) { backend.play(); } },
        { "seek", [](PlaybackBackend &backend) { backend.seek(5'000'000); } },
    };
    for (const auto &[name, call] : firstCalls) {
        SCOPED_TRACE(name);
        Deferred deferred;
        call(deferred.backend);
        EXPECT_EQ(deferred.made, 1);
    }
}

// The player listens to the deferred backend: what the real one reports reaches it.
TEST(DeferredPlaybackBackend, PassesOnWhatTheRealBackendReports)
{
    Deferred deferred;
    DeferredPlaybackBackend &backend = deferred.backend;
    QSignalSpy status(&backend, &PlaybackBackend::statusChanged);
    QSignalSpy duration(&backend, &PlaybackBackend::durationChanged);
    QSignalSpy position(&backend, &PlaybackBackend::positionChanged);
    QSignalSpy seeks(&backend, &PlaybackBackend::seekFinished);
    QSignalSpy ends(&backend, &PlaybackBackend::endOfMedia);
    deferred.backend.setSource(QStringLiteral("/music/song.mp3"));
    // The duration and source are set on the fake itself, not through the deferred backend, so the
    // spies see only what was passed on.
    deferred.real->setNextDuration(3'000'000);
    deferred.real->setSource(QStringLiteral("/music/other.mp3"));
    EXPECT_GE(status.count(), 1);
    EXPECT_GE(duration.count(), 1);
    EXPECT_EQ(backend.duration(), 3'000'000);
    backend.seek(1'000'000);
    EXPECT_TRUE(seeks.wait(1000));
    backend.play();
    deferred.real->advance(500'000);
    EXPECT_GE(position.count(), 1);
    deferred.real->playToEnd();
    EXPECT_EQ(ends.count(), 1);
}
