/*
 * Turns one entry of a stage plan into a playable 9 by 9 layout with its clear conditions, or into
 * a fault text that names the stage. A Builder made for that one stage first settles shape, goal
 * and gimmicks, from the entry or drawn from the plan's pools, and then fills the layout's layers
 * step by step. Each step looks at what the earlier ones put down and takes only cells that are
 * still open, so the order of the steps in build matters. All chance comes from one generator
 * seeded by plan and stage number, so the same input gives the same stage again.
 */
#include "commands/stagegen/StageGenerator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>

#include "board/BoardTypes.h"
#include "commands/stagegen/StageShapes.h"
#include "model/Cell.h"
#include "stage/StageTypes.h"

namespace {

constexpr int kRows = 9;
constexpr int kColumns = 9;
// Warps the tile sheet has pictures for (the map editor's tiles 6 to 29 of "gim_fall").
constexpr int kWarpPairs = 12;

bool isConditionName(const std::string& name) {
    return kClear::fromName(name).has_value();
}

// Pieces are trimmed and empty ones dropped, so doubled separators do no harm and a returned word
// has at least one character. Callers such as layCell rely on that when they read the first one.
std::vector<std::string> words(const std::string& text, char separator = ' ') {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string word; std::getline(in, word, separator);) {
        while (!word.empty() && std::isspace(static_cast<unsigned char>(word.front())))
            word.erase(word.begin());
        while (!word.empty() && std::isspace(static_cast<unsigned char>(word.back())))
            word.pop_back();
        if (!word.empty()) out.push_back(word);
    }
    return out;
}

// "jelly:14" gives {"jelly", 14} and plain "jelly" gives the fallback. A colon with no number
// after it gives 0, not the fallback.
std::pair<std::string, int> nameAndCount(const std::string& word, int fallback) {
    const auto colon = word.find(':');
    if (colon == std::string::npos) return {word, fallback};
    return {word.substr(0, colon), std::atoi(word.c_str() + colon + 1)};
}

int colourOfLetter(char letter) {
    switch (letter) {
        case 'r':
            return kBall::Red;
        case 'b':
            return kBall::Blue;
        case 'y':
            return kBall::Yellow;
        case 'g':
            return kBall::Green;
        case 'p':
            return kBall::Pink;
        case 'u':
            return kBall::Purple;
        default:
            return -1;
    }
}

// Initial-ball codes.
constexpr int kCodeRandomBakudan = 42;
constexpr int kCodeMiracle = 43;
constexpr int kCodeWheel = 44;
constexpr int kCodeDropA = 45;
constexpr int kCodeDropB = 46;
constexpr int kCodeWallChoco = 47;
// Six codes per colour, so colours 0 to 5 fill 1 to 36: colour 2 with kind 3 is 1 + 12 + 3 = 16.
// fillFixedColours undoes this with (code - 1) / 6, so the two must change together.
int fixedCode(int colour, int kind) {  // kind 0 plain, 1 V, 2 H, 3 circle, 4 stick, 5 bakudan
    return 1 + colour * 6 + kind;
}

// Serves a single build: layout, conditions and warp counts pile up in its fields and are never
// reset. It keeps references to the plan and the entry, which must outlive it.
class Builder {
public:
    // Neither goalScale nor colourShift enters the seed, so building a stage again with another
    // scale or shift still draws the same shape, goal and gimmicks from the pools.
    Builder(const StagePlan& plan, const StagePlanEntry& entry, double goalScale, int colourShift)
        : plan_(plan),
          entry_(entry),
          goalScale_(goalScale),
          colourShift_(colourShift),
          random_(plan.seed * 1000003u + entry.stageNo) {}

