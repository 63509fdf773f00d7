/*
 * Checks the screen-backed alert presenter through the global alert helpers, using a real window
 * and real screens. Each test installs a fresh ScreenAlertPresenter in SetUp and clears it in
 * TearDown, so no presenter carries from one test to the next. The tests follow the helpers' path:
 * find the tab bar controller and top screen from the window's root, queue an alert, present it
 * once the main queue is drained, and call back after it closes. Notices appear as a banner
 * instead of a presented screen.
 */
#include "Shell/ScreenAlertPresenter.h"

#include "App/Globals.h"
#include "Platform/Dispatch.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/NoticeBanner.h"
#include "Platform/UI/TabBarController.h"
#include "Support/UiTestSupport.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QThread>

using namespace tarnik;

class ScreenAlertPresenterTest : public test::ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        setAlertPresenter(std::make_shared<ScreenAlertPresenter>());
    }
    void TearDown() override
    {
        setAlertPresenter(nullptr);
        ScreenTest::TearDown();
    }
    static void drainMainQueue()
    {
        // Runs several passes rather than one, so work that posts further work in turn also runs;
        // the count is a fixed number of passes, not a time limit.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(ScreenAlertPresenterTest, TopScreenFollowsPresentationsThenStepsIntoNavigation)
{
    EXPECT_EQ(_getTabBarController(), nullptr); // no window yet
    EXPECT_EQ(_getTopPresentedViewController(), nullptr);
    makeWindow();
    auto *tabs = new TabBarController;
    auto *browserTop = new ViewController;
    auto *browser = new NavigationController(browserTop);
    tabs->setViewControllers({ new ViewController, browser });
    // Selecting the second tab makes the navigation controller the branch the lookup follows, so
    // the expected top is its top screen, not the tab controller.
    tabs->setSelectedIndex(1);
    window->setRootViewController(tabs);
    EXPECT_EQ(_getTabBarController(), tabs);
    EXPECT_EQ(_getTopPresentedViewController(), browserTop);

    auto *modalTop = new ViewController;
    auto *modal = new NavigationController(modalTop);
    browser->present(modal, false);
    EXPECT_EQ(_getTopPresentedViewController(), modalTop);
    // Starting from browserTop, the lookup still climbs through the presentation to the modal's
    // navigation top.
    EXPECT_EQ(_getTopPresentedViewController(browserTop), modalTop);

    // A root of another class has no tab bar controller and no top screen.
    window->setRootViewController(new ViewController);
    EXPECT_EQ(_getTabBarController(), nullptr);
    EXPECT_EQ(_getTopPresentedViewController(), nullptr);
}

TEST_F(ScreenAlertPresenterTest, DefaultAlertIsQueuedShownFromTheTopAndCallsBackAfterClosing)
{
    makeWindow();
    auto *tabs = new TabBarController;
    auto *top = new ViewController;
    tabs->setViewControllers({ new NavigationController(top) });
    window->setRootViewController(tabs);
    QString tapped;
    _showTarnikDefaultAlert(QStringLiteral("Error Occurred"), QStringLiteral("Failed."),
        [&](const AlertAction &action) { tapped = action.title; });
    EXPECT_EQ(tabs->presentedViewController(), nullptr); // queued, even on the GUI thread
    drainMainQueue();
    auto *alert = qobject_cast<AlertController *>(tabs->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("Error Occurred"));
    ASSERT_EQ(alert->actions().size(), 1);
    EXPECT_EQ(alert->actions().first()->title(), QStringLiteral("OK"));
    // Lets the alert finish appearing before the tap; the empty check right after the click shows
    // the handler waits until the alert has closed.
    settle();
    alert->buttonFor(alert->actions().first())->click();
    EXPECT_TRUE(tapped.isEmpty());
    settle();
    EXPECT_EQ(tapped, QStringLiteral("OK"));
    EXPECT_EQ(tabs->presentedViewController(), nullptr);
}

TEST_F(ScreenAlertPresenterTest, AlertsFromOtherThreadsOrForGoneScreensAreSafe)
{
    makeWindow();
    auto *root = new TabBarController;
    root->setViewControllers({ new ViewController });
    window->setRootViewController(root);
    // The alert is requested from a thread with no event loop of its own; only draining the GUI
    // thread's queue afterwards presents it on the root.
    QThread *thread = QThread::create([] { _showTarnikDefaultAlert(QStringLiteral("T"), QStringLiteral("M")); });
    thread->start();
    thread->wait();
    delete thread;
    drainMainQueue();
    EXPECT_NE(qobject_cast<AlertController *>(root->presentedViewController()), nullptr);
    root->dismiss(false);

    auto *gone = new ViewController;
    root->present(gone, false);
    // Names a screen that is dismissed and deleted before the queue is drained, so the queued
    // alert finds it gone and nothing is presented on the root.
    _showTarnikDefaultAlert(QStringLiteral("T"), QStringLiteral("M"), {}, gone);
    root->dismiss(false);
    // Runs the pending deferred deletion now, so the dismissed screen is really destroyed before
    // the queued alert is handled.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drainMainQueue();
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(ScreenAlertPresenterTest, ANoticeIsALabelOverTheWindowThatStopsNothingAndGoesByItself)
{
    // The virtual clock moves the banner's timer by hand, so its shown time is checked without
    // real waiting.
    Dispatch::VirtualClock clock;
    makeWindow();
    auto *top = new ViewController;
    window->setRootViewController(new NavigationController(top));
    _showTarnikNotice(QStringLiteral("\u201Cone.mp3\u201D no longer exists and was skipped."));
    drainMainQueue();
    // Nothing is presented: no alert waits for the user.
    EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr);
    NoticeBanner *banner = NoticeBanner::current(window.get());
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    // Transparent to the mouse and unfocusable, the banner never takes a tap or keyboard focus
    // from the screen under it.
    EXPECT_TRUE(banner->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(banner->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(window->rect().contains(banner->geometry()));
    // A screen reader finds it by its text.
    QAccessibleInterface *label = QAccessible::queryAccessibleInterface(banner);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(QAccessible::Name), QStringLiteral("\u201Cone.mp3\u201D no longer exists and was skipped."));

    // A second notice replaces the first and is shown for its full time.
    clock.advance(NoticeBanner::kShownSeconds - 1.0);
    _showTarnikNotice(QStringLiteral("\u201Ctwo.mp3\u201D cannot be played and was skipped."));
    drainMainQueue();
    EXPECT_EQ(window->findChildren<NoticeBanner *>().size(), 1);
    EXPECT_EQ(NoticeBanner::current(window.get())->text(),
        QStringLiteral("\u201Ctwo.mp3\u201D cannot be played and was skipped."));
    // The second notice came at kShownSeconds − 1, so 1.5 more seconds passes where the first
    // would have ended; the banner still being there shows the time restarted.
    clock.advance(1.5);
    EXPECT_NE(NoticeBanner::current(window.get()), nullptr);
    // A further full kShownSeconds is past the second notice's time, so the banner is gone.
    clock.advance(NoticeBanner::kShownSeconds);
    EXPECT_EQ(NoticeBanner::current(window.get()), nullptr);
}
