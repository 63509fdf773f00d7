#pragma once

namespace tarnik {

// Return (and Enter) on a button that has the keyboard focus presses it, as Space does: a
// desktop habit Qt keeps for the buttons of dialogs only. Buttons that handle Return themselves
// (a dialog's default buttons) keep doing so; a held key presses once. GUI thread only.
namespace ButtonKeys {

// Starts it for the whole application (once per process; the window calls it when made).
void install();

} // namespace ButtonKeys

} // namespace tarnik
