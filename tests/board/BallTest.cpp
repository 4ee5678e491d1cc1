// The ball and the two tile layers on their own: kind questions, vanish marks, kind changes,
// countdowns, and what each tile kind allows and becomes when hit.
#include <gtest/gtest.h>

#include "board/BallNode.h"
#include "board/BoardPicture.h"
#include "board/StageTileBackNode.h"
#include "board/StageTileFrontNode.h"
#include "engine/core/RefPtr.h"

namespace {

// Holds the raw pointer from create() in a RefPtr, so a test need not release the ball itself.
engine::RefPtr<BallNode> ball(kBall::Type type) {
    return engine::RefPtr<BallNode>(BallNode::create(type));
}

struct Kind {
    kBall::Type type;
    bool gimmick, drop, bakudan, passing;
    int score;
    const char* picture;
};

TEST(BallNodeTest, KindQuestionsScoresAndPictures) {
    // Plain colours score 20, countdown bombs 40 and gimmicks 50, while CircleWait and None score
    // nothing. Those two have no picture of their own either, so their texture name is a bare
    // ".png". WallChoco is the one kind here for which isPassingBomb() is false.
    const Kind kinds[] = {
        {kBall::Red, false, false, false, true, 20, "images/ball/red/ball.png"},
        {kBall::Purple, false, false, false, true, 20, "images/ball/purple/ball.png"},
        {kBall::BakudanYellow, false, false, true, true, 40, "images/ball/yellow/ball_b.png"},
        {kBall::CircleWait, false, false, false, true, 0, ".png"},
        {kBall::None, false, false, false, true, 0, ".png"},
        {kBall::Block4, true, false, false, true, 50, "images/ball/block_4.png"},
        {kBall::DropA, true, true, false, true, 50, "images/ball/block_5.png"},
        {kBall::DropB, true, true, false, true, 50, "images/ball/block_6.png"},
        {kBall::WallChoco, true, false, false, false, 50, "images/ball/block_7.png"},
        {kBall::Waffle, true, false, false, true, 50, "images/ball/block_8.png"},
    };
    for (const Kind& kind : kinds) {
        auto b = ball(kind.type);
        EXPECT_EQ(b->isGimmick(), kind.gimmick) << kind.type;
        EXPECT_EQ(b->isDrop(), kind.drop) << kind.type;
        EXPECT_EQ(b->isBakudan(), kind.bakudan) << kind.type;
        EXPECT_EQ(b->isPassingBomb(), kind.passing) << kind.type;
        EXPECT_EQ(BallNode::getScore(kind.type), kind.score) << kind.type;
        EXPECT_EQ(b->getBodyTexture(), kind.picture) << kind.type;
        EXPECT_EQ(b->getStatus(), BallNode::Created);
        // Kinds numbered below 6 are drawn a little smaller: 70 / 120 is about 0.583, and times
        // 0.95 about 0.554.
        EXPECT_FLOAT_EQ(b->getBodyScale(), 70.0f / 120.0f * (kind.type < 6 ? 0.95f : 1.0f));
    }
}

TEST(BallNodeTest, StrictComparisonSeesCountdownsAsTheirColourAndNothingElse) {
    struct Case {
        kBall::Type a, b;
        bool strict, expected;
    };
    // Strict comparison treats a countdown bomb as its colour whichever side it is on. It also
    // makes CircleWait, None and DropA unequal even to themselves, so two of them side by side do
    // not count as a match; without strict, CircleWait equals itself.
    const Case cases[] = {
        {kBall::BakudanRed, kBall::Red, true, true},
        {kBall::Red, kBall::BakudanRed, true, true},
        {kBall::Red, kBall::Blue, true, false},
        {kBall::Red, kBall::Block1, true, false},
        {kBall::Red, kBall::Block1, false, false},
        {kBall::CircleWait, kBall::CircleWait, true, false},
        {kBall::CircleWait, kBall::CircleWait, false, true},
        {kBall::None, kBall::None, true, false},
        {kBall::DropA, kBall::DropA, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ball(c.a)->equalBallType(c.b, c.strict), c.expected)
            << c.a << " " << c.b << " strict " << c.strict;
    }
}

// Strength rises from item to bomb to normal. The item mark at 0.4 gives way to the bomb mark at
// 0.2; the item mark at 0.3 is both later and weaker, so it returns false and changes nothing. The
// normal mark at 0.1 then wins over the bomb and also holds against a bomb mark at 0.15.
TEST(BallNodeTest, VanishMarksKeepTheSmallestDelayAndTheStrongestReason) {
    auto b = ball(kBall::Red);
    EXPECT_TRUE(b->setVanishFromItem(0.4f));
    EXPECT_EQ(b->getVanishReason(), BallNode::ReasonItem);
    EXPECT_TRUE(b->setVanishFromBomb(0.2f));
    EXPECT_EQ(b->getVanishReason(), BallNode::ReasonBomb);
    EXPECT_FALSE(b->setVanishFromItem(0.3f));
    EXPECT_EQ(b->getVanishReason(), BallNode::ReasonBomb);
    EXPECT_FLOAT_EQ(b->getVanishDelayTime(), 0.2f);
    EXPECT_TRUE(b->needCheckBombVanishAgain());
    EXPECT_FALSE(b->needVanishWithNeighbor());
    EXPECT_TRUE(b->setVanishFromNormal(0.1f));
    EXPECT_EQ(b->getVanishReason(), BallNode::ReasonNormal);
    EXPECT_FALSE(b->setVanishFromBomb(0.15f));
    EXPECT_EQ(b->getVanishReason(), BallNode::ReasonNormal);
    EXPECT_TRUE(b->needVanishWithNeighbor());
    b->resetVanish();
    EXPECT_FALSE(b->needVanish());
    // 0 is a real delay, so -1 stands for no vanish planned.
    EXPECT_FLOAT_EQ(b->getVanishDelayTime(), -1.0f);
    // A ball whose vanish was cancelled to become a bomb still hits its neighbours.
    EXPECT_TRUE(b->needVanishWithNeighbor());

    auto block = ball(kBall::Block2);
    // A hit from a neighbour makes the block vanish but does not make it hit its own neighbours in
    // turn. needVanishExcludeReasonNeighbor() leaves it out, so callers can tell it from a ball
    // that goes for another reason.
    block->setVanishFromNeighbor();
    EXPECT_EQ(block->getVanishReason(), BallNode::ReasonNeighbor);
    EXPECT_TRUE(block->needVanish());
    EXPECT_FALSE(block->needVanishExcludeReasonNeighbor());
    EXPECT_FALSE(block->needVanishWithNeighbor());

    // Drops leave only through an exit.
    auto drop = ball(kBall::DropA);
    drop->setVanishFromNormal(0.0f);
    drop->setVanishFromBomb(0.0f);
    drop->setVanishFromItem(0.0f);
    drop->setVanishFromNeighbor();
    EXPECT_FALSE(drop->needVanish());
    drop->setVanishFromDrop();
    EXPECT_EQ(drop->getVanishReason(), BallNode::ReasonDrop);
    auto red = ball(kBall::Red);
    red->setVanishFromDrop();
    EXPECT_FALSE(red->needVanish());
}

TEST(BallNodeTest, AWaitingCircleIsNoBombAndGoesOnlyWhenForced) {
    auto circle = ball(kBall::Green);
    // The bomb type has to be set first, because the change to CircleWait is refused by a ball
    // with another bomb, as the end of the test shows.
    circle->setBombType(kBomb::Circle);
    EXPECT_TRUE(circle->isBomb());
    circle->setBallType(kBall::CircleWait);
    EXPECT_EQ(circle->getBallType(), kBall::CircleWait);
    EXPECT_EQ(circle->getBombType(), kBomb::None);
    EXPECT_FALSE(circle->isBomb());
    EXPECT_NE(circle->getBody()->childByTag(BallNode::TagCircleWaitBlink), nullptr);
    circle->setVanishFromNormal(0.0f);
    circle->setVanishFromBomb(0.0f);
    circle->setVanishFromItem(0.0f);
    circle->setVanishFromNeighbor();
    EXPECT_FALSE(circle->needVanish());
    // The four ordinary marks above leave no trace on a waiting circle. The forced one is stored
    // as ReasonNormal, so afterwards it looks like a normal vanish.
    circle->setVanishForce();
    EXPECT_EQ(circle->getVanishReason(), BallNode::ReasonNormal);
    circle->setBallType(kBall::Green);
    EXPECT_EQ(circle->getBody()->childByTag(BallNode::TagCircleWaitBlink), nullptr);

    // Only a Circle bomb can wait.
    auto line = ball(kBall::Green);
    line->setBombType(kBomb::LineVertical);
    line->setBallType(kBall::CircleWait);
    EXPECT_EQ(line->getBallType(), kBall::Green);
    EXPECT_EQ(line->getBombType(), kBomb::LineVertical);
}

TEST(BallNodeTest, BombsKindChangesAndCountdowns) {
    struct Case {
        kBomb::Type bomb;
        kBall::Type type;
        const char* picture;
    };
    // Line, circle and stick bombs keep the ball's colour and pick a picture from that colour's
    // folder. Miracle and Wheel give the colour up: the type becomes None, yet isBomb() is true,
    // so None alone does not mean that the ball is no bomb.
    const Case cases[] = {
        {kBomb::LineHorizontal, kBall::Blue, "images/ball/blue/ball_h.png"},
        {kBomb::LineVertical, kBall::Blue, "images/ball/blue/ball_v.png"},
        {kBomb::Circle, kBall::Blue, "images/ball/blue/ball_c.png"},
        {kBomb::Stick, kBall::Blue, "images/ball/blue/ball_s.png"},
        {kBomb::Miracle, kBall::None, "images/ball/bomb_miracle.png"},
        {kBomb::Wheel, kBall::None, "images/ball/item_wheel.png"},
    };
    for (const Case& c : cases) {
        auto b = ball(kBall::Blue);
        b->setBombType(c.bomb);
        EXPECT_EQ(b->getBallType(), c.type) << c.bomb;
        EXPECT_EQ(b->getBodyTexture(), c.picture) << c.bomb;
        EXPECT_TRUE(b->isBomb()) << c.bomb;
    }

    // A countdown bomb given a bomb is a plain colour again, without its count.
    auto countdown = ball(kBall::Pink);
    countdown->changeBakudan(3);
    EXPECT_EQ(countdown->getBallType(), kBall::BakudanPink);
    EXPECT_EQ(countdown->getBodyTexture(), "images/ball/pink/ball_b.png");
    auto* label = static_cast<BoardPicture*>(countdown->childByTag(BallNode::TagCountLabel));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "3");
    EXPECT_TRUE(countdown->decrementCountBakudan());
    EXPECT_EQ(label->text(), "2");
    // Adds to the count instead of replacing it: 3 went down to 2, and 2 + 5 is 7.
    countdown->addCountBakudan(5);
    EXPECT_EQ(countdown->getCountBakudan(), 7);
    // This takes the label off the ball, so the label pointer is not to be used from here on.
    countdown->setBombType(kBomb::LineHorizontal);
    EXPECT_EQ(countdown->getBallType(), kBall::Pink);
    EXPECT_EQ(countdown->childByTag(BallNode::TagCountLabel), nullptr);

