/*
 * Puts the game's scenes in a window and drives them by keys, queued mouse events and, in auto
 * play, taps on the dialogs. Each stage goes through showStage, which copies the file to where the
 * game reads stages, checks it, sets the play record and swaps the scene. Each frame takes the
 * keys, then looks after the dialogs, then counts itself before the loop goes on. The wish for
 * auto play is kept here as well as in the game's play record, and the two are brought back in
 * line between plays.
 */
#include "PlaySession.h"

#include <SDL2/SDL.h>

#include <filesystem>
#include <regex>

#include "LauncherScene.h"
#include "Scenes/PlayScene.h"
#include "board/PlayStageNode.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "modals/ConditionModalLayer.h"
#include "modals/StageModalLayer.h"
#include "nodes/ItemSelectNode.h"
#include "stage/PlayingDataManager.h"
#include "stage/StageDataManager.h"

namespace stageplay {

namespace {

namespace fs = std::filesystem;
constexpr float kFrameSeconds = 1.0f / 60.0f;

}  // namespace

// The whole name must match: "stage_12.json" gives 12, "stage_12b.json" gives 0. A number too
// large for an int makes stoi throw, which also ends as 0.
int stageNumberOfName(const std::string& path) {
    static const std::regex name(R"(^stage_(\d+)\.json$)");
    std::smatch match;
    const std::string leaf = fs::path(path).filename().string();
    if (!std::regex_match(leaf, match, name)) return 0;
    try {
        return std::stoi(match[1].str());
    } catch (...) {
        return 0;
    }
}

// Builds the neighbour's name from the number, not from the old name: stage 4 with offset 1 looks
// for "stage_5.json" in the same folder. Stage 1 with offset -1 gives 0 and so "".
std::string neighbourStage(const std::string& path, int stageNo, int offset) {
    const long number = static_cast<long>(stageNo) + offset;
    if (number < 1) return "";
    const fs::path next =
        fs::path(path).parent_path() / ("stage_" + std::to_string(number) + ".json");
    std::error_code failed;
    return fs::is_regular_file(next, failed) ? next.string() : "";
}

PlaySession::PlaySession() = default;

// The scenes go first, while the window still exists. The map factory captures this session, so it
// must be cleared before the session is gone, and the loop refers to the window, so it goes before
// it.
PlaySession::~PlaySession() {
    engine::Director::shared().reset();
    BaseScene::setWorldMapSceneFactory(nullptr);
    PlayScene::setShowsDebugPanel(false);
    loop_.reset();
    window_.reset();
}

bool PlaySession::open(const Settings& settings, std::string* error) {
    settings_ = settings;
    engine::WindowOptions options;
    options.title = "Bonbon - stage " + std::to_string(settings.stageNo);
    options.width = settings.width;
    options.height = settings.height;
    options.hidden = settings.hidden;
    window_ = engine::Window::open(options, error);
    if (!window_) return false;
    // The director is not reset here: the backend's sign-in may already be on its way.
    loop_ = std::make_unique<engine::FrameLoop>(*window_);
    // Set before the first scene is built. The factory installed next reads the stage number when
    // it is called, so after a change with N or P it returns to the new stage.
    PlayScene::setShowsDebugPanel(true);
    // Every way back to the map comes back to this stage's dialog.
    BaseScene::setWorldMapSceneFactory(
        [this] { return LauncherScene::createScene(settings_.stageNo); });
    return showStage(settings.stagePath, settings.stageNo, settings.skipIntro, error);
}

bool PlaySession::showStage(const std::string& path, int stageNo, bool skipIntro,
                            std::string* error) {
    // The game reads its stages from the writable folder's stages, under their numbers.
    std::error_code failed;
    const std::string target = StageDataManager::getFileFullPath(stageNo);
    // Copying a file onto itself is an error, so a stage that already lies at the target is left
    // alone and `failed` stays clear.
    if (fs::absolute(path, failed) != fs::absolute(target, failed))
        fs::copy_file(path, target, fs::copy_options::overwrite_existing, failed);
    if (failed) {
        if (error) *error = path + ": cannot be copied for play: " + failed.message();
        return false;
    }
    const StageData data = StageDataManager::readStageData(stageNo);
    if (!data.isValid()) {
        // The fault names the copy; the designer knows the file by its own name.
        std::string message = data.fault.message();
        // The search goes on behind the inserted path, so a path that itself contains the target's
        // text is not replaced again without end.
        for (std::size_t at = message.find(target); at != std::string::npos;
             at = message.find(target, at + path.size()))
            message.replace(at, target.size(), path);
        // The caller names the file before the fault.
        if (message.rfind(path + ": ", 0) == 0) message.erase(0, path.size() + 2);
        if (error) *error = message;
        fs::remove(target, failed);
        return false;
    }
    // The command's option counts only until the first frame has run. Later stages take over what
    // the record says now, so a toggle with A survives a restart or a stage change.
    const bool autoPlay =
        frames_ == 0 ? settings_.autoPlay : PlayingDataManager::getInstance()->getIsAutoPlay();
    settings_.stagePath = path;
    settings_.stageNo = stageNo;
    autoPlay_ = autoPlay;
    stockDesignerProfile();
    PlayingDataManager* record = PlayingDataManager::getInstance();
    record->setStageNo(stageNo);
    record->setIsAutoPlay(autoPlay);
    record->setCanHint(!autoPlay);
    engine::Scene* scene =
        skipIntro ? PlayScene::createScene(stageNo) : LauncherScene::createScene(stageNo);
    if (!scene) {
        if (error) *error = "the play scene cannot be built (its layout is missing)";
        return false;
    }
    engine::Director& director = engine::Director::shared();
    // Only the very first scene starts the director; later ones replace the scene that is running.
    if (director.runningScene()) {
        director.replaceScene(scene);
    } else {
        director.runWithScene(scene);
    }
    return true;
}

// Looks at the direct children of the running scene only, so callers must expect null whenever
// something else is running.
PlayScene* PlaySession::playScene() const {
    engine::Scene* scene = engine::Director::shared().runningScene();
    if (!scene) return nullptr;
    for (engine::Node* child : scene->children())
        if (auto* play = dynamic_cast<PlayScene*>(child)) return play;
    return nullptr;
}

bool PlaySession::pressKey(char key) {
    PlayScene* play = playScene();
    // True means that a node of this type was found and the click passed on, not that the item had
    // an effect. Without a play scene, or without such a node in the footer, it is false.
    auto useItem = [play](kItem::Type item) {
        if (!play) return false;
        for (ItemSelectNode* node : play->getItemNodes()) {
            if (node->getItemType() != item) continue;
            play->onClickSelectItemNode(node);
            return true;
        }
        return false;
    };
    switch (key) {
        case 'F':
            return useItem(kItem::Fork);
        case 'D':
            return useItem(kItem::Decoration);
        case 'Y':
            return useItem(kItem::Fairy);
        case 'E':
            return useItem(kItem::Extend);
        case 'A':
            if (!play) return false;
            play->onClickAutoPlay();
            // Read back after the click instead of flipped here, so this copy follows what the
            // game decided. advanceDialogs restores the record from it later.
            autoPlay_ = PlayingDataManager::getInstance()->getIsAutoPlay();
            return true;
        case 'R':
            // Goes through the whole of showStage, so an edit saved to the stage file meanwhile is
            // picked up. The null error pointer means a fault is reported only by the false
            // result.
            return showStage(settings_.stagePath, settings_.stageNo, true, nullptr);
        case 'N':
        case 'P': {
            const int offset = key == 'N' ? 1 : -1;
            const std::string next = neighbourStage(settings_.stagePath, settings_.stageNo, offset);
            // A neighbour that exists but cannot be shown counts as missed too, just like one that
            // is not there.
            if (next.empty() || !showStage(next, settings_.stageNo + offset, true, nullptr)) {
                ++missedStageChanges_;
                return false;
            }
            return true;
        }
        default:
            return false;
    }
}

// Takes only key presses out of SDL's queue and leaves mouse, window and key-up events for others.
// SDL_PeepEvents does not gather input itself, hence the pump first. With 20 presses waiting, the
// batches are 16, 4 and then 0, which ends the loop; an error gives a negative count and ends it
// too.
void PlaySession::takeKeys() {
    SDL_PumpEvents();
    SDL_Event events[16];
    for (;;) {
        const int count = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYDOWN);
        if (count <= 0) break;
        for (int index = 0; index < count; ++index) {
            const SDL_Keycode code = events[index].key.keysym.sym;
            // A key held down acts once; otherwise holding N would race through the stages.
            if (events[index].key.repeat) continue;
            if (code == SDLK_ESCAPE) {
                engine::Director::shared().requestEnd();
            } else if (code >= SDLK_a && code <= SDLK_z) {
                // SDL's letter codes run on from SDLK_a, so SDLK_d is 3 further and becomes 'D'.
                pressKey(static_cast<char>('A' + (code - SDLK_a)));
            }
        }
    }
}

