#pragma once

#include "Platform/OwnFolder.h"

#include <QString>

namespace tarnik::UnusableFolder {

// Tells the person once that one of the app's own folders cannot be used because something that
// is no folder (a file of theirs, a FIFO) is in its place, and what to do about it. The thing is
// never removed: it may be someone's. Every later failure for the same path is quiet, so that
// the app goes on without the folder instead of repeating itself. Safe from any thread.

// The alert's title and message for what `opened` found in the way.
QString title();
QString message(const OwnFolder::Opened &opened);

// Shows the alert unless it was shown for this path already; whether `opened` failed for such a
// reason at all (false: it failed otherwise, or did not fail).
bool report(const OwnFolder::Opened &opened);

// Forgets what was said (tests).
void resetForTesting();

} // namespace tarnik::UnusableFolder
