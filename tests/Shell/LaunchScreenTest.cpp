/*
 * Checks that a launch keeps a painted placeholder look on screen in a visible window through the
 * delegate's pause and each launch step, and installs the root view controller only after all of
 * them. A Moment records what the window shows at a named point, and the fixture fixes a 375 by
 * 667 phone profile and a fake player link before each test. The second test checks that the
 * placeholder follows the window's size and paints the first slide's background with an empty tab
 * bar along its bottom edge.
 */
#include "Shell/AppDelegate.h"
#include "Shell/LaunchScreen.h"
#include "Platform/UI/DeviceProfile.h"
#include "Platform/UI/TabBar.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"
#include "Settings/PagingViewController.h"
#include "Support/ShellFakes.h"
#include "Support/UiTestSupport.h"

#include <QImage>
#include <QPainter>

using namespace tarnik;
using namespace tarnik::test;

namespace {

// What the user sees at one moment of the launch.
struct Moment
{
    QString when;
    bool windowVisible = false;
    bool lookPainted = false;
    bool hasRoot = false;
};

// lookPainted is true only when a LaunchScreen child exists, is visible and has painted, so a
// missing screen reads as false.
Moment look(const QString &when, const Window &window)
{
    const auto *screen = window.findChild<LaunchScreen *>();
    return { when, window.isVisible(), screen && screen->isVisible() && screen->hasPainted(),
        window.rootViewController() != nullptr };
}

} // namespace

class LaunchScreenTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // The phone override sets the device size that the window is then resized to match.
        DeviceProfile::setOverride(DeviceProfile::Override { UserInterfaceIdiom::phone, QSizeF(375, 667) });
        delegate.setSharedPlayerLink(std::make_shared<FakePlayerLink>());
        window = std::make_unique<Window>();
        window->resize(375, 667);
    }
    AppDelegate delegate;
};

TEST_F(LaunchScreenTest, TheLookIsOnScreenThroughThePauseAndTheRootComesAfterTheLaunchSteps)
{
    std::vector<Moment> moments;
    std::vector<double> pauses;
    // The sleep hook replaces the real wait, so the test records each pause's length and what the
    // window shows during it.
    delegate.sleep = [&](double seconds) {
        pauses.push_back(seconds);
        moments.push_back(look(QStringLiteral("pause"), *window));
    };
    delegate.launchStepObserver = [&](const QString &step) { moments.push_back(look(step, *window)); };
    ViewController *made = nullptr;
    // The factory records its moment before it builds the root, so hasRoot at "root" shows the
    // root is not installed before the factory runs.
    LaunchScreen::launch(*window, delegate, [&] {
        moments.push_back(look(QStringLiteral("root"), *window));
        made = new ViewController;
        return made;
    });

    EXPECT_EQ(pauses, std::vector<double> { 1.0 }); // the pause is still there, and blocks as before
    // pauses holds a single entry, so the sleep hook records one "pause" moment and the step
    // observer reports the other.
    const QStringList order { QStringLiteral("pause"), QStringLiteral("pause"), QStringLiteral("appearance"),
        QStringLiteral("temporaryDirectory"), QStringLiteral("inbox"), QStringLiteral("audioSession"),
        QStringLiteral("root") };
    ASSERT_EQ(moments.size(), size_t(order.size()));
    for (size_t i = 0; i < moments.size(); ++i) {
        SCOPED_TRACE(moments[i].when.toStdString());
        EXPECT_EQ(moments[i].when, order[int(i)]);
        EXPECT_TRUE(moments[i].windowVisible);
        EXPECT_TRUE(moments[i].lookPainted);
        EXPECT_FALSE(moments[i].hasRoot); // no screen before the pause and the launch steps are over
    }
    EXPECT_EQ(window->rootViewController(), made);
    // Once the root is in place, the launch screen is gone from the window.
    EXPECT_EQ(window->findChild<LaunchScreen *>(), nullptr);
    EXPECT_TRUE(made->view()->isVisible());
    EXPECT_EQ(made->view()->geometry(), window->rect());
}

TEST_F(LaunchScreenTest, TheLookIsTheFirstTabsEmptyLookAndFollowsTheWindowSize)
{
    auto *screen = new LaunchScreen(window.get());
    window->show();
    // Resizing after show checks that the screen follows later size changes, not just the size it
    // was created at.
    window->resize(400, 700);
    EXPECT_EQ(screen->geometry(), QRect(0, 0, 400, 700));
    const QImage frame = screen->grab().toImage();
    EXPECT_EQ(frame.pixelColor(200, 100), PagingViewController::firstSlideBackgroundColor());
    // Where the tab bar will be, the bar as it draws itself (its hairline included) without items.
    TabBar realBar;
    realBar.resize(400, TabBar::kHeight);
    const QImage barFrame = realBar.grab().toImage();
    for (int y : { 0, 1, TabBar::kHeight / 2, TabBar::kHeight - 1 }) {
        SCOPED_TRACE(y);
        // Row y of the bar maps to 700 - kHeight + y, the same row counted from the bottom of the
        // 700-pixel window.
        EXPECT_EQ(frame.pixelColor(200, 700 - TabBar::kHeight + y), barFrame.pixelColor(200, y));
    }
}
