// Scene changes: every move from one screen to the next fades through black.
#pragma once

namespace engine {
class FadeTransition;
class Scene;
}  // namespace engine

class UtilTransition {
public:
    // How long every scene change of the game takes.
    static constexpr float DefaultDuration = 0.8f;

    // A fade-through-black transition to the scene.
    static engine::FadeTransition* getFade(engine::Scene* scene, float duration = DefaultDuration);
    // Replaces the running scene with the scene through that fade (or shows it at once when no
    // scene runs yet). A null scene is refused and logged.
    static void fade(engine::Scene* scene, float duration = DefaultDuration);
};
