#pragma once

namespace tarnik::QtMediaFramework {

// Sets Qt Multimedia up: asking for the devices and the decoders loads its plugin and sets up its
// device monitoring and codec lists, which every player and output share. Blocks while it does;
// any thread. In the media library; the app reaches it through MediaFramework::warmInBackground.
void start();

} // namespace tarnik::QtMediaFramework
