#pragma once

#include "model/Cell.h"

// Which cells a bomb's blast reaches, and when. `hit(cell, delay)` is called for every cell the
// blast reaches inside the board (`inside(cell)`), with the delay after which the cell's ball
// goes, and answers whether the blast passes on beyond that cell.
namespace BombRules {

// A line bomb sweeps its row (or column) both ways until a ball stops it; the far side starts
// later: 0.1, 0.15 ... up (or left), 0.05, 0.1 ... the other way.
template <class Inside, class Hit>
void sweepLine(Cell cell, bool vertical, Inside inside, Hit hit) {
    const int rowStep = vertical ? 1 : 0;
    const int columnStep = vertical ? 0 : -1;
    float delay = 0.1f;
    for (Cell at(cell.row + rowStep, cell.column + columnStep); inside(at);
         at = Cell(at.row + rowStep, at.column + columnStep), delay += 0.05f) {
        if (!hit(at, delay)) break;
    }
    delay = 0.05f;
    for (Cell at(cell.row - rowStep, cell.column - columnStep); inside(at);
         at = Cell(at.row - rowStep, at.column - columnStep), delay += 0.05f) {
        if (!hit(at, delay)) break;
    }
}

// A Circle reaches the eight cells around it at once, whatever stands in them.
template <class Inside, class Hit>
void circle(Cell cell, float delay, Inside inside, Hit hit) {
    for (int row = cell.row - 1; row <= cell.row + 1; ++row) {
        for (int column = cell.column - 1; column <= cell.column + 1; ++column) {
            if (row == cell.row && column == cell.column) continue;
            if (inside(Cell(row, column))) hit(Cell(row, column), delay);
        }
    }
}

}  // namespace BombRules
