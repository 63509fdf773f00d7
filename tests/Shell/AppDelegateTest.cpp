/*
 * Checks the application delegate's launch steps and its removal of the inbox, of earlier
 * temporary folders and of partial files. Also covers the player hand-off between background and
 * foreground, dismissal of presented screens, the shared delegate, and how Qt application states
 * map to the life-cycle calls. The fixture replaces the delegate's sleep with a recorder, so
 * launch pauses are collected instead of waited out. It also installs a player link whose calls
 * the tests read. Several tests plant links, files or FIFOs where the launch deletes, then check
 * that what they lead to is untouched and that the launch returns promptly.
 */
#include "Shell/AppDelegate.h"

#include "App/Constants.h"
#include "App/Preferences.h"
#include "App/UnusableFolder.h"
#include "Platform/PartialFiles.h"
#include "Platform/Playback/AudioSession.h"
#include "Platform/Playback/FakePlaybackBackend.h"
#include "Platform/Playback/PlatformPlayer.h"
#include "Platform/StandardFolders.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/TabBarItem.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"
#include "Settings/AppUtility.h"
#include "Shell/IncomingDocuments.h"
#include "Shell/LaunchScreen.h"
#include "Support/Decoy.h"
#include "Support/FakeAlertPresenter.h"
#include "Support/ShellFakes.h"
#include "Support/TestFifo.h"
#include "Support/UiTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tarnik;
using namespace tarnik::test;

namespace {

// Creates the parent folders and a one-byte file. An ASSERT_TRUE in a void helper returns only
// from this helper on failure, not from the test.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Each call gives a separate player built on FakePlaybackBackend.
std::unique_ptr<PlatformPlayer> makePlayer()
{
    return std::make_unique<PlatformPlayer>(std::make_unique<FakePlaybackBackend>());
}

} // namespace

class AppDelegateTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // Set before any launch, so each requested pause is appended to pauses instead of being
        // slept.
        delegate.sleep = [this](double seconds) { pauses.push_back(seconds); };
        delegate.setSharedPlayerLink(link);
    }
    AppDelegate delegate;
    std::vector<double> pauses;
    std::shared_ptr<FakePlayerLink> link = std::make_shared<FakePlayerLink>();
};

TEST_F(AppDelegateTest, LaunchRunsItsStepsInOrder)
{
    QStringList steps;
    delegate.launchStepObserver = [&](const QString &s) { steps.append(s); };
    // A file inside the inbox shows that the inbox is removed together with its contents, not only
    // when it is empty.
    touch(Preferences::inboxPath() + QStringLiteral("/held.mp3"));
    EXPECT_TRUE(delegate.applicationDidFinishLaunching());
    EXPECT_EQ(steps,
        (QStringList { QStringLiteral("pause"), QStringLiteral("appearance"), QStringLiteral("temporaryDirectory"),
            QStringLiteral("inbox"), QStringLiteral("audioSession") }));
    // The single pause of 1.0 s is recorded rather than slept.
    EXPECT_EQ(pauses, std::vector<double> { 1.0 });
    EXPECT_FALSE(QFileInfo::exists(Preferences::inboxPath())); // removed with what it held
    // The recorded temporary folder is replaced by the current one.
    EXPECT_EQ(Preferences::tempDirectory(), StandardFolders::temporaryDirectory());
    EXPECT_EQ(AudioSession::shared().category(), AudioSession::categoryPlayback);
    EXPECT_EQ(AudioSession::shared().mode(), AudioSession::modeDefault);
    EXPECT_EQ(AudioSession::shared().categoryOptions(), 76u);
    EXPECT_FALSE(AudioSession::shared().isActive());

    const auto bar = BarButtonItem::appearance().titleTextAttributes;
    EXPECT_EQ(bar.value(ControlState::normal).foregroundColor, Common::greyColor());
    EXPECT_EQ(bar.value(ControlState::normal).font, Common::defaultFont());
    // Disabled bar titles use the grey colour at about 0.3 alpha.
    EXPECT_NEAR(bar.value(ControlState::disabled).foregroundColor->alphaF(), 0.3, 0.01);
    const auto tab = TabBarItem::appearance().titleTextAttributes;
    EXPECT_EQ(tab.value(ControlState::normal).foregroundColor, QColor(0x4b, 0x50, 0x54));
    EXPECT_EQ(tab.value(ControlState::selected).foregroundColor, QColor(Qt::white));
    // No inbox at all is no error.
    EXPECT_TRUE(delegate.applicationDidFinishLaunching());
}

