/*
 * Only holds the parameters of a fade: init refuses a null scene and turns a negative or NaN
 * duration into 0.
 */
#include "engine/core/FadeTransition.h"

#include "engine/core/Scene.h"

namespace engine {

FadeTransition* FadeTransition::create(float duration, Scene* scene, Rgb8 color) {
    return createRef<FadeTransition>(duration, scene, color);
}

bool FadeTransition::init(float duration, Scene* scene, Rgb8 color) {
    if (!scene) return false;
    duration_ = duration > 0.0f ? duration : 0.0f;
    scene_ = scene;
    color_ = color;
    return true;
}

}  // namespace engine
