#pragma once

// What each tile of the six tilesets means, in words: the names the designers see in the map
// editor's palette (`stage tilesets` writes them into the files) and the lint uses in its
// messages. Tiles are counted from 0 within their tileset, as the map editor shows them.

#include <string>

namespace StageTileNames {

// The tile's name ("double jelly", "red circle bomb", "warp 2 entrance"); "" when the game has
// no meaning for that tile.
std::string name(const std::string& tileset, int tile);

// The value the game decodes the tile to on the layer(s) of that tileset: the gimmick kind, the
// initial-ball code, the fall kind or the outline code (see the format notes in docs/).
int gameValue(const std::string& tileset, int tile);

}  // namespace StageTileNames