    // At 1 the count shows 0 and the bomb goes off; at 0 it stays there.
    auto last = ball(kBall::Red);
    last->setChangeBombType(kBomb::Circle);
    last->setBombType(kBomb::Stick);
    last->changeBakudan(1);
    EXPECT_EQ(last->getBombType(), kBomb::None);
    EXPECT_EQ(last->getChangeBombType(), kBomb::None);
    // A false result means the count has run out. The step from 1 to 0 returns it, and a further
    // call returns it again without going below 0.
    EXPECT_FALSE(last->decrementCountBakudan());
    EXPECT_EQ(last->getCountBakudan(), 0);
    EXPECT_EQ(static_cast<BoardPicture*>(last->childByTag(BallNode::TagCountLabel))->text(), "0");
    EXPECT_FALSE(last->decrementCountBakudan());
    EXPECT_EQ(last->getCountBakudan(), 0);
    // A ball without a count answers true, so it is not taken for one that has run out.
    EXPECT_TRUE(ball(kBall::Red)->decrementCountBakudan());

    // Only colours become countdown bombs.
    auto block = ball(kBall::Block1);
    block->changeBakudan(3);
    EXPECT_EQ(block->getBallType(), kBall::Block1);
    EXPECT_EQ(block->childByTag(BallNode::TagCountLabel), nullptr);
}