TEST_F(AppDelegateTest, LaunchRemovesOnlyAnEarlierTemporaryFolderOfItsOwn)
{
    const QString current = StandardFolders::temporaryDirectory();
    const QString ownOld = StandardFolders::cachesDirectory() + QStringLiteral("/old-tmp");
    const QString foreign = QDir::homePath() + QStringLiteral("/Music");
    touch(ownOld + QStringLiteral("/a"));
    touch(foreign + QStringLiteral("/song.mp3"));
    touch(current + QStringLiteral("keep"));
    // Each row records a temporary path, launches, and checks what must vanish and what must stay.
    // Only ownOld, a folder inside the cache folder, is removed. The unset, current, missing,
    // foreign, ".." and root paths all leave everything in place.
    struct Row
    {
        std::optional<QString> recorded;
        QString mustVanish;
        QStringList mustStay;
    };
    const Row rows[] = {
        { std::nullopt, {}, { current + QStringLiteral("keep") } },
        { current, {}, { current + QStringLiteral("keep") } },
        { QStringLiteral("/nonexistent/tmp/"), {}, { current + QStringLiteral("keep") } },
        { ownOld + QStringLiteral("/"), ownOld, { current + QStringLiteral("keep") } },
        // A recorded path outside the app's cache folder is never removed.
        { foreign, {}, { foreign + QStringLiteral("/song.mp3") } },
        { StandardFolders::cachesDirectory() + QStringLiteral("/.."), {}, { foreign + QStringLiteral("/song.mp3") } },
        { QStringLiteral("/"), {}, { foreign + QStringLiteral("/song.mp3") } },
    };
    for (const Row &row : rows) {
        Preferences::setTempDirectory(row.recorded);
        delegate.applicationDidFinishLaunching();
        if (!row.mustVanish.isEmpty()) {
            // recorded is dereferenced only here, where mustVanish is set, and only the row with a
            // recorded value sets it.
            EXPECT_FALSE(QFileInfo::exists(row.mustVanish)) << row.recorded->toStdString();
        }
        for (const QString &path : row.mustStay)
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        // Whatever was recorded, the launch records the current temporary folder afterwards.
        EXPECT_EQ(Preferences::tempDirectory(), current);
    }
}

TEST_F(AppDelegateTest, TheLaunchNeverRemovesWhatALinkAmongItsFoldersLeadsTo)
{
    // A folder of the person's own put behind a link where the launch empties or removes one of
    // the app's folders: the inbox, a folder above it, the cache folder holding an earlier
    // temporary folder. Each holds what the launch would remove were the link followed.
    const QString inbox = Preferences::inboxPath();
    const QString above = Preferences::homeDirectory() + QStringLiteral("/Library/Application Support");
    const QString cache = StandardFolders::cachesDirectory();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    struct Row
    {
        const char *name;
        QString link;
        QStringList alsoNamed; // the app's names inside the decoy
        std::optional<QString> recordedTemporary;
    };
    const Row rows[] = {
        { "the inbox", inbox, { QStringLiteral("held.mp3") }, std::nullopt },
        { "a folder above the inbox", above, { inbox.mid(above.size() + 1) + QStringLiteral("/held.mp3") },
            std::nullopt },
        { "the cache folder", cache, { QStringLiteral("old-tmp/a") }, cache + QStringLiteral("/old-tmp/") },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Decoy decoy(elsewhere.filePath(QString::fromLatin1(row.name)), row.alsoNamed);
        ASSERT_TRUE(decoy.isMade());
        ASSERT_TRUE(decoy.linkFrom(row.link));
        // Only the cache row records a temporary folder, and it lies inside the linked cache
        // folder, so the launch meets the link while removing it.
        Preferences::setTempDirectory(row.recordedTemporary);
        EXPECT_TRUE(delegate.applicationDidFinishLaunching());
        EXPECT_EQ(decoy.contents(), decoy.original());
        QFile::remove(row.link);
    }
    // After every row the recorded temporary folder is the current one.
    EXPECT_EQ(Preferences::tempDirectory(), StandardFolders::temporaryDirectory());
}

