#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/render/Texture.h"

namespace engine {

// Pictures by asset name ("images/ball/red/ball.png"), loaded once through the file search paths.
// Main thread only.
class TextureCache {
public:
    static TextureCache& shared();

    // The picture, loaded on first use; null when the file is missing or not a picture (logged
    // once per name, with the reason).
    TexturePtr get(const std::string& name);
    // Registers a picture under a name (pictures made in code, downloaded pictures).
    void add(const std::string& name, TexturePtr texture);
    bool contains(const std::string& name) const;
    void remove(const std::string& name);
    // Forgets every picture (and every remembered failure).
    void clear();

private:
    TextureCache() = default;
    std::unordered_map<std::string, TexturePtr> textures_;
    std::unordered_set<std::string> failed_;
};

}  // namespace engine