    // The output is written only after the last step that can refuse, so on false *out is
    // unchanged and *fault holds the reason.
    bool build(GeneratedStage* out, std::string* fault) {
        fault_ = fault;
        // The shift is added before clamping: 5 colours shifted by -3 give 3, and 6 shifted by 1
        // stay 6.
        colours_ =
            std::clamp((entry_.colours > 0 ? entry_.colours : plan_.colours) + colourShift_, 3, 6);
        std::string shapeName = entry_.shape;
        std::string goal = entry_.goal;
        std::string gimmicks = entry_.gimmicks;
        // A hand-made layout draws nothing from the pools; fields it leaves empty fall back to the
        // full shape, a score goal and no gimmicks.
        if (entry_.layout.empty()) drawFromPools(&shapeName, &goal, &gimmicks);
        if (shapeName.empty()) shapeName = "full";
        if (goal.empty()) goal = "score";
        StageShape shape;
        if (!StageShapes::find(shapeName, &shape)) return refuse("no shape \"" + shapeName + "\"");
        layShape(shape);
        // Hand-made cells go over the shape and before the spawners, because placeSpawners needs
        // their marks: the "x" bans, and the exits and warps that already occupy a column's top
        // cell.
        if (!entry_.layout.empty() && !layHand()) return false;
        placeSpawners(shape);
        // Exits first, so that no gimmick takes the cells the drops must reach.
        if ((goal.find("drop_") != std::string::npos) &&
            gimmicks.find("exits") == std::string::npos)
            placeExits(kColumns);
        if (!placeGimmicks(gimmicks)) return false;
        // The goal comes after the gimmicks because a jelly goal adds its own jelly only when none
        // has been laid yet.
        if (!setGoal(goal)) return false;
        if (entry_.layout.empty()) seedCombinations();
        // This runs for generated stages too: they have no cells waiting for a colour, but the
        // colour count is written here.
        fillFixedColours();

        out->stageNo = entry_.stageNo;
        out->timeStage = entry_.mode == "time";
        out->scoreStage = goal == "score";
        out->target = entry_.target;
        // Without a limit in the entry, a stage starts with 90 for time or 25 for steps. This and
        // the three scores are starting values that StageBalancer works from and replaces, except
        // that a score stage keeps its limit.
        const int limit = entry_.limit > 0 ? entry_.limit : (out->timeStage ? 90 : 25);
        layout_.setProperty(out->timeStage ? "time_limit" : "step_limit", limit);
        layout_.setProperty("score_0", 1000);
        layout_.setProperty("score_1", 2000);
        layout_.setProperty("score_2", 3000);
        // Conditions go last, in the order the goal names them.
        for (std::size_t index = 0; index < conditions_.size(); ++index) {
            layout_.setProperty("clear_type_" + std::to_string(index), conditions_[index].first);
            layout_.setProperty("clear_value_" + std::to_string(index), conditions_[index].second);
        }
        out->layout = layout_;
        out->shape = shapeName;
        out->gimmicks = gimmicks;
        out->summary = shapeName + " | " + goal + (gimmicks.empty() ? "" : " | " + gimmicks) +
                       (entry_.layout.empty() ? "" : " | by hand");
        return true;
    }

private:
    // Returns false so that a step can record its reason and give up in one statement. It writes
    // through fault_, which build sets before anything can refuse.
    bool refuse(const std::string& why) {
        *fault_ = "stage " + std::to_string(entry_.stageNo) + ": " + why;
        return false;
    }

    // The remainder of the raw generator output is used because the standard fixes the sequence of
    // mt19937 but not the results of its distributions. A count of 0 gives 0 and uses up no draw.
    unsigned pick(unsigned count) { return count ? random_() % count : 0; }

    template <class T>
    void shuffle(std::vector<T>& items) {
        // Walks from the back and swaps each place with a random one at or before it. It draws
        // through pick, so the order follows from the stage's seed.
        for (std::size_t index = items.size(); index > 1; --index)
            std::swap(items[index - 1], items[pick(static_cast<unsigned>(index))]);
    }

    // The pool items open at this stage.
    std::vector<std::string> open(const std::vector<std::string>& pool) const {
        std::vector<std::string> out;
        for (const std::string& item : pool) {
            // The opening stage itself counts: an item that opens at 20 can be drawn for stage 20
            // but not for 19.
            const auto [name, from] = splitFrom(item);
            if (from <= entry_.stageNo) out.push_back(name);
        }
        return out;
    }

