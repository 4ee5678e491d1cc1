/*
 * Picks the label's font at each call from the stored language, an empty name selecting the system
 * font.
 */
#include "Utils/UtilLabel.h"

#include "Utils/UtilLocalize.h"

engine::Label* UtilLabel::create(const std::string& text, float size) {
    const std::string font = UtilLocalize::getFontName();
    if (font.empty()) return engine::Label::createWithSystemFont(text, size);
    return engine::Label::createWithTTF(text, font, size);
}
