// A scene change that fades the old scene out through a colour and the new one in.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Ref.h"
#include "engine/core/RefPtr.h"

namespace engine {

class Scene;

// Hand it to Director::replaceScene. For the first half of the duration the old scene is shown
// under a curtain that becomes opaque; for the second half the new one, under a curtain that
// clears. At the start the old scene gets onExitTransitionStarted and the new one onEnter; at the
// end the old one gets onExit (and is cleaned up and released) and the new one
// onEnterTransitionFinished. Touches that begin during the fade are ignored.
class FadeTransition : public Ref {
public:
    static FadeTransition* create(float duration, Scene* scene, Rgb8 color = Rgb8::black());
    FadeTransition() = default;
    bool init(float duration, Scene* scene, Rgb8 color);

    float duration() const { return duration_; }
    Scene* scene() const { return scene_.get(); }
    Rgb8 color() const { return color_; }

protected:
    ~FadeTransition() override = default;

private:
    float duration_ = 0.0f;
    RefPtr<Scene> scene_;
    Rgb8 color_;
};

}  // namespace engine