TEST(BallNodeTest, AHitTakesOneLayerFromABlockAndRemovesEveryOtherGimmick) {
    // A hit on these returns false because a block is left, one layer thinner. Block1 is the last
    // layer, so Block4 takes four hits: three to reach Block1 and one more, which returns true and
    // leaves None.
    const std::pair<kBall::Type, kBall::Type> layers[] = {{kBall::Block4, kBall::Block3},
                                                          {kBall::Block3, kBall::Block2},
                                                          {kBall::Block2, kBall::Block1}};
    for (const auto& [before, after] : layers) {
        auto block = ball(before);
        EXPECT_FALSE(block->vanishGimmick()) << before;
        EXPECT_EQ(block->getBallType(), after);
    }
    for (kBall::Type gone : {kBall::Block1, kBall::DropA, kBall::WallChoco, kBall::Waffle}) {
        auto gimmick = ball(gone);
        EXPECT_TRUE(gimmick->vanishGimmick()) << gone;
        EXPECT_EQ(gimmick->getBallType(), kBall::None);
    }
}

// Expected behaviour of one front kind. afterOwnHit is the kind left when the ball on the tile
// vanishes, afterNeighbour the kind left when a ball beside it does.
struct FrontRow {
    kGimmickFront::Type type;
    bool fall, swap, put, prepare, vanish;
    kGimmickFront::Type afterOwnHit, afterNeighbour;
    int score;
};

