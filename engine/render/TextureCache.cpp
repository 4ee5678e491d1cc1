/*
 * Maps asset names to shared textures and loads missing ones through the file search paths. Failed
 * names are remembered too, so a bad picture costs one disk attempt until remove() or clear()
 * forgets it.
 */
#include "engine/render/TextureCache.h"

#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"

namespace engine {

TextureCache& TextureCache::shared() {
    static TextureCache cache;
    return cache;
}

TexturePtr TextureCache::get(const std::string& name) {
    if (name.empty()) return nullptr;
    // Checked before failed_, so a picture given to add() is found even if loading that name
    // failed earlier.
    auto found = textures_.find(name);
    if (found != textures_.end()) return found->second;
    if (failed_.count(name)) return nullptr;
    const std::string path = FileUtils::shared().fullPathFor(name);
    std::string error;
    TexturePtr texture = Texture::fromFile(path, &error);
    if (!texture) {
        failed_.insert(name);
        Log::error("picture %s: %s", name.c_str(), error.c_str());
        return nullptr;
    }
    textures_[name] = texture;
    return texture;
}

void TextureCache::add(const std::string& name, TexturePtr texture) {
    if (texture) textures_[name] = std::move(texture);
}

bool TextureCache::contains(const std::string& name) const {
    return textures_.count(name) > 0;
}

void TextureCache::remove(const std::string& name) {
    textures_.erase(name);
    failed_.erase(name);
}

void TextureCache::clear() {
    // Drops only the cache's references; textures held elsewhere live on.
    textures_.clear();
    failed_.clear();
}

}  // namespace engine
