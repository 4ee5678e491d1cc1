#pragma once

// Shared set-up of the board tests: a seeded, fixed-clock headless play of a drawn stage.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BoardFixture.h"
#include "board/HeadlessPlay.h"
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

    HeadlessPlay play;
    std::vector<HeadlessPlay::Report> reports;
};

}  // namespace boardtest
