#include "Shell/ApplicationMain.h"

#include "App/Constants.h"
#include "App/Globals.h"
#include "Browser/BrowserServices.h"
#include "Controls/InspectableProperties.h"
#include "Controls/NavigationBarStyle.h"
#include "Platform/Bundle.h"
#include "Platform/FreedMemory.h"
#include "Platform/Playback/MediaFramework.h"
#include "Platform/QuitOnSignals.h"
#include "Platform/UI/DeviceProfile.h"
#include "Platform/UI/PreviewController.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/SvgIcon.h"
#include "Platform/UI/TabBarController.h"
#include "Platform/UI/Window.h"
#include "Platform/UI/WindowPlacement.h"
#include "Player/Player.h"
#include "Shell/AppDelegate.h"
#include "Shell/IncomingDocumentQueue.h"
#include "Shell/IncomingDocuments.h"
#include "Shell/InstanceChannel.h"
#include "Shell/LaunchBench.h"
#include "Shell/LaunchScreen.h"
#include "Shell/MainStoryboard.h"
#include "Shell/ScreenAlertPresenter.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QWindowStateChangeEvent>

namespace tarnik {

namespace {

// A minimised window counts as the app being hidden.
class MinimiseWatcher : public QObject
{
public:
    explicit MinimiseWatcher(AppDelegate *delegate)
        : m_delegate(delegate)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowStateChange) {
            auto *window = static_cast<QWidget *>(watched);
            m_delegate->applicationStateChanged(window->windowState() & Qt::WindowMinimized
                    ? Qt::ApplicationHidden
                    : QGuiApplication::applicationState());
        }
        return false;
    }

private:
    AppDelegate *m_delegate;
};

// The token a launcher hands a start for activating its window: Wayland's, or the X11 startup
// notification's. Read before the platform plugin starts, which takes the latter away.
QString activationTokenOfThisStart()
{
    for (const char *name : { "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID" }) {
        if (const QString token = qEnvironmentVariable(name); !token.isEmpty())
            return token;
    }
    return {};
}

