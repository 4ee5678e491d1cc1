// The launcher's window and frame loop with the game's own scenes on it, its keys and a
// scriptable mouse.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "board/BoardTypes.h"
#include "engine/core/Geometry.h"
#include "engine/render/FrameLoop.h"
#include "engine/render/Window.h"

class PlayScene;

namespace stageplay {

class PlaySession {
public:
    struct Settings {
        std::string stagePath;
        int stageNo = 0;  // the number the stage plays as
        bool autoPlay = false;
        // Play starts at once instead of through the stage dialog.
        bool skipIntro = false;
        int width = 0;  // 0: what fits the screen
        int height = 0;
        bool hidden = false;
    };

    PlaySession();
    ~PlaySession();
    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;

    // Opens the window and shows the stage. The search paths and the writable folder must be
    // set already. False with the reason when there is no display or the stage cannot be shown.
    bool open(const Settings& settings, std::string* error);

    // One frame at 1/60 s: pending keys, events, the step, drawing. False once the window closed.
    bool frame();
    // Frames at the real rate until the window closes; `perFrame` runs before each.
    void run(const std::function<bool()>& perFrame);

    // The launcher's keys: F, D, Y and E use the footer's items, A toggles auto play, R restarts,
    // N and P go to the next and previous stage. False when the key means nothing now.
    bool pressKey(char key);

    // The mouse, through the window's own event handling and show-all mapping, in design units.
    void mouseDown(engine::Vec2 design);
    void mouseMove(engine::Vec2 design);
    void mouseUp(engine::Vec2 design);
    void click(engine::Vec2 design);
    // Where a board cell's centre is on screen (design units); the screen's centre without a board.
    engine::Vec2 cellPoint(int row, int column) const;
    // Drags the ball of the cell one cell's length towards the direction and lets go.
    void dragCell(int row, int column, kDirection::Type direction);

    // Draws the current frame again and saves it as a PNG.
    bool saveShot(const std::string& path);

    // The play scene on screen, or null (the stage dialog, a fade).
    PlayScene* playScene() const;
    int stageNo() const { return settings_.stageNo; }
    engine::Window& window() { return *window_; }
    engine::FrameLoop& loop() { return *loop_; }
    std::uint64_t frames() const { return frames_; }
    // Stage changes asked for by N and P that found no such stage.
    int missedStageChanges() const { return missedStageChanges_; }

private:
    bool showStage(const std::string& path, int stageNo, bool skipIntro, std::string* error);
    void takeKeys();
    void pushMouse(std::uint32_t type, engine::Vec2 design);
    // In auto play nobody sits at the window: the START button of the stage dialog and the
    // MISSION card are tapped as a player would, once each has settled on screen.
    void advanceDialogs();

    Settings settings_;
    std::unique_ptr<engine::Window> window_;
    std::unique_ptr<engine::FrameLoop> loop_;
    std::uint64_t frames_ = 0;
    int missedStageChanges_ = 0;
    // Whether the designer wants auto play: the play record forgets it when the stage dialog
    // starts a play, so it is handed on to each new play.
    bool autoPlay_ = false;
    const void* waitingDialog_ = nullptr;  // the dialog auto play taps next, and since when
    std::uint64_t waitingSince_ = 0;
};

// The stage file `offset` numbers away from stage `stageNo` in the folder of `path`
// ("stage_4.json" beside it for +1), or "" when there is none.
std::string neighbourStage(const std::string& path, int stageNo, int offset);
// The number in a "stage_N.json" file name, or 0.
int stageNumberOfName(const std::string& path);

}  // namespace stageplay
