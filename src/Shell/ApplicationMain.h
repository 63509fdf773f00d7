#pragma once

namespace tarnik {

class AppDelegate;
class Window;

// The launch, in the order the app runs it: the looks that screens take as they load (the
// navigation bar style, the layout property names), then the delegate's launch steps, then the
// window's first screen, which loads the tabs. Nothing may load a screen before the looks are in.
void launch(AppDelegate &delegate, Window &window);

// The process entry of the app: one instance per user (a second one hands its
// documents and links to the first and exits), the window with the initial
// screen of the storyboard "Main", the launch, the application states mapped
// to the delegate's callbacks, and documents and links from the command line
// and from later instances. Returns the exit code.
int applicationMain(int argc, char **argv);

} // namespace tarnik
