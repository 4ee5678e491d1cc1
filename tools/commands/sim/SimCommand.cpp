// bonbon-tool sim: replays moves on a stage's board, or auto-plays it many times.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ToolCommand.h"
#include "board/HeadlessPlay.h"
#include "board/LookAheadPlayer.h"
#include "board/PlayReplay.h"
#include "board/StageTileBackNode.h"
#include "board/StageTileFrontNode.h"
#include "cli/Progress.h"
#include "commands/sim/ItemPlayer.h"
#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "stage/PlayingDataManager.h"

namespace {

using tool::fail;
using tool::jsonString;
using tool::kExitBadInput;
using tool::kExitFailure;
using tool::kExitOk;

// The clock every simulated play starts from, so that nothing depends on the day it runs.
constexpr double kFixedClock = 1'700'000'000.0;
// A play that has not ended after this much play time is counted as stuck.
constexpr double kPlayTimeLimit = 3600.0;
// The board must come back to the player within this after a move.
constexpr double kMoveTimeLimit = 600.0;

// Prints whole values without a decimal point, so 3.0 becomes "3" and 2.5 stays "2.5". Below 1e15
// a double holds every whole number exactly and fits a long long, so the cast loses nothing;
// larger values take the six-digit form below.
std::string number(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<long long>(value));
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Four fixed decimals, so 1.5 becomes "1.5000". It is also used for the mean of coins, not just
// for times.
std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

// Accepts the text only when the whole of it is one number. Leading blanks and a sign pass, as
// std::stoll allows them. Callers must not use *out after a false, since it may already hold the
// part that was read.
bool parseInt(const std::string& text, long long* out) {
    if (text.empty()) return false;
    std::size_t used = 0;
    try {
        *out = std::stoll(text, &used);
    } catch (...) {
        // stoll throws both when there is no number at all and when it does not fit a long long;
        // either way the text is refused.
        return false;
    }
    // Catches trailing characters: for "12x" stoll reads 2 of the 3 characters, so the text is
    // refused.
    return used == text.size();
}

// Appends to *items and stops at the first bad word, leaving the earlier ones in the list, so a
// caller must drop the list on false. An empty text gives no words and succeeds; "5,,6" fails on
// the empty word between the commas.
bool parseItems(const std::string& text, std::vector<kItem::Type>* items, std::string* error) {
    std::stringstream in(text);
    for (std::string word; std::getline(in, word, ',');) {
        long long value = 0;
        if (!parseInt(word, &value) || value < kItem::StartBomb || value > kItem::StartWheel) {
            *error =
                "--items takes pre-play item numbers 5 to 8, comma-separated: \"" + word + "\"";
            return false;
        }
        items->push_back(static_cast<kItem::Type>(value));
    }
    return true;
}

// One parsed move. Row and column count for Swap, Fork and Decoration, direction for Swap alone;
// the rest stay at their defaults. The text is kept as typed so that a refusal can quote it.
struct Move {
    enum Kind { Swap, Fork, Decoration, Fairy, Extend } kind = Swap;
    int row = 0;
    int column = 0;
    kDirection::Type direction = kDirection::None;
    std::string text;
};

// Reads "R,C", row first, both counted from 0. The outputs are written only on success.
bool parseCell(const std::string& text, int* row, int* column) {
    const auto comma = text.find(',');
    if (comma == std::string::npos) return false;
    long long r = 0, c = 0;
    // The split is at the first comma, so "3,4,5" fails here: its second part, "4,5", is not one
    // whole number.
    if (!parseInt(text.substr(0, comma), &r) || !parseInt(text.substr(comma + 1), &c)) return false;
    // The limit keeps the casts to int within range. Whether the cell lies on this stage's board
    // is tested later, in refusalBefore, when the board is known.
    if (r < 0 || c < 0 || r > 1000 || c > 1000) return false;
    *row = static_cast<int>(r);
    *column = static_cast<int>(c);
    return true;
}

// Turns the --moves text into a list without looking at any board, so a spelling mistake is
// refused before the stage is opened. Moves read before a bad word stay in *moves, and the caller
// must ignore them on false.
bool parseMoves(const std::string& text, std::vector<Move>* moves, std::string* error) {
    std::stringstream in(text);
    for (std::string word; std::getline(in, word, ';');) {
        while (!word.empty() && word.front() == ' ') word.erase(word.begin());
        while (!word.empty() && word.back() == ' ') word.pop_back();
        // Skips blank pieces, so a closing semicolon or an empty --moves is no error.
        if (word.empty()) continue;
        Move move;
        move.text = word;
        bool ok = true;
        if (word == "fairy") {
            move.kind = Move::Fairy;
        } else if (word == "extend") {
            move.kind = Move::Extend;
        } else if (word.rfind("fork:", 0) == 0) {
            move.kind = Move::Fork;
            ok = parseCell(word.substr(5), &move.row, &move.column);
        } else if (word.rfind("deco:", 0) == 0) {
            move.kind = Move::Decoration;
            ok = parseCell(word.substr(5), &move.row, &move.column);
        } else {
            // A drag is a cell and one letter. For "2,3,U" the last comma is at 3 and the length
            // is 5, so 3 + 2 == 5 shows that exactly one character follows; the "2,3" before it
            // goes to parseCell.
            const auto last = word.rfind(',');
            ok = last != std::string::npos && last + 2 == word.size() &&
                 parseCell(word.substr(0, last), &move.row, &move.column);
            if (ok) {
                switch (word.back()) {
                    case 'U':
                        move.direction = kDirection::Up;
                        break;
                    case 'D':
                        move.direction = kDirection::Down;
                        break;
                    case 'L':
                        move.direction = kDirection::Left;
                        break;
                    case 'R':
                        move.direction = kDirection::Right;
                        break;
                    default:
                        ok = false;
                }
            }
        }
        if (!ok) {
            *error = "a move is R,C,D (D one of U D L R), fork:R,C, deco:R,C, fairy or extend: \"" +
                     word + "\"";
            return false;
        }
        moves->push_back(move);
    }
    return true;
}

// One board report as a JSON object on one line, without the line break. The result key appears
// only when the call gave one, so a reader must not count on it.
std::string reportLine(const HeadlessPlay::Report& report) {
    std::string line =
        "{\"t\":" + seconds(report.time) + ",\"call\":\"" + report.call + "\",\"args\":[";
    for (std::size_t index = 0; index < report.args.size(); ++index) {
        if (index) line += ",";
        line += number(report.args[index]);
    }
    line += "]";
    if (report.hasResult) line += ",\"result\":" + std::to_string(report.result);
    return line + "}";
}

// The whole board as one JSON line: three grids, each a list of rows from row 0. Steps and score
// come from the PlayingDataManager singleton, the rest from the board, so the line is meaningful
// only for the play now running in this process.
std::string boardLine(const HeadlessPlay& play) {
    const PlayStageNode& board = *play.board();
    const PlayingDataManager& record = *PlayingDataManager::getInstance();
    std::string line = "{\"call\":\"board\",\"step\":" + std::to_string(record.getStepCurrent()) +
                       ",\"status\":" + std::to_string(board.getStatus()) +
                       ",\"score\":" + std::to_string(record.getScoreCurrent()) + ",\"balls\":[";
    for (int row = 0; row < board.rows(); ++row) {
        line += row ? ",[" : "[";
        for (int column = 0; column < board.columns(); ++column) {
            if (column) line += ",";
            const BallNode* ball = board.getBallFromColumn(row, column);
            // A cell without a ball is written as null, which keeps the later columns of the row
            // at their own index.
            if (!ball) {
                line += "null";
                continue;
            }
            // Each ball is three numbers, always in this order: ball type, bomb type, bakudan
            // count.
            line += "[" + std::to_string(ball->getBallType()) + "," +
                    std::to_string(ball->getBombType()) + "," +
                    std::to_string(ball->getCountBakudan()) + "]";
        }
        line += "]";
    }
    line += "],\"back\":[";
    for (int row = 0; row < board.rows(); ++row) {
        line += row ? ",[" : "[";
        for (int column = 0; column < board.columns(); ++column) {
            if (column) line += ",";
            // Unlike balls, tiles are used without a null test: every cell within rows() and
            // columns() must have a back tile, and below a front tile too.
            line += std::to_string(board.backTile(row, column)->getGimmickBack());
        }
        line += "]";
    }
    line += "],\"front\":[";
    for (int row = 0; row < board.rows(); ++row) {
        line += row ? ",[" : "[";
        for (int column = 0; column < board.columns(); ++column) {
            if (column) line += ",";
            line += std::to_string(board.frontTile(row, column)->getGimmickType());
        }
        line += "]";
    }
    return line + "]}";
}

// Why the board cannot take the move now, before it is tried; "" when it may.
std::string refusalBefore(const HeadlessPlay& play, const Move& move) {
    // Tested first, because the cells looked at below may still be changing while the board is at
    // work.
    if (!play.isWaitingForPlayer() || play.board()->getStatus() != PlayStageNode::Idle)
        return "the board is busy";
    // These two name no cell. Their row and column are just the default 0,0 and must not go
    // through the cell tests.
    if (move.kind == Move::Fairy || move.kind == Move::Extend) return "";
    const PlayStageNode& board = *play.board();
    auto onBoard = [&](int row, int column) {
        return row >= 0 && column >= 0 && row < board.rows() && column < board.columns();
    };
    if (!onBoard(move.row, move.column)) return "off the board";
    // Comes after the bounds test, so that a ball is never asked for outside the grid.
    if (!board.getBallFromColumn(move.row, move.column)) return "no ball there";
    // Both ends of a drag must be on the board. Only swaps are tested, as item moves carry the
    // direction None.
    if (move.kind == Move::Swap && !onBoard(move.row + kDirection::rowStep(move.direction),
                                            move.column + kDirection::columnStep(move.direction)))
        return "the drag leads off the board";
    return "";
}

// The headless player's faults already name the stage file; the line names it once.
int refuseStage(const std::string& path, const std::string& error) {
    const std::string lead = path + ": ";
    // With the path "a.json", the error "a.json: bad grid" is cut to "bad grid" before fail adds
    // the path; an error without that lead goes through unchanged.
    return fail(kExitBadInput, path, error.rfind(lead, 0) == 0 ? error.substr(lead.size()) : error);
}

// Tested ahead of opening so that a mistyped path gets a plain message. A folder is refused as
// well, since it is not a regular file. *error is written only on false.
bool checkStagePath(const std::string& path, std::string* error) {
    if (!std::filesystem::is_regular_file(path)) {
        *error = "no such stage file";
        return false;
    }
    return true;
}

// Plays a play record back and prints where it ended; a record that does not come to its own
// end is said so on stderr, with exit code 1.
int replayRecord(const std::string& recordPath, std::string stagePath,
                 const std::string& stagesDir) {
    std::ifstream in(recordPath, std::ios::binary);
    if (!in) return fail(kExitBadInput, recordPath, "cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    PlayRecord record;
    std::string error;
    if (!PlayRecord::fromJson(text.str(), &record, &error))
        return fail(kExitBadInput, recordPath, "not a play record: " + error);
    // Without a PATH the record's own stage number names the file: stage 12 with the default
    // folder gives content/stages/stage_12.json.
    if (stagePath.empty())
        stagePath =
            (std::filesystem::path(stagesDir) / ("stage_" + std::to_string(record.stage) + ".json"))
                .string();
    if (!checkStagePath(stagePath, &error)) return fail(kExitBadInput, stagePath, error);
    PlayRecord::End end;
    // A false here means the record could not be played through at all. A play that ran but ended
    // differently is found by the comparison that follows.
    if (!PlayReplay::run(record, stagePath, &end, &error))
        return fail(kExitFailure, recordPath, "does not replay: " + error);
    // An empty text means both ends agree; otherwise it says what differs.
    const std::string mismatch = PlayReplay::compare(record.end, end);
    // Printed before the mismatch is reported, so the end that was really reached can be read on
    // stdout in both cases.
    std::cout << "{\"call\":\"replayed\",\"stage\":" << record.stage
              << ",\"inputs\":" << record.inputs.size() << ",\"result\":" << jsonString(end.result)
              << ",\"score\":" << end.score << ",\"stars\":" << end.stars
              << ",\"steps\":" << end.steps << ",\"frames\":" << end.frames
              << ",\"board\":" << jsonString(end.board)
              << ",\"matches\":" << (mismatch.empty() ? "true" : "false") << "}" << std::endl;
    if (!mismatch.empty())
        return fail(kExitFailure, recordPath, "does not replay to its end: " + mismatch);
    return kExitOk;
}

// Has two modes: with --record everything comes from the record file, otherwise PATH, --moves,
// --items and --seed describe the play. All arguments are checked before the engine is touched.
int replay(const std::vector<std::string>& args) {
    tool::CommandLine line("sim replay",
                           "Plays the given moves on a stage's board as player touches and prints "
                           "every board report as a JSON line; or plays a play record back to "
                           "its end.");
    std::string path, movesText, itemsText, recordPath, stagesDir = "content/stages";
    long long seed = 0;
    line.app.add_option("PATH", path, "The stage file (with --record: found by its number)");
    line.app.add_option("--record", recordPath,
                        "A play record the game wrote: plays it back and checks its end");
    line.app.add_option("--stages", stagesDir,
                        "With --record and no PATH, the folder of the stage files "
                        "(content/stages by default)");
    line.app.add_option("--seed", seed, "The seed of the board's chance (0 by default)");
    line.app.add_option("--moves", movesText,
                        "The moves, ;-separated: R,C,D (D one of U D L R), fork:R,C, deco:R,C, "
                        "fairy, extend");
    line.app.add_option("--items", itemsText, "Pre-play items, comma-separated numbers 5 to 8");
    // A value here is the exit code to leave with; no value means that the command goes on.
    if (const auto exit = line.parse(args)) return *exit;
    if (line.given("--record")) {
        // A record fixes these three itself, so they are refused rather than silently ignored.
        if (line.given("--moves") || line.given("--items") || line.given("--seed"))
            return line.refuse("--record brings its own moves, items and chance");
        return replayRecord(recordPath, path, stagesDir);
    }
    if (path.empty()) return line.refuse("PATH is required");
    std::string error;
    std::vector<Move> moves;
    if (!parseMoves(movesText, &moves, &error)) return line.refuse(error);
    std::vector<kItem::Type> items;
    if (line.given("--items") && !parseItems(itemsText, &items, &error)) return line.refuse(error);
    if (!checkStagePath(path, &error)) return fail(kExitBadInput, path, error);

    // Seed and clock are set before the board opens, so that whatever opening draws from chance or
    // reads from the clock is the same on each run.
    engine::Random::seed(static_cast<std::uint64_t>(seed));
    engine::Clock::fix(kFixedClock);
    HeadlessPlay play;
    if (!play.open(path, items, false, &error)) return refuseStage(path, error);
    std::string out;
    // Set before startPlay, so the reports of the opening are caught too. They gather in a buffer,
    // which lets the loop below print a move's reports first and its outcome line after them.
    play.setOnReport(
        [&out](const HeadlessPlay::Report& report) { out += reportLine(report) + "\n"; });
    auto flush = [&out] {
        std::cout << out;
        out.clear();
    };
    play.startPlay();
    // True once the board has failed to come back within kMoveTimeLimit. From then on no further
    // move is tried.
    bool stuck = !play.runUntilWaiting(kMoveTimeLimit);
    const PlayingDataManager& playRecord = *PlayingDataManager::getInstance();
    for (const Move& move : moves) {
        // The moves left over after the end of the play, or after the board got stuck, are dropped
        // without a line of their own.
        if (stuck || play.hasEnded()) break;
        // A move the board does not take is said so, and the replay goes on with the next.
        std::string why = refusalBefore(play, move);
        if (why.empty()) {
            // Remembered to tell a real move from one that is swapped back: the board takes both
            // drags, but only the real one changes the step count.
            const int stepsBefore = playRecord.getStepCurrent();
            bool taken = false;
            switch (move.kind) {
                case Move::Swap:
                    taken = play.swap(move.row, move.column, move.direction);
                    break;
                case Move::Fork:
                    taken = play.useItemAt(kItem::Fork, move.row, move.column);
                    break;
                case Move::Decoration:
                    taken = play.useItemAt(kItem::Decoration, move.row, move.column);
                    break;
                case Move::Fairy:
                    taken = play.useFairy();
                    break;
                case Move::Extend:
                    taken = play.useExtend();
                    break;
            }
            // Must run before the step count is compared below, since whether a run forms is known
            // only after the board has played the drag out.
            if (taken) stuck = !play.runUntilWaiting(kMoveTimeLimit);
            if (!taken)
                why =
                    move.kind == Move::Swap ? "not a legal drag" : "the item cannot be used there";
            else if (move.kind == Move::Swap && playRecord.getStepCurrent() == stepsBefore)
                why = "not a legal drag: no run forms, the sweets swap back";
        }
        // A drag that swaps back has reports as well, so they are printed before either outcome
        // line.
        flush();
        if (!why.empty()) {
            std::cout << "{\"call\":\"refused\",\"move\":" << jsonString(move.text)
                      << ",\"why\":" << jsonString(why) << "}\n";
            // A refused move gets no board line, and by itself it does not change the exit code.
            continue;
        }
        std::cout << boardLine(play) << "\n";
    }
    // Prints what no move has flushed yet, such as the opening reports when --moves is empty or
    // the play ended before the first move.
    flush();
    const PlayingDataManager& record = *PlayingDataManager::getInstance();
    std::cout << "{\"call\":\"end\",\"t\":" << seconds(play.time()) << ",\"result\":\""
              << HeadlessPlay::statusName(play.sceneStatus())
              << "\",\"step\":" << record.getStepCurrent()
              << ",\"score\":" << record.getScoreCurrent() << ",\"stars\":" << play.stars()
              << ",\"stuck\":" << (stuck ? "true" : "false") << "}" << std::endl;
    return stuck ? kExitFailure : kExitOk;
}

// What one play adds to the totals. Jobs send it through a pipe as raw bytes, so it must stay a
// plain struct of numbers: a string, vector or pointer added here would not survive the trip. The
// fields cleared, unfinished and faults are 0 or 1, so their sums count plays.
struct PlayResult {
    int cleared = 0;
    int score = 0;
    int stars = 0;
    int moves = 0;
    int unfinished = 0;
    int faults = 0;
    double simSeconds = 0.0;
    double longestTurn = 0.0;   // the longest stretch of play without the board waiting
    double longestBonus = 0.0;  // the closing bonus, from the clear to its end
    int coinsSpent = 0;         // with items: on boosters and bought items
    int itemsUsed[9] = {};      // with items: by kItem::Type
};

// Mixes the command's seed and the play's index into one 64-bit seed; unsigned arithmetic wraps,
// so a negative seed is fine. Seed 0 with index 0 gives 1. Changing the formula changes the
// outcome of every play for a given --seed.
std::uint64_t playSeed(long long seed, int index) {
    // Each play has its own stream, so the result does not depend on how plays are split
    // between jobs.
    std::uint64_t value = static_cast<std::uint64_t>(seed) * 0x9E3779B97F4A7C15ull +
                          static_cast<std::uint64_t>(index) * 0xBF58476D1CE4E5B9ull + 1;
    // Folds the high bits into the low ones, so that both halves of the seed depend on the
    // multiplied values.
    value ^= value >> 31;
    return value;
}

// The stage is read once for all plays: every play starts from the same rules and grids.
struct LoadedStage {
    std::string path;
    StageData rules;
    PlayStageRecords records;
};

// Who plays: the board's own auto play, or the look-ahead player.
enum class Player { Auto, LookAhead };

// Plays one game from a fresh engine state and gathers its figures. `items` is null for a play
// without items. *fault is written only when result.faults becomes 1, and then holds the first
// fault found.
PlayResult playOnce(const LoadedStage& stage, long long seed, int index, bool check, Player player,
                    const ItemPolicy* items, std::string* fault) {
    PlayResult result;
    engine::Random::seed(playSeed(seed, index));
    engine::Clock::fix(kFixedClock);
    HeadlessPlay play;
    std::string error;
    std::optional<ItemPlayer> itemPlayer;
    if (items) {
        itemPlayer.emplace(*items);
        // This only accounts for the coins; the boosters themselves reach the board through the
        // open call below.
        itemPlayer->buyBoosters();
    }
    // A stage that will not open counts as a fault with no score, moves or stars, and the
    // remaining plays still run.
    if (!play.open(stage.rules, stage.records, items ? items->boosters : std::vector<kItem::Type>(),
                   player == Player::Auto, &error)) {
        *fault = stage.path + ": " + error;
        result.faults = 1;
        return result;
    }
    // The play time at which the board was last seen waiting; the bonus moves it along too.
    double lastWaiting = 0.0;
    // Negative means that the clear has not been seen yet, as 0 could be taken for a real time.
    double clearedAt = -1.0;
    // The turn and bonus lengths are measured only in these hooks, so without --check they stay 0.
    if (check) {
        // The board's own auto play moves in the very frame the board comes back, so no frame
        // ends with it waiting: its coming back is seen in the status it takes.
        play.board()->setOnStatusChanged([&](PlayStageNode::kStatus status) {
            if (status == PlayStageNode::Idle) lastWaiting = play.time();
        });
        play.setOnFrame([&] {
            // The bonus counts as waiting, which keeps it out of longestTurn. With a clear at 40.0
            // s, a frame at 47.5 s gives a longestBonus of 7.5 and adds nothing to the turn.
            const bool bonus = play.sceneStatus() == HeadlessPlay::SceneStatus::Clear;
            if (bonus && clearedAt < 0) clearedAt = play.time();
            if (play.isWaitingForPlayer() || bonus) lastWaiting = play.time();
            // Comes after lastWaiting is updated, so a frame in which the board waits adds a
            // stretch of 0.
            result.longestTurn = std::max(result.longestTurn, play.time() - lastWaiting);
            if (bonus) result.longestBonus = std::max(result.longestBonus, play.time() - clearedAt);
            // The first fault is kept and later frames are not checked again, but the play runs on
            // and the two lengths above are still measured.
            if (result.faults) return;
            std::string found = play.checkInvariants();
            // A broken invariant takes precedence over the time test. As kMoveTimeLimit is far
            // below kPlayTimeLimit, a board that hangs is reported here long before the play is
            // given up as unfinished.
            if (found.empty() && (play.time() - lastWaiting > kMoveTimeLimit ||
                                  result.longestBonus > kMoveTimeLimit)) {
                found = "the board has not come back to the player for " +
                        std::to_string(static_cast<int>(kMoveTimeLimit)) + " s";
            }
            if (!found.empty()) {
                result.faults = 1;
                *fault = found;
            }
        });
    }
    // Follows the hooks, so that they see the play from its first frame.
    play.startPlay();
    // Auto needs only frames to run, as the board moves by itself; the other two make the moves
    // from outside. Auto never meets an item policy, because simPlay refuses that pair.
    const bool ended = player == Player::Auto ? play.runUntilEnded(kPlayTimeLimit)
                       : itemPlayer           ? itemPlayer->playToEnd(play, kPlayTimeLimit)
                                              : LookAheadPlayer::playToEnd(play, kPlayTimeLimit);
    // An unfinished play still reports the score, moves and stars it had reached.
    if (!ended) result.unfinished = 1;
    if (itemPlayer) {
        result.coinsSpent = itemPlayer->use().coinsSpent;
        for (int item = 0; item < 9; ++item) result.itemsUsed[item] = itemPlayer->use().used[item];
    }
    // The singleton is shared by all plays in this process, so the figures must be copied out
    // before the next play opens.
    const PlayingDataManager& record = *PlayingDataManager::getInstance();
    result.cleared = play.isCleared() ? 1 : 0;
    result.score = record.getScoreCurrent();
    result.stars = play.stars();
    result.moves = record.getStepCurrent();
    result.simSeconds = play.time();
    return result;
}

// Runs the plays, in this process or spread over several, then sums them up into one JSON line.
// The figures other than wallSeconds do not depend on --jobs.
int simPlay(const std::vector<std::string>& args) {
    tool::CommandLine line("sim play",
                           "Auto-plays a stage many times and prints the clear rate, scores and "
                           "stars as JSON.");
    std::string path;
    long long plays = 1, seed = 0, jobs = 1;
    bool check = false;
    line.app.add_option("PATH", path, "The stage file")->required();
    // The lower bound keeps the divisions by `plays` at the end away from zero. The upper bound
    // keeps the int play indexes below in range, even after a step of 256 jobs.
    line.app.add_option("--plays", plays, "How many plays (1 by default)")
        ->check(CLI::Range(1LL, 10'000'000LL));
    line.app.add_option("--seed", seed, "The seed of the first play (0 by default)");
    line.app.add_option("--jobs", jobs, "Processes to play in (1 by default)")
        ->check(CLI::Range(1LL, 256LL));
    line.app.add_flag("--check", check,
                      "Check the board's invariants every frame and report stuck plays");
    std::string playerName = "auto";
    line.app.add_option("--player", playerName, "Who plays: auto (the hint) or lookahead")
        ->check(CLI::IsMember({"auto", "lookahead"}));
    bool useItems = false;
    std::string boostersText;
    int itemCoins = 0;
    line.app.add_flag("--use-items", useItems,
                      "The look-ahead player uses items: in play when about to fail, from a stock "
                      "of one of each and then bought while --item-coins last");
    line.app.add_option("--boosters", boostersText,
                        "With --use-items: pre-play items bought for every play, numbers 5 to 8");
    line.app.add_option("--item-coins", itemCoins, "With --use-items: coins to buy items with")
        ->check(CLI::NonNegativeNumber);
    if (const auto exit = line.parse(args)) return *exit;
    const Player player = playerName == "auto" ? Player::Auto : Player::LookAhead;
    std::string error;
    std::optional<ItemPolicy> items;
    if (useItems) {
        if (player != Player::LookAhead)
            return line.refuse("--use-items plays with --player lookahead");
        items.emplace();
        if (line.given("--boosters") && !parseItems(boostersText, &items->boosters, &error))
            return line.refuse(error);
        // Only boosters and coins come from the command line; stock and prices keep the defaults
        // of ItemPolicy.
        items->coins = itemCoins;
    } else if (line.given("--boosters") || line.given("--item-coins")) {
        return line.refuse("--boosters and --item-coins go with --use-items");
    }
    // Points into `items`, which lives until the function returns; null tells playOnce to play
    // without items.
    const ItemPolicy* itemPolicy = items ? &*items : nullptr;
    if (!checkStagePath(path, &error)) return fail(kExitBadInput, path, error);
    LoadedStage stage;
    {
        // Opens the stage once to check it and to take its rules. The inner block ends the probe
        // before the first real play is created.
        HeadlessPlay probe;
        if (!probe.open(path, {}, true, &error)) return refuseStage(path, error);
        stage = {path, probe.stage(), PlayStageRecords::loadFile(path)};
    }

    const auto wallStart = std::chrono::steady_clock::now();
    // One slot for each play, filled by index. The sums below therefore add in play order, and
    // even the floating-point totals do not vary with the number of jobs.
    std::vector<PlayResult> results(static_cast<std::size_t>(plays));
    std::string firstFault;
    cli::Progress progress("sim play", plays);
    long finished = 0;
    if (jobs == 1) {
        for (int index = 0; index < plays; ++index) {
            std::string fault;
            results[index] = playOnce(stage, seed, index, check, player, itemPolicy, &fault);
            if (firstFault.empty() && !fault.empty()) firstFault = fault;
            progress.update(++finished);
        }
    } else {
        // The engine is one per process, so jobs are processes; each sends its plays' results
        // back through a pipe, and they are summed in play order.
        std::cout.flush();
        // For each job, its process id and the end of the pipe to read from, in job order; the
        // reading loop relies on that order.
        std::vector<std::pair<pid_t, int>> children;
        for (int job = 0; job < jobs; ++job) {
            int pipeEnds[2];
            if (pipe(pipeEnds) != 0) return fail(kExitFailure, "sim play", "cannot make a pipe");
            // The child inherits the loaded stage and the parsed options in memory, so nothing
            // needs to be sent to it.
            const pid_t child = fork();
            if (child < 0) return fail(kExitFailure, "sim play", "cannot start a job");
            if (child == 0) {
                close(pipeEnds[0]);
                // Jobs take the plays in turn. With 8 plays and 3 jobs, job 0 plays 0, 3, 6, job 1
                // plays 1, 4, 7 and job 2 plays 2, 5. The results carry no index, so the parent
                // must read with the same stride. A job beyond the number of plays has nothing to
                // do and just exits.
                for (int index = job; index < plays; index += static_cast<int>(jobs)) {
                    std::string fault;
                    PlayResult result =
                        playOnce(stage, seed, index, check, player, itemPolicy, &fault);
                    // A child that stops here leaves its pipe short, which the parent notices as
                    // missing bytes.
                    if (write(pipeEnds[1], &result, sizeof result) != sizeof result) _exit(1);
                }
                close(pipeEnds[1]);
                // Uses _exit so that the child neither returns into the summing code nor runs the
                // exit handlers and buffer flushes inherited from the parent.
                _exit(0);
            }
            // The parent has to drop its copy of the write end before the next fork. Any copy left
            // open, here or in a later child, would keep read from seeing the end of the pipe if
            // this job died.
            close(pipeEnds[1]);
            children.emplace_back(child, pipeEnds[0]);
        }
        // Drains the jobs one after another. A later job whose pipe fills up simply waits in write
        // until its turn, so the progress count may advance in bursts.
        for (int job = 0; job < jobs; ++job) {
            const int input = children[job].second;
            for (int index = job; index < plays; index += static_cast<int>(jobs)) {
                PlayResult result;
                std::size_t got = 0;
                // A read from a pipe may return fewer bytes than asked for, so it repeats until
                // one whole PlayResult is there.
                while (got < sizeof result) {
                    const ssize_t count =
                        read(input, reinterpret_cast<char*>(&result) + got, sizeof result - got);
                    // 0 is the end of the pipe and a negative count an error; both leave `got`
                    // short, which the test below turns into a failure.
                    if (count <= 0) break;
                    got += static_cast<std::size_t>(count);
                }
                if (got != sizeof result) return fail(kExitFailure, "sim play", "a job failed");
                results[index] = result;
                progress.update(++finished);
            }
            close(input);
            int status = 0;
            // Collects the ended child so that it does not linger as a zombie. The status is not
            // looked at: all of its results have arrived by now.
            waitpid(children[job].first, &status, 0);
        }
    }
    // Takes the progress display away before the result line is printed.
    progress.clear();
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    long long clears = 0, totalScore = 0, totalMoves = 0, unfinished = 0, faults = 0;
    long long stars[4] = {0, 0, 0, 0};
    long long coins = 0, itemsUsed[9] = {};
    double simSeconds = 0.0;
    double longestTurn = 0.0;
    double longestBonus = 0.0;
    for (const PlayResult& result : results) {
        clears += result.cleared;
        totalScore += result.score;
        totalMoves += result.moves;
        unfinished += result.unfinished;
        faults += result.faults;
        // The clamp keeps an odd star count from indexing outside the four slots.
        stars[std::clamp(result.stars, 0, 3)] += 1;
        coins += result.coinsSpent;
        for (int item = 0; item < 9; ++item) itemsUsed[item] += result.itemsUsed[item];
        simSeconds += result.simSeconds;
        longestTurn = std::max(longestTurn, result.longestTurn);
        longestBonus = std::max(longestBonus, result.longestBonus);
    }
    char text[512];
    // The first part of the object, left without its closing brace so that the optional parts can
    // follow. With 3 clears in 4 plays, clearRate is 0.7500.
    std::snprintf(text, sizeof text,
                  "{\"plays\":%lld,\"clears\":%lld,\"clearRate\":%.4f,\"meanScore\":%.2f,"
                  "\"stars\":[%lld,%lld,%lld,%lld],\"meanMoves\":%.3f,\"simSeconds\":%.2f,"
                  "\"wallSeconds\":%.3f",
                  plays, clears, static_cast<double>(clears) / plays,
                  static_cast<double>(totalScore) / plays, stars[0], stars[1], stars[2], stars[3],
                  static_cast<double>(totalMoves) / plays, simSeconds, wallSeconds);
    std::cout << text;
    if (items) {
        std::cout << ",\"meanCoins\":" << seconds(static_cast<double>(coins) / plays)
                  << ",\"itemsUsed\":[";
        for (int item = 0; item < 9; ++item) std::cout << (item ? "," : "") << itemsUsed[item];
        std::cout << "]";
    }
    // These keys appear only with --check, though unfinished plays are counted either way.
    if (check) {
        std::cout << ",\"unfinished\":" << unfinished << ",\"faults\":" << faults
                  << ",\"longestTurnSeconds\":" << seconds(longestTurn)
                  << ",\"longestBonusSeconds\":" << seconds(longestBonus);
        if (!firstFault.empty()) std::cout << ",\"firstFault\":\"" << firstFault << "\"";
    }
    std::cout << "}" << std::endl;
    // Only --check turns stuck or faulty plays into a failing exit code; a low clear rate never
    // does.
    return (check && (unfinished || faults)) ? kExitFailure : kExitOk;
}

int run(const std::vector<std::string>& args) {
    return tool::dispatch(
        "sim", "Headless plays of a stage's board.", args,
        {
            {"replay", "Replay given moves and print every board report", replay},
            {"play", "Auto-play a stage many times and sum up the results", simPlay},
        });
}

// Its constructor runs as the program starts and hands over `run`, which nothing in this file
// calls directly. The unnamed namespace keeps these names apart from the same ones in other
// commands.
const tool::ToolRegistration registration(
    {"sim", "Replay moves on a stage's board, or auto-play it many times", run});

}  // namespace
