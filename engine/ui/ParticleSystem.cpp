/*
 * Reads JSON particle settings and runs an emitter node that spawns, moves and draws textured
 * quads. Parsing turns the text into a config, creation copies that config into the node, and each
 * update then spawns from it, ages what is alive and drops the dead before drawing turns the rest
 * into triangles. The particle list, the emission debt and the emitting flag carry state between
 * frames. A particle gets its random start values and rates of change at birth, so later frames
 * only add rate times dt. With free positions, particles live in world space and are brought back
 * to node space when drawn.
 */
#include "engine/ui/ParticleSystem.h"

#include <rapidjson/document.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/JsonReader.h"
#include "engine/core/Random.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "engine/render/TextureCache.h"

namespace engine {

namespace {

// -1..1 from the platform random source.
float spread() {
    // The remainder runs from 0 to 2000000, so both ends can be reached: 0 gives -1, 500000 gives
    // -0.5 and 2000000 gives 1.
    return static_cast<float>(Random::next32() % 2000001u) / 1000000.0f - 1.0f;
}

// A missing key counts as success and leaves the target alone, so the config's default survives.
// The error text is written only on failure, and the pointer must not be null.
bool readNumber(const rapidjson::Value& object, const char* name, float* out, std::string* error) {
    auto member = object.FindMember(name);
    if (member == object.MemberEnd()) return true;
    if (!member->value.IsNumber()) {
        *error = std::string("\"") + name + "\" must be a number";
        return false;
    }
    *out = member->value.GetFloat();
    return true;
}

bool readVector(const rapidjson::Value& object, const char* name, Vec2* out, std::string* error) {
    auto member = object.FindMember(name);
    if (member == object.MemberEnd()) return true;
    const auto& value = member->value;
    // The size is tested before the elements, because indexing past the end of a rapidjson array
    // is not allowed.
    if (!value.IsArray() || value.Size() != 2 || !value[0].IsNumber() || !value[1].IsNumber()) {
        *error = std::string("\"") + name + "\" must be [x, y]";
        return false;
    }
    *out = {value[0].GetFloat(), value[1].GetFloat()};
    return true;
}

bool readColor(const rapidjson::Value& object, const char* name, RgbaF* out, std::string* error) {
    auto member = object.FindMember(name);
    if (member == object.MemberEnd()) return true;
    const auto& value = member->value;
    if (!value.IsArray() || value.Size() != 4) {
        *error = std::string("\"") + name + "\" must be [r, g, b, a]";
        return false;
    }
    // Collected here first, so a bad fourth entry cannot leave the target colour half changed.
    float parts[4];
    for (rapidjson::SizeType i = 0; i < 4; ++i) {
        if (!value[i].IsNumber()) {
            *error = std::string("\"") + name + "\" must hold numbers";
            return false;
        }
        parts[i] = value[i].GetFloat();
    }
    *out = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}

// A soft round dot, for particle files that name no picture.
TexturePtr defaultDot() {
    // Built on first use and then shared by later callers. If the surface cannot be made, the
    // pointer stays null and the next call tries again.
    static TexturePtr dot;
    if (dot) return dot;
    const int size = 32;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return nullptr;
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Maps pixel centres to -1..1 around the middle: column 0 gives -0.96875 and column 31
            // gives 0.96875. Corners lie further than 1 from the middle, so the clamp makes them
            // fully transparent.
            const float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
            const float falloff = std::clamp(1 - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            // Rows are stepped by pitch, since a surface row may be wider than its pixels.
            std::uint8_t* p = pixels + y * surface->pitch + x * 4;
            // White, so that multiplying by the particle's colour gives that colour unchanged; the
            // shape is in the alpha alone.
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(255 * falloff);
        }
    }
    dot = Texture::fromSurface(surface, "particle-dot");
    return dot;
}

// Clamping first keeps values outside 0..1 from wrapping in the byte. The result is rounded, so
// 0.5 becomes 128.
std::uint8_t toByte(float value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
}

}  // namespace