    void drawFromPools(std::string* shape, std::string* goal, std::string* gimmicks) {
        const std::vector<std::string> shapes = open(plan_.shapes);
        const std::vector<std::string> goals = open(plan_.goals);
        std::vector<std::string> pool = open(plan_.gimmicks);
        // Each draw happens whether or not its field is given, so that spelling one field out
        // does not change what the others draw.
        const std::string drawnShape = shapes.empty() ? "" : shapes[pick(shapes.size())];
        const std::string drawnGoal = goals.empty() ? "" : goals[pick(goals.size())];
        if (!entry_.hasShape) *shape = drawnShape;
        if (!entry_.hasGoal) *goal = drawnGoal;
        // A target of 0.8 asks for one gimmick, 0.6 for two and 0.5 for three; exactly 0.75 still
        // means one and exactly 0.55 two.
        if (!entry_.hasGimmicks) {
            // Harder stages carry more at once.
            const std::size_t count =
                1 + (entry_.target < 0.75 ? 1 : 0) + (entry_.target < 0.55 ? 1 : 0);
            shuffle(pool);
            std::vector<std::string> taken;
            for (const std::string& item : pool) {
                if (taken.size() >= count) break;
                const std::string name = nameAndCount(item, 0).first;
                // The pool may list one gimmick with several counts, such as "net:4" and "net:8".
                // Only the first in shuffled order is taken, so a stage can end up with fewer
                // gimmicks than the count asks for.
                const bool clash = std::any_of(taken.begin(), taken.end(), [&](const auto& t) {
                    return nameAndCount(t, 0).first == name;
                });
                if (!clash) taken.push_back(item);
            }
            for (const std::string& item : taken)
                *gimmicks += (gimmicks->empty() ? "" : " ") + item;
        }
    }

    void layShape(const StageShape& shape) {
        const int tileA = plan_.tiles[0];
        const int tileB = plan_.tiles.size() > 1 ? plan_.tiles[1] : tileA;
        for (int row = 0; row < kRows; ++row) {
            // Shape text lists the top row first, while row 0 of the layout is the bottom one.
            // layHand flips its rows the same way.
            const std::string& line = shape.rows[kRows - 1 - row];
            for (int column = 0; column < kColumns; ++column) {
                const char cell = line[column];
                // 0 marks a hole; other cells alternate the two tiles like a chessboard, or repeat
                // the first when the plan has only one.
                layout_.bg[row][column] = cell == '#' ? 0 : ((row + column) % 2 ? tileB : tileA);
                if (cell == 'E' || cell == 'X') {
                    layout_.fall[row][column] =
                        cell == 'E' ? kGimmickFall::WarpEnter : kGimmickFall::WarpExit;
                    // Pair p joins the entrance in column p with the exit it leads to.
                    for (int from = 0; from < kColumns; ++from) {
                        // Both ends of a warp carry the entrance's column as their number. With a
                        // shift of 3, the entrance in column 7 leads to (7 + 3) % 9 = 1, so the
                        // exit in column 1 is also given 7; with mirroring, column 2 leads to 6.
                        const int to = shape.warpMirror ? kColumns - 1 - from
                                                        : (from + shape.warpShift) % kColumns;
                        if ((cell == 'E' && from == column) || (cell == 'X' && to == column))
                            layout_.warp[row][column] = from;
                    }
                }
            }
        }
    }

    // Lays the entry's nine text rows over the shape, then checks that the warp marks pair up. Row
    // numbers in its fault texts count from the bottom, starting at 0.
    bool layHand() {
        for (int row = 0; row < kRows; ++row) {
            const std::vector<std::string> cells = words(entry_.layout[kRows - 1 - row]);
            if (cells.size() != kColumns)
                return refuse("layout row " + std::to_string(row) + " has " +
                              std::to_string(cells.size()) + " cells, not 9");
            for (int column = 0; column < kColumns; ++column) {
                if (!layCell(row, column, cells[column])) return false;
            }
        }
        // One entrance and one exit per warp: the board pairs nothing else.
        for (const auto& [pair, count] : handWarps_)
            if (count != 101)
                return refuse("warp " + std::to_string(pair) + " has " +
                              std::to_string(count % 100) + " entrances (<" + std::to_string(pair) +
                              ") and " + std::to_string(count / 100) + " exits (>" +
                              std::to_string(pair) + "); it needs one of each");
        return true;
    }

