/*
 * Runs the preview window: opens it, puts one stage's play scene on the shared director, turns key
 * presses into scene actions or stage changes, and can feed itself mouse input and save pictures.
 * A successful open has to come first, since the key, frame and mouse paths use the window, loop
 * and scene without checking them. Frames are driven either one at a time or by the loop with a
 * callback, and both ways take the keys before anything else. Simulated mouse input goes through
 * SDL's event queue instead of calling the scene.
 */
#include "PreviewSession.h"

#include <SDL2/SDL.h>

#include <filesystem>
#include <regex>

#include "engine/core/Director.h"
#include "stage/PlayingDataManager.h"

namespace preview {

namespace {
constexpr float kFrameSeconds = 1.0f / 60.0f;
}  // namespace

// Gives the path of the stage numbered offset away in the same folder, or an empty string if the
// name doesn't fit, the number falls below 1 or no such file exists. From stage_12.json, offset 1
// looks for stage_13.json only; a gap in the numbers isn't skipped.
std::string neighbourStage(const std::string& path, int offset) {
    namespace fs = std::filesystem;
    static const std::regex name(R"(^stage_(\d+)\.json$)");
    const fs::path file(path);
    std::smatch match;
    const std::string leaf = file.filename().string();
    if (!std::regex_match(leaf, match, name)) return "";
    const long number = std::stol(match[1].str()) + offset;
    if (number < 1) return "";
    const fs::path next = file.parent_path() / ("stage_" + std::to_string(number) + ".json");
    // With an error code the check doesn't throw, so a failed lookup counts as no neighbour.
    std::error_code failed;
    return fs::is_regular_file(next, failed) ? next.string() : "";
}

PreviewSession::PreviewSession() = default;

// The director lets go first, then the session's own scene reference; the loop was built on the
// window, so it goes before it.
PreviewSession::~PreviewSession() {
    engine::Director::shared().reset();
    if (scene_) scene_->release();
    loop_.reset();
    window_.reset();
}

bool PreviewSession::open(const Settings& settings, std::string* error) {
    settings_ = settings;
    engine::WindowOptions options;
    options.title = "Bonbon - stage preview";
    options.width = settings.width;
    options.height = settings.height;
    options.hidden = settings.hidden;
    window_ = engine::Window::open(options, error);
    if (!window_) return false;
    engine::Director::shared().reset();
    loop_ = std::make_unique<engine::FrameLoop>(*window_);
    return showStage(settings.stagePath, error);
}

bool PreviewSession::showStage(const std::string& path, std::string* error) {
    PreviewPlayScene::Options options = settings_.options;
    // Auto play carries over from one stage to the next until it is switched off.
    if (scene_) options.autoPlay = PlayingDataManager::getInstance()->getIsAutoPlay();
    // The new scene is created before the old one is touched, so a refused stage leaves the
    // current scene and path as they were.
    PreviewPlayScene* scene = PreviewPlayScene::create(path, options, error);
    if (!scene) return false;
    // This reference belongs to the session and is paired with the release on the next stage
    // change or in the destructor.
    scene->retain();
    if (scene_) scene_->release();
    scene_ = scene;
    settings_.stagePath = path;
    engine::Director& director = engine::Director::shared();
    if (director.runningScene()) {
        director.replaceScene(scene);
    } else {
        director.runWithScene(scene);
    }
    return true;
}

bool PreviewSession::pressKey(char key) {
    switch (key) {
        case 'F':
            scene_->pressItem(kItem::Fork);
            return true;
        case 'D':
            scene_->pressItem(kItem::Decoration);
            return true;
        case 'Y':
            scene_->pressItem(kItem::Fairy);
            return true;
        case 'E':
            scene_->pressItem(kItem::Extend);
            return true;
        case 'A':
            scene_->toggleAutoPlay();
            return true;
        case 'R':
            return showStage(settings_.stagePath, nullptr);
        case 'N':
        case 'P': {
            const std::string next = neighbourStage(settings_.stagePath, key == 'N' ? 1 : -1);
            if (next.empty() || !showStage(next, nullptr)) {
                ++missedStageChanges_;
                return false;
            }
            return true;
        }
        default:
            return false;
    }
}

// Only key presses are removed, in batches of 16 until none are left; other events stay queued.
// Peeping doesn't gather input itself, hence the pump first.
void PreviewSession::takeKeys() {
    SDL_PumpEvents();
    SDL_Event events[16];
    for (;;) {
        const int count = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYDOWN);
        if (count <= 0) break;
        for (int index = 0; index < count; ++index) {
            const SDL_Keycode code = events[index].key.keysym.sym;
            // A held key acts once, so holding N doesn't race through the stages.
            if (events[index].key.repeat) continue;
            if (code == SDLK_ESCAPE) {
                engine::Director::shared().requestEnd();
            } else if (code >= SDLK_a && code <= SDLK_z) {
                pressKey(static_cast<char>('A' + (code - SDLK_a)));
            }
        }
    }
}

