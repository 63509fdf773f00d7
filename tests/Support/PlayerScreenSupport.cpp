/*
 * Builds the world of each player screen test: the shared player, made once per process on the
 * fake backend or the real one, and a fresh virtual clock, fake system volume and app delegate. It
 * also opens the main storyboard's root tab bar host in a window and makes sample entries with
 * metadata and artwork. SetUp registers the fakes as shared before the storyboard is instantiated.
 * TearDown empties the shared player before the base teardown and clears the shared pointers after
 * it.
 */
#include "Support/PlayerScreenSupport.h"

#include "App/AlertPresenting.h"
#include "Shell/MainStoryboard.h"
#include "App/Preferences.h"
#include "Shell/ScreenAlertPresenter.h"
#include "Support/AppWindow.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/Window.h"

#include <QBuffer>
#include <QCoreApplication>

namespace tarnik::test {

namespace {
// Holds the first fake backend the factory makes; it lives as long as the process, as the shared
// player does, and stays null when realBackend is set.
FakePlaybackBackend *&sharedFake()
{
    static FakePlaybackBackend *fake = nullptr;
    return fake;
}

QByteArray png(const QColor &colour)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

bool PlayerScreenTest::realBackend = false;

FakePlaybackBackend &PlayerScreenTest::fake()
{
    // Dereferences the stored pointer, so it may be called only when the shared player was made on
    // the fake backend.
    return *sharedFake();
}

void PlayerScreenTest::SetUp()
{
    ScreenTest::SetUp();
    // The static initialiser runs once per process, however many tests run, so the first test's
    // SetUp fixes the backend for all the others.
    static const bool made = [] {
        if (realBackend) {
            Player::shared();
            return true;
        }
        // The shared player is made once per process: on the fake backend.
        PlaybackBackend::setFactory([] {
            auto backend = std::make_unique<FakePlaybackBackend>();
            // Only the first backend made is kept, so fake() keeps naming the shared player's
            // backend even if the factory is called again before it is cleared.
            if (!sharedFake())
                sharedFake() = backend.get();
            return backend;
        });
        Player::shared();
        // The factory is cleared right after, so any player made later gets the default backend,
        // not another fake.
        PlaybackBackend::setFactory({});
        return true;
    }();
    Q_UNUSED(made);
    clock = std::make_unique<Dispatch::VirtualClock>();
    volume = std::make_unique<FakeSystemVolume>();
    SystemVolume::setShared(volume.get());
    app = std::make_unique<AppDelegate>();
    AppDelegate::setShared(app.get());
    setAlertPresenter(std::make_shared<ScreenAlertPresenter>());
    Preferences::setPlayerShouldRepeat(false);
    MainStoryboard::registerScreens();
    if (windowAsTheAppOpensIt())
        window = openWindowAsTheApp();
    else
        makeWindow();
    host
        = Storyboard(MainStoryboard::kName).instantiate<CustomTabBarController>(QStringLiteral("RootTabBarController"));
    window->setRootViewController(host);
    settle();
}

void PlayerScreenTest::TearDown()
{
    // The shared player outlives the test, so it is paused, its delegate dropped and its queue,
    // index and item emptied before the views go, leaving the next test an idle player.
    Player &player = Player::shared();
    player.pause();
    player.setDelegate(nullptr);
    player.setQueue(Player::EntryList {});
    player.setQueue(std::nullopt);
    player.setCurrentIndex(-1);
    player.replaceCurrentItem(nullptr);
    ScreenTest::TearDown();
    settle();
    setAlertPresenter(nullptr);
    AppDelegate::setShared(nullptr);
    SystemVolume::setShared(nullptr);
    clock.reset();
}

std::shared_ptr<Entry> PlayerScreenTest::entry(int i, bool video)
{
    const QString path = QStringLiteral("/nonexistent/player-views/track%1.%2")
                             .arg(i)
                             .arg(video ? QStringLiteral("mp4") : QStringLiteral("mp3"));
    auto e = std::make_shared<Entry>(path, path.section(QLatin1Char('/'), -1), EntryType::exportable, IndexPath {});
    Metadata metadata;
    metadata.title = QStringLiteral("Title %1").arg(i);
    metadata.artist = QStringLiteral("Artist %1").arg(i);
    metadata.albumName = QStringLiteral("Album %1").arg(i);
    // Hues step by 70 degrees: i = 0, 1, 2 give 0, 70, 140. The cycle is 36 long, so i and i + 36
    // share a colour.
    metadata.artwork = png(QColor::fromHsv((i * 70) % 360, 200, 200));
    e->setMetadata(metadata);
    e->setState(UpdateState::updated);
    return e;
}

Player::EntryList PlayerScreenTest::entries(int count, bool video)
{
    Player::EntryList list;
    for (int i = 0; i < count; ++i)
        list.append(entry(i, video));
    return list;
}

void PlayerScreenTest::settle()
{
    // Four passes, so work posted while an earlier pass runs gets a turn of its own.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

void PlayerScreenTest::wait(double seconds)
{
    clock->advance(seconds);
    advance(seconds);
    settle();
}

} // namespace tarnik::test
