/*
 * Gives the draws of std::mt19937 for one seed while working out only the state words they read.
 * seed() must come before the first draw, because each new word is mixed from the one before it.
 */
#include "board/BoardTwister.h"

void BoardTwister::seed(result_type value) {
    seed_ = value;
    draws_ = 0;
    state_[0] = value;
    known_ = 1;
    whole_.reset();
}

BoardTwister::result_type BoardTwister::operator()() {
    // Draw 226 reads word 623, the last of the array, so from draw 227 on a whole twister skips
    // 227 draws and carries on.
    if (draws_ >= kLazyDraws) {
        if (!whole_) {
            whole_ = std::make_unique<std::mt19937>(seed_);
            whole_->discard(static_cast<unsigned long long>(kLazyDraws));
        }
        ++draws_;
        return (*whole_)();
    }
    const int draw = draws_++;
    // Draw i of a freshly seeded twister mixes words i, i + 1 and i + 397 of the seeded state.
    for (const int needed = draw + kShift; known_ <= needed; ++known_) {
        const result_type previous = state_[known_ - 1];
        state_[known_] = 1812433253u * (previous ^ (previous >> 30)) + static_cast<result_type>(known_);
    }
    const result_type mixed = (state_[draw] & 0x80000000u) | (state_[draw + 1] & 0x7fffffffu);
    result_type y = state_[draw + kShift] ^ (mixed >> 1) ^ ((mixed & 1u) ? 0x9908b0dfu : 0u);
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}
