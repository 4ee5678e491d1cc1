// bonbon-tool stage play: the game's own play scene on one stage file, in a window, with a
// throw-away profile and a local backend.
#pragma once

#include <string>
#include <vector>

namespace stageplay {

// The words after "stage play": the stage file and the options. Returns the tool's exit code.
int runStagePlay(const std::vector<std::string>& args);

}  // namespace stageplay