// A later start brings the window up as desktop applications do: out of the dock or task bar when
// it was minimised, above the others, and asked to be activated with the later start's token.
void bringToFront(QWidget &window, const QString &token)
{
    // The Wayland plugin activates with the token it finds in the environment; X11 window managers
    // take the activation request itself.
    if (!token.isEmpty() && QGuiApplication::platformName() == QStringLiteral("wayland"))
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

void launch(AppDelegate &delegate, Window &window)
{
    NavigationBarStyle::install();
    Inspectable::installPropertyNames();
    delegate.setWindow(&window);
    LaunchScreen::launch(
        window, delegate, [] { return Storyboard(MainStoryboard::kName).instantiateInitialViewController(); });
}

int applicationMain(int argc, char **argv)
{
    FreedMemory::keepForReuse();
    // Handed to the running instance when there is one, which activates its window with it.
    const QString activationToken = activationTokenOfThisStart();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarnik"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarnik"));
    QApplication::setDesktopFileName(QStringLiteral("tarnik"));
    // The app's own picture, which the install also puts into the icon theme, drawn once at the size
    // task bars and switchers scale from. Looking it up in the theme reads every theme folder's index
    // first, and a scalable icon is drawn at four sizes as the window is made: both on the way to the
    // launch's first frame.
    if (const auto icon = Bundle::main().pathForResource(QStringLiteral("tarnik"), QStringLiteral("svg"), QStringLiteral("icons")))
        QApplication::setWindowIcon(QIcon(svgIcon(*icon).pixmap(QSize(128, 128))));

    const QStringList arguments
        = IncomingDocuments::absoluteArguments(QApplication::arguments().mid(1), QDir::currentPath());
    const QString socketName = InstanceChannel::defaultSocketName();
    InstanceChannel channel(socketName);
    switch (socketName.isEmpty() ? InstanceChannel::Listening::unavailable : channel.listen()) {
    case InstanceChannel::Listening::listening:
        break;
    case InstanceChannel::Listening::anotherInstance:
        // Another instance runs: it takes the documents and links, and brings its window up.
        switch (InstanceChannel::forward(arguments, socketName, 5000, activationToken)) {
        case InstanceChannel::Forwarded::delivered:
            return 0;
        case InstanceChannel::Forwarded::noAnswer:
            qCritical("tarnik: the running instance did not answer; nothing was opened");
            return 1;
        case InstanceChannel::Forwarded::noInstance:
        case InstanceChannel::Forwarded::refused:
            qCritical("tarnik: the running instance did not take the request; nothing was opened");
            return 1;
        }
        return 1;
    case InstanceChannel::Listening::unavailable:
        qWarning("tarnik: no private folder for the single-instance socket; a later start opens another window");
        break;
    }
    // From here on (not while handing over to a running instance, which a signal should end at
    // once), a session's end or `kill` quits as the window's close does: the settings still waiting
    // for their file are written as the application object goes, and the app exits with status 0.
    const QuitOnSignals quitOnSignals;

    setAlertPresenter(std::make_shared<ScreenAlertPresenter>());
    MainStoryboard::registerScreens();

    AppDelegate delegate;
    AppDelegate::setShared(&delegate);
    delegate.setSharedPlayerLink(Player::makeSharedPlayerLink());
    // A document preview that starts playing pauses the shared player, so two sounds never mix.
    PreviewController::setPauseOtherPlayback([] {
        Player &player = Player::shared();
        if (player.isPlaying())
            player.pause();
    });
    PreviewController::setShowCannotPlay([](const QString &fileName) { showCannotPlayAlert(fileName); });
    Window window;
    window.setWindowTitle(QStringLiteral("Tarnik"));
    WindowPlacement::restore(&window);
    window.makeKey();
    const bool forLaunchBench = qEnvironmentVariableIsSet("TARNIK_BENCH_FIRST_PAINT");
    if (forLaunchBench)
        LaunchBench::prepare(delegate);
    // The media library and its framework are loaded when a listing first reads a media file, on a
    // thread of their own (see MediaModule), not at launch: a browser that shows no media needs neither.
    launch(delegate, window);
    if (forLaunchBench)
        LaunchBench::reportFirstPaint(window);

    MinimiseWatcher minimise(&delegate);
    window.installEventFilter(&minimise);
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate, &AppDelegate::applicationStateChanged);
    delegate.applicationStateChanged(QGuiApplication::applicationState());

    // Handed-over files are copied into the inbox off the GUI thread (a large one takes a while);
    // the browser shows its loader on the queue's copyStarted/copyFinished.
    IncomingDocumentQueue documents([&delegate](const QString &url) { delegate.applicationOpenUrl(url); });
    const auto open = [&documents, &window](const QStringList &items, const QString &token) {
        documents.enqueue(items, QDir::currentPath());
        bringToFront(window, token);
    };
    const auto showCopyProgress = [&window](bool copying) {
        auto *tabs = qobject_cast<TabBarController *>(window.rootViewController());
        if (auto *level = dynamic_cast<BrowserLevel *>(tabs ? directoryViewController(tabs) : nullptr))
            level->showCopyProgress(copying);
    };
    QObject::connect(&documents, &IncomingDocumentQueue::copyStarted, &app, [showCopyProgress] { showCopyProgress(true); });
    QObject::connect(&documents, &IncomingDocumentQueue::copyFinished, &app, [showCopyProgress] { showCopyProgress(false); });
    QObject::connect(&channel, &InstanceChannel::received, &app, open);
    // After the launch, which empties the inbox.
    if (!arguments.isEmpty())
        open(arguments, QString());

    const int code = QApplication::exec();
    MediaFramework::ready();
    WindowPlacement::save(&window);
    delegate.applicationWillTerminate();
    setAlertPresenter(nullptr);
    AppDelegate::setShared(nullptr);
    return code;
}

} // namespace tarnik
