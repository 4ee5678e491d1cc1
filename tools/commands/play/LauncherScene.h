// The designers' stand-in for the world map: a quiet backdrop on which the stage dialog of the
// stage being tried opens, and to which every "back to the map" of the play scene returns.
#pragma once

#include "Scenes/BaseScene.h"

namespace engine {
class Scene;
}

namespace stageplay {

class LauncherScene : public BaseScene {
public:
    static engine::Scene* createScene(int stageNo);
    static LauncherScene* create(int stageNo);
    bool init(int stageNo);
    using BaseScene::init;
    void onEnterTransitionFinished() override;

    // Opens the stage dialog (again).
    void showStage();

private:
    int stageNo_ = 0;
    bool shown_ = false;
};

// Gives the throw-away profile what trying a stage needs: full lives and a stock of every item.
void stockDesignerProfile();

}  // namespace stageplay
