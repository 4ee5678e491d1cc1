// Labels made in code, in the same font the layouts get for the current language.
#pragma once

#include <string>

#include "engine/ui/Label.h"

class UtilLabel {
public:
    // In the language's font, or in the system font for the languages without one.
    static engine::Label* create(const std::string& text, float size);
};
