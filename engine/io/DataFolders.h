#pragma once

// Where a program of the game finds its read-only data: the generated assets (pictures, sounds,
// particles) and the content (layouts, stages, texts), whether it runs from a build tree or has
// been installed.

#include <string>

namespace engine {

struct DataFolders {
    std::string assets;   // ends with '/'; empty when none was found
    std::string content;  // ends with '/'; empty when none was found
    std::string from;     // how they were found: "environment", "build tree" or "installed"

    // BONBON_ASSETS and BONBON_CONTENT when set; else, for a program inside a build tree (a
    // folder above it holds CMakeCache.txt), that build's "assets" and its source's "content";
    // else the installed layout next to the program: PREFIX/bin/program (or PREFIX/games/program)
    // reads PREFIX/share/bonbon/assets and PREFIX/share/bonbon/content. A folder is taken only
    // when it exists.
    static DataFolders find();

    // The folder of the running program ("" when the system will not say).
    static std::string programFolder();
};

}  // namespace engine
