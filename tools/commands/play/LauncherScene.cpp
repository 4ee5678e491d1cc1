/*
 * Shows a backdrop with a key hint and keeps the stage dialog open on it. Each opening refills the
 * profile first; closing the dialog without playing waits 0.3 seconds and opens it again, so the
 * scene loops until a play replaces it. The first opening waits for the entering transition to
 * finish.
 */
#include "LauncherScene.h"

#include "Scenes/PlayScene.h"
#include "board/BoardTypes.h"
#include "data/UserDataManager.h"
#include "engine/core/Actions.h"
#include "engine/core/RefPtr.h"
#include "engine/core/Scene.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"

namespace stageplay {

namespace {
constexpr int kDesignerItemStock = 9;
}  // namespace

void stockDesignerProfile() {
    UserDataManager* profile = UserDataManager::getInstance();
    profile->setupHeart();
    profile->fullRecoverHasHeart(true);
    // Only raises a count: 3 of an item becomes 9, while 12 stays 12, so repeated calls are
    // harmless to a larger stock.
    for (int item = kItem::Fork; item <= kItem::StartWheel; ++item)
        if (profile->getHasItemCount(item) < kDesignerItemStock)
            profile->setHasItemCount(item, kDesignerItemStock);
}

engine::Scene* LauncherScene::createScene(int stageNo) {
    LauncherScene* launcher = create(stageNo);
    if (!launcher) return nullptr;
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(launcher);
    return scene;
}

LauncherScene* LauncherScene::create(int stageNo) {
    return engine::createRef<LauncherScene>(stageNo);
}

bool LauncherScene::init(int stageNo) {
    if (!BaseScene::init()) return false;
    stageNo_ = stageNo;
    auto* bg = engine::Sprite::create(PlayScene::getBackgroundPicture(stageNo));
    bg->setPosition(visibleSize_.width / 2, visibleSize_.height / 2);
    addChild(bg);
    auto* keys = engine::Label::createWithTTF("A auto   R restart   N / P stage   Esc quit",
                                              "fonts/LuckiestGuy.ttf", 22);
    keys->setTextColor(engine::Rgba8(110, 40, 120, 255));
    // At the top: the stage dialog's friends panel takes the foot of the screen.
    keys->setPosition(visibleSize_.width / 2, visibleSize_.height - 36);
    addChild(keys);
    return true;
}

void LauncherScene::onEnterTransitionFinished() {
    BaseScene::onEnterTransitionFinished();
    // The transition callback can come again if the scene is re-entered; the flag keeps a second
    // dialog from being stacked on the first.
    if (shown_) return;
    shown_ = true;
    showStage();
}

void LauncherScene::showStage() {
    stockDesignerProfile();
    // The dialog's callback and the delayed call both hold this reference, so the scene is still
    // there when either runs.
    engine::RefPtr<LauncherScene> self(this);
    showStageModalLayer(stageNo_, [self] {
        // Closed without playing: it comes back, since there is nothing else here.
        self->runAction(engine::Sequence::create(
            {engine::Delay::create(0.3f), engine::Call::create([self] { self->showStage(); })}));
    });
}

}  // namespace stageplay
