// Pictures the preview draws for itself (panels), and its text styles.
#pragma once

#include <string>

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"

namespace preview {

// A rounded panel with a vertical gradient and a border, made once per look and kept in the
// texture cache.
struct PanelLook {
    engine::Rgba8 top;
    engine::Rgba8 bottom;
    engine::Rgba8 border;
    float radius = 24;
    float borderWidth = 4;
};
engine::Sprite* makePanel(engine::Size size, const PanelLook& look);

// The candy-style text of the header and banners: the display face with a thick outline.
engine::Label* makeTitle(const std::string& text, float size, engine::Rgba8 color,
                         engine::Rgba8 outline, float outlineWidth);

// The preview's display face.
inline constexpr const char* kDisplayFont = "fonts/LuckiestGuy.ttf";
inline constexpr const char* kNumberFont = "fonts/CNUM298.ttf";

}  // namespace preview
