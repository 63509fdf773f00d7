#include "Shell/LaunchScreen.h"

#include "Platform/UI/TabBar.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"
#include "Settings/PagingViewController.h"
#include "Shell/AppDelegate.h"

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>

namespace tarnik {

LaunchScreen::LaunchScreen(Window *window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("LaunchScreen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(window->rect());
    window->installEventFilter(this);
}

void LaunchScreen::launch(Window &window, AppDelegate &delegate, const std::function<ViewController *()> &makeRoot)
{
    auto *look = new LaunchScreen(&window);
    look->raise();
    look->showOnScreen();
    delegate.applicationDidFinishLaunching();
    // The root's view goes in under the look, and the look leaves in the same turn of the event
    // loop: the next frame is the root's, with no empty window between.
    window.setRootViewController(makeRoot());
    delete look;
}

void LaunchScreen::showOnScreen()
{
    Window *window = static_cast<Window *>(parentWidget());
    show();
    window->show();
    if (m_painted)
        return;
    // The window system exposes the window some time after the map request; only then does a
    // paint reach the screen. Input and sockets wait: nothing may act on the app before it has
    // launched.
    QEventLoop loop;
    m_onPainted = [&loop] { loop.quit(); };
    QTimer::singleShot(kExposeWaitMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    m_onPainted = nullptr;
    // The paint reaches the display server before the launch blocks this thread: one more turn of
    // the window system's events sends what the paint left queued. (A full round trip to the
    // server, QGuiApplication::sync(), also waited for the server to draw it: about 17 ms of a
    // launch that took 120 to its first frame.)
    if (m_painted)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
}

void LaunchScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int barTop = height() - TabBar::kHeight;
    painter.fillRect(QRect(0, 0, width(), barTop), PagingViewController::firstSlideBackgroundColor());
    const QRect bar(0, barTop, width(), TabBar::kHeight);
    painter.fillRect(bar, TabBar::defaultBarTintColor());
    // The bar's top hairline, as the tab bar draws it.
    painter.fillRect(QRect(0, barTop, width(), 1), QColor(0, 0, 0, 80));
    m_painted = true;
    if (m_onPainted)
        m_onPainted();
}

bool LaunchScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}

} // namespace tarnik
