// The preview's window and frame loop, the scene on it, its keys and a scriptable mouse.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "PreviewPlayScene.h"
#include "board/BoardTypes.h"
#include "engine/core/Geometry.h"
#include "engine/render/FrameLoop.h"
#include "engine/render/Window.h"

namespace preview {

class PreviewSession {
public:
    struct Settings {
        std::string stagePath;
        PreviewPlayScene::Options options;
        int width = 0;  // 0: what fits the screen
        int height = 0;
        bool hidden = false;
    };

    PreviewSession();
    ~PreviewSession();
    PreviewSession(const PreviewSession&) = delete;
    PreviewSession& operator=(const PreviewSession&) = delete;

    // Opens the window and shows the stage. The search paths must be set already. False with the
    // reason when there is no display or the stage is refused.
    bool open(const Settings& settings, std::string* error);

    // One frame at 1/60 s: pending keys, events, the step, drawing. False once the window closed.
    bool frame();
    // Frames at the real rate until the window closes; `perFrame` runs before each.
    void run(const std::function<bool()>& perFrame);

    // The preview's keys: F, D, Y and E use the items, A toggles auto play, R restarts, N and P
    // go to the next and previous stage. False when the key means nothing here.
    bool pressKey(char key);

    // The mouse, through the window's own event handling and show-all mapping, in design units.
    void mouseDown(engine::Vec2 design);
    void mouseMove(engine::Vec2 design);
    void mouseUp(engine::Vec2 design);
    // Where a board cell's centre is on screen (design units).
    engine::Vec2 cellPoint(int row, int column) const;
    // Drags the ball of the cell one cell's length towards the direction and lets go.
    void dragCell(int row, int column, kDirection::Type direction);

    // Draws the current frame again and saves it as a PNG.
    bool saveShot(const std::string& path);

    PreviewPlayScene* scene() const { return scene_; }
    engine::Window& window() { return *window_; }
    const engine::Window& window() const { return *window_; }
    engine::FrameLoop& loop() { return *loop_; }
    std::uint64_t frames() const { return frames_; }
    // Stage changes asked for by N and P that found no such stage.
    int missedStageChanges() const { return missedStageChanges_; }

private:
    bool showStage(const std::string& path, std::string* error);
    void takeKeys();
    void pushMouse(std::uint32_t type, engine::Vec2 design);

    Settings settings_;
    std::unique_ptr<engine::Window> window_;
    std::unique_ptr<engine::FrameLoop> loop_;
    PreviewPlayScene* scene_ = nullptr;  // retained
    std::uint64_t frames_ = 0;
    int missedStageChanges_ = 0;
};

// The stage file `offset` numbers away in the same folder ("stage_3.json" and +1 gives
// "stage_4.json"), or "" when there is none.
std::string neighbourStage(const std::string& path, int offset);

}  // namespace preview
