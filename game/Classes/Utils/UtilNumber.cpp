#include "Utils/UtilNumber.h"

#include <random>

#include "engine/core/Clock.h"

namespace {

// A 31-bit generator of our own, so reseeding it never disturbs the game's random source.
std::minstd_rand& generator() {
    static std::minstd_rand random;
    return random;
}

}  // namespace

int UtilNumber::getRandomInteger(int min, int max) {
    generator().seed(static_cast<std::minstd_rand::result_type>(engine::Clock::time()));
    if (max < min) return min;
    const long long span = static_cast<long long>(max) - min + 1;
    return static_cast<int>(min + static_cast<long long>(generator()() % span));
}

float UtilNumber::getRandomFloat(float min, float max) {
    const double draw = static_cast<double>(generator()());
    return static_cast<float>(min + draw / (2147483648.0 / (static_cast<double>(max) - min)));
}
