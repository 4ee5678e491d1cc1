// The board's rules on their own, without a node: what runs make of their balls, what the tiles
// of each cell let a ball do, and which warps are taken out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Ball.h"
#include "model/BoardPicks.h"
#include "model/BombRules.h"
#include "model/CellTraits.h"
#include "model/MatchRules.h"
#include "model/SpawnRules.h"
#include "model/Tiles.h"

namespace {

struct Member {
    Ball* ball;
    Cell cell;
};
struct MatchRun {
    kAlign::Type align;
    std::vector<Member> balls;
};

void plan(std::vector<MatchRun>& runs) {
    MatchRules::planRunBombs(
        runs, [](Member& member) -> Ball& { return *member.ball; },
        [](const Member& member) { return member.cell; });
}

// A horizontal run along row 0 from column `first`, each ball marked to vanish as a match
// marks it.
MatchRun rowRun(std::vector<Ball>& balls, int first) {
    MatchRun run{kAlign::Horizontal, {}};
    for (std::size_t i = 0; i < balls.size(); ++i) {
        balls[i].setVanishFromNormal(-1.0f);
        run.balls.push_back({&balls[i], Cell(0, first + static_cast<int>(i))});
    }
    return run;
}

TEST(MatchRulesTest, RunsOfFourAndFiveMakeALineAcrossOrAMiracleOnTheRightBall) {
    struct Case {
        const char* name;
        int size;
        int swapped;  // -1: none
        int bomb;     // a ball already carrying a bomb, -1: none
        int chosen;
        kBomb::Type made;
    };
    const Case cases[] = {
        {"three makes nothing", 3, -1, -1, -1, kBomb::None},
        {"four, the middle", 4, -1, -1, 1, kBomb::LineVertical},
        {"four, the swapped one", 4, 3, -1, 3, kBomb::LineVertical},
        {"four, the middle carries a bomb: the first free", 4, -1, 1, 0, kBomb::LineVertical},
        {"a swapped bomb is passed over", 4, 2, 2, 1, kBomb::LineVertical},
        {"five, the middle", 5, -1, -1, 2, kBomb::Miracle},
        {"six, the middle", 6, -1, -1, 2, kBomb::Miracle},
    };
    for (const Case& c : cases) {
        std::vector<Ball> balls(static_cast<std::size_t>(c.size), Ball(kBall::Blue));
        if (c.swapped >= 0) balls[static_cast<std::size_t>(c.swapped)].setSwapingSubject(true);
        if (c.bomb >= 0) balls[static_cast<std::size_t>(c.bomb)].setBomb(kBomb::Stick);
        std::vector<MatchRun> runs{rowRun(balls, 2)};
        plan(runs);
        for (int i = 0; i < c.size; ++i) {
            const Ball& ball = balls[static_cast<std::size_t>(i)];
            const bool chosen = i == c.chosen;
            EXPECT_EQ(ball.changeBomb(), chosen ? c.made : kBomb::None) << c.name << " " << i;
            EXPECT_EQ(ball.needVanish(), !chosen) << c.name << " " << i;
        }
    }
}

TEST(MatchRulesTest, TheCrossingOfTwoRunsBecomesACircleAndTheRunsMakeNoLine) {
    // An L: four across row 0 (columns 0-3) and three up column 0, sharing the corner.
    std::vector<Ball> across(4, Ball(kBall::Red));
    std::vector<Ball> up(2, Ball(kBall::Red));
    std::vector<MatchRun> runs{rowRun(across, 0), {kAlign::Vertical, {}}};
    runs[1].balls.push_back({&across[0], Cell(0, 0)});
    for (int i = 0; i < 2; ++i) {
        up[static_cast<std::size_t>(i)].setVanishFromNormal(-1.0f);
        runs[1].balls.push_back({&up[static_cast<std::size_t>(i)], Cell(i + 1, 0)});
    }
    plan(runs);
    EXPECT_EQ(across[0].changeBomb(), kBomb::Circle);
    EXPECT_FALSE(across[0].needVanish());
    for (std::size_t i = 1; i < across.size(); ++i) {
        EXPECT_EQ(across[i].changeBomb(), kBomb::None) << i;
        EXPECT_TRUE(across[i].needVanish()) << i;
    }
    for (const Ball& ball : up) EXPECT_EQ(ball.changeBomb(), kBomb::None);
}

struct Blast {
    Cell cell;
    float delay;
};

TEST(BombRulesTest, ALineSweepsBothWaysUntilABallStopsItAndACircleTakesItsNeighbours) {
    // One column of six cells, a chocolate wall in row 4 (it stops a blast but goes itself), a
    // waiting Circle in row 1 (a blast does not set it off) and plain balls elsewhere.
    std::vector<Ball> column(6, Ball(kBall::Green));
    column[4] = Ball(kBall::WallChoco);
    column[1].setBomb(kBomb::Circle);
    column[1].setType(kBall::CircleWait);
    std::vector<Blast> hits;
    auto inside = [](Cell at) { return at.row >= 0 && at.row < 6 && at.column == 0; };
    BombRules::sweepLine(Cell(2, 0), true, inside, [&](Cell at, float delay) {
        hits.push_back({at, delay});
        return column[static_cast<std::size_t>(at.row)].hitByBlast(delay);
    });
    const std::vector<std::pair<int, float>> expected{{3, 0.1f}, {4, 0.15f}, {1, 0.05f}, {0, 0.1f}};
    ASSERT_EQ(hits.size(), expected.size());
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].cell, Cell(expected[i].first, 0)) << i;
        EXPECT_FLOAT_EQ(hits[i].delay, expected[i].second) << i;
    }
    EXPECT_EQ(column[3].vanishReason(), Ball::ReasonBomb);
    EXPECT_EQ(column[4].vanishReason(), Ball::ReasonBomb);
    EXPECT_FALSE(column[1].needVanish());
    EXPECT_FALSE(column[5].needVanish());
    EXPECT_FALSE(column[2].needVanish());

    // A ball already marked keeps its reason and delay.
    Ball matched(kBall::Red);
    matched.setVanishFromNormal(0.3f);
    EXPECT_TRUE(matched.hitByBlast(0.1f));
    EXPECT_EQ(matched.vanishReason(), Ball::ReasonNormal);
    EXPECT_FLOAT_EQ(matched.vanishDelay(), 0.3f);

    std::vector<Cell> around;
    BombRules::circle(
        Cell(0, 0), 0.2f, [](Cell at) { return at.row >= 0 && at.column >= 0; },
        [&](Cell at, float delay) {
            EXPECT_FLOAT_EQ(delay, 0.2f);
            around.push_back(at);
        });
    const std::vector<Cell> corner{Cell(0, 1), Cell(1, 0), Cell(1, 1)};
    EXPECT_EQ(around, corner);
}

