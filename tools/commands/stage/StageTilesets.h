#pragma once

#include <string>
#include <vector>

// bonbon-tool stage tilesets: gives every stage file of a folder complete tilesets (sheet picture,
// tile size, columns, tile count) pointing at the generated tile sheets, so that the Tiled editor
// opens the stage and tmxrasterizer renders it. The game reads only each tileset's name and first
// gid, which stay as they are.
int runStageTilesets(const std::vector<std::string>& words);
