// The fingers of the tutorials: the screen darkens except for the cells of the swap to make or
// the item button to press, and a finger shows what to do.
#include "Scenes/PlayScene.h"

#include "Libs/PluralClippingNode.h"
#include "board/PlayStageNode.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/ui/LayerColor.h"
#include "engine/ui/Sprite.h"
#include "stage/PlayingDataManager.h"

namespace {

constexpr const char* kHolePicture = "images/play_stage/bg_tile/1.png";
constexpr const char* kFingerPicture = "images/tutorial/finger.png";

// Tests one stencil node with a world-space point, so position and scale of the hole both count.
bool insideHole(const engine::Node* hole, engine::Vec2 worldPoint) {
    return hole->hitTest(worldPoint);
}

}  // namespace

namespace {

// The dark cover with its holes (in the scene's space) and the finger; a touch that begins in a
// hole takes the cover away and goes on to whatever lies below.
engine::Node* makeCover(PlayScene* scene, const std::vector<engine::Vec2>& holes, float holeScale,
                        std::function<void()> followed) {
    const engine::Size size = scene->visibleSize();
    auto* cover = engine::Node::create();
    cover->setName(PlayScene::TutorialCoverName);
    auto* clipper = PluralClippingNode::create();
    clipper->setName(PlayScene::BlackClipperName);
    clipper->setInverted(true);
    clipper->setAlphaThreshold(0.05f);
    std::vector<engine::Node*> stencils;
    for (engine::Vec2 centre : holes) {
        auto* stencil = engine::Sprite::create(kHolePicture);
        stencil->setPosition(centre);
        stencil->setScale(holeScale);
        stencils.push_back(stencil);
    }
    clipper->setStencils(stencils);
    clipper->addChild(
        engine::LayerColor::create(engine::Rgba8(0, 0, 0, 170), size.width, size.height));
    cover->addChild(clipper);

    auto* touches = engine::TouchListener::create();
    touches->setSwallowTouches(true);
    auto done = std::make_shared<std::function<void()>>(std::move(followed));
    touches->onBegan = [cover, stencils, done](const engine::Touch& touch) {
        for (engine::Node* stencil : stencils) {
            if (!insideHole(stencil, touch.location())) continue;
            // Not claimed: the board or the button below gets this touch.
            engine::RefPtr<engine::Node> keep(cover);
            cover->removeFromParent();
            std::function<void()> then = std::move(*done);
            *done = nullptr;
            if (then) then();
            return false;
        }
        return true;
    };
    engine::Director::shared().eventDispatcher().addTouchListener(touches, cover);
    return cover;
}

}  // namespace

void PlayScene::showTutorialCellFinger(Cell from, Cell to, std::function<void()> done) {
    if (!stageNode_) {
        if (done) done();
        return;
    }
    PlayingDataManager::getInstance()->setCanHint(false);
    stageNode_->stopHintAnimation();
    const engine::Vec2 first =
        toNodeSpace(stageNode_->toWorldSpace(stageNode_->getBallPosition(from.row, from.column)));
    const engine::Vec2 second =
        toNodeSpace(stageNode_->toWorldSpace(stageNode_->getBallPosition(to.row, to.column)));
    engine::Node* cover = makeCover(this, {first, second}, 1.0f, [done] {
        PlayingDataManager::getInstance()->setCanHint(true);
        if (done) done();
    });
    const engine::Vec2 offset(10, -40);
    auto* finger = engine::Sprite::create(kFingerPicture);
    finger->setName("finger");
    finger->setAnchor({0.3f, 1.0f});
    finger->setPosition(first + offset);
    finger->runAction(engine::RepeatForever::create(engine::Sequence::create(
        {engine::Delay::create(0.4f), engine::MoveTo::create(0.7f, second + offset),
         engine::Delay::create(0.4f), engine::Place::create(first + offset)})));
    cover->addChild(finger);
    addChild(cover, kModalZOrder - 1);
}

void PlayScene::showTutoriarlItemFinger(int slot, std::function<void()> done) {
    engine::Node* button = layoutChild("item_" + std::to_string(slot));
    if (!button) {
        if (done) done();
        return;
    }
    const engine::Vec2 centre = toNodeSpace(button->worldPosition());
    engine::Node* cover = makeCover(this, {centre}, 1.4f, std::move(done));
    auto* finger = engine::Sprite::create(kFingerPicture);
    finger->setName("finger");
    // The item buttons sit at the foot of the screen: the finger points down at the button from
    // above, so none of it falls below the screen.
    finger->setAnchor({0.3f, 1.0f});
    finger->setRotation(180);
    finger->setPosition(centre + engine::Vec2(0, 36));
    finger->runAction(engine::RepeatForever::create(engine::Sequence::create(
        {engine::EaseSineInOut::create(engine::MoveBy::create(0.4f, {0, 12})),
         engine::EaseSineInOut::create(engine::MoveBy::create(0.4f, {0, -12}))})));
    cover->addChild(finger);
    addChild(cover, kModalZOrder - 1);
}