TEST_F(AppDelegateTest, AFileInTheInboxsPlaceStaysAndIsSaidOnce)
{
    // A file of the person's, or a FIFO, where the launch removes the inbox: it stays, and the
    // person is told once, however many launches and hand-overs meet it. A file handed over
    // meanwhile is refused, and nothing waits on the FIFO.
    auto alerts = std::make_shared<tarnik::testing::FakeAlertPresenter>();
    // A tab-bar screen with a selected child screen is the root, so the presenter has somewhere to
    // show the alert.
    ViewController *tabs = alerts->makeScreen(tarnik::testing::FakeAlertPresenter::Kind::tabBar);
    alerts->setSelected(tabs, alerts->makeScreen());
    alerts->setRoot(tabs);
    setAlertPresenter(alerts);
    // The deleter of restore clears the presenter whenever the test leaves, even through a failed
    // ASSERT.
    const std::shared_ptr<void> restore(nullptr, [](void *) { setAlertPresenter(nullptr); });
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString handedOver = elsewhere.filePath(QStringLiteral("song.mp3"));
    touch(handedOver);
    const QString inbox = Preferences::inboxPath();
    for (const bool fifo : { false, true }) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a file");
        // The once-only state is reset for each kind, so the file and the FIFO each expect their
        // own single alert.
        UnusableFolder::resetForTesting();
        const qsizetype before = alerts->alerts().size();
        QDir(inbox).removeRecursively();
        // Only the inbox's parent is created, so the file or the FIFO sits at the inbox path
        // itself.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(inbox).path()));
        std::optional<TestFifo> pipe;
        if (fifo) {
            pipe.emplace(inbox);
            ASSERT_TRUE(pipe->isMade());
        } else {
            QFile file(inbox);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("the person's file");
        }
        EXPECT_TRUE(delegate.applicationDidFinishLaunching());
        // A document handed over while the inbox is unusable gets no URL.
        EXPECT_FALSE(IncomingDocuments::urlForArgument(handedOver, elsewhere.path()));
        EXPECT_TRUE(delegate.applicationDidFinishLaunching());
        (void)QTest::qWaitFor([&] { return alerts->alerts().size() > before; }, 5000);
        QCoreApplication::processEvents();
        const QList<tarnik::testing::FakeAlertPresenter::Alert> said = alerts->alerts().mid(before);
        ASSERT_EQ(said.size(), 1);
        EXPECT_EQ(said.first().title, QStringLiteral("Folder Unavailable"));
        // The message names the inbox path between curly quotation marks.
        EXPECT_TRUE(said.first().message.contains(QStringLiteral("\u201C") + inbox + QStringLiteral("\u201D")))
            << said.first().message.toStdString();
        if (fifo) {
            EXPECT_TRUE(QFileInfo::exists(inbox)) << "the FIFO stays";
            EXPECT_FALSE(pipe->releaseReader()) << "nothing waited on the FIFO";
        } else {
            QFile file(inbox);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("the person's file"));
            file.close();
            QFile::remove(inbox);
        }
    }
    EXPECT_TRUE(QFileInfo::exists(handedOver));
}

