#pragma once

#include <cstdint>

#include "model/BoardKinds.h"

// The board's own random draws. The rules of a play draw only from here and the pictures never
// do (particles and banners draw from the engine's sources), so a play goes the same way from
// the same state whatever was on screen: a play in the window replays headless. Two SplitMix64
// sequences, as the engine's seeded sources are: one for draws (colours, picks), one for the
// seeds of the list shuffles. The same state gives the draws the engine's sources give from it.
class BoardRandom {
public:
    struct State {
        std::uint64_t draws = 0;
        std::uint64_t seeds = 0;
        bool operator==(const State&) const = default;
    };

    State state() const { return state_; }
    void setState(State state) { state_ = state; }

    std::uint32_t next32() { return static_cast<std::uint32_t>(advance(state_.draws) >> 32); }
    // A colour of the first `colours` (red when there are none).
    kBall::Type colour(int colours) {
        if (colours <= 0) return kBall::Red;
        return static_cast<kBall::Type>(next32() % static_cast<unsigned>(colours));
    }
    // A seed for a shuffle's twister.
    std::uint32_t seed32() { return static_cast<std::uint32_t>(advance(state_.seeds) >> 32); }

private:
    static std::uint64_t advance(std::uint64_t& state) {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    State state_;
};
