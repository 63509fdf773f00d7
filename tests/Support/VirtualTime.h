#pragma once

// Moving a screen test's time: the dispatch layer's virtual clock and the
// manual animation driver advance together.

namespace tarnik::Dispatch {
class VirtualClock;
}

namespace tarnik::test {

// Moves `clock` and the shared animation driver forward by `seconds` in steps
// of 10 ms (the last one shorter when `seconds` is not a multiple), letting the
// GUI thread's queued work run before each step and after the last, so work
// that a step hands to the main queue is done before the next step is taken.
void tick(Dispatch::VirtualClock &clock, double seconds);

} // namespace tarnik::test
