/*
 * Gives the player tests a rig and a delegate that records each callback as a short string in
 * calls, such as "time 2.0" or "marker <identifier> paused". The rig builds a Player on the fake
 * backend and keeps a plain pointer to that backend once the player owns it.
 */
#include "PlayerTestSupport.h"

#include <QCoreApplication>

namespace tarnik::test {

void RecordingPlayerDelegate::playerDidUpdateTime(const MediaTime &time)
{
    calls.append(QStringLiteral("time ") + QString::number(time.seconds(), 'f', 1));
}

void RecordingPlayerDelegate::playerDidLoadItem(bool isAudioOnly)
{
    calls.append(isAudioOnly ? QStringLiteral("load audio") : QStringLiteral("load video"));
}

void RecordingPlayerDelegate::playerDidChangePlayingState(const QString &identifier, bool isPlaying)
{
    calls.append(
        QStringLiteral("marker ") + identifier + (isPlaying ? QStringLiteral(" playing") : QStringLiteral(" paused")));
}

PlayerRig::PlayerRig()
{
    auto backend = std::make_unique<FakePlaybackBackend>();
    // Taken before the move below, which leaves backend empty.
    fake = backend.get();
    PlayerEnvironment environment;
    environment.audioSession = &audioSession;
    environment.remoteCommands = &remoteCommands;
    environment.nowPlaying = &nowPlaying;
    // These lambdas read the rig's fields when called, so a test can change shouldRepeat or
    // applicationActive after construction.
    environment.shouldRepeat = [this] { return shouldRepeat; };
    environment.isApplicationActive = [this] { return applicationActive; };
    environment.showMessage = [this](const QString &title, const QString &message) {
        messages.append(title + QStringLiteral(": ") + message);
    };
    environment.showNotice = [this](const QString &message) { notices.append(message); };
    player = std::make_unique<Player>(std::move(backend), environment);
    player->setDelegate(&delegate);
}

std::shared_ptr<Entry> PlayerRig::entry(const QString &path)
{
    // Name is the last path segment: "/a/track0.mp3" gives "track0.mp3".
    return std::make_shared<Entry>(path, path.section(QLatin1Char('/'), -1), EntryType::exportable, IndexPath {});
}

Player::EntryList PlayerRig::entries(int count)
{
    Player::EntryList list;
    for (int i = 0; i < count; ++i)
        list.append(entry(QStringLiteral("/nonexistent/player-test/track%1.mp3").arg(i)));
    return list;
}

void PlayerRig::settle()
{
    // Several passes, so events posted while an earlier pass runs also get handled.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace tarnik::test