// Fills a local config and copies it out only after the last check, so a failure leaves the
// caller's config untouched. Keys that are not looked up here are ignored, and the first fault
// found is the one reported.
bool ParticleConfig::parse(const std::string& json, ParticleConfig* config, std::string* error) {
    rapidjson::Document document;
    if (const rapidjson::ParseResult parsed = engine::json::parse(document, json); !parsed) {
        *error = "not JSON: " + engine::json::describe(parsed);
        return false;
    }
    if (!document.IsObject()) {
        *error = "the top level must be an object";
        return false;
    }
    const rapidjson::Value& top = document;
    ParticleConfig parsed;
    if (auto member = top.FindMember("texture"); member != top.MemberEnd()) {
        if (!member->value.IsString()) {
            *error = "\"texture\" must be a string";
            return false;
        }
        parsed.texture = member->value.GetString();
    }
    // Read as a float because the table below holds float pointers; it goes back to an integer
    // after the range check.
    float maxParticles = static_cast<float>(parsed.maxParticles);
    const struct {
        const char* name;
        float* target;
    } numbers[] = {
        {"maxParticles", &maxParticles},
        {"duration", &parsed.duration},
        {"emissionRate", &parsed.emissionRate},
        {"life", &parsed.life},
        {"lifeVariance", &parsed.lifeVariance},
        {"angle", &parsed.angle},
        {"angleVariance", &parsed.angleVariance},
        {"speed", &parsed.speed},
        {"speedVariance", &parsed.speedVariance},
        {"radialAcceleration", &parsed.radialAcceleration},
        {"radialAccelerationVariance", &parsed.radialAccelerationVariance},
        {"tangentialAcceleration", &parsed.tangentialAcceleration},
        {"tangentialAccelerationVariance", &parsed.tangentialAccelerationVariance},
        {"startSize", &parsed.startSize},
        {"startSizeVariance", &parsed.startSizeVariance},
        {"endSize", &parsed.endSize},
        {"endSizeVariance", &parsed.endSizeVariance},
        {"startSpin", &parsed.startSpin},
        {"startSpinVariance", &parsed.startSpinVariance},
        {"endSpin", &parsed.endSpin},
        {"endSpinVariance", &parsed.endSpinVariance},
    };
    for (const auto& number : numbers) {
        if (!readNumber(document, number.name, number.target, error)) return false;
    }
    if (!readVector(document, "gravity", &parsed.gravity, error) ||
        !readVector(document, "positionVariance", &parsed.positionVariance, error) ||
        !readColor(document, "startColor", &parsed.startColor, error) ||
        !readColor(document, "startColorVariance", &parsed.startColorVariance, error) ||
        !readColor(document, "endColor", &parsed.endColor, error) ||
        !readColor(document, "endColorVariance", &parsed.endColorVariance, error)) {
        return false;
    }
    // Checked before the cast, which would be undefined for a float too large for an int. A
    // fraction is cut off, so 1.5 becomes 1.
    if (maxParticles < 1 || maxParticles > 10000) {
        *error = "\"maxParticles\" must be between 1 and 10000";
        return false;
    }
    parsed.maxParticles = static_cast<int>(maxParticles);
    // The default emission rate divides by life, so zero must not get through.
    if (parsed.life <= 0) {
        *error = "\"life\" must be above 0";
        return false;
    }
    if (auto member = top.FindMember("blend"); member != top.MemberEnd()) {
        const std::string blend = member->value.IsString() ? member->value.GetString() : "";
        if (blend == "additive") {
            parsed.blend = BlendMode::Additive;
        } else if (blend == "normal") {
            parsed.blend = BlendMode::Normal;
        } else {
            *error = "\"blend\" must be \"additive\" or \"normal\"";
            return false;
        }
    }
    if (auto member = top.FindMember("positionType"); member != top.MemberEnd()) {
        const std::string type = member->value.IsString() ? member->value.GetString() : "";
        if (type == "free") {
            parsed.freePositions = true;
        } else if (type == "relative") {
            parsed.freePositions = false;
        } else {
            *error = "\"positionType\" must be \"free\" or \"relative\"";
            return false;
        }
    }
    *config = parsed;
    return true;
}

ParticleSystem* ParticleSystem::create(const std::string& file) {
    ParticleConfig config;
    auto text = FileUtils::shared().tryReadText(file);
    // Stands when the read fails, since parse is then skipped; a parse failure overwrites it.
    std::string error = "file not found";
    if (!text || !ParticleConfig::parse(*text, &config, &error)) {
        Log::error("particle file %s: %s", file.c_str(), error.c_str());
        // A bad file gives a node with default settings that does not emit, so callers need no
        // separate path for it.
        ParticleSystem* empty = createWithConfig(ParticleConfig());
        if (empty) empty->emitting_ = false;
        return empty;
    }
    return createWithConfig(config);
}

