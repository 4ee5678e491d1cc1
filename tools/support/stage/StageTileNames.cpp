/*
 * Turns a tile's 0-based index within its tileset into words for people and into the number the
 * game decodes. Both public functions branch on the tileset's name, and neither keeps any state.
 * The wording functions for front and ball tiles take the index plus one, the same number
 * gameValue() gives for them, while those for fall and outline tiles take the raw index. An empty
 * name means the tile has no meaning, so callers can test for it.
 */
#include "stage/StageTileNames.h"

namespace {

const char* const kColours[] = {"red", "blue", "yellow", "green", "pink", "purple"};
// Each kind starts with its own space because it is appended straight to the colour; the plain
// ball is empty and gets " ball" in ballName().
const char* const kBallKinds[] = {"",
                                  " vertical line bomb",
                                  " horizontal line bomb",
                                  " circle bomb",
                                  " stick bomb",
                                  " countdown bomb"};

// Kind 8 has no case and so yields an empty name, like anything above 13.
std::string frontName(int kind) {
    switch (kind) {
        case 1:
            return "net";
        case 2:
            return "lock";
        case 3:
            return "waffle maker";
        case 4:
        case 5:
        case 6:
        case 7:
            return "decoration " + std::to_string(kind);
        case 9:
            return "block, 1 layer";
        case 10:
        case 11:
        case 12:
            return "block, " + std::to_string(kind - 8) + " layers";
        case 13:
            return "waffle";
        default:
            return "";
    }
}

std::string ballName(int code) {
    if (code >= 1 && code <= 36) {
        // Codes run colour by colour, six kinds each: code 10 gives index 9, so colour 1 and kind
        // 3, "blue circle bomb".
        const int index = code - 1;
        return std::string(kColours[index / 6]) + kBallKinds[index % 6] +
               (index % 6 ? "" : " ball");
    }
    switch (code) {
        case 37:
            return "random ball";
        case 38:
            return "random vertical line bomb";
        case 39:
            return "random horizontal line bomb";
        case 40:
            return "random circle bomb";
        case 41:
            return "random stick bomb";
        case 42:
            return "random countdown bomb";
        case 43:
            return "miracle bomb";
        case 44:
            return "wheel";
        case 45:
            return "drop 1";
        case 46:
            return "drop 2";
        case 47:
            return "chocolate wall";
        default:
            return "";
    }
}

std::string fallName(int tile) {
    switch (tile) {
        case 0:
            return "drop exit";
        case 1:
            return "spawner";
        case 2:
            return "fall stop";
        case 3:
        case 4:
        case 5:
            return "fall mark " + std::to_string(tile + 1);
        default:
            break;
    }
    if (tile < 6) return "";
    // Warps pair up two tiles at a time: 6 and 7 are warp 1, 8 and 9 warp 2, ...
    return "warp " + std::to_string((tile - 6) / 2 + 1) + (tile % 2 ? " exit" : " entrance");
}

// Indexed by outline code, so the order must match what StageOutline returns.
const char* const kOutlineNames[] = {"line on the left",     "lines left and right",
                                     "line on the right",    "line along the top",
                                     "lines top and bottom", "line along the bottom"};

}  // namespace

namespace StageTileNames {

std::string name(const std::string& tileset, int tile) {
    if (tile < 0) return "";
    if (tileset == "bg") return "board tile " + std::to_string(tile + 1);
    if (tileset == "gim_back") return tile == 0 ? "jelly" : tile == 1 ? "double jelly" : "";
    if (tileset == "gim_front") return frontName(tile + 1);
    if (tileset == "gim_ball") return ballName(tile + 1);
    if (tileset == "frame_line") return tile < 6 ? kOutlineNames[tile] : "";
    if (tileset == "gim_fall") return fallName(tile);
    return "";
}

int gameValue(const std::string& tileset, int tile) {
    if (tileset == "bg") return tile + 1;
    if (tileset == "frame_line") return tile;
    // Every warp entrance becomes 7 and every exit 8, so the pair number survives only in the tile
    // itself: 6 and 8 both give 7.
    if (tileset == "gim_fall") return tile < 6 ? tile + 1 : (tile % 2 ? 8 : 7);
    return tile + 1;
}

}  // namespace StageTileNames
