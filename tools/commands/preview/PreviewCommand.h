// bonbon-tool stage play: a stage's board in a window, played with the mouse.
#pragma once

#include <string>
#include <vector>

namespace preview {

// The words after "stage play": the stage file and the options. Returns the tool's exit code.
int runStagePlay(const std::vector<std::string>& args);

inline constexpr const char* kPlayUsage =
    "stage play PATH [--seed N] [--auto] [--no-intro] [--size WxH] [--assets DIR] "
    "[--content DIR] [--data DIR] [--script \"T ACTION [ARGS];...\"] [--shots DIR] [--quit-after "
    "S]";

}  // namespace preview
