#pragma once

#include <cstdint>

// A board coordinate: row 0 is the bottom row, column 0 the left one. (-1, -1) is no cell.
struct Cell {
    std::int32_t row = -1;
    std::int32_t column = -1;

    constexpr Cell() = default;
    constexpr Cell(std::int32_t r, std::int32_t c) : row(r), column(c) {}

    constexpr bool isNull() const { return row == -1 || column == -1; }
    static constexpr Cell null() { return Cell(); }

    friend constexpr bool operator==(const Cell&, const Cell&) = default;
};
