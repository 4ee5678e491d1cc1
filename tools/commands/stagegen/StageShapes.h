#pragma once

// The board shapes the stage designers draw from: nine rows of nine cells, the top row first,
// "." a cell and "#" a hole. Warp shapes also mark their entrances "E" and exits "X" and say
// how the pairs join. Holes never stop a falling ball; a shape that wants a column fed from the
// side leaves that column without a spawner.

#include <string>
#include <vector>

struct StageShape {
    std::string name;
    std::vector<std::string> rows;  // top row first
    // Spawners: "top" puts one on the topmost cell of every column, "row8" only on cells of the
    // top row, so lower columns are fed by balls sliding in from their neighbours.
    std::string spawners = "top";
    // Warp shapes: the entrance in column c leads to the exit in column (c + warpShift) % 9,
    // or in column 8 - c when the warps are mirrored.
    int warpShift = 0;
    bool warpMirror = false;
};

class StageShapes {
public:
    // The shape of that name; false when there is none.
    static bool find(const std::string& name, StageShape* shape);
    static std::vector<std::string> names();
};
