#pragma once

#include <QWidget>
#include <functional>

namespace tarnik {

class AppDelegate;
class ViewController;
class Window;

// What the window shows from the moment it maps until the root screen takes its place: the
// first tab's empty look, the guide's background above an empty tab bar, so that nothing jumps
// when the guide and the tab items appear. It is painted on screen before the launch blocks the
// GUI thread and stays there through the launch's pause and steps. GUI thread only.
class LaunchScreen : public QWidget
{
    Q_OBJECT
public:
    // Covers the whole window, and follows its size.
    explicit LaunchScreen(Window *window);

    // The launch as the user sees it: the window shows this look at once, the delegate runs its
    // launch (the pause first), then the root that makeRoot builds replaces the look in one frame.
    // The root is built after the launch steps, so the screens find the looks those set.
    static void launch(Window &window, AppDelegate &delegate, const std::function<ViewController *()> &makeRoot);

    // Whether the look has been painted (on screen, once the window system exposed the window).
    bool hasPainted() const { return m_painted; }

    // How long the launch waits for the window system to put the window on screen before it goes
    // on without the look painted (a window that starts minimised is never exposed).
    static constexpr int kExposeWaitMs = 300;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shows the window and returns once this look is on screen, or after kExposeWaitMs.
    void showOnScreen();

    bool m_painted = false;
    std::function<void()> m_onPainted;
};

} // namespace tarnik
