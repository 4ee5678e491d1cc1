/*
 * Turns the command line into one play session and prints its outcome as a line of JSON. Options
 * are checked first, so that bad input ends the run before any server or window exists. Then come
 * the search paths, the data folder, the backend and the session, each relying on those before it.
 * During play a per-frame callback works off the script and the time limit, and the result is read
 * from the last scene before the session is torn down.
 */
#include "StagePlayCommand.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "LocalBackend.h"
#include "PlayPaths.h"
#include "PlayScript.h"
#include "PlaySession.h"
#include "Scenes/PlayScene.h"
#include "ToolCommand.h"
#include "board/PlayStageNode.h"
#include "engine/core/Director.h"
#include "engine/core/Random.h"
#include "engine/io/FileUtils.h"
#include "engine/render/Window.h"
#include "stage/PlayRules.h"
#include "stage/PlayingDataManager.h"

namespace stageplay {

namespace {

namespace fs = std::filesystem;
using tool::fail;
using tool::jsonString;
using tool::kExitBadInput;
using tool::kExitFailure;
using tool::kExitOk;

// The fourth conversion is there to catch trailing text: "450x800" converts three values and
// passes, "450x800p" converts four and "450x" only two, so both fail. Each side must lie between
// 100 and 8000. The outputs are written only on success, so a refused size leaves them as they
// were.
bool parseSize(const std::string& text, int* width, int* height) {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x') return false;
    if (w < 100 || h < 100 || w > 8000 || h > 8000) return false;
    *width = w;
    *height = h;
    return true;
}

// Digits are checked first because stoull would also take leading blanks and a minus sign, turning
// "-1" into a huge number. A value beyond 64 bits throws and is refused.
bool parseSeed(const std::string& text, std::uint64_t* seed) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    try {
        *seed = std::stoull(text);
    } catch (...) {
        return false;
    }
    return true;
}

// A data folder of its own for each run, so the launcher never touches a player's files.
class ScratchFolder {
public:
    // mkdtemp replaces the X's in place with a unique ending and creates the folder. If it fails,
    // the path stays empty, which runStagePlay checks.
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "bonbon-stage-play-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    // Removal errors are swallowed, since a destructor must not throw.
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Gives the word for the JSON. Two states count as "cleared", while Clear alone is reported as
// "bonus"; a state not listed is "playing", as when the window is closed in mid-play.
std::string resultName(const PlayScene* scene) {
    if (!scene) return "not_played";
    switch (scene->getStatus()) {
        case PlayScene::Congrats:
        case PlayScene::ClearResult:
            return "cleared";
        case PlayScene::Clear:
            return "bonus";
        case PlayScene::NoMoreStep:
            return "out_of_moves";
        case PlayScene::NoMoreTime:
            return "out_of_time";
        case PlayScene::ExplodedBakudan:
            return "exploded";
        case PlayScene::GameOver:
            return "game_over";
        default:
            return "playing";
    }
}

// Nearest-rank percentile: of 10 values, 0.5 takes the 5th smallest (index 4) and 0.95 the 10th
// (index 9). The fraction must be above 0 and at most 1. The values come as a copy, so sorting
// leaves the caller's order alone.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(
        values.size() - 1, static_cast<std::size_t>(std::ceil(fraction * values.size())) - 1);
    return values[index];
}

}  // namespace