TEST_F(AppDelegateTest, LaunchRemovesWhatAKilledConversionLeftBesideTheUsersFile)
{
    // A conversion killed mid-export: its partial copy and the export's partial file beside it,
    // recorded by a process that has ended.
    const QString music = QDir::homePath() + QStringLiteral("/Converted");
    touch(music + QStringLiteral("/Long.ogg"));
    const auto conversion = PartialFiles::create(music + QStringLiteral("/Long_AAC.m4a"));
    ASSERT_TRUE(conversion);
    const auto exporting = PartialFiles::create(conversion->path());
    ASSERT_TRUE(exporting);
    // The child exits at once and waitpid reaps it, which leaves the pid of a process that has
    // ended.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    // Each record is read as a pid line followed by a path line. Records for files under the music
    // folder are rewritten with the ended pid, so the launch sees their writer as gone.
    for (const QString &name : QDir(PartialFiles::recordsFolder()).entryList(QDir::Files)) {
        QFile record(PartialFiles::recordsFolder() + QLatin1Char('/') + name);
        ASSERT_TRUE(record.open(QIODevice::ReadWrite));
        const QByteArray path = record.readAll().split('\n').value(1);
        if (!path.startsWith(QFile::encodeName(music)))
            continue;
        record.resize(0);
        record.seek(0);
        record.write(QByteArray::number(qint64(ended)) + '\n' + path);
    }

    delegate.applicationDidFinishLaunching();
    // The removal runs apart from the launch, and up to 30 s are allowed for it to finish.
    ASSERT_TRUE(QTest::qWaitFor([this] { return delegate.leftoversRemoval().isFinished(); }, 30000));

    // Two removals: the conversion's partial copy and the export's partial file. Hidden files are
    // listed too, so only the source is left.
    EXPECT_EQ(delegate.leftoversRemoval().result(), 2);
    EXPECT_EQ(QDir(music).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("Long.ogg") });
}

TEST_F(AppDelegateTest, TheLaunchGoesOnAtOnceWhateverLiesAmongThePartialFilesRecords)
{
    // What another program could leave among the records the launch reads: a FIFO, and a link
    // to one elsewhere.
    const QString records = PartialFiles::recordsFolder();
    ASSERT_TRUE(QDir().mkpath(records));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    TestFifo fifo(records + QStringLiteral("/fifo"));
    TestFifo outside(elsewhere.filePath(QStringLiteral("fifo")));
    ASSERT_TRUE(fifo.isMade() && outside.isMade());
    ASSERT_TRUE(QFile::link(outside.path(), records + QStringLiteral("/link-to-fifo")));

    // Were the launch to wait on either, this lets it go after a while: the check below then
    // fails instead of the test hanging.
    std::mutex mutex;
    std::condition_variable changed;
    bool launched = false;
    bool released = false;
    std::thread watchdog([&] {
        std::unique_lock locker(mutex);
        // wait_for with a predicate returns false at each 5 s timeout while launched is still
        // false, so the body runs once per timeout and records any reader it had to release.
        while (!changed.wait_for(locker, std::chrono::seconds(5), [&] { return launched; })) {
            const bool inside = fifo.releaseReader();
            released = outside.releaseReader() || inside || released;
        }
    });

    window = std::make_unique<Window>();
    window->resize(375, 667);
    QElapsedTimer clock;
    // The clock starts at the pause step, so elapsed counts from there to the moment the event
    // loop answers.
    delegate.launchStepObserver = [&clock](const QString &step) {
        if (step == QStringLiteral("pause"))
            clock.start();
    };
    LaunchScreen::launch(*window, delegate, [] { return new ViewController; });
    bool answered = false;
    // A zero-delay timer on the window fires only once the event loop runs, so answered means the
    // launch has handed control back.
    QTimer::singleShot(0, window.get(), [&answered] { answered = true; });
    EXPECT_TRUE(QTest::qWaitFor([&answered] { return answered; }, 10000));
    const qint64 elapsed = clock.elapsed();
    {
        // launched is set under the mutex before the notify, so the watchdog's predicate sees it
        // and the thread ends before join.
        const std::lock_guard locker(mutex);
        launched = true;
    }
    changed.notify_all();
    watchdog.join();

    EXPECT_FALSE(released) << "the launch waited on a FIFO among the records";
    EXPECT_LT(elapsed, 1000) << "the launch took " << elapsed << " ms to answer";
    // Waits up to 30 s for the background clean-up, then checks that it removed the FIFO and the
    // link from the records folder.
    ASSERT_TRUE(QTest::qWaitFor([this] { return delegate.leftoversRemoval().isFinished(); }, 30000));
    EXPECT_FALSE(fifo.releaseReader() || outside.releaseReader()) << "the clean-up waits on a FIFO";
    EXPECT_FALSE(QFileInfo::exists(fifo.path()));
    EXPECT_FALSE(QFileInfo(records + QStringLiteral("/link-to-fifo")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside.path())) << "only the link goes, not what it names";
}

