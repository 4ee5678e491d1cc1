#pragma once

// Reads a stage file back into the layout the stage writer writes: every cell as the game
// decodes it (so the file's own first gids, however the editor numbered them, no longer matter),
// the outline as the file draws it and the properties with their values as texts. Writing the
// layout again gives the file in the repository's form.

#include <rapidjson/document.h>

#include <string>

#include "stage/StageFileWriter.h"

// False with the fault when the file is no stage the game reads, or holds what the layout
// cannot carry (a layer beyond the seven, a property value that is no number or text).
bool readStageLayout(const rapidjson::Value& document, StageLayout* layout, std::string* fault);
