// What the benchmarks that drive the browser's widgets share: a browser level in a phone-sized
// window, and the main() that runs them with the application they need.
#pragma once

#include "Browser/DirectoryNavigationController.h"
#include "Browser/DirectoryViewController.h"
#include "Entries/EntryViewModelController.h"
#include "Platform/UI/AnimationDriver.h"
#include "Platform/UI/DeviceProfile.h"
#include "Platform/UI/Window.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace bench {

// A window of a phone's size showing a browser level on `folder`.
struct Browser
{
    tarnik::Window window;
    tarnik::DirectoryNavigationController *nav = nullptr;

    explicit Browser(const QString &folder)
    {
        using namespace tarnik;
        DeviceProfile::setOverride(DeviceProfile::Override { UserInterfaceIdiom::phone, QSizeF(375, 667) });
        window.resize(375, 667);
        window.makeKeyAndVisible();
        nav = new DirectoryNavigationController;
        window.setRootViewController(nav);
        nav->browseToFile(folder);
    }
    tarnik::DirectoryViewController *level() const
    {
        return qobject_cast<tarnik::DirectoryViewController *>(nav->topViewController());
    }
    int rows() const { return level()->entryViewModelController().numberOfViewModels(); }
};

// Runs the registered benchmarks in a widgets application on the offscreen platform (unless
// another is asked for), with animations driven by hand so that none runs on a timer meanwhile.
inline int runWidgetBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnik"));
    tarnik::AnimationDriver::shared().setManual(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
