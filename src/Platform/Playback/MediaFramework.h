#pragma once

namespace tarnik::MediaFramework {

// Loads the media library (MediaModule) and starts the media framework once on a thread of its
// own: its plugin, the sound server's devices and the list of decoders. Starting it takes tens of
// milliseconds, and over a second
// where the framework's plugin registry has to be built first; the first player, output or video
// sink made afterwards finds it running, so none of that falls on the GUI thread at the first
// play. Call it on the GUI thread; later calls do nothing.
void warmInBackground();

// Waits until a start begun by warmInBackground() has ended, so that the GUI thread never sets
// the framework up while the worker does. Returns at once when none was begun or it has ended.
// Called before the first media object is made, and before the process ends.
void ready();

} // namespace tarnik::MediaFramework