TEST_F(AppDelegateTest, BackgroundDetachesThePlayerAndForegroundGivesItBack)
{
    auto player = makePlayer();
    auto other = makePlayer();
    FakePlayerSurface video;
    FakePlayerSurface audio;

    // Neither view: the player field stays, the now-playing info is refreshed.
    delegate.applicationDidEnterBackground();
    // With neither view set, background leaves the player field null and only refreshes the
    // now-playing info.
    EXPECT_EQ(delegate.player(), nullptr);
    EXPECT_EQ(link->calls, QStringList { QStringLiteral("refreshNowPlaying") });
    delegate.applicationWillEnterForeground(); // nothing to re-attach, nothing happens

    // Both set: only the video screen is detached and re-attached.
    video.setPlayer(player.get());
    audio.setPlayer(other.get());
    delegate.setVideoPlayer(&video);
    delegate.setAudioPlayerLayer(&audio);
    delegate.applicationDidEnterBackground();
    // The video screen's player moves into the delegate's field, while the audio layer keeps its
    // own player.
    EXPECT_EQ(delegate.player(), player.get());
    EXPECT_EQ(video.player(), nullptr);
    EXPECT_EQ(audio.player(), other.get());
    delegate.applicationWillEnterForeground();
    EXPECT_EQ(video.player(), player.get());
    EXPECT_EQ(delegate.player(), player.get()); // the field keeps its value

    // Only the audio layer, showing nothing: the field becomes none and the
    // layer gets none back.
    delegate.setVideoPlayer(nullptr);
    audio.setPlayer(nullptr);
    delegate.applicationDidEnterBackground();
    EXPECT_EQ(delegate.player(), nullptr);
    // sets counts setPlayer calls on the audio layer. Foreground must set it once more, with null.
    const int sets = audio.sets;
    delegate.applicationWillEnterForeground();
    EXPECT_EQ(audio.sets, sets + 1);
    EXPECT_EQ(audio.player(), nullptr);

    // A surface that went away is no longer used.
    {
        // Destroying the surface clears the delegate's pointer to it.
        FakePlayerSurface gone;
        delegate.setVideoPlayer(&gone);
    }
    EXPECT_EQ(delegate.videoPlayer(), nullptr);

    // The link's calls are cleared, so only the call made on becoming active is counted.
    link->calls.clear();
    delegate.applicationDidBecomeActive();
    EXPECT_EQ(link->calls, QStringList { QStringLiteral("didChangeItem") });
    EXPECT_EQ(delegate.applicationSupportedInterfaceOrientations(), 30u);
}

namespace {
// Records, before each dismissal, how many screens are stacked above root: 0, 1 or 2, since levels
// deeper than two are not looked at.
class CountingDelegate : public AppDelegate
{
public:
    void dismissPresentedViewControllers(ViewController *root) override
    {
        ViewController *presented = root ? root->presentedViewController() : nullptr;
        depthAtCall.append(presented ? (presented->presentedViewController() ? 2 : 1) : 0);
        AppDelegate::dismissPresentedViewControllers(root);
    }
    QList<int> depthAtCall;
};
} // namespace