ParticleSystem* ParticleSystem::createWithConfig(const ParticleConfig& config) {
    return createRef<ParticleSystem>(config);
}

bool ParticleSystem::init(const ParticleConfig& config) {
    if (!Node::init()) return false;
    config_ = config;
    texture_ = config_.texture.empty() ? nullptr : TextureCache::shared().get(config_.texture);
    // Covers both a config without a picture and a lookup that returned nothing.
    if (!texture_) texture_ = defaultDot();
    // Update stops spawning at this same count, so its spawning never has to reallocate the list.
    particles_.reserve(config_.maxParticles);
    scheduleUpdate();
    return true;
}

// Starts over at once: living particles vanish, and clearing the reported flag lets the next
// finish be announced again.
void ParticleSystem::resetSystem() {
    particles_.clear();
    elapsed_ = 0;
    emitDebt_ = 0;
    emitting_ = true;
    finishedReported_ = false;
}

// Stops new births only; particles already alive play out in update.
void ParticleSystem::stopSystem() {
    emitting_ = false;
}

void ParticleSystem::emit() {
    Particle particle;
    const ParticleConfig& c = config_;
    const Vec2 offset(c.positionVariance.x * spread(), c.positionVariance.y * spread());
    // Free particles are kept in world space so they stay put when the emitter moves.
    const Vec2 emitter = c.freePositions ? toWorldSpace(Vec2()) : Vec2();
    particle.origin = emitter;
    particle.position = emitter + offset;
    // Angles are in degrees: 0 points along +x and 90 along +y.
    const float angle = (c.angle + c.angleVariance * spread()) * std::numbers::pi_v<float> / 180;
    const float speed = c.speed + c.speedVariance * spread();
    particle.velocity = Vec2(std::cos(angle), std::sin(angle)) * speed;
    particle.radialAcceleration = c.radialAcceleration + c.radialAccelerationVariance * spread();
    particle.tangentialAcceleration =
        c.tangentialAcceleration + c.tangentialAccelerationVariance * spread();
    // The floor of 0.01 seconds keeps the divisions by life below finite when the variance reaches
    // or exceeds the life itself.
    particle.remaining = std::max(0.01f, c.life + c.lifeVariance * spread());
    const float life = particle.remaining;
    particle.size = std::max(0.0f, c.startSize + c.startSizeVariance * spread());
    // A negative end size means the particle keeps its starting size, which makes the delta 0.
    const float endSize =
        c.endSize < 0 ? particle.size : std::max(0.0f, c.endSize + c.endSizeVariance * spread());
    // Change per second: from 20 to 10 over a life of 2 gives -5.
    particle.sizeDelta = (endSize - particle.size) / life;
    particle.spin = c.startSpin + c.startSpinVariance * spread();
    particle.spinDelta = (c.endSpin + c.endSpinVariance * spread() - particle.spin) / life;
    auto vary = [](const RgbaF& base, const RgbaF& variance) {
        return RgbaF(std::clamp(base.r + variance.r * spread(), 0.0f, 1.0f),
                     std::clamp(base.g + variance.g * spread(), 0.0f, 1.0f),
                     std::clamp(base.b + variance.b * spread(), 0.0f, 1.0f),
                     std::clamp(base.a + variance.a * spread(), 0.0f, 1.0f));
    };
    particle.color = vary(c.startColor, c.startColorVariance);
    // The end colour is clamped before the delta is taken, so the fade runs between two valid
    // colours.
    const RgbaF end = vary(c.endColor, c.endColorVariance);
    particle.colorDelta =
        RgbaF((end.r - particle.color.r) / life, (end.g - particle.color.g) / life,
              (end.b - particle.color.b) / life, (end.a - particle.color.a) / life);
    particles_.push_back(particle);
}

