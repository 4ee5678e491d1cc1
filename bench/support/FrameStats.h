// Frame-time figures shared by the window benchmarks: percentiles and elapsed milliseconds.
#pragma once

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace benchsupport {

// The value below which the fraction (0..1) of the values lie, nearest rank; 0 for none.
inline double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index =
        static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Milliseconds since a reading of SDL_GetPerformanceCounter().
inline double millisecondsSince(Uint64 begin) {
    return static_cast<double>(SDL_GetPerformanceCounter() - begin) * 1000.0 /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

}  // namespace benchsupport
