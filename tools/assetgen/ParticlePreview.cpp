/*
 * Replays finished particle files and draws them on one labelled PNG contact sheet. The sheet
 * function picks the particle entries from the writer, reads each JSON file back from the writer's
 * root and runs a fresh simulation for each of three moments. The simulation keeps its own
 * particle list, random state and emission debt, and the drawing loop reads that list once the run
 * ends. The files and their textures must therefore be on disk before the sheet is made.
 */
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "ContactSheet.h"
#include "Paint.h"

namespace assetgen {

namespace {

// Replays a particle file the way the engine's particle system runs it (fixed 1/60 s frames,
// linear size, spin and colour over each life) so its look can be judged on a sheet.
class Replay {
public:
    // Only a reference is kept, so the document must outlive the replay.
    explicit Replay(const rapidjson::Document& d) : d_(d) {}

    // Positions are relative to the emitter with y upwards. The delta fields are changes per
    // second, and `remaining` is the life left in seconds.
    struct Particle {
        double x, y, vx, vy, radial, tangential, size, sizeDelta, spin, spinDelta, remaining;
        double colour[4], colourDelta[4];
    };

    // The small epsilon stops accumulated rounding from adding a frame: 0.05 s gives exactly 3
    // steps.
    void run(double seconds) {
        const double dt = 1.0 / 60;
        for (double t = 0; t + 1e-9 < seconds; t += dt) step(dt);
    }

    const std::vector<Particle>& particles() const { return particles_; }

private:
    double num(const char* key, double fallback = 0) const {
        auto it = d_.FindMember(key);
        return it != d_.MemberEnd() && it->value.IsNumber() ? it->value.GetDouble() : fallback;
    }
    // Falls back when the key is missing, is not an array or is too short. An element that is
    // present must be a number.
    double at(const char* key, int index, double fallback = 0) const {
        auto it = d_.FindMember(key);
        if (it == d_.MemberEnd() || !it->value.IsArray() || int(it->value.Size()) <= index)
            return fallback;
        return it->value[index].GetDouble();
    }
    // Advances a linear congruential generator, whose unsigned overflow is intended, and maps its
    // top 31 bits to [-1, 1).
    double spread() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return double(state_ >> 33) / double(1ull << 31) * 2 - 1;
    }
    // Emits first, then moves, then removes, so a new particle already moves in the frame it is
    // born.
    void step(double dt) {
        const double life = num("life", 1);
        const int maxParticles = int(num("maxParticles", 50));
        if (emitting_) {
            double rate = num("emissionRate");
            // Without a rate, emission is set to keep about maxParticles alive: 50 particles with
            // a life of 1 s gives 50 per second.
            if (rate <= 0) rate = maxParticles / life;
            // The debt carries fractions of a particle between frames: at 22 per second each frame
            // adds 0.37, so the first one appears in the third frame.
            debt_ += rate * dt;
            while (debt_ >= 1 && int(particles_.size()) < maxParticles) {
                emit();
                debt_ -= 1;
            }
            // A full pool drops its backlog; otherwise freed slots would be refilled in a sudden
            // clump.
            if (int(particles_.size()) >= maxParticles) debt_ = 0;
            elapsed_ += dt;
            // A negative duration never stops the emission.
            if (num("duration", -1) >= 0 && elapsed_ >= num("duration", -1)) emitting_ = false;
        }
        for (Particle& p : particles_) {
            p.remaining -= dt;
            double length = std::hypot(p.x, p.y);
            // Unit vector away from the emitter, left at zero on the emitter itself to avoid
            // dividing by zero.
            double ox = length > 0 ? p.x / length : 0, oy = length > 0 ? p.y / length : 0;
            // The tangential pull is the outward direction turned 90 degrees counter-clockwise.
            double ax = at("gravity", 0) + ox * p.radial - oy * p.tangential;
            double ay = at("gravity", 1) + oy * p.radial + ox * p.tangential;
            p.vx += ax * dt;
            p.vy += ay * dt;
            p.x += p.vx * dt;
            p.y += p.vy * dt;
            p.size = std::max(0.0, p.size + p.sizeDelta * dt);
            p.spin += p.spinDelta * dt;
            for (int c = 0; c < 4; ++c) p.colour[c] += p.colourDelta[c] * dt;
        }
        std::erase_if(particles_, [](const Particle& p) { return p.remaining <= 0; });
    }
    // The order of the spread() calls fixes which random number each property gets, so reordering
    // them changes the picture.
    void emit() {
        Particle p{};
        p.x = at("positionVariance", 0) * spread();
        p.y = at("positionVariance", 1) * spread();
        double angle = (num("angle", 90) + num("angleVariance") * spread()) * M_PI / 180;
        double speed = num("speed", 100) + num("speedVariance") * spread();
        p.vx = std::cos(angle) * speed;
        p.vy = std::sin(angle) * speed;
        p.radial = num("radialAcceleration") + num("radialAccelerationVariance") * spread();
        p.tangential =
            num("tangentialAcceleration") + num("tangentialAccelerationVariance") * spread();
        // The floor keeps the divisions by `remaining` below finite.
        p.remaining = std::max(0.01, num("life", 1) + num("lifeVariance") * spread());
        p.size = std::max(0.0, num("startSize", 20) + num("startSizeVariance") * spread());
        // A negative or missing endSize means the particle keeps its start size.
        double end = num("endSize", -1) < 0
                         ? p.size
                         : std::max(0.0, num("endSize") + num("endSizeVariance") * spread());
        // Change per second that lands on the end value as life runs out: 30 to 10 over 0.5 s is
        // -40 per second.
        p.sizeDelta = (end - p.size) / p.remaining;
        p.spin = num("startSpin") + num("startSpinVariance") * spread();
        p.spinDelta = (num("endSpin") + num("endSpinVariance") * spread() - p.spin) / p.remaining;
        for (int c = 0; c < 4; ++c) {
            p.colour[c] = std::clamp(
                at("startColor", c, 1) + at("startColorVariance", c) * spread(), 0.0, 1.0);
            double target =
                std::clamp(at("endColor", c, 1) + at("endColorVariance", c) * spread(), 0.0, 1.0);
            p.colourDelta[c] = (target - p.colour[c]) / p.remaining;
        }
        particles_.push_back(p);
    }