    // A token is one ball character followed by any number of marks: "rvj" is a red ball of kind 1
    // on jelly. Marks for the layers are written at once, while the kind waits until the ball is
    // known and has an effect only for a colour letter or "*".
    bool layCell(int row, int column, const std::string& token) {
        const char ball = token[0];
        if (ball == '#') {
            if (token.size() > 1)
                return refuse("layout cell \"" + token + "\": a hole carries no marks");
            // Resetting the fall layer also removes a warp that the shape had put in this cell.
            layout_.bg[row][column] = 0;
            layout_.fall[row][column] = kGimmickFall::Normal;
            return true;
        }
        int colour = colourOfLetter(ball);
        // The colour is left open until fillFixedColours, when the neighbours are known. Until
        // then the cell is remembered in fill_, which also keeps gimmicks off it.
        if (ball == '*') {
            fill_.push_back(Cell(row, column));
            colour = -1;
        }
        int kind = 0;
        for (std::size_t index = 1; index < token.size(); ++index) {
            if (token[index] == '<' || token[index] == '>') {
                // "<N" and ">N": the entrance and the exit of warp N (from 1).
                std::size_t end = index + 1;
                while (end < token.size() && std::isdigit(static_cast<unsigned char>(token[end])))
                    ++end;
                // At most two digits count: "<12" spans three characters and gives 12, while
                // "<123" and a bare "<" give 0 and are refused below.
                const int pair = end > index + 1 && end - index <= 3
                                     ? std::atoi(token.substr(index + 1, end - index - 1).c_str())
                                     : 0;
                if (pair < 1 || pair > kWarpPairs)
                    return refuse("layout cell \"" + token +
                                  "\": a warp mark is <N or >N, N 1 to " +
                                  std::to_string(kWarpPairs));
                layout_.fall[row][column] =
                    token[index] == '<' ? kGimmickFall::WarpEnter : kGimmickFall::WarpExit;
                layout_.warp[row][column] = pair - 1;
                // An entrance adds 1 and an exit 100, so a proper pair sums to 101 and two
                // entrances with one exit to 102. The board's 81 cells are too few for entrances
                // to spill into the hundreds.
                handWarps_[pair] += token[index] == '<' ? 1 : 100;
                // Stops on the last digit, since the loop then steps on by one. Otherwise the
                // digits of "<12" would be read again as the block marks "1" and "2".
                index = end - 1;
                continue;
            }
            switch (token[index]) {
                case 'v':
                    kind = 1;
                    break;
                case 'h':
                    kind = 2;
                    break;
                case 'c':
                    kind = 3;
                    break;
                case 's':
                    kind = 4;
                    break;
                case 'K':
                    kind = 5;
                    break;
                case 'j':
                    layout_.back[row][column] = kGimmickBack::Jelly;
                    break;
                case 'J':
                    layout_.back[row][column] = kGimmickBack::DoubleJelly;
                    break;
                case 'n':
                    layout_.front[row][column] = kGimmickFront::Net;
                    break;
                case 'l':
                    layout_.front[row][column] = kGimmickFront::Lock;
                    break;
                case '1':
                case '2':
                case '3':
                case '4':
                    // Relies on the four block kinds having consecutive values; placeGimmicks does
                    // the same.
                    layout_.front[row][column] = kGimmickFront::BlockTile1 + (token[index] - '1');
                    break;
                case 'e':
                    layout_.fall[row][column] = kGimmickFall::DropExit;
                    break;
                case 'S':
                    layout_.fall[row][column] = kGimmickFall::Spawner;
                    break;
                case 'x':
                    noSpawner_.push_back(Cell(row, column));
                    break;
                default:
                    return refuse("layout cell \"" + token + "\" has an unknown mark");
            }
        }
        if (colour >= 0) {
            layout_.ball[row][column] = fixedCode(colour, kind);
        } else if (ball == '*') {
            // Kept by cell number, row * 9 + column, so row 2, column 4 is 22. fillFixedColours
            // looks it up with the same formula.
            fillKind_[row * kColumns + column] = kind;
        } else if (ball == 'd') {
            layout_.ball[row][column] = kCodeDropA;
        } else if (ball == 'D') {
            layout_.ball[row][column] = kCodeDropB;
        } else if (ball == 'w') {
            layout_.ball[row][column] = kCodeWallChoco;
        } else if (ball == 'M') {
            layout_.ball[row][column] = kCodeMiracle;
        } else if (ball == 'W') {
            layout_.ball[row][column] = kCodeWheel;
        } else if (ball == 'k') {
            // A "." reaches the end without writing a ball. Unlike a "*" cell, it may still be
            // taken by a gimmick.
            layout_.ball[row][column] = kCodeRandomBakudan;
        } else if (ball != '.') {
            return refuse("layout cell \"" + token + "\" starts with no ball letter");
        }
        return true;
    }

