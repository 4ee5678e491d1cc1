// A small skeleton for the tests: three bones in a chain, two slots cut from one two-colour page,
// and a handful of animations that each show one behaviour.
#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <string>

#include "engine/ui/SkeletonData.h"

namespace skeletontest {

// 64 x 32: the left half red, the right half green.
inline engine::TexturePtr twoColourPage() {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 32, SDL_PIXELFORMAT_RGBA32);
    const SDL_Rect left{0, 0, 32, 32}, right{32, 0, 32, 32};
    SDL_FillRect(surface, &left, SDL_MapRGBA(surface->format, 255, 0, 0, 255));
    SDL_FillRect(surface, &right, SDL_MapRGBA(surface->format, 0, 255, 0, 255));
    return engine::Texture::fromSurface(surface, "two-colour page");
}

inline const char* kAtlas = R"({"format": "bonbon-atlas", "pages": [{"file": "page.png",
  "regions": [{"name": "red", "rect": [0, 0, 32, 32]}, {"name": "green", "rect": [32, 0, 32, 32]}]}]})";

// root at (10, 20) turned 90 degrees clockwise; arm 100 along it, turned back and stretched 2x
// along its own x; hand at (50, 10) on the arm. In the setup pose the hand sits at (110, -70).
inline const char* kData = R"({
  "bones": [
    {"name": "root", "position": [10, 20], "rotation": 90},
    {"name": "arm", "parent": "root", "position": [100, 0], "rotation": -90, "scale": [2, 1]},
    {"name": "hand", "parent": "arm", "position": [50, 10]}
  ],
  "slots": [
    {"name": "body", "bone": "root", "attachment": "red",
     "attachments": [{"name": "red"}, {"name": "green"}]},
    {"name": "glow", "bone": "hand", "attachment": "green", "blend": "additive",
     "attachments": [{"name": "green"}]}
  ],
  "events": [{"name": "bite", "int": 3}, {"name": "blink"}],
  "animations": [
    {"name": "slide",
     "timelines": [{"bone": "hand", "property": "position",
                    "keys": [{"time": 0, "value": [0, 0]}, {"time": 1, "value": [60, 0]}]}],
     "events": [{"time": 0, "name": "blink"}, {"time": 0.5, "name": "bite"},
                {"time": 1, "name": "blink", "int": 7}]},
    {"name": "curves", "timelines": [
      {"bone": "arm", "property": "rotation",
       "keys": [{"time": 0, "value": 0}, {"time": 1, "value": 100}]},
      {"bone": "hand", "property": "rotation",
       "keys": [{"time": 0, "value": 0, "curve": "stepped"}, {"time": 1, "value": 100}]},
      {"bone": "root", "property": "rotation",
       "keys": [{"time": 0, "value": 0, "curve": [0, 0, 0, 1]}, {"time": 1, "value": 100}]}]},
    {"name": "left", "duration": 1, "timelines": [
      {"bone": "hand", "property": "position", "keys": [{"time": 0, "value": [100, 0]}]},
      {"bone": "arm", "property": "rotation", "keys": [{"time": 0, "value": 30}]}]},
    {"name": "right", "duration": 1, "timelines": [
      {"bone": "hand", "property": "position", "keys": [{"time": 0, "value": [-100, 0]}]},
      {"slot": "body", "property": "attachment", "keys": [{"time": 0, "value": "green"}]}]},
    {"name": "wave", "duration": 1, "timelines": [
      {"bone": "arm", "property": "rotation", "keys": [{"time": 0, "value": 45}]}]},
    {"name": "fade", "timelines": [
      {"slot": "body", "property": "color",
       "keys": [{"time": 0, "value": "#FF000000"}, {"time": 1, "value": "#0000FFFF"}]},
      {"slot": "glow", "property": "alpha",
       "keys": [{"time": 0, "value": 1}, {"time": 1, "value": 0}]},
      {"property": "drawOrder", "keys": [{"time": 0.5, "value": ["glow", "body"]}]}]}
  ]
})";

inline engine::SkeletonAtlas::PageLoader pageLoader() {
    return [](const std::string&, std::string*) { return twoColourPage(); };
}

inline bool readAtlas(const std::string& text, engine::SkeletonAtlas* atlas, std::string* error) {
    return engine::SkeletonAtlas::parse(text, "test.atlas", pageLoader(), atlas, error);
}

// The data read against kAtlas; null with the fault in `error`.
inline std::shared_ptr<const engine::SkeletonData> read(const std::string& data, std::string* error,
                                                        float scale = 1) {
    engine::SkeletonAtlas atlas;
    if (!readAtlas(kAtlas, &atlas, error)) return nullptr;
    return engine::SkeletonData::parse(data, "test.json", std::move(atlas), scale, error);
}

}  // namespace skeletontest
