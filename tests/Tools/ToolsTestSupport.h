/*
 * Fixture and fake player for the tools' screen tests. SetUp installs process-wide hooks (a fake
 * shared system volume, an audio player factory that hands out FakeAudioPlayer, and the real alert
 * presenter), builds a Player on a FakePlaybackBackend, and makes a window whose root
 * ViewController presents the screen under test. TearDown runs the base teardown and then clears
 * those hooks, so no test passes a factory or a shared volume on to the next. FakeAudioPlayer only
 * keeps state and counts play and stop calls. lastAudioPlayer points at the most recent player the
 * factory made, so a test can inspect it.
 */
#pragma once

// Fakes and a fixture for the audio tools' screens: a window with a root
// screen that presents them, a fake system volume, a shared player on the
// fake backend, fake preview players and the real alert presenter.
#include "Shell/MainStoryboard.h"
#include "Shell/ScreenAlertPresenter.h"
#include "Platform/Audio/FakeSystemVolume.h"
#include "Platform/Mpris/NowPlayingInfoCenter.h"
#include "Platform/Mpris/RemoteCommandCenter.h"
#include "Platform/Playback/AudioPlayer.h"
#include "Platform/Playback/AudioSession.h"
#include "Platform/Playback/FakePlaybackBackend.h"
#include "Player/Player.h"
#include "Support/UiTestSupport.h"
#include "Tools/TransparentNavigationController.h"

#include <QCoreApplication>
#include <QStringList>

namespace tarnik::test {

class FakeAudioPlayer : public AudioPlayer
{
public:
    // Preparing always succeeds, so a screen never sees a load failure from a player this factory
    // made.
    bool prepareToPlay() override { return true; }
    bool play() override
    {
        m_playing = true;
        ++playCount;
        return true;
    }
    void pause() override { m_playing = false; }
    void stop() override
    {
        m_playing = false;
        ++stopCount;
    }
    bool isPlaying() const override { return m_playing; }
    float volume() const override { return m_volume; }
    void setVolume(float volume) override { m_volume = volume; }
    int numberOfLoops() const override { return m_loops; }
    void setNumberOfLoops(int loops) override { m_loops = loops; }

    // These let a test check how often a screen started or stopped a preview. Pause changes
    // neither count.
    int playCount = 0;
    int stopCount = 0;

private:
    bool m_playing = false;
    float m_volume = 1;
    int m_loops = 0;
};

class ToolsScreenTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        MainStoryboard::registerScreens();
        setAlertPresenter(std::make_shared<ScreenAlertPresenter>());
        SystemVolume::setShared(&systemVolume);
        // Any path containing "unplayable" makes the factory fail with an error message, so a test
        // can reach the failure path just by how it names a file. The message is written only when
        // the caller passes a pointer.
        AudioPlayer::setFactory([this](const QString &path, QString *error) -> std::unique_ptr<AudioPlayer> {
            if (path.contains(QStringLiteral("unplayable"))) {
                if (error)
                    *error = QStringLiteral("no audio");
                return nullptr;
            }
            auto player = std::make_unique<FakeAudioPlayer>();
            // This is a raw pointer into a player that the caller owns, so it is valid only while
            // that owner keeps the player.
            lastAudioPlayer = player.get();
            return player;
        });
        auto backend = std::make_unique<FakePlaybackBackend>();
        sharedBackend = backend.get();
        PlayerEnvironment environment;
        environment.audioSession = &audioSession;
        environment.remoteCommands = &remoteCommands;
        environment.nowPlaying = &nowPlaying;
        // The shared player never repeats and always sees the app as active, so neither condition
        // depends on the machine the tests run on.
        environment.shouldRepeat = [] { return false; };
        environment.isApplicationActive = [] { return true; };
        sharedPlayer = std::make_unique<Player>(std::move(backend), environment);
        makeWindow();
        root = new ViewController;
        window->setRootViewController(root);
    }
    void TearDown() override
    {
        // The base teardown runs first, and then every global hook is reset to null or empty.
        ScreenTest::TearDown();
        AudioPlayer::setFactory({});
        SystemVolume::setShared(nullptr);
        setAlertPresenter(nullptr);
    }
    // Presents the screen the way the import editor does.
    TransparentNavigationController *present(ViewController *screen)
    {
        auto *navigation = new TransparentNavigationController(screen);
        root->present(navigation, false);
        settle();
        drain();
        return navigation;
    }
    // Five passes of the event loop let short chains of queued events run, where one event posts
    // the next. A chain longer than five passes is not guaranteed to finish.
    static void drain()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    FakeSystemVolume systemVolume;
    AudioSession audioSession;
    RemoteCommandCenter remoteCommands;
    NowPlayingInfoCenter nowPlaying;
    // This pointer is borrowed from sharedPlayer, which owns the backend after the move.
    FakePlaybackBackend *sharedBackend = nullptr;
    std::unique_ptr<Player> sharedPlayer;
    FakeAudioPlayer *lastAudioPlayer = nullptr;
    ViewController *root = nullptr;
};

} // namespace tarnik::test
