// One picture of many screenshots: a labelled grid, for looking at every screen of a language at
// once.
#pragma once

#include <string>
#include <vector>

namespace screens {

struct SheetEntry {
    std::string label;
    std::string picture;  // a PNG file
};

// Writes the grid to `path`, `columns` wide, each shot scaled to `thumbWidth`. False with the
// reason when a picture cannot be read or the sheet cannot be written.
bool writeSheet(const std::vector<SheetEntry>& entries, const std::string& title, int columns,
                int thumbWidth, const std::string& path, std::string* error);

}  // namespace screens
