// The boss of every 25th stage, the balls that fly into its mouth, and the fairy of the Fairy
// item. Both are for show: neither changes the rules.
#include <cmath>
#include <cstdio>

#include "Libs/SoundManager.h"
#include "Scenes/PlayScene.h"
#include "board/PlayStageNode.h"
#include "engine/core/Actions.h"
#include "engine/core/RefPtr.h"
#include "engine/ui/Sprite.h"

namespace {

constexpr float kFlySpeed = 800.0f;  // points per second
constexpr int kArmZOrder = 660;

std::string numbered(const char* format, int number) {
    char text[96];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

// The boss at rest: a slow breath.
engine::Action* breathing() {
    return engine::RepeatForever::create(engine::Sequence::create(
        {engine::EaseSineInOut::create(engine::ScaleTo::create(0.8f, 1.03f, 0.97f)),
         engine::EaseSineInOut::create(engine::ScaleTo::create(0.8f, 1.0f, 1.0f))}));
}

}  // namespace

void PlayScene::setUpBoss() {
    const int bossNo = getBossNo(stageNo_);
    engine::Node* container = layoutChild("container_boss");
    if (container) {
        auto* boss = engine::Sprite::create(numbered("images/monster/boss/boss_%d.png", bossNo));
        boss->setName("boss");
        boss->setAnchor({0.5f, 0.0f});
        boss->setPosition(0, -150);
        boss->runAction(breathing());
        container->addChild(boss);
        boss_ = boss;
    }
    if (engine::Node* arms = layoutChild("container_boss_arm")) {
        for (const char* side : {"left", "right"}) {
            engine::Node* holder = arms->childByName(side);
            if (!holder) continue;
            auto* arm = engine::Sprite::create(numbered("images/monster/boss/arm_%d.png", bossNo));
            arm->setName("arm");
            if (std::string(side) == "right") arm->setFlippedX(true);
            holder->addChild(arm, kArmZOrder);
        }
    }
}

void PlayScene::flyBallToBoss_PlayStageNodeDelegate(const std::string& picture,
                                                    engine::Vec2 position) {
    engine::Node* container = layoutChild("container_boss");
    if (!boss_ || !container || !stageNode_) return;
    auto* ball = engine::Sprite::create(picture);
    const engine::Vec2 start = stageNode_->toWorldSpace(position);
    const engine::Vec2 target = container->worldPosition();
    ball->setPosition(toNodeSpace(start));
    addChild(ball, kModalZOrder - 2);
    const engine::Vec2 way = target - start;
    const float duration = std::sqrt(way.x * way.x + way.y * way.y) / kFlySpeed;
    engine::RefPtr<engine::Node> boss(boss_);
    ball->runAction(engine::Sequence::create(
        {engine::ScaleTo::create(0.1f, 0.7f), engine::ScaleTo::create(0.1f, 0.5f),
         engine::Spawn::create({engine::MoveTo::create(duration, toNodeSpace(target)),
                                engine::ScaleTo::create(duration, 0.5f)}),
         engine::Call::create([boss] {
             // A bite: the mouth snaps once, then the boss breathes again.
             boss->stopAllActions();
             boss->setScale(1.0f);
             boss->runAction(engine::Sequence::create(
                 {engine::ScaleTo::create(0.08f, 1.12f, 0.9f), engine::ScaleTo::create(0.12f, 1.0f),
                  engine::Call::create([boss] { boss->runAction(breathing()); })}));
             SoundManager::getInstance()->playSoundEffect(SoundPath::Bite);
         }),
         engine::RemoveSelf::create()}));
}

void PlayScene::showFairy(std::function<void()> done) {
    engine::Node* arms = layoutChild("container_boss_arm");
    auto* fairy = engine::Sprite::create("images/monster/fairy.png");
    fairy->setOpacity(0);
    fairy->setPosition(visibleSize_.width / 2, visibleSize_.height / 2 - 250);
    addChild(fairy, arms ? arms->zOrder() + 1 : kModalZOrder - 2);
    fairy->runAction(engine::RepeatForever::create(engine::Sequence::create(
        {engine::RotateTo::create(0.3f, -6.0f), engine::RotateTo::create(0.3f, 6.0f)})));
    engine::RefPtr<PlayScene> self(this);
    fairy->runAction(engine::Sequence::create(
        {engine::Spawn::create({engine::FadeIn::create(0.2f), engine::MoveBy::create(0.2f, {0, 100})}),
         engine::Call::create([] { SoundManager::getInstance()->playSoundEffect(SoundPath::Bite); }),
         engine::Delay::create(1.0f),
         engine::Spawn::create(
             {engine::FadeOut::create(0.2f), engine::MoveBy::create(0.2f, {0, 100})}),
         engine::Call::create([self, done] {
             if (done) done();
         }),
         engine::RemoveSelf::create()}));
}