    // Gives each column at most one spawner, on its topmost cell; the break after that cell means
    // the parts below a hole get none. A top cell that is banned, or already a warp, an exit or a
    // spawner, is left as it is.
    void placeSpawners(const StageShape& shape) {
        auto banned = [&](int row, int column) {
            return std::find(noSpawner_.begin(), noSpawner_.end(), Cell(row, column)) !=
                   noSpawner_.end();
        };
        for (int column = 0; column < kColumns; ++column) {
            for (int row = kRows - 1; row >= 0; --row) {
                if (!layout_.exists(row, column)) continue;
                // With "row8" only a cell in the top row qualifies, so a column whose highest cell
                // is in row 6 gets no spawner.
                const bool top = shape.spawners != "row8" || row == kRows - 1;
                if (top && layout_.fall[row][column] == kGimmickFall::Normal &&
                    !banned(row, column))
                    layout_.fall[row][column] = kGimmickFall::Spawner;
                break;
            }
        }
    }

    // Cells a gimmick may take: inside the board, below the spawners, off warps and exits, and
    // free of every other gimmick.
    bool freeCell(int row, int column) const {
        // A "*" cell has no ball code yet, hence the extra search through fill_. The back layer is
        // not tested, so a gimmick may stand on jelly.
        return layout_.exists(row, column) && layout_.fall[row][column] == kGimmickFall::Normal &&
               layout_.front[row][column] == 0 && layout_.ball[row][column] == 0 &&
               std::find(fill_.begin(), fill_.end(), Cell(row, column)) == fill_.end();
    }

    // Jelly can go under anything but a waffle maker, which never lets a ball stand on it.
    bool jellyCell(int row, int column) const {
        return layout_.exists(row, column) && layout_.back[row][column] == 0 &&
               layout_.front[row][column] != kGimmickFront::WaffleMaker;
    }

    // Up to `count` cells, in mirrored pairs so that the board looks designed, from the rows
    // given (bottom first).
    std::vector<Cell> pickCells(int count, int lowest, int highest, bool jelly) {
        // Only columns 0 to 4 are gathered, and the mirror cell is added as each one is taken;
        // gathering the right half too would pick cells twice.
        std::vector<Cell> candidates;
        for (int row = lowest; row <= highest; ++row) {
            for (int column = 0; column <= kColumns / 2; ++column) {
                const bool ok = jelly ? jellyCell(row, column) : freeCell(row, column);
                if (ok) candidates.push_back(Cell(row, column));
            }
        }
        shuffle(candidates);
        std::vector<Cell> out;
        for (const Cell& cell : candidates) {
            if (static_cast<int>(out.size()) >= count) break;
            out.push_back(cell);
            const Cell mirror(cell.row, kColumns - 1 - cell.column);
            const bool ok =
                jelly ? jellyCell(mirror.row, mirror.column) : freeCell(mirror.row, mirror.column);
            // The middle column is its own mirror. The mirror is tested separately because the
            // board need not be symmetric, and an odd count leaves the last cell without a
            // partner. The result is shorter than count when cells run out.
            if (mirror.column != cell.column && ok && static_cast<int>(out.size()) < count)
                out.push_back(mirror);
        }
        return out;
    }

