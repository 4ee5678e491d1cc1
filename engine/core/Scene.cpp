/*
 * Builds a root node sized to the Director's visible area, with a zero anchor so its position is
 * its lower-left corner.
 */
#include "engine/core/Scene.h"

#include "engine/core/Director.h"

namespace engine {

Scene* Scene::create() {
    return createRef<Scene>();
}

bool Scene::init() {
    if (!Node::init()) return false;
    Director& director = Director::shared();
    setContentSize(director.visibleSize());
    setAnchor({0.0f, 0.0f});
    setPosition(director.visibleOrigin());
    return true;
}

}  // namespace engine