bool PreviewSession::frame() {
    takeKeys();
    ++frames_;
    return loop_->runFrame(kFrameSeconds);
}

void PreviewSession::run(const std::function<bool()>& perFrame) {
    loop_->run([&] {
        takeKeys();
        ++frames_;
        if (perFrame && !perFrame()) engine::Director::shared().requestEnd();
    });
}

void PreviewSession::pushMouse(std::uint32_t type, engine::Vec2 design) {
    // From design units to the window coordinates SDL reports mouse events in.
    const engine::Vec2 output = window_->designToWindow(design);
    int width = 1, height = 1, outputWidth = 1, outputHeight = 1;
    window_->size(&width, &height);
    window_->outputSize(&outputWidth, &outputHeight);
    // Scales output pixels to window units: with an output 1600 wide and a window 800 wide, x 400
    // becomes 200. The floor of 1 avoids dividing by zero.
    const int x = static_cast<int>(output.x * width / std::max(1, outputWidth));
    const int y = static_cast<int>(output.y * height / std::max(1, outputHeight));
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION) {
        event.motion.windowID = SDL_GetWindowID(window_->sdlWindow());
        event.motion.x = x;
        event.motion.y = y;
        // The left button is marked as held, so the motion reads as a drag.
        event.motion.state = SDL_BUTTON_LMASK;
    } else {
        event.button.windowID = SDL_GetWindowID(window_->sdlWindow());
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
    }
    // SDL copies the event into its queue, so the local one may go out of scope.
    SDL_PushEvent(&event);
}

void PreviewSession::mouseDown(engine::Vec2 design) {
    pushMouse(SDL_MOUSEBUTTONDOWN, design);
}
void PreviewSession::mouseMove(engine::Vec2 design) {
    pushMouse(SDL_MOUSEMOTION, design);
}
void PreviewSession::mouseUp(engine::Vec2 design) {
    pushMouse(SDL_MOUSEBUTTONUP, design);
}

engine::Vec2 PreviewSession::cellPoint(int row, int column) const {
    PlayStageNode* board = scene_->board();
    return board->toWorldSpace(board->getBallPosition(row, column));
}

// Queues a whole drag at once, before another frame runs: press on the cell, moves to 17.5 and 35
// design units along the direction, then release there.
void PreviewSession::dragCell(int row, int column, kDirection::Type direction) {
    const engine::Vec2 from = cellPoint(row, column);
    const engine::Vec2 step(kDirection::columnStep(direction) * 35.0f,
                            kDirection::rowStep(direction) * 35.0f);
    mouseDown(from);
    mouseMove(from + step * 0.5f);
    mouseMove(from + step);
    mouseUp(from + step);
}

bool PreviewSession::saveShot(const std::string& path) {
    // Draws the scene afresh without advancing it, so the picture shows its present state.
    window_->draw(engine::Director::shared().sceneOnScreen());
    return window_->savePng(path);
}

}  // namespace preview