TEST(StageTileFrontNodeTest, EveryKindAllowsAndBecomesWhatItShould) {
    using F = kGimmickFront::Type;
    // A net goes when its own ball vanishes but stays when a neighbour does, and a lock goes
    // either way. Block tiles lose one layer per hit from either side, so BlockTile2 becomes F(9),
    // BlockTile4 becomes F(11), and BlockTile1 is gone after one. The waffle maker and the
    // decorations stay as they are.
    const FrontRow rows[] = {
        {kGimmickFront::None, true, true, true, false, true, F(0), F(0), 0},
        {kGimmickFront::Net, false, false, false, true, true, F(0), F(1), 50},
        {kGimmickFront::Lock, false, false, true, false, false, F(0), F(0), 50},
        {kGimmickFront::WaffleMaker, false, false, false, false, true, F(3), F(3), 0},
        {kGimmickFront::Decoration4, true, true, true, false, true, F(4), F(4), 0},
        {kGimmickFront::Decoration7, true, true, true, false, true, F(7), F(7), 0},
        {F(8), true, true, true, false, true, F(8), F(8), 0},
        {kGimmickFront::BlockTile1, false, false, false, false, true, F(0), F(0), 0},
        {kGimmickFront::BlockTile2, false, false, false, false, true, F(9), F(9), 0},
        {kGimmickFront::BlockTile4, false, false, false, false, true, F(11), F(11), 0},
        {kGimmickFront::WaffleTile, false, false, false, false, true, F(0), F(0), 0},
    };
    for (const FrontRow& row : rows) {
        engine::RefPtr<StageTileFrontNode> tile(StageTileFrontNode::create({70, 70}));
        tile->setData(StageTileFront{row.type});
        EXPECT_EQ(tile->isExistGimmick(), row.type != 0) << row.type;
        EXPECT_EQ(tile->canFallBall(), row.fall) << row.type;
        EXPECT_EQ(tile->canSwapBall(), row.swap) << row.type;
        EXPECT_EQ(tile->canPutBall(), row.put) << row.type;
        EXPECT_EQ(tile->needPutBallToPrepare(), row.prepare) << row.type;
        EXPECT_EQ(tile->canVanishBall(), row.vanish) << row.type;
        EXPECT_EQ(StageTileFrontNode::getScore(row.type), row.score) << row.type;
        // Returns the kind from before the hit, which getScore() can still be asked about, while
        // getGimmickType() already gives the new one.
        EXPECT_EQ(tile->vanishBallOnTile(), row.type);
        EXPECT_EQ(tile->getGimmickType(), row.afterOwnHit) << row.type;

        engine::RefPtr<StageTileFrontNode> other(StageTileFrontNode::create({70, 70}));
        other->setData(StageTileFront{row.type});
        EXPECT_EQ(other->vanishNeighborBall(), row.type);
        EXPECT_EQ(other->getGimmickType(), row.afterNeighbour) << row.type;
    }
}