TEST(SpawnRulesTest, CountdownsWallsAndDropsComeWhenDueAndColoursOtherwise) {
    struct Case {
        const char* name;
        int stepCurrent;
        bool bakudanAdded, wallAdded, dropOnBoard;
        int dropsAdded;
        int bakudan;  // -1: none
        bool wall, drop;
    };
    // 20 steps; a countdown bomb (count 4) every 5 steps left, a wall every 3, two drops.
    const Case cases[] = {
        {"15 left: a countdown", 5, false, false, true, 0, 4, false, false},
        {"15 left, one came this turn: a wall", 5, true, false, true, 0, -1, true, false},
        {"7 left, a drop on the board, not its share yet: a colour", 13, false, false, true, 0, -1,
         false, false},
        {"7 left, no drop on the board: a drop", 13, false, false, false, 0, -1, false, true},
        {"10 left, its share of the steps: a drop", 10, true, false, true, 1, -1, false, true},
        {"10 left, both drops came: a colour", 10, true, false, false, 2, -1, false, false},
        {"none left, a drop on the board: a colour", 20, false, false, true, 0, -1, false, false},
    };
    for (const Case& c : cases) {
        SpawnRules::Play play;
        play.stepLimit = 20;
        play.stepCurrent = c.stepCurrent;
        play.colours = 5;
        play.bakudanSpan = 5;
        play.bakudanAdded = c.bakudanAdded;
        play.bakudanCount = 4;
        play.wallSpan = 3;
        play.wallAdded = c.wallAdded;
        play.drops = {{kBall::DropA, 2, c.dropsAdded}};
        play.dropOnBoard = c.dropOnBoard;
        BoardRandom random;
        const SpawnRules::Spawn spawn = SpawnRules::next(play, true, true, true, random);
        EXPECT_EQ(spawn.bakudan, c.bakudan) << c.name;
        EXPECT_EQ(spawn.wall, c.wall) << c.name;
        EXPECT_EQ(spawn.drop, c.drop) << c.name;
        if (c.drop) {
            EXPECT_EQ(spawn.type, kBall::DropA) << c.name;
        } else {
            EXPECT_TRUE(spawn.type >= kBall::Red && spawn.type < kBall::Purple) << c.name;
        }
    }

    // Switched off, nothing but colours come, and only the colours given.
    SpawnRules::Play play;
    play.stepLimit = 20;
    play.stepCurrent = 5;
    play.colours = 5;
    play.bakudanSpan = 5;
    play.drops = {{kBall::DropB, 1, 0}};
    BoardRandom random;
    bool seen[kBall::ColorCount] = {};
    for (int draw = 0; draw < 500; ++draw) {
        const SpawnRules::Spawn spawn = SpawnRules::next(play, false, false, false, random);
        ASSERT_TRUE(spawn.type >= kBall::Red && spawn.type < kBall::Purple) << spawn.type;
        seen[spawn.type] = true;
        EXPECT_FALSE(spawn.drop || spawn.wall || spawn.bakudan >= 0);
    }
    for (int colour = 0; colour < 5; ++colour) EXPECT_TRUE(seen[colour]) << colour;
}