    const rapidjson::Document& d_;
    std::vector<Particle> particles_;
    // The fixed seed makes each replay of a document identical.
    uint64_t state_ = 0x2545F4914F6CDD1Dull;
    double debt_ = 0, elapsed_ = 0;
    bool emitting_ = true;
};

}  // namespace

// Returns false only when the PNG cannot be written; a file that does not parse just leaves its
// cell empty.
bool writeParticleSheet(const AssetWriter& writer, const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : writer.entries())
        if (entry.kind == "particle") names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    const double times[] = {0.05, 0.25, 0.5};
    const int frame = 160, strip = frame * 3 + 10, columns = 4, rowHeight = frame + 22;
    // Rounds up, so 26 names in 4 columns need 7 rows.
    const int rows = int(names.size() + columns - 1) / columns;
    Canvas sheet(columns * strip, rows * rowHeight);
    cairo_t* cr = sheet.cr();
    setColour(cr, Colour::rgb(40, 28, 60));
    cairo_paint(cr);
    // Each texture is loaded once, shared by the emitters that name it and destroyed after the
    // loop.
    std::map<std::string, cairo_surface_t*> textures;
    for (size_t i = 0; i < names.size(); ++i) {
        std::ifstream in(writer.root() / names[i]);
        std::stringstream text;
        text << in.rdbuf();
        rapidjson::Document document;
        document.Parse(text.str().c_str());
        if (document.HasParseError() || !document.IsObject()) continue;
        const std::string textureName = document["texture"].GetString();
        if (!textures.count(textureName))
            textures[textureName] =
                cairo_image_surface_create_from_png((writer.root() / textureName).c_str());
        cairo_surface_t* texture = textures[textureName];
        const double tw = cairo_image_surface_get_width(texture),
                     th = cairo_image_surface_get_height(texture);
        const bool additive = std::string(document["blend"].GetString()) == "additive";
        const int ox = int(i % columns) * strip, oy = int(i / columns) * rowHeight;
        for (int f = 0; f < 3; ++f) {
            // Starting again from the same seed makes the three frames show successive moments of
            // one run.
            Replay replay(document);
            replay.run(times[f]);
            const double cx = ox + f * frame + frame / 2.0, cy = oy + frame / 2.0;
            cairo_save(cr);
            cairo_rectangle(cr, ox + f * frame + 2, oy + 2, frame - 4, frame - 4);
            cairo_clip(cr);
            setColour(cr, Colour::rgb(70, 52, 96));
            cairo_paint(cr);
            cairo_set_operator(cr, additive ? CAIRO_OPERATOR_ADD : CAIRO_OPERATOR_OVER);
            for (const auto& p : replay.particles()) {
                // A zero scale would put the cairo context into an error state, so empty particles
                // are skipped.
                if (p.size <= 0 || p.colour[3] <= 0) continue;
                cairo_save(cr);
                // Engine y grows upwards; the sheet's grows downwards.
                cairo_translate(cr, cx + p.x, cy - p.y);
                // The angle is negated for the same reason as y.
                cairo_rotate(cr, -p.spin * M_PI / 180);
                // Both axes scale by the texture's width, so `size` is the drawn width and the
                // proportions hold.
                cairo_scale(cr, p.size / tw, p.size / tw);
                cairo_set_source_rgba(cr, p.colour[0], p.colour[1], p.colour[2],
                                      std::clamp(p.colour[3], 0.0, 1.0));
                // The mask uses only the texture's alpha; the colour comes from the particle.
                cairo_mask_surface(cr, texture, -tw / 2, -th / 2);
                cairo_restore(cr);
            }
            cairo_restore(cr);
        }
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 10);
        setColour(cr, kWhite);
        cairo_move_to(cr, ox + 4, oy + frame + 14);
        cairo_show_text(cr, names[i].c_str());
    }
    for (auto& [name, surface] : textures) cairo_surface_destroy(surface);
    cairo_surface_flush(sheet.surface());
    if (cairo_surface_write_to_png(sheet.surface(), path.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "assetgen: %s: cannot write\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace assetgen
