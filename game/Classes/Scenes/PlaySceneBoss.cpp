// The boss of every 25th stage, the balls that fly into its mouth, and the fairy of the Fairy
// item. Both are for show: neither changes the rules.
#include <cmath>
#include <cstdio>

#include "Libs/SoundManager.h"
#include "Scenes/PlayScene.h"
#include "board/PlayStageNode.h"
#include "engine/core/Actions.h"
#include "engine/core/RefPtr.h"
#include "engine/io/Log.h"
#include "engine/ui/SkeletonAnimation.h"
#include "engine/ui/Sprite.h"

namespace {

// At this speed a ball 400 points from the mouth flies for half a second.
constexpr float kFlySpeed = 800.0f;  // points per second
// Orders the arm among the children of its own holder, not among those of the scene.
constexpr int kArmZOrder = 660;

// The format must take exactly one int: "boss_%d.json" with 3 gives "boss_3.json". Text beyond 95
// characters is cut rather than written past the buffer.
std::string numbered(const char* format, int number) {
    char text[96];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

void playBite() {
    SoundManager::getInstance()->playSoundEffect(SoundPath::Bite);
}

// Its "bite" events are heard.
void listenForBites(engine::SkeletonAnimation* skeleton) {
    skeleton->setEventListener([](int, const engine::SkeletonEvent& event) {
        if (event.name == "bite") playBite();
    });
}

}  // namespace

// Each container and each arm holder may be absent from the layout, and what belongs to it is then
// left out while the play goes on. flyBallToBoss_PlayStageNodeDelegate checks boss_ again before
// using it.
void PlayScene::setUpBoss() {
    const int bossNo = getBossNo(stageNo_);
    if (engine::Node* container = layoutChild("container_boss")) {
        auto* boss = engine::SkeletonAnimation::createWithFile(
            numbered("boss_%d.json", bossNo), numbered("boss_%d.atlas", bossNo), 1);
        if (boss) {
            boss->setName("boss");
            boss->setPosition(0, -150);
            // Blends the end of a bite into the idle loop over 0.2 seconds, so the mouth does not
            // snap back.
            boss->setMix("bite", "animation", 0.2f);
            // The idle loop has track 0 to itself; bites are played on track 1, above it.
            boss->setAnimation(0, "animation", true);
            listenForBites(boss);
            container->addChild(boss);
            boss_ = boss;
        } else {
            engine::Log::error("PlayScene: the boss of stage %d cannot be shown", stageNo_);
        }
    }
    if (engine::Node* arms = layoutChild("container_boss_arm")) {
        for (const char* side : {"left", "right"}) {
            engine::Node* holder = arms->childByName(side);
            if (!holder) continue;
            auto* arm = engine::Sprite::create(numbered("images/monster/boss/arm_%d.png", bossNo));
            arm->setName("arm");
            // Both sides share one picture, mirrored here for the right.
            if (std::string(side) == "right") arm->setFlippedX(true);
            holder->addChild(arm, kArmZOrder);
        }
    }
}

void PlayScene::flyBallToBoss_PlayStageNodeDelegate(const std::string& picture,
                                                    engine::Vec2 position) {
    engine::Node* container = layoutChild("container_boss");
    auto* boss = dynamic_cast<engine::SkeletonAnimation*>(boss_);
    // The cast gives null for a null boss_ as well as for a node of another type, so one test
    // covers both and the ball is simply not shown.
    if (!boss || !container || !stageNode_) return;
    auto* ball = engine::Sprite::create(picture);
    const engine::Vec2 start = stageNode_->toWorldSpace(position);
    const engine::Vec2 target = container->worldPosition();
    // The start comes from the board's space and the target from the container's, so both go
    // through world space before they become scene positions.
    ball->setPosition(toNodeSpace(start));
    addChild(ball, kModalZOrder - 2);
    const engine::Vec2 way = target - start;
    // The time follows from the distance: a way of (240, 320) is 400 points long and takes 400 /
    // 800 = 0.5 seconds. Near and far balls thus fly equally fast.
    const float duration = std::sqrt(way.x * way.x + way.y * way.y) / kFlySpeed;
    // The callback holds its own reference, so the boss outlives the flight even if it is taken
    // off the scene meanwhile.
    engine::RefPtr<engine::SkeletonAnimation> eater(boss);
    ball->runAction(engine::Sequence::create(
        {engine::ScaleTo::create(0.1f, 0.7f), engine::ScaleTo::create(0.1f, 0.5f),
         engine::Spawn::create({engine::MoveTo::create(duration, toNodeSpace(target)),
                                engine::ScaleTo::create(duration, 0.5f)}),
         engine::Call::create([eater] {
             // A ball that lands during an earlier bite starts the bite afresh, since setting an
             // animation replaces what track 1 plays. The loop is queued behind it.
             eater->setAnimation(1, "bite", false);
             eater->addAnimation(1, "animation", true);
             playBite();
         }),
         engine::RemoveSelf::create()}));
}

void PlayScene::showFairy(std::function<void()> done) {
    engine::Node* arms = layoutChild("container_boss_arm");
    auto* fairy = engine::SkeletonAnimation::createWithFile("fairy.json", "fairy.atlas", 1);
    if (!fairy) {
        // The item still works without its show.
        engine::Log::error("PlayScene: the fairy cannot be shown");
        if (done) done();
        return;
    }
    fairy->setOpacity(0);
    // She starts 250 points below the centre, rises 100 while fading in and rests at 150 below,
    // then rises another 100 while fading out.
    fairy->setPosition(visibleSize_.width / 2, visibleSize_.height / 2 - 250);
    fairy->setAnimation(0, "animation", true);
    listenForBites(fairy);
    // Puts her just above the boss's arms where the layout has them, otherwise below the dialogs.
    addChild(fairy, arms ? arms->zOrder() + 1 : kModalZOrder - 2);
    // Keeps the scene alive until the sequence is let go, because the callback may use it.
    engine::RefPtr<PlayScene> self(this);
    fairy->runAction(
        engine::Sequence::create({engine::Spawn::create({engine::FadeIn::create(0.2f),
                                                         engine::MoveBy::create(0.2f, {0, 100})}),
                                  engine::Delay::create(1.0f),
                                  engine::Spawn::create({engine::FadeOut::create(0.2f),
                                                         engine::MoveBy::create(0.2f, {0, 100})}),
                                  engine::Call::create([self, done] {
                                      if (done) done();
                                  }),
                                  engine::RemoveSelf::create()}));
}