int runStagePlay(const std::vector<std::string>& args) {
    tool::CommandLine line("stage play",
                           "Plays a stage file in a window on the game's own play scene, with a "
                           "throw-away profile and a local backend.");
    std::string stagePath, sizeText, assets, content, dataOption, scriptText, shots, seedText;
    int stageOption = 0;
    double quitAfter = 0.0;
    bool autoPlay = false, skipIntro = false;
    line.app.add_option("PATH", stagePath, "The stage file")->required();
    line.app
        .add_option("--stage", stageOption, "The stage number, when the name does not carry it")
        ->check(CLI::Range(1, 100000));
    line.app.add_option("--seed", seedText, "The seed of the board's chance");
    line.app.add_flag("--auto", autoPlay,
                      "Play unattended: auto play, and the stage dialog and mission card pass "
                      "by themselves");
    line.app.add_flag("--no-intro", skipIntro, "Skip the stage's opening");
    line.app.add_option("--size", sizeText, "The window size, WIDTHxHEIGHT in pixels");
    line.app.add_option("--assets", assets, "The generated assets (found by default)");
    line.app.add_option("--content", content, "The content folder (found by default)");
    line.app.add_option("--data", dataOption, "The player's folder (a throw-away one by default)");
    line.app.add_option("--script", scriptText,
                        "Timed actions: \"T ACTION [ARGS];...\" (shot NAME, drag R,C,D, click R,C, "
                        "tap X,Y, a key, quit)");
    line.app.add_option("--shots", shots, "The folder for the script's screenshots");
    line.app.add_option("--quit-after", quitAfter, "Close the window after this many seconds")
        ->check(CLI::PositiveNumber);
    // A value here means that parsing already settled the run, and it is the exit code to return.
    if (const auto exit = line.parse(args)) return *exit;
    std::error_code failed;
    if (!fs::is_regular_file(stagePath, failed))
        return fail(kExitBadInput, stagePath, "no such stage file");

    PlaySession::Settings settings;
    settings.stagePath = fs::absolute(stagePath).lexically_normal().string();
    settings.autoPlay = autoPlay;
    settings.skipIntro = skipIntro;
    // An explicit --stage wins over the number in the name. A name without one gives 0, which the
    // next check refuses.
    settings.stageNo = line.given("--stage") ? stageOption : stageNumberOfName(stagePath);
    if (settings.stageNo < 1) {
        return fail(kExitBadInput, stagePath,
                    "the file name does not carry the stage number (stage_N.json); give --stage N");
    }
    // Without --size both sides stay 0, which leaves the choice of size to the window.
    if (line.given("--size") && !parseSize(sizeText, &settings.width, &settings.height)) {
        return fail(kExitBadInput, "--size", "takes WIDTHxHEIGHT in pixels, e.g. 450x800");
    }
    std::vector<ScriptStep> script;
    std::string fault;
    if (line.given("--script") && !parseScript(scriptText, &script, &fault)) {
        return fail(kExitBadInput, "--script", fault);
    }
    // Checked up front, so a long run does not reach its first screenshot only to find no folder
    // for it.
    const bool wantsShots = std::any_of(script.begin(), script.end(), [](const ScriptStep& step) {
        return step.kind == ScriptStep::Kind::Shot;
    });
    if (wantsShots && shots.empty())
        return fail(kExitBadInput, "--script", "a shot needs --shots DIR");
    if (!shots.empty()) {
        fs::create_directories(shots, failed);
        if (failed)
            return fail(kExitFailure, shots, "cannot create the folder: " + failed.message());
    }
    if (line.given("--seed")) {
        std::uint64_t seed = 0;
        if (!parseSeed(seedText, &seed))
            return fail(kExitBadInput, "--seed", "takes a whole number");
        // Must come before the session opens, as the board is built from then on and would draw
        // its chances from another seed.
        engine::Random::seed(seed);
    }

    PlayPaths paths;
    if (!findPaths(assets, content, &paths, &fault)) {
        return fail(kExitFailure, "stage play", fault);
    }
    usePaths(paths);
    // Declared before the backend and the session and so destroyed after them: the server has
    // stopped by the time its data folder is deleted. With --data the folder is still made, but
    // stays unused.
    ScratchFolder scratch;
    const std::string data = line.given("--data") ? dataOption : scratch.path();
    // Empty when the scratch folder could not be made, or when --data was given an empty value.
    if (data.empty()) return fail(kExitFailure, "stage play", "no folder for the launcher's data");
    engine::FileUtils::shared().setWritablePath(data);
    LocalBackend backend;
    // Started before the window opens, so the sign-in is already requested when the first scene is
    // built.
    if (!backend.start(data, &fault)) return fail(kExitFailure, "stage play", fault);

    if (!engine::Window::displayAvailable()) {
        return fail(kExitFailure, "stage play", "no display to open a window on (try xvfb-run)");
    }
    PlaySession session;
    if (!session.open(settings, &fault)) return fail(kExitFailure, stagePath, fault);

    std::size_t next = 0;
    int shotNumber = 0;
    std::vector<std::string> saved;
    bool shotFailed = false;
    session.run([&] {
        // Time is counted in frames: a step at 2.5 seconds runs at frame 150, however fast the
        // machine is.
        const double now = session.frames() / 60.0;
        // Relies on the script being in time order. Steps due at the same moment all run in this
        // frame, in order, and `next` only moves forward, so none runs twice.
        while (next < script.size() && script[next].time <= now) {
            const ScriptStep& step = script[next++];
            switch (step.kind) {
                case ScriptStep::Kind::Key:
                    session.pressKey(step.key);
                    break;
                case ScriptStep::Kind::Shot: {
                    char name[32];
                    // Named shots count as well: an unnamed shot after one named "first" is saved
                    // as shot_02.
                    std::snprintf(name, sizeof name, "shot_%02d", ++shotNumber);
                    const std::string file =
                        (fs::path(shots) / ((step.name.empty() ? name : step.name) + ".png"))
                            .string();
                    if (session.saveShot(file)) {
                        saved.push_back(file);
                    } else {
                        // Only noted here; the play goes on, and the exit code tells of it at the
                        // end.
                        shotFailed = true;
                    }
                    break;
                }
                case ScriptStep::Kind::Drag:
                    session.dragCell(step.row, step.column, step.direction);
                    break;
                case ScriptStep::Kind::Click: {
                    const engine::Vec2 point = session.cellPoint(step.row, step.column);
                    session.mouseDown(point);
                    session.mouseUp(point);
                    break;
                }
                case ScriptStep::Kind::Press:
                    session.mouseDown(session.cellPoint(step.row, step.column));
                    break;
                // This step has no cell of its own, so the button comes up over cell (4, 4),
                // wherever it was pressed.
                case ScriptStep::Kind::Release:
                    session.mouseUp(session.cellPoint(4, 4));
                    break;
                case ScriptStep::Kind::Tap:
                    session.click({step.x, step.y});
                    break;
                case ScriptStep::Kind::Quit:
                    // Ends the run at once, so steps after it are dropped even if they are due in
                    // the same frame.
                    return false;
            }
        }
        // Zero means no limit. With a limit of 2 seconds, frame 120 is the first to fail the test.
        return quitAfter <= 0.0 || now < quitAfter;
    });

    // Null when the run ended away from the play scene, for example on the stage dialog; the
    // result is then "not_played" with 0 stars.
    const PlayScene* scene = session.playScene();
    const int score = PlayingDataManager::getInstance()->getScoreCurrent();
    const int stars = scene ? PlayJudge::starCount(scene->getStageData().scores, score) : 0;
    // Measured in seconds, hence the factor of 1000 for the milliseconds printed below.
    const std::vector<double>& times = session.loop().frameTimes();
    std::cout << "{\"stage\":" << session.stageNo()
              << ",\"result\":" << jsonString(resultName(scene)) << ",\"score\":" << score
              << ",\"stars\":" << stars << ",\"frames\":" << session.frames()
              << ",\"frameMs\":{\"p50\":" << percentile(times, 0.5) * 1000.0
              << ",\"p95\":" << percentile(times, 0.95) * 1000.0 << "},\"shots\":[";
    for (std::size_t index = 0; index < saved.size(); ++index) {
        std::cout << (index ? "," : "") << jsonString(saved[index]);
    }
    std::cout << "]}" << std::endl;
    // Comes after the output, so the JSON with the shots that did succeed is printed even when the
    // command fails.
    if (shotFailed) return fail(kExitFailure, shots, "a screenshot could not be saved");
    return kExitOk;
}

}  // namespace stageplay
