#include "model/BoardTwister.h"

namespace {
constexpr BoardTwister::result_type kMultiplier = 1812433253u;

// The exact step, for the rare word whose top bits its product alone does not give.
[[gnu::noinline]] BoardTwister::result_type productAfter(BoardTwister::result_type word) {
    return kMultiplier * (word ^ (word >> 30));
}
}  // namespace

void BoardTwister::seed(result_type value) {
    seed_ = value;
    draws_ = 0;
    state_[0] = value;
    known_ = 1;
    whole_.reset();
}

void BoardTwister::workOut(int last) {
    // Word i is m * (p ^ (p >> 30)) + i for the word p before it: every word waits on the one
    // before, so the time goes in that chain. The top two bits of a word are nearly always
    // those of its product m * (p ^ (p >> 30)) alone, since adding i (below 1024) carries into
    // them only when the product's bits 10 to 29 are all ones, about once in a million words.
    // Taking them from the product keeps the addition off the chain; the rare word where they
    // differ takes the exact step instead.
    int index = known_;
    result_type product = productAfter(state_[index - 1]);
    for (; index <= last; ++index) {
        const result_type word = product + static_cast<result_type>(index);
        const result_type top = product >> 30;
        // Hidden from the compiler, which would otherwise read the top bits from the word again.
        result_type guess = top;
        asm("" : "+r"(guess));
        state_[index] = word;
        if ((word >> 30) == guess) [[likely]] {
            product = kMultiplier * (word ^ top);
        } else {
            product = productAfter(word);
        }
    }
    known_ = index;
}

BoardTwister::result_type BoardTwister::operator()() {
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
    if (known_ <= draw + kShift) workOut(draw + kShift);
    const result_type mixed = (state_[draw] & 0x80000000u) | (state_[draw + 1] & 0x7fffffffu);
    result_type y = state_[draw + kShift] ^ (mixed >> 1) ^ ((mixed & 1u) ? 0x9908b0dfu : 0u);
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}
