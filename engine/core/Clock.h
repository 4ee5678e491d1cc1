#pragma once

#include <cstdint>

namespace engine {

// The one clock the game reads. By default it is the system clock; tests, tools and replays fix
// it and move it by hand so that timers and dates are reproducible.
class Clock {
public:
    // Seconds since the epoch, as time() would give them.
    static std::int64_t time();
    // Seconds since the epoch with a fraction.
    static double seconds();

    // Freezes the clock at the given time; it then moves only through advance().
    static void fix(double secondsSinceEpoch);
    static void advance(double seconds);
    // Back to the system clock.
    static void release();
    static bool isFixed();
};

}  // namespace engine