TEST(StageTileBackNodeTest, CellKindsAndJellyHits) {
    struct Row {
        int bg, fall;
        bool put, add, fallThrough, dropExit, enter, exit;
    };
    // A cell with bg 0 is a hole: it holds no ball but lets one fall through. Among the others,
    // fall type 1 is the exit for drops and stops falling, 2 is the one type here that adds balls,
    // 3 just stops falling, and 7 and 8 are the two ends of a warp.
    const Row rows[] = {
        {0, 0, false, false, true, false, false, false},
        {1, 0, true, false, true, false, false, false},
        {1, 1, true, false, false, true, false, false},
        {1, 2, true, true, true, false, false, false},
        {1, 3, true, false, false, false, false, false},
        {1, 5, true, false, true, false, false, false},
        {1, 7, true, false, true, false, true, false},
        {1, 8, true, false, true, false, false, true},
    };
    for (const Row& row : rows) {
        engine::RefPtr<StageTileBackNode> tile(StageTileBackNode::create({70, 70}));
        StageTileBack data;
        data.bg = row.bg;
        data.fallType = row.fall;
        tile->setData(data);
        EXPECT_EQ(tile->canPutBall(), row.put) << row.fall;
        EXPECT_EQ(tile->canAddBall(), row.add) << row.fall;
        EXPECT_EQ(tile->canFallBall(), row.fallThrough) << row.fall;
        EXPECT_EQ(tile->canDropBall(), row.dropExit) << row.fall;
        EXPECT_EQ(tile->isWarpEnter(), row.enter) << row.fall;
        EXPECT_EQ(tile->isWarpExit(), row.exit) << row.fall;
        EXPECT_TRUE(tile->canSwapBall());
        // Only bg and fallType were set, so even the warp cells have no partner yet, and -1 says
        // so.
        EXPECT_EQ(tile->getWarpEnterRow(), -1);
        EXPECT_EQ(tile->getWarpExitLine(), -1);
    }

    engine::RefPtr<StageTileBackNode> jelly(StageTileBackNode::create({70, 70}));
    StageTileBack data;
    data.bg = 1;
    data.gimmickBack = kGimmickBack::DoubleJelly;
    jelly->setData(data);
    EXPECT_TRUE(jelly->isJelly());
    // Each hit returns the old kind and takes one layer, from DoubleJelly to Jelly to None. A hit
    // on a cell whose jelly is gone returns None.
    EXPECT_EQ(jelly->vanishBallOnTile(), kGimmickBack::DoubleJelly);
    EXPECT_EQ(jelly->getGimmickBack(), kGimmickBack::Jelly);
    EXPECT_TRUE(jelly->isJelly());
    EXPECT_EQ(jelly->vanishBallOnTile(), kGimmickBack::Jelly);
    EXPECT_FALSE(jelly->isJelly());
    EXPECT_EQ(jelly->vanishBallOnTile(), kGimmickBack::None);
    EXPECT_EQ(StageTileBackNode::getScore(kGimmickBack::DoubleJelly), 50);
    // Both layers are worth the same, so the scores of a double jelly add up to 100 over its two
    // hits.
    EXPECT_EQ(StageTileBackNode::getScore(kGimmickBack::Jelly), 50);
    EXPECT_EQ(StageTileBackNode::getScore(kGimmickBack::None), 0);
}

}  // namespace
