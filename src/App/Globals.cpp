/*
 * Implements the global helpers: debug printing, the installed alert presenter, delayed
 * main-thread work, localisation lookup, walks of the screen hierarchy, alerts and notices, the
 * current year and spinner frames. The presenter sits in a mutex-guarded shared pointer, and each
 * caller takes a copy that keeps the presenter alive while it is used. An alert takes a weak
 * reference to its screen on the caller's thread. It then queues to the main thread, reads the
 * presenter again, resolves its start screen, walks to the top presented screen with topPresented
 * and presents there. Without a presenter, the tab bar and top screen are null and alerts and
 * notices are dropped.
 */
#include "App/Globals.h"

#include "Platform/Bundle.h"
#include "Platform/Dispatch.h"
#include "Platform/Localization.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>

namespace tarnik {

namespace {

QMutex &presenterMutex()
{
    // Function-local statics are built on their first call, so callers from other files' static
    // initialisers still find them constructed.
    static QMutex mutex;
    return mutex;
}

std::shared_ptr<AlertPresenting> &installedPresenter()
{
    static std::shared_ptr<AlertPresenting> presenter;
    return presenter;
}

QString bundleImagesFolder()
{
    return Bundle::main().resourcePath() + QStringLiteral("/images");
}

} // namespace

bool detail::printsDiagnostics()
{
#ifdef TARNIK_DEBUG_PRINT
    // When built with the flag, printing is always on. Otherwise the environment variable is
    // checked on every call.
    return true;
#else
    return qEnvironmentVariableIsSet("TARNIK_DEBUG");
#endif
}

void detail::printLine(const QString &message, const std::source_location &where)
{
    // Only the base name is printed: "src/App/Globals.cpp" becomes "Globals.cpp".
    const QString file = QFileInfo(QString::fromUtf8(where.file_name())).fileName();
    qDebug().noquote().nospace() << file << ' ' << where.function_name() << " [Line " << where.line()
                                 << "]: " << message;
}

std::shared_ptr<AlertPresenting> alertPresenter()
{
    QMutexLocker lock(&presenterMutex());
    // Returns a copy, so the presenter outlives a later setAlertPresenter for as long as the
    // caller holds it.
    return installedPresenter();
}

void setAlertPresenter(std::shared_ptr<AlertPresenting> presenter)
{
    QMutexLocker lock(&presenterMutex());
    // Replacing the pointer drops this holder's reference to the previous presenter. Callers that
    // still hold copies keep it alive.
    installedPresenter() = std::move(presenter);
}

void _delayWithSeconds(double seconds, std::function<void()> completion)
{
    Dispatch::mainAfter(seconds, std::move(completion));
}

QString _localizedString(const QString &key)
{
    return Localization::localizedString(key);
}

TabBarController *_getTabBarController()
{
    const std::shared_ptr<AlertPresenting> presenter = alertPresenter();
    if (!presenter)
        return nullptr;
    ViewController *root = presenter->rootViewController();
    // A root screen of another class gives null, as does a missing root.
    return root ? presenter->asTabBarController(root) : nullptr;
}

namespace {

ViewController *topPresented(AlertPresenting &presenter, ViewController *start)
{
    // With no start screen, the walk begins at the selected tab of the root tab bar. A root of
    // another class gives null.
    ViewController *current = start;
    if (!current) {
        ViewController *root = presenter.rootViewController();
        TabBarController *tabBar = root ? presenter.asTabBarController(root) : nullptr;
        current = tabBar ? presenter.selectedViewController(tabBar) : nullptr;
    }
    // Follow the presentation chain to its end; a cycle (which no real window
    // has) ends the walk instead of looping forever.
    for (int depth = 0; current && depth < 64; ++depth) {
        ViewController *presented = presenter.presentedViewController(current);
        if (!presented)
            break;
        current = presented;
    }
    if (!current)
        return nullptr;
    // The navigation top is taken only from the last screen in the chain. If tab A presents
    // navigation screen B, whose top is C, the result is C.
    if (ViewController *top = presenter.navigationTopViewController(current))
        return top;
    return current;
}

} // namespace

ViewController *_getTopPresentedViewController(ViewController *start)
{
    const std::shared_ptr<AlertPresenting> presenter = alertPresenter();
    return presenter ? topPresented(*presenter, start) : nullptr;
}

void _showTarnikDefaultAlert(
    const QString &title, const QString &message, AlertActionHandler handler, ViewController *presentingViewController)
{
    // Take the weak reference now, on the caller's side, only when a screen was
    // given; reading the presenter from another thread is guarded by its mutex.
    const std::shared_ptr<AlertPresenting> presenter = alertPresenter();
    std::function<ViewController *()> given;
    if (presenter && presentingViewController)
        given = presenter->weakReference(presentingViewController);
    Dispatch::main([title, message, handler = std::move(handler), given = std::move(given),
                       hadGiven = presentingViewController != nullptr]() mutable {
        // The presenter is read again on the GUI thread, so if it was removed while the alert was
        // queued, the alert is dropped.
        const std::shared_ptr<AlertPresenting> current = alertPresenter();
        if (!current)
            return;
        ViewController *start = nullptr;
        if (hadGiven) {
            start = given ? given() : nullptr;
            if (!start)
                return; // the given screen is gone
        }
        ViewController *top = topPresented(*current, start);
        if (!top)
            return;
        current->presentAlert(
            top, title, message, AlertAction { _localizedString(QStringLiteral("OK")) }, std::move(handler));
    });
}

void showCannotPlayAlert(const QString &fileName, ViewController *presentingViewController)
{
    // The file name is shown inside curly quotation marks, with no action handler.
    _showTarnikDefaultAlert(QStringLiteral("Cannot Play"),
        QStringLiteral("\u201C") + fileName + QStringLiteral("\u201D cannot be played."), {},
        presentingViewController);
}

void _showTarnikNotice(const QString &message)
{
    Dispatch::main([message] {
        if (const std::shared_ptr<AlertPresenting> current = alertPresenter())
            current->presentNotice(message);
    });
}

int yearOf(const QDate &date)
{
    bool ok = false;
    // The year is formatted as "yyyy" and parsed in the C locale. A null date formats to an empty
    // string, fails to parse and gives the fixed fallback year.
    const int year = QLocale::c().toInt(QLocale::c().toString(date, QStringLiteral("yyyy")), &ok);
    return ok ? year : 2018;
}

int _currentYear()
{
    return yearOf(QDate::currentDate());
}

std::optional<QList<QImage>> animationImages(const QString &folder)
{
    QList<QImage> frames;
    // Looks for frames 1 to 16, preferring ".png" over ".svg" for each number. Missing or
    // undecodable numbers are skipped, so "1.png" and "3.svg" give two frames.
    for (int n = 1; n <= 16; ++n) {
        for (const QLatin1String suffix : { QLatin1String(".png"), QLatin1String(".svg") }) {
            const QString file = folder + QLatin1Char('/') + QString::number(n) + suffix;
            if (!QFileInfo::exists(file))
                continue;
            QImage image(file);
            if (!image.isNull()) {
                frames.append(image);
                break;
            }
        }
    }
    // Returns no value when no frame decoded. Such a result is not cached, so a later call tries
    // again.
    if (frames.isEmpty())
        return std::nullopt;
    return frames;
}

std::optional<QList<QImage>> DEFAULT_ANIMATION_IMAGES()
{
    // Every spinner and list footer asks for these frames; the bundle's files do not change while
    // the application runs, so they are decoded once per bundle folder and shared (images are
    // implicitly shared, a copy costs nothing).
    static QMutex mutex;
    static QHash<QString, QList<QImage>> decoded;
    const QString folder = bundleImagesFolder();
    {
        // The lock is released while frames decode. Two first calls at once may both decode, and
        // the later insert replaces the earlier, equal entry.
        const QMutexLocker locker(&mutex);
        if (const auto found = decoded.constFind(folder); found != decoded.constEnd())
            return *found;
    }
    std::optional<QList<QImage>> frames = animationImages(folder);
    if (frames) {
        const QMutexLocker locker(&mutex);
        decoded.insert(folder, *frames);
    }
    return frames;
}

} // namespace tarnik
