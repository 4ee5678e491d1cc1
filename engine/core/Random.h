#pragma once

#include <cstdint>

namespace engine {

// Every random draw of the game goes through here: the platform's 32-bit random source (used
// modulo n for colours and picks) and the random device that seeds Mersenne twisters for
// shuffling lists. Seeding makes both sequences reproducible, so one seed replays one game.
class Random {
public:
    // The platform's 32-bit random source.
    static std::uint32_t next32();
    // A value from the random device, for seeding std::mt19937.
    static std::uint32_t deviceSeed();

    // Fixes both sources to sequences derived from the seed.
    static void seed(std::uint64_t seed);
    // Where the two seeded sequences stand, so that a part with draws of its own can go on from
    // there, and can be put back there later.
    struct State {
        std::uint64_t platform = 0;
        std::uint64_t device = 0;
    };
    // False while not seeded.
    static bool state(State* out);
    static State stateOfSeed(std::uint64_t seed);
    static void setState(State state);
    // Back to the system's entropy.
    static void unseed();
    static bool isSeeded();
};

}  // namespace engine
