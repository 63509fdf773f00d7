#include "Shell/LaunchBench.h"

#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"
#include "Shell/AppDelegate.h"

#include <QEvent>
#include <QTimer>
#include <chrono>
#include <cstdio>

namespace tarnik::LaunchBench {

namespace {

// Reports once, after the turn of the event loop in which the root's view painted (the frame
// is flushed to the window by then).
class FirstPaintWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::printf("first-paint %lld\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                std::fflush(stdout);
                deleteLater();
            });
        }
        return false;
    }
};

} // namespace

void prepare(AppDelegate &delegate)
{
    delegate.sleep = nullptr;
}

void reportFirstPaint(Window &window)
{
    ViewController *root = window.rootViewController();
    if (!root)
        return;
    root->view()->installEventFilter(new FirstPaintWatcher(&window));
}

} // namespace tarnik::LaunchBench
