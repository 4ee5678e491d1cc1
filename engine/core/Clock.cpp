/*
 * Answers from the system clock or from a held value; one mutex guards both the flag that chooses
 * and the value itself.
 */
#include "engine/core/Clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

namespace engine {
namespace {
std::mutex clockMutex;
bool fixed = false;
double fixedSeconds = 0.0;
}  // namespace

double Clock::seconds() {
    {
        std::lock_guard lock(clockMutex);
        if (fixed) return fixedSeconds;
    }
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::int64_t Clock::time() {
    // Floor also rounds down before the epoch: -0.5 gives -1, where the cast alone would give 0.
    return static_cast<std::int64_t>(std::floor(seconds()));
}

void Clock::fix(double secondsSinceEpoch) {
    std::lock_guard lock(clockMutex);
    fixed = true;
    fixedSeconds = secondsSinceEpoch;
}

// Shows only while the clock is fixed; fix() overwrites whatever was added before it.
void Clock::advance(double seconds) {
    std::lock_guard lock(clockMutex);
    fixedSeconds += seconds;
}

void Clock::release() {
    std::lock_guard lock(clockMutex);
    fixed = false;
}

bool Clock::isFixed() {
    std::lock_guard lock(clockMutex);
    return fixed;
}

}  // namespace engine