bool PlaySession::frame() {
    takeKeys();
    advanceDialogs();
    ++frames_;
    return loop_->runFrame(kFrameSeconds);
}

namespace {

// Searches depth first and returns the first match. The depth counts the starting node: 3 covers a
// scene, its children and their children, which keeps the search cheap enough for every frame.
template <class Dialog>
Dialog* findDialog(engine::Node* node, int depth = 3) {
    if (!node || depth == 0) return nullptr;
    if (auto* dialog = dynamic_cast<Dialog*>(node)) return dialog;
    for (engine::Node* child : node->children())
        if (Dialog* found = findDialog<Dialog>(child, depth - 1)) return found;
    return nullptr;
}

// Frames a dialog is left on screen before auto play taps it: its opening has ended by then,
// and a person watching sees what it said.
constexpr std::uint64_t kDialogFrames = 60;

}  // namespace

void PlaySession::advanceDialogs() {
    PlayingDataManager* record = PlayingDataManager::getInstance();
    // The record is corrected only outside the Playing state, so nothing is switched under a
    // running play.
    if (PlayScene* play = playScene();
        play && play->getStatus() != PlayScene::Playing && record->getIsAutoPlay() != autoPlay_) {
        record->setIsAutoPlay(autoPlay_);
        record->setCanHint(!autoPlay_);
    }
    if (!autoPlay_) return;
    engine::Scene* scene = engine::Director::shared().runningScene();
    engine::Node* dialog = nullptr;
    // This point serves the mission card; for the stage dialog it is replaced by the place of the
    // start button.
    engine::Vec2 tap(320, 200);
    // A mission card on screen comes first even when it is not ready: then nothing is tapped, not
    // even a stage dialog also present.
    if (auto* mission = findDialog<ConditionModalLayer>(scene)) {
        if (mission->isReady()) dialog = mission;
    } else if (auto* start = findDialog<StageModalLayer>(scene); start && !start->isBusy()) {
        if (engine::Node* button = start->contents()->findDescendant("btn_start")) {
            tap = button->worldPosition();
            dialog = start;
        }
    }
    // Any change, also to no dialog, restarts the wait. A dialog first seen at frame 100 is tapped
    // at 160, 220 and so on while it stays. The stored pointer is only compared, never followed,
    // so it may outlive its dialog.
    if (dialog != waitingDialog_) {
        waitingDialog_ = dialog;
        waitingSince_ = frames_;
        return;
    }
    // Tapped again now and then, should a tap have come while the dialog could not take it.
    if (dialog && frames_ > waitingSince_ && (frames_ - waitingSince_) % kDialogFrames == 0)
        click(tap);
}

