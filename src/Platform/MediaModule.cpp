#include "Platform/MediaModule.h"

#include "Platform/Playback/MediaFramework.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QtGlobal>
#include <atomic>
#include <dlfcn.h>
#include <mutex>

namespace tarnik {

namespace {

std::atomic<MediaModule *> &registered()
{
    static std::atomic<MediaModule *> module { nullptr };
    return module;
}

// Beside the program, as an install lays it out: <prefix>/bin/tarnik and <prefix>/lib/tarnik/.
QByteArray libraryPath()
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFile::encodeName(
        QFileInfo(program).absolutePath() + QStringLiteral("/../lib/tarnik/libtarnik-media.so"));
}

void loadLibrary()
{
    const QByteArray path = libraryPath();
    // Every symbol bound now: a library that does not fit the program fails here, with the
    // loader's reason, rather than at the first call that reaches the missing part. The library
    // registers itself as it is loaded, and stays for the life of the process.
    if (!::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL))
        qFatal("Tarnik cannot load its media library %s: %s", path.constData(), ::dlerror());
    if (!registered().load(std::memory_order_acquire))
        qFatal("Tarnik's media library %s did not register itself", path.constData());
    // Loaded for a file being listed or read in the background: a play is likely to follow, so the
    // media framework starts now on a thread of its own. Loaded on the GUI thread, the caller is
    // about to make a player or an output, which sets the framework up itself.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, [] { MediaFramework::warmInBackground(); }, Qt::QueuedConnection);
}

} // namespace

MediaModule &MediaModule::get()
{
    if (MediaModule *module = registered().load(std::memory_order_acquire))
        return *module;
    static std::once_flag once;
    std::call_once(once, loadLibrary);
    return *registered().load(std::memory_order_acquire);
}

MediaModule *MediaModule::loaded()
{
    return registered().load(std::memory_order_acquire);
}

void MediaModule::registerModule(MediaModule *module)
{
    registered().store(module, std::memory_order_release);
}

} // namespace tarnik