    // Works through the words from left to right, each one seeing the cells taken before it, so
    // the order of the words can change the result. A count that does not fit is cut short without
    // a fault; only an unknown name or a bad block layer refuses.
    bool placeGimmicks(const std::string& text) {
        for (const std::string& word : words(text)) {
            const auto [name, count] = nameAndCount(word, 1);
            if (name == "jelly" || name == "jelly2") {
                for (const Cell& cell : pickCells(count, 0, kRows - 1, true))
                    layout_.back[cell.row][cell.column] =
                        name == "jelly" ? kGimmickBack::Jelly : kGimmickBack::DoubleJelly;
            } else if (name == "net" || name == "lock" || name == "waffle" || name == "maker" ||
                       (name.size() == 6 && name.rfind("block", 0) == 0)) {
                int front = kGimmickFront::Net;
                if (name == "lock") front = kGimmickFront::Lock;
                if (name == "waffle") front = kGimmickFront::WaffleTile;
                if (name == "maker") front = kGimmickFront::WaffleMaker;
                if (name.rfind("block", 0) == 0) {
                    const int layers = name[5] - '0';
                    if (layers < 1 || layers > 4) return refuse("blocks have 1 to 4 layers");
                    front = kGimmickFront::BlockTile1 + layers - 1;
                }
                // Waffle makers sit in the lower middle, off the exits, so that waffles have room
                // to grow and nothing is walled off for good.
                const int lowest = name == "maker" ? 1 : 0;
                const int highest = name == "maker" ? 4 : kRows - 2;
                // A maker dropped because of jelly is not placed elsewhere, so there can be fewer
                // than asked for. The opposite order, jelly after makers, is covered by jellyCell.
                for (const Cell& cell : pickCells(count, lowest, highest, false)) {
                    // A maker never breaks: jelly under it could never be cleared.
                    if (front == kGimmickFront::WaffleMaker && layout_.back[cell.row][cell.column])
                        continue;
                    layout_.front[cell.row][cell.column] = front;
                }
            } else if (name == "choco" || name == "bakudan" || name == "line" || name == "circle" ||
                       name == "stick" || name == "miracle" || name == "wheel") {
                for (const Cell& cell : pickCells(count, 0, kRows - 2, false)) {
                    int code = kCodeWallChoco;
                    if (name == "bakudan") code = kCodeRandomBakudan;
                    // Drawn anew for each cell, so one "line" word can put both 38 and 39 on the
                    // board.
                    if (name == "line") code = 38 + static_cast<int>(pick(2));
                    if (name == "circle") code = 40;
                    if (name == "stick") code = 41;
                    if (name == "miracle") code = kCodeMiracle;
                    if (name == "wheel") code = kCodeWheel;
                    layout_.ball[cell.row][cell.column] = code;
                }
                // 12 is used only when no count is set, and "countdown" overwrites whatever is
                // there, so its value wins whether it comes before or after this word.
                if (name == "bakudan" && layout_.property("bakudan_count").empty())
                    layout_.setProperty("bakudan_count", 12);
            } else if (name == "miraclepair") {
                // Two miracles in one column with a ball between: a miracle goes off as soon as
                // it is swapped, so only a fall can bring two of them together.
                for (int placed = 0; placed < count; ++placed) {
                    // The lower miracle goes in rows 1 to 5 and the upper one two rows higher, so
                    // the pair never reaches the top row: 3 goes with 5, leaving row 4 between
                    // them.
                    const std::vector<Cell> cells = pickCells(1, 1, kRows - 4, false);
                    if (cells.empty()) break;
                    const Cell low = cells.front();
                    // A lower cell without a free partner uses up its turn, so fewer pairs than
                    // asked for may be placed.
                    if (!freeCell(low.row + 2, low.column)) continue;
                    layout_.ball[low.row][low.column] = kCodeMiracle;
                    layout_.ball[low.row + 2][low.column] = kCodeMiracle;
                }
            } else if (name == "countdown") {
                layout_.setProperty("bakudan_count", count);
            } else if (name == "bakudanspan") {
                // Outside "steps" mode the word is accepted but adds no span property.
                if (entry_.mode == "steps") layout_.setProperty("span_add_bakudan", count);
                if (layout_.property("bakudan_count").empty())
                    layout_.setProperty("bakudan_count", 12);
            } else if (name == "chocospan") {
                if (entry_.mode == "steps") layout_.setProperty("span_add_wall_choco", count);
            } else if (name == "exits") {
                placeExits(count);
            } else {
                return refuse("no gimmick \"" + name + "\"");
            }
        }
        return true;
    }

