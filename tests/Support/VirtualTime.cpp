/*
 * Steps the clock and the animation driver together, draining the main queue between steps. The
 * 1e-9 bound keeps float drift from adding a tiny extra step, so 0.025 s runs as 0.01, 0.01 and
 * 0.005.
 */
#include "Support/VirtualTime.h"

#include "Platform/Dispatch.h"
#include "Platform/UI/AnimationDriver.h"
#include "Support/EntriesSupport.h"

#include <algorithm>

namespace tarnik::test {

void tick(Dispatch::VirtualClock &clock, double seconds)
{
    constexpr double kStep = 0.01;
    for (double left = seconds; left > 1e-9; left -= kStep) {
        drainMainQueue();
        const double step = std::min(kStep, left);
        clock.advance(step);
        AnimationDriver::shared().advance(step);
    }
    drainMainQueue();
}

} // namespace tarnik::test