TEST_F(AppDelegateTest, DismissalChainTakesOneLevelPerDismissal)
{
    makeWindow();
    auto *root = new ViewController;
    window->setRootViewController(root);
    CountingDelegate chain;
    // With nothing presented, the call happens once and sees depth 0.
    chain.dismissPresentedViewControllers(root);
    EXPECT_EQ(chain.depthAtCall, QList<int> { 0 });

    chain.depthAtCall.clear();
    auto *first = new ViewController;
    auto *second = new ViewController;
    root->present(first, false);
    first->present(second, false);
    chain.dismissPresentedViewControllers(root);
    // Called for two levels, then for one (from the first completion), then
    // for none (from the second).
    EXPECT_EQ(chain.depthAtCall, (QList<int> { 2, 1, 0 }));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

namespace {
// Overrides the four life-cycle calls to record their names, so applicationStateChanged can be
// checked on its own.
class StateRecorder : public AppDelegate
{
public:
    void applicationDidEnterBackground() override { calls.append(QStringLiteral("background")); }
    void applicationWillEnterForeground() override { calls.append(QStringLiteral("foreground")); }
    void applicationDidBecomeActive() override { calls.append(QStringLiteral("active")); }
    void applicationWillResignActive() override { calls.append(QStringLiteral("resign")); }
    QStringList calls;
};
} // namespace

// Screens reach the delegate only through the installed application's
// delegate: setShared() installs it, and a delegate that goes removes itself,
// so a screen appearing after the shell has gone writes nowhere.
TEST(AppDelegateSharedTest, TheSharedDelegateIsTheApplicationsDelegateUntilItGoes)
{
    // No delegate is installed when the test starts.
    EXPECT_EQ(applicationDelegate(), nullptr);
    {
        AppDelegate delegate;
        AppDelegate::setShared(&delegate);
        EXPECT_EQ(applicationDelegate(), &delegate);
        AppUtility::lockOrientation(ApplicationDelegate::portrait);
        EXPECT_EQ(delegate.orientationLock, unsigned(AppDelegate::portrait));
        AppDelegate::setShared(nullptr);
        EXPECT_EQ(applicationDelegate(), nullptr);
        AppUtility::lockOrientation(ApplicationDelegate::allOrientations);
        // After setShared(nullptr), lock requests no longer reach the delegate, so its lock stays
        // portrait.
        EXPECT_EQ(delegate.orientationLock, unsigned(AppDelegate::portrait));
        // Installed again, so that its destruction at the end of the block is what removes it.
        AppDelegate::setShared(&delegate);
    }
    EXPECT_EQ(applicationDelegate(), nullptr);
    EXPECT_EQ(AppDelegate::shared(), nullptr);
    AppUtility::lockOrientation(ApplicationDelegate::portrait); // no delegate: nothing happens
}

TEST(AppDelegateStateTest, QtStatesMapToTheLifeCycleCallbacks)
{
    StateRecorder d;
    const struct
    {
        Qt::ApplicationState state;
        QStringList calls;
    } rows[] = {
        { Qt::ApplicationActive, { QStringLiteral("active") } },
        { Qt::ApplicationActive, {} },
        { Qt::ApplicationInactive, { QStringLiteral("resign") } },
        { Qt::ApplicationHidden, { QStringLiteral("background") } },
        { Qt::ApplicationSuspended, {} },
        { Qt::ApplicationActive, { QStringLiteral("foreground"), QStringLiteral("active") } },
        { Qt::ApplicationHidden, { QStringLiteral("resign"), QStringLiteral("background") } },
        { Qt::ApplicationInactive, { QStringLiteral("foreground") } },
    };
    for (const auto &row : rows) {
        d.calls.clear();
        d.applicationStateChanged(row.state);
        EXPECT_EQ(d.calls, row.calls) << int(row.state);
    }
}

TEST(AppDelegateStateTest, AMinimisedWindowKeepsTheAppInTheBackground)
{
    StateRecorder d;
    Window window;
    d.setWindow(&window);
    // Starts from the active state, so the minimising below is a change away from active.
    d.applicationStateChanged(Qt::ApplicationActive);
    window.setWindowState(Qt::WindowMinimized);
    d.calls.clear();
    // The minimising is seen first; the lost focus is reported a moment later.
    d.applicationStateChanged(Qt::ApplicationHidden);
    d.applicationStateChanged(Qt::ApplicationInactive);
    // With the window minimised, the Inactive that follows Hidden does not bring the app back to
    // the foreground.
    EXPECT_EQ(d.calls, (QStringList { QStringLiteral("resign"), QStringLiteral("background") }));
    d.calls.clear();
    // Once the window is restored, Inactive brings the app to the foreground and Active then makes
    // it active.
    window.setWindowState(Qt::WindowNoState);
    d.applicationStateChanged(Qt::ApplicationInactive);
    d.applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(d.calls, (QStringList { QStringLiteral("foreground"), QStringLiteral("active") }));
}
