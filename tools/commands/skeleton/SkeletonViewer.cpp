/*
 * Plays a skeleton's animations in a window, or draws five moments of each into a hidden window
 * and saves the picture as a PNG. Both ways open the window first, then take a new scene from the
 * shared Director, measure the room the animations need and scale the skeleton to fit it. In the
 * window, keys and clicks change a few local values (current animation, loop, pause, speed), which
 * the frame loop passes to the node and the caption before it steps, draws and presents. Once a
 * window is open, both ways end by resetting the Director, so no scene is left for the next user
 * of that shared object.
 */
#include "SkeletonViewer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "engine/core/Director.h"
#include "engine/core/RefPtr.h"
#include "engine/core/Scene.h"
#include "engine/render/Window.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayerColor.h"
#include "engine/ui/SkeletonAnimation.h"

namespace skeletontool {

namespace {

// Seconds per step. The loop always advances by this amount and does not measure real time, so on
// a slow machine the animation plays slower but skips no frames.
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kStage = 720;  // the viewer's square design area

// The pose bounds over every animation's start, middle and end, so the skeleton fits the view
// whatever it plays.
engine::Rect reach(const std::shared_ptr<const engine::SkeletonData>& data) {
    // The probe is never added to a scene, so this RefPtr is what holds it while it is measured.
    // The first bounds are taken before any animation is set.
    engine::RefPtr<engine::SkeletonAnimation> probe =
        engine::SkeletonAnimation::createWithData(data);
    engine::Rect bounds = probe->localBounds();
    for (const auto& animation : data->animations) {
        probe->setAnimation(0, animation.name, false);
        // The bounds are read before each advance, so the samples lie at 0/8 to 7/8 of the
        // duration: for 2 seconds at 0, 0.25 and so on up to 1.75. A pose that reaches further
        // between two samples is not counted.
        for (int step = 0; step < 8; ++step) {
            bounds = bounds.unionWith(probe->localBounds());
            probe->advance(animation.duration / 8);
        }
    }
    // fit divides by the width and height, so a skeleton with nothing to measure gets a 200 by 200
    // area standing on its origin.
    return bounds.size.isEmpty() ? engine::Rect(-100, 0, 200, 200) : bounds;
}

// Places the skeleton in a cell of the given size: scaled to fit with a margin, centred.
void fit(engine::SkeletonAnimation* node, const engine::Rect& bounds, engine::Rect cell) {
    // The smaller ratio wins so that both sides fit, and 2 is the upper limit so small skeletons
    // are not blown up. With a 720 by 640 cell and bounds of 360 by 400 the ratios are 1.7 and
    // 1.36, so the scale is 1.36.
    const float scale = std::min({cell.size.width * 0.85f / bounds.size.width,
                                  cell.size.height * 0.85f / bounds.size.height, 2.0f});
    node->setScale(scale);
    const engine::Vec2 centre(bounds.midX(), bounds.midY());
    // The node's origin is seldom the middle of its bounds, so the scaled centre is subtracted. In
    // a cell 640 high, with the centre at y 200 and a scale of 1.36, the node goes to 320 - 272 =
    // 48.
    node->setPosition(cell.midX() - centre.x * scale, cell.midY() - centre.y * scale);
}

// Resets the Director before setting the design size and running the new scene, so nothing of an
// earlier scene carries over. The gradient is the first child and so lies behind what the callers
// add.
engine::Scene* freshScene(float width, float height) {
    auto& director = engine::Director::shared();
    director.reset();
    director.setDesignResolution({width, height});
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(engine::LayerGradient::create(engine::Rgba8(255, 236, 244, 255),
                                                  engine::Rgba8(214, 236, 255, 255)));
    director.runWithScene(scene);
    return scene;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

bool view(std::shared_ptr<const engine::SkeletonData> data, const std::string& animation,
          std::string* error) {
    engine::WindowOptions options;
    options.title = "Bonbon skeleton: " + data->name;
    options.width = options.height = 720;
    options.designSize = {kStage, kStage};
    // On failure open has the error pointer to fill, and the Director has not been touched yet, so
    // there is nothing to reset.
    auto window = engine::Window::open(options, error);
    if (!window) return false;
    engine::Scene* scene = freshScene(kStage, kStage);
    auto* node = engine::SkeletonAnimation::createWithData(data);
    // The top 80 units are kept free for the caption, whose box is 70 high and hangs from y 710
    // down to 640, exactly where this cell ends.
    fit(node, reach(data), engine::Rect(0, 0, kStage, kStage - 80));
    scene->addChild(node);
    auto* caption =
        engine::Label::createWithSystemFont("", 24, {kStage - 40, 70}, engine::TextAlign::Left);
    caption->setAnchor({0, 1});
    caption->setPosition(20, kStage - 10);
    caption->setTextColor(engine::Rgba8(90, 40, 70, 255));
    scene->addChild(caption);

    std::vector<std::string> names;
    for (const auto& each : data->animations) names.push_back(each.name);
    // Stays 0, the first animation, when no name was asked for.
    std::size_t current = 0;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == animation) current = i;
    bool loop = true, paused = false;
    float speed = 1;
    // Starts the current animation from its beginning with the current loop setting. Both are
    // captured by reference, so callers change them first and then call this. Without animations
    // it returns before names is indexed.
    auto play = [&] {
        if (names.empty()) return;
        node->setAnimation(0, names[current], loop);
    };
    // Set before the first play, so no event of the first animation is missed. Each line is
    // flushed at once, so a program reading the output sees events as they fire.
    node->setEventListener([&](int, const engine::SkeletonEvent& event) {
        std::cout << "{\"event\": " << quoted(event.name)
                  << ", \"animation\": " << quoted(node->currentAnimation(0))
                  << ", \"time\": " << event.time << "}" << std::endl;
    });
    play();

    auto& director = engine::Director::shared();
    window->setTouchSink([&](engine::TouchPhase phase, int, engine::Vec2) {
        // Only the end of a touch counts, so a click moves on by one animation and not once for
        // the press and again for the release.
        if (phase != engine::TouchPhase::Ended || names.empty()) return;
        current = (current + 1) % names.size();
        play();
    });
    bool open = true;
    while (open && !window->closeRequested()) {
        const Uint64 start = SDL_GetTicks64();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_KEYDOWN) {
                switch (event.key.keysym.sym) {
                    case SDLK_RIGHT:
                    case SDLK_n:
                        if (names.empty()) break;
                        current = (current + 1) % names.size();
                        play();
                        break;
                    case SDLK_LEFT:
                    case SDLK_p:
                        if (names.empty()) break;
                        // The size is added before subtracting because the index is unsigned and
                        // would wrap below zero. With 3 names, going back from 0 gives (0 + 3 - 1)
                        // % 3 = 2, the last one.
                        current = (current + names.size() - 1) % names.size();
                        play();
                        break;
                    case SDLK_SPACE:
                        paused = !paused;
                        break;
                    case SDLK_PERIOD:
                        if (paused) node->advance(kFrame);
                        break;
                    case SDLK_l:
                        loop = !loop;
                        // The loop setting reaches the node only through setAnimation, so changing
                        // it restarts the animation.
                        play();
                        break;
                    case SDLK_UP:
                        // Doubling and halving keep the speed on exact powers of two between 0.125
                        // and 4, so going up and then down returns to exactly 1.
                        speed = std::min(4.0f, speed * 2);
                        break;
                    case SDLK_DOWN:
                        speed = std::max(0.125f, speed / 2);
                        break;
                    case SDLK_ESCAPE:
                        open = false;
                        break;
                    default:
                        break;
                }
            }
            // This loop takes the events off SDL's queue, so each one is handed on to the window,
            // including the keys handled above.
            window->handleEvent(event);
        }
        // Pausing sets only the node's time scale to 0; speed keeps its value, so playing goes on
        // as fast as before and can be changed during a pause.
        node->setTimeScale(paused ? 0 : speed);
        char text[256];
        const float duration = node->animationDuration(node->currentAnimation(0));
        // Gives for example "boss_1  walk (2/5)  0.50 / 1.20 s  x2  loop". Names too long for the
        // buffer are cut off, not written past its end.
        std::snprintf(text, sizeof text, "%s  %s (%zu/%zu)  %.2f / %.2f s  x%.3g%s%s",
                      data->name.c_str(), node->currentAnimation(0).c_str(), current + 1,
                      names.size(), node->trackTime(0), duration, speed, loop ? "  loop" : "",
                      paused ? "  paused" : "");
        caption->setString(text);
        director.step(kFrame);
        window->draw(scene);
        window->present();
        const Uint64 spent = SDL_GetTicks64() - start;
        // Fills the frame up to 16 ms: after 5 ms of work it waits 11. The test also keeps the
        // unsigned subtraction from wrapping when a frame took longer.
        if (spent < 16) SDL_Delay(static_cast<Uint32>(16 - spent));
    }
    // Done while the window still exists, since the window is destroyed only on return.
    director.reset();
    return true;
}