    // Drop exits on the lowest cell of the middle columns (all columns when count is 9).
    void placeExits(int count) {
        // From the middle outwards: a count of 3 tries columns 4, 3 and 5 first.
        static const int order[kColumns] = {4, 3, 5, 2, 6, 1, 7, 0, 8};
        int placed = 0;
        for (int column : order) {
            if (placed >= count) break;
            for (int row = 0; row < kRows; ++row) {
                if (!layout_.exists(row, column)) continue;
                // Only the column's lowest cell is considered. If it is taken, the column is
                // passed over without counting, and the next one in the order is tried.
                if (layout_.fall[row][column] == kGimmickFall::Normal &&
                    layout_.front[row][column] == 0) {
                    layout_.fall[row][column] = kGimmickFall::DropExit;
                    ++placed;
                }
                break;
            }
        }
    }

    bool hasBack() const {
        for (const auto& row : layout_.back)
            for (int kind : row)
                if (kind) return true;
        return false;
    }

    bool hasExit() const {
        for (const auto& row : layout_.fall)
            for (int kind : row)
                if (kind == kGimmickFall::DropExit) return true;
        return false;
    }

    // Reads goals such as "ball:20+jelly" into conditions_, keeping their order. "score" must
    // stand alone: as one part among others it is refused below.
    bool setGoal(const std::string& goal) {
        if (goal == "score") {
            conditions_.push_back({"score", "0"});
            return true;
        }
        std::vector<int> coloursTaken;
        for (const std::string& part : words(goal, '+')) {
            auto [name, value] = nameAndCount(part, 0);
            if (name == "ball") {
                // A colour in play that no other condition of the stage counts yet.
                int colour = static_cast<int>(pick(static_cast<unsigned>(colours_)));
                // Steps on to the next colour and wraps round: with 5 colours, a draw of 4 that is
                // already counted becomes 0. One random draw is used either way.
                while (std::find(coloursTaken.begin(), coloursTaken.end(), colour) !=
                       coloursTaken.end())
                    colour = (colour + 1) % colours_;
                coloursTaken.push_back(colour);
                name = "ball_" + std::to_string(colour + 1);
            }
            if (!isConditionName(name) || name == "score")
                return refuse("no clear condition \"" + name + "\" (score stands alone)");
            if (name == "jelly" && !hasBack()) {
                for (const Cell& cell : pickCells(14, 0, kRows - 1, true))
                    layout_.back[cell.row][cell.column] = kGimmickBack::Jelly;
            }
            // build has usually placed the exits by now; this covers gimmicks that name exits but
            // leave none on the board.
            if ((name == "drop_1" || name == "drop_2") && !hasExit()) placeExits(kColumns);
            if ((name == "drop_1" || name == "drop_2") && value < 1) value = 2;
            // The scale is applied after the default of 2 for drops and never takes a count below
            // 1: 20 at 0.8 becomes 16, and 2 at 0.2 becomes 1. Jelly is left out because its
            // condition is written with 0.
            if (name != "jelly")
                value = std::max(1, static_cast<int>(std::lround(value * goalScale_)));
            // Balls of a colour outside the stage's range do not drop in, so with 5 colours
            // "ball_6" is refused.
            if (name.rfind("ball_", 0) == 0 && name[5] - '0' > colours_)
                return refuse("\"" + name + "\" counts a colour not in play");
            conditions_.push_back({name, std::to_string(name == "jelly" ? 0 : value)});
        }
        if (conditions_.empty()) return refuse("no goal");
        return true;
    }

    bool hasCode(int code) const {
        for (const auto& row : layout_.ball)
            if (std::find(row.begin(), row.end(), code) != row.end()) return true;
        return false;
    }

