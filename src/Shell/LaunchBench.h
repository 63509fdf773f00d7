#pragma once

namespace tarnik {

class AppDelegate;
class Window;

// What bench/launch asks of the app, and only while TARNIK_BENCH_FIRST_PAINT is set: the launch
// runs without its pause, so the rest of the launch can be timed, and the moment the root screen
// first reaches the screen is written to standard output as "first-paint <ns>", nanoseconds on
// the system's monotonic clock.
namespace LaunchBench {

void prepare(AppDelegate &delegate);
void reportFirstPaint(Window &window);

} // namespace LaunchBench

} // namespace tarnik
