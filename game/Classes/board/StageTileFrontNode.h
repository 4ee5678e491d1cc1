#pragma once

#include <cstdint>

#include "board/BoardTypes.h"
#include "engine/core/Geometry.h"
#include "engine/core/Node.h"
#include "stage/StageTileData.h"

class BoardPicture;

// The layer over a ball on screen: nets, locks, block and waffle tiles, waffle makers,
// decorations, drawn from the rules' tile (model/Tiles).
class StageTileFrontNode : public engine::Node {
public:
    static StageTileFrontNode* create(engine::Size size);
    bool init(engine::Size size);

    // Counts every change of the tile's gimmick (the board's move search follows the count).
    void setChangeCounter(std::uint32_t* counter) { changeCounter_ = counter; }

    void setData(const StageTileFront& data);
    void drawGimmick(kGimmickFront::Type type);
    // The tile as the rules see it.
    const TileFront& model() const { return tile_; }
    kGimmickFront::Type getGimmickType() const { return tile_.gimmickFront; }
    bool isExistGimmick() const { return tile_.isExistGimmick(); }

    bool canFallBall() const { return tile_.canFallBall(); }
    bool canSwapBall() const { return tile_.canSwapBall(); }
    bool canPutBall() const { return tile_.canPutBall(); }
    bool needPutBallToPrepare() const { return tile_.needPutBallToPrepare(); }
    bool canVanishBall() const { return tile_.canVanishBall(); }

    // One hit from the ball under it; the type before the hit.
    kGimmickFront::Type vanishBallOnTile();
    // One hit from a vanishing neighbour; the type before the hit.
    kGimmickFront::Type vanishNeighborBall();
    void doAnimation();
    static int getScore(kGimmickFront::Type type) { return TileFront::score(type); }

private:
    // Counts and draws a change the rules made.
    kGimmickFront::Type changed(kGimmickFront::Type before);

    engine::Size size_;
    TileFront tile_;
    BoardPicture* gimmick_ = nullptr;
    void countChange() {
        if (changeCounter_) ++*changeCounter_;
    }
    std::uint32_t* changeCounter_ = nullptr;
};
