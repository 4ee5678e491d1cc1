#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/render/DrawContext.h"
#include "engine/render/Texture.h"

namespace engine {

// One emitter's description, read from a particle file (JSON; see docs/formats/particles.md).
// Angles are degrees counter-clockwise from +x, sizes design units, colours 0..1 RGBA.
struct ParticleConfig {
    std::string texture;  // picture of one particle; empty: a soft white dot
    int maxParticles = 50;
    float duration = -1;     // seconds of emission; -1 forever
    float emissionRate = 0;  // per second; 0: maxParticles / life
    float life = 1, lifeVariance = 0;
    float angle = 90, angleVariance = 0;
    float speed = 100, speedVariance = 0;
    Vec2 gravity;
    float radialAcceleration = 0, radialAccelerationVariance = 0;
    float tangentialAcceleration = 0, tangentialAccelerationVariance = 0;
    Vec2 positionVariance;
    float startSize = 20, startSizeVariance = 0;
    float endSize = -1, endSizeVariance = 0;  // -1: keeps the start size
    float startSpin = 0, startSpinVariance = 0;
    float endSpin = 0, endSpinVariance = 0;
    RgbaF startColor{1, 1, 1, 1}, startColorVariance{0, 0, 0, 0};
    RgbaF endColor{1, 1, 1, 0}, endColorVariance{0, 0, 0, 0};
    BlendMode blend = BlendMode::Additive;
    // "free": particles stay where they were emitted when the emitter moves; "relative": they
    // move with it.
    bool freePositions = true;

    // Parses the JSON text; false with the reason (naming the member) on bad input.
    static bool parse(const std::string& json, ParticleConfig* config, std::string* error);
};

// A simple particle emitter. Particles move by speed, gravity and radial/tangential
// acceleration, and blend from start to end size, spin and colour over their life. Chance comes
// from engine::Random, so a seeded run emits the same particles.
class ParticleSystem : public Node {
public:
    using Node::init;
    // Loads the particle file through the search paths. A missing or bad file is logged and
    // gives a system that emits nothing and finishes at once.
    static ParticleSystem* create(const std::string& file);
    static ParticleSystem* createWithConfig(const ParticleConfig& config);
    bool init(const ParticleConfig& config);

    const ParticleConfig& config() const { return config_; }
    // Starts emitting afresh (removes live particles).
    void resetSystem();
    // Stops emitting; live particles run out their life.
    void stopSystem();
    // Emitting or with particles alive.
    bool isActive() const { return emitting_ || !particles_.empty(); }
    bool isEmitting() const { return emitting_; }
    std::size_t particleCount() const { return particles_.size(); }

    // Removes itself from its parent once finished (no emission, no particles left).
    void setAutoRemoveOnFinish(bool remove) { autoRemove_ = remove; }
    // Called once when the system has finished.
    void setOnFinished(std::function<void(ParticleSystem*)> callback) {
        onFinished_ = std::move(callback);
    }

    void update(float dt) override;

protected:
    void draw(DrawContext& context, const DrawState& state) override;

private:
    struct Particle {
        Vec2 position;  // world space when positions are free, node space otherwise
        Vec2 origin;
        Vec2 velocity;
        float radialAcceleration = 0;
        float tangentialAcceleration = 0;
        float size = 0, sizeDelta = 0;
        float spin = 0, spinDelta = 0;
        RgbaF color, colorDelta;
        float remaining = 0;
    };
    void emit();

    ParticleConfig config_;
    TexturePtr texture_;
    std::vector<Particle> particles_;
    float elapsed_ = 0;
    float emitDebt_ = 0;
    bool emitting_ = true;
    bool autoRemove_ = false;
    bool finishedReported_ = false;
    std::function<void(ParticleSystem*)> onFinished_;
};

}  // namespace engine
