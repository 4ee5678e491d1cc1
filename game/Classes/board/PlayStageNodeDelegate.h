#pragma once

#include <functional>
#include <string>

#include "board/BoardTypes.h"
#include "engine/core/Geometry.h"

// What the board tells the play scene. The scene counts the reports toward the clear conditions
// and answers the judgement when the board has settled.
class PlayStageNodeDelegate {
public:
    virtual ~PlayStageNodeDelegate() = default;

    virtual void didSwapBall_PlayStageNodeDelegate() = 0;
    // Each bonus bomb placed, with the steps still to convert; 0 after the last.
    virtual void drawRestStepFromBonus_PlayStageNodeDelegate(int rest) = 0;
    // The board settled after a move and a move exists; chain is the turn's combo count.
    virtual void endTurn_PlayStageNodeDelegate(int chain) = 0;
    virtual void addScore_PlayStageNodeDelegate(int score) = 0;
    // No move, but a shuffle can help: the scene shows its notice, then calls doShuffle().
    virtual void shuffleBall_PlayStageNodeDelegate() = 0;
    virtual void vanishBall_PlayStageNodeDelegate(kBall::Type type, int count) = 0;
    virtual void vanishJelly_PlayStageNodeDelegate() = 0;
    virtual void vanishBomb_PlayStageNodeDelegate(kBomb::Type type) = 0;
    virtual void vanishMix_PlayStageNodeDelegate(kBomb::Type a, kBomb::Type b) = 0;
    // 0 play on, 1 the stage is failed, 2 the stage is cleared.
    virtual int checkGameStatus_PlayStageNodeDelegate() = 0;
    virtual void cannotMove_PlayStageNodeDelegate() = 0;
    virtual void explodedBakudan_PlayStageNodeDelegate() = 0;
    // The Fairy starts; the scene calls back when its animation is done.
    virtual void useItem_PlayStageNodeDelegate(kItem::Type item,
                                               std::function<void()> callback) = 0;
    virtual void didUsedItem_PlayStageNodeDelegate(kItem::Type item) = 0;
    virtual void didDecrementBakudanCount_PlayStageNodeDelegate(int count) = 0;
    virtual void didBonus_PlayStageNodeDelegate() = 0;
    // A ball left the board: its body picture and its position on the board. Our engine names
    // pictures by file name, so the picture is passed by name rather than as a texture object.
    virtual void flyBallToBoss_PlayStageNodeDelegate(const std::string& picture,
                                                     engine::Vec2 position) = 0;
};
