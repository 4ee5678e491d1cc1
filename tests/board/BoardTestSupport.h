#pragma once

// Shared set-up of the board tests: a seeded, fixed-clock headless play of a drawn stage.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BoardFixture.h"
#include "board/HeadlessPlay.h"
#include "board/StageTileBackNode.h"
#include "board/StageTileFrontNode.h"
#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "stage/PlayingDataManager.h"

namespace boardtest {

// A 9 x 9 board of random colours with a spawner on every top cell.
inline BoardFixture randomBoard() {
    BoardFixture fixture;
    for (int row = 0; row < 9; ++row) fixture.balls.push_back("? ? ? ? ? ? ? ? ?");
    fixture.fall.push_back("s s s s s s s s s");
    for (int row = 1; row < 9; ++row) fixture.fall.push_back(". . . . . . . . .");
    return fixture;
}

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Random::seed(12345);
        engine::Clock::fix(1'700'000'000.0);
    }
    void TearDown() override {
        engine::Random::unseed();
        engine::Clock::release();
    }

    // Opens the drawn stage and starts play; every report is kept in `reports`.
    void open(const BoardFixture& fixture, const std::vector<kItem::Type>& items = {},
              bool autoPlay = false) {
        std::string error;
        ASSERT_TRUE(play.open(fixture.write(), items, autoPlay, &error)) << error;
        play.setOnReport([this](const HeadlessPlay::Report& report) { reports.push_back(report); });
        play.startPlay();
    }
    PlayStageNode& board() { return *play.board(); }
    PlayingDataManager& record() { return *PlayingDataManager::getInstance(); }

    // The board statuses frame by frame, each kept once in a row.
    // Every status the board takes until it waits for the player again, starting with the
    // current one.
    std::vector<int> statusesUntilWaiting(double maxSeconds = 30.0) {
        std::vector<int> statuses{board().getStatus()};
        board().setOnStatusChanged(
            [&statuses](PlayStageNode::kStatus status) { statuses.push_back(status); });
        for (int frame = 0;
             frame < maxSeconds * 60 && !play.isWaitingForPlayer() && !play.hasEnded(); ++frame) {
            play.step();
        }
        board().setOnStatusChanged(nullptr);
        return statuses;
    }
    std::vector<int> typeGrid() {
        std::vector<int> out;
        for (int row = 0; row < board().rows(); ++row) {
            for (int column = 0; column < board().columns(); ++column)
                out.push_back(typeAt(row, column));
        }
        return out;
    }
    std::vector<HeadlessPlay::Report> callsNamed(const std::string& call) const {
        std::vector<HeadlessPlay::Report> out;
        for (const auto& report : reports) {
            if (report.call == call) out.push_back(report);
        }
        return out;
    }
    int totalScore() const {
        int total = 0;
        for (const auto& report : reports) {
            if (report.call == "addScore") total += static_cast<int>(report.args[0]);
        }
        return total;
    }
    // The ball kind at a cell, -1 when empty.
    int typeAt(int row, int column) {
        BallNode* ball = board().getBallFromColumn(row, column);
        return ball ? ball->getBallType() : -1;
    }
    int bombAt(int row, int column) {
        BallNode* ball = board().getBallFromColumn(row, column);
        return ball ? ball->getBombType() : -1;
    }

    // The board as it stands when the first vanish pass ends, before anything falls.
    struct Snapshot {
        std::map<std::pair<int, int>, std::pair<int, int>> cells;  // (type, bomb)
        std::size_t balls = 0;
        bool taken = false;
        std::pair<int, int> at(int row, int column) const {
            auto found = cells.find({row, column});
            return found == cells.end() ? std::pair{-1, -1} : found->second;
        }
    };
    void snapshotAtFirstPassEnd() {
        play.setOnReport([this](const HeadlessPlay::Report& report) {
            reports.push_back(report);
            if (report.call != "vanishBall" || first.taken) return;
            first.taken = true;
            first.balls = board().getBalls().size();
            for (const BallNode* ball : board().getBalls()) {
                const Cell cell = board().cellOf(ball);
                first.cells[{cell.row, cell.column}] = {ball->getBallType(), ball->getBombType()};
            }
        });
    }
    Snapshot first;
    HeadlessPlay play;
    std::vector<HeadlessPlay::Report> reports;
};

}  // namespace boardtest

namespace boardtest {

// A board drawn from a pattern without runs or moves, with chosen cells overwritten.
// Rows are board rows (0 at the bottom).
class Grid {
public:
    explicit Grid(int rows = 9, int columns = 9) : cells_(rows, std::vector<std::string>(columns)) {
        static const char* const colours[6] = {"R", "B", "Y", "G", "P", "U"};
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                cells_[row][column] = colours[(column + 2 * row) % 6];
            }
        }
    }
    // A move far from the cells the tests use (top right: (7,8) up makes three reds), so that
    // a settled board goes back to the player instead of shuffling.
    Grid& withSpareMove() { return set(8, 6, "R").set(8, 7, "R").set(8, 8, "B").set(7, 8, "R"); }
    // The same in the top middle ((7,5) up makes three reds), for tests that use the corners.
    Grid& withSpareMoveInTheMiddle() {
        return set(8, 3, "R").set(8, 4, "R").set(8, 5, "B").set(8, 2, "G").set(7, 5, "R");
    }
    Grid& set(int row, int column, const std::string& token) {
        cells_.at(row).at(column) = token;
        return *this;
    }
    // Top row first, as the fixture wants it.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (auto row = cells_.rbegin(); row != cells_.rend(); ++row) {
            std::string line;
            for (const std::string& token : *row) line += (line.empty() ? "" : " ") + token;
            out.push_back(line);
        }
        return out;
    }
    BoardFixture fixture() const {
        BoardFixture out;
        out.balls = lines();
        return out;
    }

private:
    std::vector<std::vector<std::string>> cells_;
};

// The same kind of layer drawing for the back, front and fall layers: every cell ".".
inline std::vector<std::string> emptyLayer(int rows = 9, int columns = 9) {
    std::string line;
    for (int column = 0; column < columns; ++column) line += column ? " ." : ".";
    return std::vector<std::string>(rows, line);
}
// Sets one token of a layer drawn by emptyLayer (rows from the bottom).
inline void setLayer(std::vector<std::string>& layer, int row, int column,
                     const std::string& token) {
    const int line = static_cast<int>(layer.size()) - 1 - row;
    auto cells = BoardFixture::tokens(layer[line]);
    cells.at(column) = token;
    std::string text;
    for (const std::string& cell : cells) text += (text.empty() ? "" : " ") + cell;
    layer[line] = text;
}

}  // namespace boardtest
