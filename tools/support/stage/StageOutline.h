#pragma once

// The board outline follows from which cells exist: a cell draws a line on each side where its
// neighbour is missing. The stage writer draws the "frame_line_tate" and "frame_line_yoko"
// layers this way, and the lint compares a file's layers with it.
//
// Outline tiles (0-based in the "frame_line" tileset): tate 0 a line on the cell's left side,
// 1 on both sides, 2 on its right; yoko 3 along its top, 4 top and bottom, 5 along its bottom;
// -1 no line.

namespace StageOutline {

// `exists(row, column)` is false outside the board and on holes; row 0 is the bottom row.
template <class Exists>
int tateOf(const Exists& exists, int row, int column) {
    if (!exists(row, column)) return -1;
    const bool left = !exists(row, column - 1);
    const bool right = !exists(row, column + 1);
    if (left && right) return 1;
    if (left) return 0;
    if (right) return 2;
    return -1;
}

template <class Exists>
int yokoOf(const Exists& exists, int row, int column) {
    if (!exists(row, column)) return -1;
    const bool top = !exists(row + 1, column);
    const bool bottom = !exists(row - 1, column);
    if (top && bottom) return 4;
    if (top) return 3;
    if (bottom) return 5;
    return -1;
}

}  // namespace StageOutline