void PlaySession::run(const std::function<bool()>& perFrame) {
    loop_->run([&] {
        takeKeys();
        advanceDialogs();
        ++frames_;
        // Comes after the count, so the callback sees frame 1 the first time. A null callback
        // leaves the closing to the window or Escape.
        if (perFrame && !perFrame()) engine::Director::shared().requestEnd();
    });
}

void PlaySession::pushMouse(std::uint32_t type, engine::Vec2 design) {
    // From design units to the window coordinates SDL reports mouse events in.
    const engine::Vec2 output = window_->designToWindow(design);
    int width = 1, height = 1, outputWidth = 1, outputHeight = 1;
    window_->size(&width, &height);
    window_->outputSize(&outputWidth, &outputHeight);
    // Output pixels and window units differ on high-density displays: with a window 450 wide and
    // an output of 900, output x 300 becomes 150. The lower bound of 1 prevents a division by
    // zero.
    const int x = static_cast<int>(output.x * width / std::max(1, outputWidth));
    const int y = static_cast<int>(output.y * height / std::max(1, outputHeight));
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION) {
        event.motion.windowID = SDL_GetWindowID(window_->sdlWindow());
        event.motion.x = x;
        event.motion.y = y;
        // Marks the left button as held, so each move sent from here reads as part of a drag.
        event.motion.state = SDL_BUTTON_LMASK;
    } else {
        event.button.windowID = SDL_GetWindowID(window_->sdlWindow());
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
    }
    // The event is only queued; the game reacts when the queue is next worked through, not before
    // this returns.
    SDL_PushEvent(&event);
}

void PlaySession::mouseDown(engine::Vec2 design) {
    pushMouse(SDL_MOUSEBUTTONDOWN, design);
}
void PlaySession::mouseMove(engine::Vec2 design) {
    pushMouse(SDL_MOUSEMOTION, design);
}
void PlaySession::mouseUp(engine::Vec2 design) {
    pushMouse(SDL_MOUSEBUTTONUP, design);
}
void PlaySession::click(engine::Vec2 design) {
    mouseDown(design);
    mouseUp(design);
}

engine::Vec2 PlaySession::cellPoint(int row, int column) const {
    PlayScene* play = playScene();
    PlayStageNode* board = play ? play->getStageNode() : nullptr;
    // Without a board a fixed point stands in, so scripted clicks still have somewhere to go.
    if (!board) return {320, 568};
    return board->toWorldSpace(board->getBallPosition(row, column));
}

// Sends press, two moves and release in one go, all queued together. With a column step of 1 and a
// row step of 0, a ball at (300, 500) is dragged over (317.5, 500) to (335, 500) and let go there.
void PlaySession::dragCell(int row, int column, kDirection::Type direction) {
    const engine::Vec2 from = cellPoint(row, column);
    const engine::Vec2 step(kDirection::columnStep(direction) * 35.0f,
                            kDirection::rowStep(direction) * 35.0f);
    mouseDown(from);
    mouseMove(from + step * 0.5f);
    mouseMove(from + step);
    mouseUp(from + step);
}

bool PlaySession::saveShot(const std::string& path) {
    window_->draw(engine::Director::shared().sceneOnScreen());
    return window_->savePng(path);
}

}  // namespace stageplay