bool writeSheet(std::shared_ptr<const engine::SkeletonData> data, const std::string& animation,
                const std::string& path, std::string* error) {
    // These point into data->animations. They stay valid because data is held here for the whole
    // call and is const, so the list cannot change.
    std::vector<const engine::SkeletonAnimationData*> rows;
    for (const auto& each : data->animations)
        if (animation.empty() || each.name == animation) rows.push_back(&each);
    constexpr int kColumns = 5;
    constexpr float kCell = 240;
    const float width = kCell * kColumns;
    // At least one row, so a skeleton without animations still gets a window with a height. Three
    // rows make a sheet of 1200 by 720.
    const float height = kCell * std::max<std::size_t>(1, rows.size());
    engine::WindowOptions options;
    options.title = "Bonbon skeleton sheet";
    options.width = static_cast<int>(width);
    options.height = static_cast<int>(height);
    options.designSize = {width, height};
    options.hidden = true;
    options.resizable = false;
    auto window = engine::Window::open(options, error);
    if (!window) return false;
    engine::Scene* scene = freshScene(width, height);
    // One measurement serves every cell, so all poses have the same scale and can be compared with
    // each other.
    const engine::Rect bounds = reach(data);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < kColumns; ++column) {
            auto* node = engine::SkeletonAnimation::createWithData(data);
            // The lower edge of the row's cell, as y grows upwards. With 3 rows the first starts
            // at 480 and the last at 0, so they read from top to bottom. The lowest 24 units hold
            // the label and the skeleton gets the 216 above.
            const float top = height - kCell * (row + 1);
            fit(node, bounds, engine::Rect(column * kCell, top + 24, kCell, kCell - 24));
            // Not looped, so that the last column can show the end pose and not a wrapped-around
            // start.
            node->setAnimation(0, rows[row]->name, false);
            // Dividing by one less than the columns puts the first at the start and the last at
            // the end: 2 seconds give 0, 0.5, 1, 1.5 and 2. The multiplication comes first, so no
            // integer division cuts the fraction off.
            node->advance(rows[row]->duration * column / (kColumns - 1));
            scene->addChild(node);
            char text[96];
            std::snprintf(text, sizeof text, "%s %.2f s", rows[row]->name.c_str(),
                          rows[row]->duration * column / (kColumns - 1));
            auto* label = engine::Label::createWithSystemFont(text, 18);
            label->setAnchor({0, 0});
            label->setPosition(column * kCell + 8, top + 4);
            label->setTextColor(engine::Rgba8(90, 40, 70, 255));
            scene->addChild(label);
        }
    }
    window->draw(scene);
    // Saved before the reset, while the scene and the window are still there. savePng reports only
    // success or failure, so the message is set below.
    const bool saved = window->savePng(path);
    engine::Director::shared().reset();
    if (!saved) *error = "cannot write the picture";
    return saved;
}

}  // namespace skeletontool
