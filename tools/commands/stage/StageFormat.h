#pragma once

#include <string>
#include <vector>

// bonbon-tool stage format PATH...: brings stage files saved by the Tiled editor (tilesets
// renumbered, properties as a list, members reordered) back to the repository's form, so that a
// change in the editor shows in a diff as that change and nothing else.
int runStageFormat(const std::vector<std::string>& words);

// bonbon-tool stage outline PATH...: draws the outline layers ("frame_line_tate",
// "frame_line_yoko") from the cells that exist, after a change of the board's shape.
int runStageOutline(const std::vector<std::string>& words);
