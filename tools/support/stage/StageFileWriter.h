#pragma once

// Writes a stage file in the layout the map editor saves (Tiled JSON): the grid size, the rules
// as properties, the six tilesets at fixed first gids and the seven layers, top row first. The
// board outline is worked out from the cells, so a designer (or the stage generator) only says
// which cells exist and what lies on them.

#include <string>
#include <utility>
#include <vector>

struct StageLayout {
    int width = 9;
    int height = 9;
    // Rules, in the order they are written; values are integers unless the key names a clear
    // condition ("clear_type_%d"), which is always a name.
    std::vector<std::pair<std::string, std::string>> properties;
    // Grids indexed [row][column], row 0 the bottom row of the board.
    std::vector<std::vector<int>> bg;     // background picture number, 0 = hole
    std::vector<std::vector<int>> back;   // kGimmickBack::Type
    std::vector<std::vector<int>> front;  // kGimmickFront::Type
    std::vector<std::vector<int>> ball;   // initial-ball code (kGimmickBall::Type)
    std::vector<std::vector<int>> fall;   // fall kind 0..8
    std::vector<std::vector<int>> warp;   // for fall kinds 7 and 8: the pair number, from 0
    // The outline tiles as a file draws them (-1 = none; see StageOutline.h); empty grids: the
    // outline is drawn from the cells.
    std::vector<std::vector<int>> tate;
    std::vector<std::vector<int>> yoko;

    StageLayout(int width = 9, int height = 9);

    bool exists(int row, int column) const {
        return row >= 0 && row < height && column >= 0 && column < width && bg[row][column] != 0;
    }
    void setProperty(const std::string& key, const std::string& value);
    void setProperty(const std::string& key, int value) { setProperty(key, std::to_string(value)); }
    void removeProperty(const std::string& key);
    // "" when absent.
    std::string property(const std::string& key) const;
};

class StageFileWriter {
public:
    static constexpr int FirstGidBg = 1;
    static constexpr int FirstGidBack = 101;
    static constexpr int FirstGidFront = 201;
    static constexpr int FirstGidBall = 301;
    static constexpr int FirstGidFrameLine = 401;
    static constexpr int FirstGidFall = 501;

    // The file's text.
    static std::string write(const StageLayout& layout);
    // Written atomically; false when it cannot be.
    static bool writeFile(const StageLayout& layout, const std::string& path);
};