TEST(BoardPicksTest, PrePlayItemsTakeThePlainBallsInTurn) {
    struct Case {
        std::vector<kItem::Type> items;
        std::size_t plain;
        std::vector<kBomb::Type> given;  // to balls 0, 1, ... in turn
    };
    const kBomb::Type any = kBomb::None;  // a line either way or a Circle, by the draws
    const Case cases[] = {
        {{kItem::StartMiracle, kItem::StartWheel}, 5, {kBomb::Miracle, kBomb::Wheel}},
        {{kItem::StartStick, kItem::StartBomb}, 5, {kBomb::Stick, kBomb::Stick, kBomb::Stick, any}},
        {{kItem::StartStick, kItem::StartMiracle}, 2, {kBomb::Stick, kBomb::Stick}},
        {{kItem::StartWheel, kItem::Fork, kItem::StartMiracle}, 3, {kBomb::Wheel, kBomb::Miracle}},
        {{kItem::StartBomb}, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<int> plain(c.plain);
        for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<int>(i);
        std::vector<std::pair<int, kBomb::Type>> given;
        BoardRandom random;
        BoardPicks::givePrePlayItems(plain, c.items, random, [&](int ball, kBomb::Type bomb) {
            given.emplace_back(ball, bomb);
        });
        ASSERT_EQ(given.size(), c.given.size()) << c.items.size() << " items on " << c.plain;
        for (std::size_t i = 0; i < given.size(); ++i) {
            EXPECT_EQ(given[i].first, static_cast<int>(i));
            if (c.given[i] == any) {
                EXPECT_TRUE(kBomb::isLine(given[i].second) || given[i].second == kBomb::Circle);
            } else {
                EXPECT_EQ(given[i].second, c.given[i]) << i;
            }
        }
    }
}

TEST(BoardPicksTest, AShuffleMovesOnlyMovableBallsAndCanMatchWithThreeOfAColour) {
    // Balls 1 and 4 may not move: whatever the draws, they keep their places.
    std::vector<int> places{0, 1, 2, 3, 4, 5, 6, 7};
    BoardRandom random;
    for (int round = 0; round < 20; ++round) {
        BoardPicks::shuffleRound(
            places.size(), [](std::size_t i) { return i != 1 && i != 4; },
            [&](std::size_t i, std::size_t j) { std::swap(places[i], places[j]); }, random);
    }
    EXPECT_EQ(places[1], 1);
    EXPECT_EQ(places[4], 4);
    EXPECT_NE(places, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    using K = kBall::Type;
    struct Case {
        std::vector<K> balls;
        bool canMatch;
    };
    const Case cases[] = {
        {{K::Red, K::Blue, K::Red, K::Red}, true},
        {{K::Red, K::BakudanRed, K::Red}, true},  // a countdown counts as its colour
        {{K::Red, K::Red, K::Blue, K::Blue, K::Block1, K::Block1, K::Block1}, false},
        {{K::None, K::None, K::None, K::CircleWait, K::CircleWait, K::CircleWait}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoardPicks::shuffleCanMatch(c.balls, [](K kind) { return kind; }), c.canMatch)
            << c.balls.size();
    }
}

// One character per cell, the top row first: '.' a plain cell, '#' a hole, 'S' a spawner,
// 'x' a fall stop, 'L' a lock, 'N' a net, 'W' a warp entrance.
struct Tiles {
    std::vector<std::vector<TileBack>> back;
    std::vector<std::vector<TileFront>> front;
};
Tiles tilesOf(const std::vector<std::string>& rows) {
    Tiles tiles;
    for (std::size_t r = rows.size(); r-- > 0;) {
        std::vector<TileBack> back;
        std::vector<TileFront> front;
        for (char c : rows[r]) {
            TileBack b;
            b.bg = c == '#' ? 0 : 1;
            if (c == 'S') b.fallType = kGimmickFall::Spawner;
            if (c == 'x') b.fallType = kGimmickFall::FallStop;
            if (c == 'W') b.fallType = kGimmickFall::WarpEnter;
            TileFront f;
            if (c == 'L') f.gimmickFront = kGimmickFront::Lock;
            if (c == 'N') f.gimmickFront = kGimmickFront::Net;
            back.push_back(b);
            front.push_back(f);
        }
        tiles.back.push_back(back);
        tiles.front.push_back(front);
    }
    return tiles;
}

TEST(CellTraitsTest, EachCellsTilesSayWhereBallsFallStandSpawnAndMatch) {
    const Tiles tiles = tilesOf({
        "S.S",
        "SL#",
        "xWN",
    });
    CellTraits traits;
    traits.rebuild(
        3, 3, [&](int row, int column) -> const TileBack& { return tiles.back[row][column]; },
        [&](int row, int column) -> const TileFront& { return tiles.front[row][column]; });
    using T = CellTraits;
    struct Expect {
        int row, column;
        unsigned char traits;
    };
    const Expect expected[] = {
        {0, 0, T::TakesBall | T::Vanishes | T::StandsStill},  // a fall stop
        {0, 1, T::LetsFall | T::TakesBall | T::Vanishes},     // a warp entrance: it may go on
        {0, 2, T::Vanishes | T::StandsStill},                 // a net holds, takes no ball
        {1, 0, T::LetsFall | T::TakesBall | T::Vanishes | T::Spawns | T::StandsOnBall},
        {1, 1, T::TakesBall | T::StandsStill},  // a lock holds and never matches
        {1, 2, T::LetsFall | T::Vanishes},      // a hole takes no ball; nothing stands on the net
        {2, 0, T::LetsFall | T::TakesBall | T::Vanishes | T::Spawns | T::StandsOnBall},
        {2, 2, T::LetsFall | T::TakesBall | T::Vanishes | T::Spawns},  // a spawner over a hole
    };
    for (const Expect& e : expected) {
        EXPECT_EQ(traits.at(e.row, e.column), e.traits) << e.row << "," << e.column;
    }
    EXPECT_FALSE(traits.hasWarp(0));
    EXPECT_TRUE(traits.hasWarp(1));
    const std::vector<Cell> spawners{Cell(2, 0), Cell(1, 0), Cell(2, 2)};
    EXPECT_EQ(traits.spawners(), spawners);
}

TEST(TilesTest, OnlyWarpsOnALoopAreTakenOut) {
    // Rows from the bottom. Warp A enters at (0,0) and leaves right above it at (4,0): a loop.
    // Warp B enters at (2,1) and leaves at (3,3): balls come down from its exit to A's entrance
    // and from A's exit to B's, a loop through A. Warp C enters at (1,4) and leaves at (0,4):
    // B's exit reaches it, but it leads down only.
    std::vector<std::vector<TileBack>> back(5, std::vector<TileBack>(5));
    auto warp = [&](int enterRow, int enterColumn, int exitRow, int exitColumn) {
        TileBack& enter = back[enterRow][enterColumn];
        enter.fallType = kGimmickFall::WarpEnter;
        enter.warpId = 1;
        enter.warpExitRow = exitRow;
        enter.warpExitLine = exitColumn;
        TileBack& exit = back[exitRow][exitColumn];
        exit.fallType = kGimmickFall::WarpExit;
        exit.warpEnterRow = enterRow;
        exit.warpEnterLine = enterColumn;
    };
    warp(0, 0, 4, 0);
    warp(2, 1, 3, 3);
    warp(1, 4, 0, 4);
    breakWarpLoops(back);
    EXPECT_EQ(back[0][0].fallType, kGimmickFall::Normal);
    EXPECT_EQ(back[0][0].warpExitRow, -1);
    EXPECT_EQ(back[4][0].warpEnterRow, -1);
    EXPECT_EQ(back[2][1].fallType, kGimmickFall::Normal);
    EXPECT_EQ(back[3][3].warpEnterRow, -1);
    EXPECT_EQ(back[1][4].fallType, kGimmickFall::WarpEnter);
    EXPECT_EQ(back[1][4].warpExitRow, 0);
    EXPECT_EQ(back[0][4].warpEnterRow, 1);
}

}  // namespace
