#pragma once

#include <cstdint>
#include <memory>
#include <random>

// The draws of a 32-bit Mersenne twister with the standard parameters (std::mt19937) seeded with
// one value, for the board's list shuffles that take a fresh seed every time. Seeding a whole
// twister and turning all 624 words of its state costs far more than the handful of draws a
// shuffle of a few moves needs; this one works out only the words those draws read, so the
// same seed gives exactly the same draws at a fraction of the price. One board keeps one and
// reseeds it for every shuffle.
class BoardTwister {
public:
    using result_type = std::uint32_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return 0xffffffffu; }

    BoardTwister() = default;
    BoardTwister(const BoardTwister&) = delete;
    BoardTwister& operator=(const BoardTwister&) = delete;

    void seed(result_type value);
    result_type operator()();

private:
    // Works out the words of the seeded state up to `last`.
    void workOut(int last);

    static constexpr int kWords = 624;
    static constexpr int kShift = 397;
    // Draws below this read only words of the seeded state; later ones come from a whole twister.
    static constexpr int kLazyDraws = kWords - kShift;

    result_type seed_ = 5489u;
    int draws_ = 0;
    int known_ = 0;  // state words worked out so far
    result_type state_[kWords] = {};
    std::unique_ptr<std::mt19937> whole_;
};