    // A combination goal starts with the rarer of its bombs on the board, so that the stage is
    // about using it rather than about the luck of making it.
    void seedCombinations() {
        // Each condition seeds at most one gimmick word. A name with both "miracle" and "circle"
        // gets the miracle, and the circle only when a miracle is already on the board.
        for (const auto& [name, value] : conditions_) {
            if (name.rfind("mix_", 0) != 0) continue;
            if (name == "mix_miracle_miracle" && !hasCode(kCodeMiracle)) {
                placeGimmicks("miraclepair:1");
            } else if (name.find("miracle") != std::string::npos && !hasCode(kCodeMiracle)) {
                placeGimmicks("miracle:1");
            } else if (name.find("circle") != std::string::npos && !hasCode(40)) {
                placeGimmicks("circle:1");
            }
        }
    }

    // Picks the colours of the cells a hand-made layout leaves to the generator: none may stand
    // in a run of three with the balls already placed.
    void fillFixedColours() {
        layout_.setProperty("ball_type_count", colours_);
        // The count goes first among the rules, as the map editor's files have it.
        auto& properties = layout_.properties;
        std::stable_partition(properties.begin(), properties.end(),
                              [](const auto& entry) { return entry.first == "ball_type_count"; });
        // The reverse of fixedCode: 16 gives 15 / 6 = 2. Off the board, and for codes without a
        // fixed colour, it gives -1, which matches no colour.
        auto colourAt = [&](int row, int column) {
            if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return -1;
            const int code = layout_.ball[row][column];
            if (code < 1 || code > 36) return -1;
            return (code - 1) / 6;
        };
        std::sort(fill_.begin(), fill_.end(), [](const Cell& a, const Cell& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        // Cells still waiting for a colour read as -1, so a run is caught when its last ball is
        // chosen.
        for (const Cell& cell : fill_) {
            std::vector<int> order;
            for (int colour = 0; colour < colours_; ++colour) order.push_back(colour);
            shuffle(order);
            // Stays the choice when every colour would complete a run; the cell is then filled all
            // the same.
            int chosen = order.front();
            for (int colour : order) {
                bool run = false;
                for (const auto& [dr, dc] : {std::pair{0, 1}, std::pair{1, 0}}) {
                    // Tries the three windows of three that contain the cell: for column 4 these
                    // are 2-4, 3-5 and 4-6. A run needs both other cells in the colour. Testing
                    // run in the loop condition also keeps the second direction from overwriting a
                    // run found in the first.
                    for (int offset = -2; offset <= 0 && !run; ++offset) {
                        int same = 0;
                        for (int k = 0; k < 3; ++k) {
                            const int r = cell.row + (offset + k) * dr;
                            const int c = cell.column + (offset + k) * dc;
                            if (r == cell.row && c == cell.column) continue;
                            if (colourAt(r, c) == colour) ++same;
                        }
                        run = same == 2;
                    }
                }
                if (!run) {
                    chosen = colour;
                    break;
                }
            }
            layout_.ball[cell.row][cell.column] =
                fixedCode(chosen, fillKind_[cell.row * kColumns + cell.column]);
        }
    }

    const StagePlan& plan_;
    const StagePlanEntry& entry_;
    double goalScale_;
    int colourShift_;
    std::mt19937 random_;
    // Belongs to the caller of build and must not be null, since refuse writes to it unchecked.
    std::string* fault_ = nullptr;
    int colours_ = 5;
    StageLayout layout_;
    std::vector<Cell> fill_;
    std::map<int, int> fillKind_;
    std::vector<Cell> noSpawner_;
    std::map<int, int> handWarps_;  // warp number: entrances + 100 x exits of the layout
    std::vector<std::pair<std::string, std::string>> conditions_;
};

}  // namespace

// Makes a new Builder for every call, so nothing carries over from one stage or attempt to the
// next.
bool StageGenerator::generate(const StagePlan& plan, const StagePlanEntry& entry,
                              GeneratedStage* out, std::string* fault, double goalScale,
                              int colourShift) {
    Builder builder(plan, entry, goalScale, colourShift);
    return builder.build(out, fault);
}
