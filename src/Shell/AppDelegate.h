#pragma once

#include "App/ApplicationDelegate.h"
#include "App/SharedPlayerLink.h"
#include "Platform/Playback/PlatformPlayer.h"
#include "Platform/Playback/PlayerSurface.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace tarnik {

class TabBarController;
class ViewController;
class Window;

// The application's delegate: the launch (look of bar and tab items, the
// temporary-folder bookkeeping, the inbox, the audio session), the supported
// orientations, keeping the shared player playing across background and
// foreground, and the documents and links handed to the app. One per process,
// made by main(); setShared() installs it as the application's delegate, through
// which the screens reach it. GUI thread only.
class AppDelegate : public QObject, public ApplicationDelegate
{
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    static AppDelegate *shared();
    // Also installs the delegate as the application's delegate (null removes it).
    static void setShared(AppDelegate *delegate);

    Window *window() const { return m_window; }
    void setWindow(Window *window) { m_window = window; }
    unsigned orientationLock = allOrientations;
    void setOrientationLock(unsigned mask) override { orientationLock = mask; }
    PlatformPlayer *player() const { return m_player; }
    PlayerSurface *audioPlayerLayer() const { return dynamic_cast<PlayerSurface *>(m_audioPlayerLayer.data()); }
    void setAudioPlayerLayer(QObject *surface) override { m_audioPlayerLayer = surface; }
    PlayerSurface *videoPlayer() const { return dynamic_cast<PlayerSurface *>(m_videoPlayer.data()); }
    void setVideoPlayer(QObject *surface) override { m_videoPlayer = surface; }

    void setSharedPlayerLink(std::shared_ptr<SharedPlayerLink> link) { m_playerLink = std::move(link); }
    // The launch's one-second pause; tests replace it.
    std::function<void(double seconds)> sleep;

    // Runs the launch steps in order; always true.
    bool applicationDidFinishLaunching();
    // The launch's removal of what exports and conversions killed mid-write left (the count of
    // files removed). It reads records other programs could have put in the way, so it runs on a
    // worker and the launch never waits for it; finished before any launch.
    QFuture<int> leftoversRemoval() const { return m_leftoversRemoval; }
    unsigned applicationSupportedInterfaceOrientations() const { return orientationLock; }
    virtual void applicationDidEnterBackground();
    virtual void applicationWillEnterForeground();
    virtual void applicationDidBecomeActive();
    virtual void applicationWillResignActive() { }
    virtual void applicationWillTerminate() { }
    // Dismisses what `root` presents, one level per dismissal, each started
    // from the completion of the one before.
    virtual void dismissPresentedViewControllers(ViewController *root);
    // A document (file URL of a copy in the inbox) or a "tarnik" link; true
    // when something was handed on, or is being: a link's records file (which
    // may be tens of megabytes) is read on a worker, and the hand-over goes on
    // afterwards on the GUI thread. openUrlFinished() tells the outcome either
    // way. Takes the text, as the scheme's letter case matters and QUrl folds it.
    virtual bool applicationOpenUrl(const QString &urlText);

    // Maps what Qt reports (active, inactive, hidden or suspended) to the
    // callbacks above: leaving active resigns, reaching hidden enters the
    // background, leaving hidden enters the foreground, active becomes active.
    // While the window is minimised every state counts as hidden.
    void applicationStateChanged(Qt::ApplicationState state);

    // The launch steps, for tests that check their order.
    std::function<void(const QString &step)> launchStepObserver;

Q_SIGNALS:
    // What became of an applicationOpenUrl() call, once that is known.
    void openUrlFinished(const QString &urlText, bool opened);

private:
    // A link's outcome: known now, or told later through the `finished` of its call.
    enum class Opening { refused, opened, pending };
    using Finished = std::function<void(bool opened)>;

    Opening openUrl(const QString &urlText, Finished finished);
    void step(const QString &name);
    void setUpAppearance();
    void tidyTemporaryDirectory();
    bool openFileUrl(TabBarController *tabs, const QString &path);
    Opening openOwnUrl(TabBarController *tabs, const QUrl &url, Finished finished);
    Opening handOverFromAddOn(
        TabBarController *tabs, const QHash<QString, QString> &query, bool *tried, Finished finished);
    Opening handOverOlderForm(TabBarController *tabs, const QHash<QString, QString> &query, Finished finished);
    // Reads a records file on a worker and picks an entry of it there, then calls `next` on the GUI
    // thread with that entry (invalid when the file is no records file), unless this delegate or
    // `tabs` have gone meanwhile.
    void withRecord(const QString &path, std::function<QVariant(const QVariantMap &records)> pick,
        TabBarController *tabs, std::function<void(TabBarController *tabs, const QVariant &entry)> next,
        Finished finished);
    bool handOver(TabBarController *tabs, const QString &path, const QVariantMap &record, int mediaKind);

    Qt::ApplicationState m_state = Qt::ApplicationInactive;
    QPointer<Window> m_window;
    QPointer<PlatformPlayer> m_player;
    QPointer<QObject> m_audioPlayerLayer;
    QPointer<QObject> m_videoPlayer;
    std::shared_ptr<SharedPlayerLink> m_playerLink;
    QFuture<int> m_leftoversRemoval;
};

} // namespace tarnik
