/*
 * Serves 32-bit draws from two SplitMix64 streams once a seed or state is set, and from system
 * entropy until then. One mutex guards the flag, the streams and the shared random device, so
 * systemEntropy() is called only with that mutex held.
 */
#include "engine/core/Random.h"

#include <mutex>
#include <random>

namespace engine {
namespace {

// SplitMix64: small, fast and well distributed; two independent streams from one seed.
class SplitMix {
public:
    explicit SplitMix(std::uint64_t state = 0) : state_(state) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t state() const { return state_; }

private:
    std::uint64_t state_;
};

std::mutex randomMutex;
bool seeded = false;
SplitMix platformStream;
SplitMix deviceStream;

std::uint32_t systemEntropy() {
    static std::random_device device;
    return device();
}

}  // namespace

std::uint32_t Random::next32() {
    std::lock_guard lock(randomMutex);
    if (!seeded) {
        // Built on the first unseeded draw, with two entropy reads as its high and low halves. It
        // outlives seeding, so after unseed() it goes on from where it stood.
        static SplitMix unseededStream((static_cast<std::uint64_t>(systemEntropy()) << 32) |
                                       systemEntropy());
        return static_cast<std::uint32_t>(unseededStream.next() >> 32);
    }
    return static_cast<std::uint32_t>(platformStream.next() >> 32);
}

std::uint32_t Random::deviceSeed() {
    std::lock_guard lock(randomMutex);
    if (!seeded) return systemEntropy();
    return static_cast<std::uint32_t>(deviceStream.next() >> 32);
}

void Random::seed(std::uint64_t seed) {
    // Takes no lock here: setState() locks the same non-recursive mutex.
    setState(stateOfSeed(seed));
}

Random::State Random::stateOfSeed(std::uint64_t seed) {
    // XOR with a non-zero constant keeps the two start states different for every seed; seed 0
    // gives 0 and the constant itself.
    return {seed, seed ^ 0xD1B54A32D192ED03ull};
}

bool Random::state(State* out) {
    std::lock_guard lock(randomMutex);
    if (!seeded) return false;
    *out = {platformStream.state(), deviceStream.state()};
    return true;
}

void Random::setState(State state) {
    std::lock_guard lock(randomMutex);
    seeded = true;
    // The 64-bit state is all a stream holds, so a state saved by state() continues with exactly
    // the next draw.
    platformStream = SplitMix(state.platform);
    deviceStream = SplitMix(state.device);
}

void Random::unseed() {
    std::lock_guard lock(randomMutex);
    seeded = false;
}

bool Random::isSeeded() {
    std::lock_guard lock(randomMutex);
    return seeded;
}

}  // namespace engine
