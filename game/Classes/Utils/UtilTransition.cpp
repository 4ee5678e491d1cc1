/*
 * Hands scenes to the shared director, either as the first one to run or as a faded replacement.
 */
#include "Utils/UtilTransition.h"

#include "engine/core/Director.h"
#include "engine/core/FadeTransition.h"
#include "engine/core/Scene.h"
#include "engine/io/Log.h"

engine::FadeTransition* UtilTransition::getFade(engine::Scene* scene, float duration) {
    return engine::FadeTransition::create(duration, scene);
}

void UtilTransition::fade(engine::Scene* scene, float duration) {
    if (!scene) {
        engine::Log::warning("UtilTransition: no scene to change to");
        return;
    }
    engine::Director& director = engine::Director::shared();
    // With no scene running there is nothing to replace, so the first one starts directly and the
    // duration goes unused.
    if (!director.runningScene()) {
        director.runWithScene(scene);
        return;
    }
    director.replaceScene(getFade(scene, duration));
}
