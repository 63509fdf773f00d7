#pragma once

class QObject;

namespace tarnik {

// What screens of other subsystems ask of the application's delegate: which
// view shows the shared player (so that the delegate can keep it playing in
// the background) and which orientations the interface allows. The
// application's delegate implements it and installs itself at launch; tests
// install the delegate they make. With none installed the screens' writes are
// dropped, as when the application's delegate is of another class. GUI thread
// only.
class ApplicationDelegate
{
public:
    // Interface orientation bits; all four together are 30.
    enum Orientation : unsigned {
        portrait = 2,
        portraitUpsideDown = 4,
        landscapeRight = 8,
        landscapeLeft = 16,
        allOrientations = 30,
    };

    virtual ~ApplicationDelegate() = default;

    // The full player's video layer while a video item is loaded, or null.
    virtual void setAudioPlayerLayer(QObject *surface) = 0;
    // The video player screen while it is shown, or null.
    virtual void setVideoPlayer(QObject *surface) = 0;
    // The orientations allowed from the next rotation on.
    virtual void setOrientationLock(unsigned mask) = 0;
};

// The installed delegate (may be null). Install and read on the GUI thread;
// whoever installs a delegate removes it before the delegate goes.
ApplicationDelegate *applicationDelegate();
void setApplicationDelegate(ApplicationDelegate *delegate);

} // namespace tarnik