void ParticleSystem::update(float dt) {
    if (emitting_) {
        // Without a set rate, births match deaths at a full system: 100 particles living 2 seconds
        // need 50 a second.
        const float rate =
            config_.emissionRate > 0 ? config_.emissionRate : config_.maxParticles / config_.life;
        // Fractions of a particle carry over between frames. At 50 a second and a dt of 0.016 the
        // debt is 0.8, which emits nothing; the next frame makes it 1.6, which emits one and keeps
        // 0.6.
        emitDebt_ += rate * dt;
        while (emitDebt_ >= 1 && static_cast<int>(particles_.size()) < config_.maxParticles) {
            emit();
            emitDebt_ -= 1;
        }
        // Debt is dropped while full; otherwise it would pile up and burst out as soon as places
        // came free.
        if (static_cast<int>(particles_.size()) >= config_.maxParticles) emitDebt_ = 0;
        elapsed_ += dt;
        // A negative duration emits without end. Zero still lets the first update emit before
        // stopping.
        if (config_.duration >= 0 && elapsed_ >= config_.duration) emitting_ = false;
    }
    // Particles born above take part in this step too, so they age by a full dt in their first
    // frame.
    for (Particle& particle : particles_) {
        particle.remaining -= dt;
        const Vec2 outward = (particle.position - particle.origin).normalized();
        // Outward turned a quarter turn: (1, 0) becomes (0, 1).
        const Vec2 tangent(-outward.y, outward.x);
        const Vec2 acceleration = config_.gravity + outward * particle.radialAcceleration +
                                  tangent * particle.tangentialAcceleration;
        // Velocity changes before position, so this frame's acceleration already counts in the
        // move. From rest, an acceleration of 10 with dt 0.1 gives a velocity of 1 and a move of
        // 0.1.
        particle.velocity += acceleration * dt;
        particle.position += particle.velocity * dt;
        particle.size = std::max(0.0f, particle.size + particle.sizeDelta * dt);
        particle.spin += particle.spinDelta * dt;
        particle.color.r += particle.colorDelta.r * dt;
        particle.color.g += particle.colorDelta.g * dt;
        particle.color.b += particle.colorDelta.b * dt;
        particle.color.a += particle.colorDelta.a * dt;
    }
    // Removal waits until the loop is done and keeps the order of the survivors, so their drawing
    // order does not jump.
    std::erase_if(particles_, [](const Particle& particle) { return particle.remaining <= 0; });
    if (!isActive() && !finishedReported_) {
        // Set before the callback, so that a callback calling resetSystem can clear it again and
        // get another report later.
        finishedReported_ = true;
        retain();  // the callback or the removal may drop the last reference
        if (onFinished_) onFinished_(this);
        // The parent is looked up after the callback, which may already have removed the node.
        if (autoRemove_ && parent()) removeFromParent();
        release();
    }
}

void ParticleSystem::draw(DrawContext& context, const DrawState& state) {
    if (particles_.empty() || !texture_) return;
    std::vector<DrawContext::Vertex> vertices;
    std::vector<int> indices;
    vertices.reserve(particles_.size() * 4);
    indices.reserve(particles_.size() * 6);
    // The triangles are submitted with the node's transform, so free particles first get its
    // inverse and the two cancel out.
    const Transform2D worldToNode = state.transform.inverted();
    for (const Particle& particle : particles_) {
        const Vec2 centre =
            config_.freePositions ? worldToNode.apply(particle.position) : particle.position;
        const float half = particle.size / 2;
        // The minus sign makes a positive spin turn from +y towards +x.
        const float radians = -particle.spin * std::numbers::pi_v<float> / 180;
        // Half the size is folded into the sine and cosine, so one step both rotates and scales a
        // corner. With size 10 and no spin, corner (1, 1) lands at (5, 5).
        const float cosine = std::cos(radians) * half, sine = std::sin(radians) * half;
        // The particle colour is multiplied by the node's inherited colour, and alpha by its
        // opacity: 255 with a node value of 128 gives 128.
        const Rgba8 color(
            static_cast<std::uint8_t>(toByte(particle.color.r) * state.color.r / 255),
            static_cast<std::uint8_t>(toByte(particle.color.g) * state.color.g / 255),
            static_cast<std::uint8_t>(toByte(particle.color.b) * state.color.b / 255),
            static_cast<std::uint8_t>(toByte(particle.color.a) * state.opacity / 255));
        // Taken before the four corners are added. The second particle has base 4 and uses
        // triangles 4, 5, 6 and 4, 6, 7.
        const int base = static_cast<int>(vertices.size());
        const Vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        // The vertical texture coordinate runs against y: the corners at y -1 take 1 and those at
        // y 1 take 0.
        const Vec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (int i = 0; i < 4; ++i) {
            const Vec2 offset(corners[i].x * cosine - corners[i].y * sine,
                              corners[i].x * sine + corners[i].y * cosine);
            vertices.push_back({centre + offset, color, uvs[i]});
        }
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    // All particles share one texture and blend mode, so a single call draws them.
    context.drawTriangles(texture_.get(), vertices, indices, state.transform, config_.blend);
}

}  // namespace engine
