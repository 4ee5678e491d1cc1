#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/io/FileUtils.h"
#include "engine/render/BuildAssets.h"
#include "engine/render/TextureCache.h"

namespace uitest {

// Writes a solid PNG (RGBA) under the folder, creating parent folders.
inline void writePicture(const std::filesystem::path& file, int width, int height,
                         std::uint32_t rgba) {
    std::filesystem::create_directories(file.parent_path());
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(surface, nullptr,
                 SDL_MapRGBA(surface->format, rgba >> 24, (rgba >> 16) & 0xff, (rgba >> 8) & 0xff,
                             rgba & 0xff));
    IMG_SavePNG(surface, file.string().c_str());
    SDL_FreeSurface(surface);
}

// Search paths for the ui fixtures, generated pictures and the build's fonts, and a running scene
// to put nodes in, stepped by hand.
inline std::filesystem::path prepareAssets() {
    // One folder per process: ctest runs tests in parallel, and a picture being rewritten must
    // never be read half-written by another test.
    const auto pictures =
        std::filesystem::path(BONBON_BINARY_DIR) / "test-ui-assets" / std::to_string(getpid());
    std::filesystem::remove_all(pictures);
    writePicture(pictures / "images/button.png", 120, 60, 0xff8800ff);
    writePicture(pictures / "images/button_pressed.png", 120, 60, 0xaa5500ff);
    writePicture(pictures / "images/icon.png", 30, 20, 0x00ff00ff);
    auto& files = engine::FileUtils::shared();
    files.setSearchPaths({std::string(BONBON_FIXTURES) + "/ui", pictures.string()});
    engine::addBuildAssetsSearchPath();
    engine::TextureCache::shared().clear();
    return pictures;
}

inline engine::Scene* freshScene() {
    auto& director = engine::Director::shared();
    director.reset();
    engine::Scene* scene = engine::Scene::create();
    director.runWithScene(scene);
    return scene;
}

inline void stepFrames(int frames, float dt = 1 / 60.0f) {
    for (int i = 0; i < frames; ++i) engine::Director::shared().step(dt);
}

}  // namespace uitest
