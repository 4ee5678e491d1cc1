// Particle emitters for the board's effects and their sprite pictures. The files are the
// engine's particle files (JSON, described in docs/formats/particles.md) under the names the
// effects load.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Generators.h"
#include "Shapes.h"

namespace assetgen {

namespace {

// Bounds of a random quantity. json() turns them into a middle value and a half-width, so min must
// not exceed max or the variance comes out negative.
struct Range {
    double min = 0, max = 0;
};
// Channels run from 0 to 1. The same type also holds the ± amounts of startColourVariance, which
// is why that field sets its defaults to zero.
struct Rgba {
    double r = 1, g = 1, b = 1, a = 1;
};

// One particle effect before it is written out; generateParticles sets only the fields that differ
// from these defaults. An emitter works in one of two ways: with burst above 0, json() ignores
// duration, rate and maxParticles, otherwise those three control the emission. Blending is
// additive unless switched off, which the opaque-looking debris, smoke and confetti do.
struct Emitter {
    std::string texture;
    bool additive = true;
    double duration = 0.1;  // seconds of emission; -1 = until stopped
    double rate = 0;        // particles per second while emitting
    int burst = 0;          // particles emitted at once when started
    int maxParticles = 64;  // a burst holds exactly its `burst` particles
    Range life{0.4, 0.8};
    double areaWidth = 0, areaHeight = 0;
    double direction = 90, spread = 180;  // degrees, 0 = right, counter-clockwise
    Range speed{60, 120};
    double gravityX = 0, gravityY = 0;
    Range radialAccel{0, 0};
    Range tangentialAccel{0, 0};
    Range startSize{20, 30};
    Range endSize{0, 0};
    Range startSpin{0, 0};
    Range spinSpeed{0, 0};
    Rgba startColour;
    Rgba startColourVariance{0, 0, 0, 0};
    Rgba endColour{1, 1, 1, 0};
};

std::string real(double value) {
    char text[32];
    // Four significant digits keep the files short: 1/3 becomes 0.3333. Tiny leftovers and
    // negative zero become a plain 0. The value must be finite, since nan and inf are not JSON
    // numbers.
    std::snprintf(text, sizeof text, "%.4g", std::fabs(value) < 1e-9 ? 0.0 : value);
    return text;
}

// The engine's particle reader takes a mean and a variance (±) for every random quantity, and
// emits at a rate; a burst is a rate high enough to emit every particle in the first frame.
std::string json(const Emitter& e) {
    std::ostringstream out;
    bool first = true;
    auto key = [&](const char* name) {
        // The first key opens the object and later ones put a comma before themselves, so no
        // trailing comma can appear. The closing brace is added at the very end.
        out << (first ? "{\n" : ",\n") << "  \"" << name << "\": ";
        first = false;
    };
    auto number = [&](const char* name, double value) {
        key(name);
        out << real(value);
    };
    auto text = [&](const char* name, const std::string& value) {
        key(name);
        // Written without escaping, so the value must not contain quotes or backslashes.
        out << "\"" << value << "\"";
    };
    auto list = [&](const char* name, std::initializer_list<double> values) {
        key(name);
        out << "[";
        const char* separator = "";
        for (double v : values) {
            out << separator << real(v);
            separator = ", ";
        }
        out << "]";
    };
    auto meanAndVariance = [&](const char* name, const char* variance, Range r) {
        // A life of 0.5 to 0.8 becomes 0.65 with variance 0.15. Equal bounds give a variance of 0,
        // which makes the quantity the same for the whole effect.
        number(name, (r.min + r.max) / 2);
        number(variance, (r.max - r.min) / 2);
    };
    const bool burst = e.burst > 0;
    const double life = (e.life.min + e.life.max) / 2;
    text("texture", e.texture);
    text("blend", e.additive ? "additive" : "normal");
    text("positionType", "free");
    number("maxParticles", burst ? e.burst : e.maxParticles);
    // Together with the rate below, this lets a burst slightly overshoot and leaves maxParticles
    // to cut it to the exact number: a burst of 14 is emitted at 840 per second, and 840 * 0.02 =
    // 16.8 covers the 14.
    number("duration", burst ? 0.02 : e.duration);
    number("emissionRate", burst ? e.burst * 60.0 : e.rate);
    meanAndVariance("life", "lifeVariance", e.life);
    number("angle", e.direction);
    // The spread is already a half-width, unlike the Range fields: direction 270 with spread 20
    // covers 250 to 290 degrees, and a spread of 180 is the full circle.
    number("angleVariance", e.spread);
    meanAndVariance("speed", "speedVariance", e.speed);
    list("gravity", {e.gravityX, e.gravityY});
    meanAndVariance("radialAcceleration", "radialAccelerationVariance", e.radialAccel);
    meanAndVariance("tangentialAcceleration", "tangentialAccelerationVariance", e.tangentialAccel);
    // The area is a full width and height around the emitter, so it is halved: a width of 56
    // reaches 28 to either side.
    list("positionVariance", {e.areaWidth / 2, e.areaHeight / 2});
    meanAndVariance("startSize", "startSizeVariance", e.startSize);
    meanAndVariance("endSize", "endSizeVariance", e.endSize);
    // Spin is given as a start and an end angle: the spin speed over a mean life.
    const double spin = (e.startSpin.min + e.startSpin.max) / 2;
    const double spinSpread = (e.startSpin.max - e.startSpin.min) / 2;
    // For the biscuit fragments the mean life is 0.65 and the spin speed runs from -540 to 540, so
    // turn is 0 and turnSpread is 540 * 0.65 = 351. With a start angle of 180 ± 180, the end angle
    // is 180 ± 531. Changing an emitter's life therefore changes its end angles too.
    const double turn = (e.spinSpeed.min + e.spinSpeed.max) / 2 * life;
    const double turnSpread = (e.spinSpeed.max - e.spinSpeed.min) / 2 * life;
    number("startSpin", spin);
    number("startSpinVariance", spinSpread);
    number("endSpin", spin + turn);
    number("endSpinVariance", spinSpread + turnSpread);
    list("startColor", {e.startColour.r, e.startColour.g, e.startColour.b, e.startColour.a});
    list("startColorVariance", {e.startColourVariance.r, e.startColourVariance.g,
                                e.startColourVariance.b, e.startColourVariance.a});
    list("endColor", {e.endColour.r, e.endColour.g, e.endColour.b, e.endColour.a});
    // Emitter has no field for this, so the particles of an effect share one end colour even where
    // their start colours vary.
    list("endColorVariance", {0, 0, 0, 0});
    out << "\n}\n";
    return out.str();
}

// Red, green and blue are given as 0 to 255, but alpha as 0 to 1.
Rgba rgba(int r, int g, int b, double a = 1) {
    return {r / 255.0, g / 255.0, b / 255.0, a};
}

// Each path is used twice, as the name paintTextures writes the picture under and as the texture
// entry of the emitters. Sharing the constant keeps the two in step.
const char* kSpark = "particles/textures/spark.png";
const char* kBubble = "particles/textures/bubble.png";
const char* kGlow = "particles/textures/glow.png";
const char* kRing = "particles/textures/ring.png";
const char* kStar = "particles/textures/star.png";
const char* kShard = "particles/textures/shard.png";
const char* kStrand = "particles/textures/strand.png";
const char* kBlob = "particles/textures/blob.png";
const char* kSmoke = "particles/textures/smoke.png";
const char* kConfetti = "particles/textures/confetti.png";

// The sprites are painted in white and greys only, and the hue is left to the emitters' colours,
// so one picture can serve several effects: kRing is used for a white, a pink and two golden
// rings. Each block has its own Canvas, which is released at the block's end once the picture is
// written.
void paintTextures(AssetWriter& writer) {
    {
        Canvas c(32, 32);
        // The glow fades to nothing right at the picture's border, while the twinkle's tips stop 2
        // pixels short of it.
        paintGlow(c.cr(), 16, 16, 16, kWhite);
        paintTwinkle(c.cr(), 16, 16, 14, kWhite);
        writer.writePicture(kSpark, c);
    }
    {
        Canvas c(32, 32);
        cairo_t* cr = c.cr();
        // The gradient starts at radius 6, and the area inside takes the first stop's 0.15 alpha,
        // so the bubble looks hollow. The 0.8 stop falls at 6 + 0.8 * 8 = 12.4, which squeezes the
        // bright rim into the last 1.6 pixels.
        cairo_pattern_t* body = cairo_pattern_create_radial(16, 16, 6, 16, 16, 14);
        addStop(body, 0, kWhite.withAlpha(0.15));
        addStop(body, 0.8, kWhite.withAlpha(0.55));
        addStop(body, 1, kWhite.withAlpha(0.95));
        cairo_set_source(cr, body);
        cairo_arc(cr, 16, 16, 14, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_pattern_destroy(body);
        setColour(cr, kWhite);
        cairo_arc(cr, 11, 11, 3, 0, 2 * M_PI);
        cairo_fill(cr);
        writer.writePicture(kBubble, c);
    }
    {
        Canvas c(64, 64);
        paintGlow(c.cr(), 32, 32, 32, kWhite);
        writer.writePicture(kGlow, c);
    }
    {
        Canvas c(64, 64);
        cairo_t* cr = c.cr();
        // Inside radius 18 the first stop's zero alpha carries on, which leaves the hole. The ring
        // is brightest at 18 + 0.55 * 13 = 25.15 and fades out on both sides.
        cairo_pattern_t* ring = cairo_pattern_create_radial(32, 32, 18, 32, 32, 31);
        addStop(ring, 0, kWhite.withAlpha(0));
        addStop(ring, 0.55, kWhite);
        addStop(ring, 1, kWhite.withAlpha(0));
        cairo_set_source(cr, ring);
        cairo_arc(cr, 32, 32, 31, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_pattern_destroy(ring);
        writer.writePicture(kRing, c);
    }
    {
        Canvas c(32, 32);
        GlossStyle style;
        style.base = kWhite;
        // A zero shadow skips the blurred layer, and a zero outline strokes with no width, so just
        // the body shading and highlight remain. The highlight keeps its default opacity.
        style.shadow = 0;
        style.outline = 0;
        style.sparkle = false;
        paintGlossyShape(c, shapes::star, 16, 16, 14, style);
        writer.writePicture(kStar, c);
    }
    {
        Canvas c(24, 24);
        cairo_t* cr = c.cr();
        const double points[] = {4, 6, 14, 2, 21, 10, 16, 21, 6, 18};
        // The array holds x, y pairs, so ten numbers make five corners. The path is kept after the
        // fill so that the grey edge follows the same outline.
        roundedPolygon(cr, points, 5, 0.15);
        setColour(cr, kWhite);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 1.5);
        setColour(cr, Colour::rgb(160, 160, 160));
        cairo_stroke(cr);
        writer.writePicture(kShard, c);
    }
    {
        Canvas c(32, 12);
        cairo_t* cr = c.cr();
        // A corner radius of half the height makes both ends fully round.
        roundedRectangle(cr, 1, 3, 30, 6, 3);
        setColour(cr, kWhite);
        cairo_fill(cr);
        writer.writePicture(kStrand, c);
    }
    {
        Canvas c(32, 32);
        GlossStyle style;
        style.base = kWhite.withAlpha(0.9);
        style.shadow = 0;
        // The stroke is 0.04 * 13 * 2 = 1.04 wide, so the drop reaches about 13.5 from the centre
        // and still fits the 16 available.
        style.outline = 0.04;
        paintGlossyShape(c, shapes::drop, 16, 16, 13, style);
        writer.writePicture(kBlob, c);
    }
    {
        Canvas c(64, 64);
        cairo_t* cr = c.cr();
        // Entries are centre x, centre y and radius. The puffs overlap into one cloud, and
        // together they span 8 to 57 across and 12 to 52 down, which keeps soft edges from being
        // cut off by the 64 pixel picture.
        const double lobes[][3] = {
            {32, 34, 18}, {20, 36, 12}, {44, 36, 13}, {26, 24, 12}, {40, 24, 11}};
        for (auto& l : lobes) {
            cairo_pattern_t* puff = cairo_pattern_create_radial(l[0], l[1], 0, l[0], l[1], l[2]);
            addStop(puff, 0, kWhite.withAlpha(0.9));
            addStop(puff, 1, kWhite.withAlpha(0));
            cairo_set_source(cr, puff);
            cairo_arc(cr, l[0], l[1], l[2], 0, 2 * M_PI);
            cairo_fill(cr);
            cairo_pattern_destroy(puff);
        }
        writer.writePicture(kSmoke, c);
    }
    {
        Canvas c(16, 24);
        roundedRectangle(c.cr(), 1, 1, 14, 22, 2);
        setColour(c.cr(), kWhite);
        cairo_fill(c.cr());
        writer.writePicture(kConfetti, c);
    }
}

void write(AssetWriter& writer, const std::string& name, const Emitter& emitter) {
    writer.writeBytes(name, "particle", json(emitter));
}

}  // namespace

void generateParticles(AssetWriter& writer) {
    paintTextures(writer);
    // The index is the colour number in the vanish_ball_bubble file names, so reordering the
    // entries gives the balls the wrong bubbles. The loop further down expects exactly six.
    const Rgba ballColours[] = {rgba(255, 70, 90), rgba(60, 150, 255),  rgba(255, 214, 40),
                                rgba(90, 220, 80), rgba(255, 120, 200), rgba(170, 90, 240)};

    // Warp entrance: violet sparks spiralling down into the portal; exit: cyan sparks rising.
    for (bool enter : {true, false}) {
        const Rgba colour = enter ? rgba(190, 110, 255) : rgba(80, 230, 240);
        const std::string base =
            std::string("particles/warp/") + (enter ? "warp_bottom" : "warp_up");
        Emitter sparks;
        sparks.texture = kSpark;
        sparks.duration = -1;
        // At a mean life of 0.8 about 22 * 0.8 = 17.6 sparks are alive, and even at the longest
        // life of 1.0 there are 22, so the limit of 24 does not interrupt the stream.
        sparks.rate = 22;
        sparks.maxParticles = 24;
        sparks.life = {0.6, 1.0};
        sparks.areaWidth = 56;
        sparks.areaHeight = 6;
        sparks.direction = enter ? 270 : 90;
        sparks.spread = 20;
        sparks.speed = {20, 45};
        // Opposite signs make the two directions curl opposite ways: 60 ± 20 on entering and -30 ±
        // 10 on leaving. The lower bound still comes first in both. The literals need their
        // decimal points, because a non-constant int inside braces is a narrowing conversion to
        // double and would not compile.
        sparks.tangentialAccel = {enter ? 40.0 : -40.0, enter ? 80.0 : -20.0};
        sparks.startSize = {10, 18};
        sparks.endSize = {2, 4};
        sparks.startColour = colour;
        // Same hue with zero alpha, so the sparks fade out without shifting colour.
        sparks.endColour = {colour.r, colour.g, colour.b, 0};
        write(writer, base + "1.plist", sparks);
        Emitter glow;
        glow.texture = kGlow;
        glow.duration = -1;
        // About 3 * 1.2 = 3.6 glows overlap at a time, so the portal keeps a steady shimmer as
        // they replace one another.
        glow.rate = 3;
        glow.maxParticles = 4;
        glow.life = {1.0, 1.4};
        glow.speed = {0, 4};
        glow.startSize = {40, 50};
        glow.endSize = {60, 70};
        glow.startColour = {colour.r, colour.g, colour.b, 0.55};
        glow.endColour = {colour.r, colour.g, colour.b, 0};
        write(writer, base + "2.plist", glow);
    }

    // Fragments of biscuit, chocolate or waffle.
    {
        Emitter shards;
        shards.texture = kShard;
        // Additive blending can only brighten what lies behind, so brown fragments need normal
        // blending to look solid.
        shards.additive = false;
        shards.burst = 14;
        shards.life = {0.5, 0.8};
        shards.areaWidth = 30;
        shards.areaHeight = 30;
        shards.direction = 90;
        shards.spread = 160;
        shards.speed = {160, 300};
        shards.gravityY = -900;
        shards.startSize = {10, 18};
        shards.endSize = {6, 10};
        // A full circle of start angles hides that the fragments share a single picture.
        shards.startSpin = {0, 360};
        shards.spinSpeed = {-540, 540};
        shards.startColour = rgba(200, 130, 70);
        shards.startColourVariance = {0.12, 0.1, 0.08, 0};
        shards.endColour = rgba(150, 90, 50, 0);
        write(writer, "particles/hahen/hahen.plist", shards);
    }

    // Ball vanish: an expanding ring, coloured bubbles and a flash.
    {
        Emitter ring;
        ring.texture = kRing;
        // One particle with fixed life, speed and size makes this ring look the same each time. It
        // grows from 30 to 110 within 0.35 seconds.
        ring.burst = 1;
        ring.life = {0.35, 0.35};
        ring.speed = {0, 0};
        ring.startSize = {30, 30};
        ring.endSize = {110, 110};
        ring.startColour = {1, 1, 1, 0.9};
        ring.endColour = {1, 1, 1, 0};
        write(writer, "particles/vanish_ball_circle.plist", ring);
        for (int colour = 0; colour < 6; ++colour) {
            Emitter bubbles;
            bubbles.texture = kBubble;
            bubbles.burst = 10;
            bubbles.life = {0.4, 0.7};
            bubbles.areaWidth = 20;
            bubbles.areaHeight = 20;
            bubbles.spread = 180;
            bubbles.speed = {80, 200};
            bubbles.gravityY = 120;
            bubbles.startSize = {10, 22};
            bubbles.endSize = {4, 8};
            bubbles.startColour = ballColours[colour];
            bubbles.startColourVariance = {0.08, 0.08, 0.08, 0};
            // Ends in the ball's own colour, so the random tint from the variance fades out
            // together with the alpha.
            bubbles.endColour = {ballColours[colour].r, ballColours[colour].g,
                                 ballColours[colour].b, 0};
            write(writer, "particles/vanish_ball_bubble_" + std::to_string(colour) + ".plist",
                  bubbles);
        }
        Emitter flash;
        flash.texture = kGlow;
        flash.burst = 1;
        // Shorter than the ring and the bubbles, so the flash is gone while they are still moving.
        flash.life = {0.18, 0.18};
        flash.speed = {0, 0};
        flash.startSize = {70, 70};
        flash.endSize = {100, 100};
        flash.startColour = {1, 1, 1, 1};
        flash.endColour = {1, 1, 0.9, 0};
        write(writer, "particles/vanish_ball_flash.plist", flash);
    }

    // Net break: strands flying off and white sparkles.
    {
        Emitter strands;
        strands.texture = kStrand;
        strands.additive = false;
        strands.burst = 10;
        strands.life = {0.45, 0.7};
        strands.areaWidth = 40;
        strands.areaHeight = 40;
        strands.spread = 180;
        strands.speed = {120, 240};
        strands.gravityY = -600;
        strands.startSize = {16, 24};
        strands.endSize = {10, 14};
        strands.startSpin = {0, 360};
        strands.spinSpeed = {-720, 720};
        strands.startColour = rgba(140, 215, 255);
        // Blue starts at its full 1.0, so only red and green vary, which keeps the strands in
        // light blue tones.
        strands.startColourVariance = {0.1, 0.05, 0, 0};
        strands.endColour = rgba(200, 240, 255, 0);
        write(writer, "particles/ami/ami_1.plist", strands);
        Emitter sparkle;
        sparkle.texture = kSpark;
        sparkle.burst = 8;
        sparkle.life = {0.3, 0.5};
        sparkle.areaWidth = 50;
        sparkle.areaHeight = 50;
        sparkle.speed = {10, 40};
        sparkle.startSize = {18, 28};
        sparkle.endSize = {2, 4};
        sparkle.startColour = {1, 1, 1, 1};
        sparkle.endColour = {0.8, 0.95, 1, 0};
        write(writer, "particles/ami/ami_2.plist", sparkle);
    }

    // Jelly break: pink blobs splashing, sparkles and a soft ring.
    {
        Emitter blobs;
        blobs.texture = kBlob;
        blobs.additive = false;
        blobs.burst = 9;
        blobs.life = {0.4, 0.6};
        blobs.areaWidth = 30;
        blobs.areaHeight = 30;
        blobs.speed = {120, 220};
        blobs.gravityY = -700;
        blobs.startSize = {12, 20};
        blobs.endSize = {6, 10};
        // A small tilt keeps the drop's painted highlight near the top. The spin speed stays at
        // its default of zero, so the end angle gets the same 0 ± 30 as the start.
        blobs.startSpin = {-30, 30};
        blobs.startColour = rgba(255, 110, 190, 0.9);
        blobs.startColourVariance = {0, 0.08, 0.08, 0};
        blobs.endColour = rgba(255, 150, 210, 0);
        write(writer, "particles/jelly/jelly_1.plist", blobs);
        Emitter sparkle;
        sparkle.texture = kStar;
        sparkle.burst = 6;
        sparkle.life = {0.35, 0.55};
        sparkle.areaWidth = 50;
        sparkle.areaHeight = 50;
        sparkle.speed = {20, 60};
        sparkle.startSize = {16, 24};
        sparkle.endSize = {4, 6};
        sparkle.spinSpeed = {-180, 180};
        sparkle.startColour = rgba(255, 230, 245);
        sparkle.endColour = rgba(255, 180, 220, 0);
        write(writer, "particles/jelly/jelly_2.plist", sparkle);
        Emitter ring;
        ring.texture = kRing;
        ring.burst = 1;
        ring.life = {0.3, 0.3};
        ring.speed = {0, 0};
        ring.startSize = {40, 40};
        ring.endSize = {100, 100};
        ring.startColour = rgba(255, 140, 200, 0.8);
        ring.endColour = rgba(255, 140, 200, 0);
        write(writer, "particles/jelly/jelly_3.plist", ring);
    }

    // A ball turning into a bomb: golden sparkles drawn in, then a bright ring.
    {
        Emitter gather;
        gather.texture = kStar;
        gather.burst = 12;
        gather.life = {0.35, 0.45};
        gather.areaWidth = 90;
        gather.areaHeight = 90;
        gather.speed = {0, 10};
        // Negative radial acceleration pulls towards the centre. At the mean of 500 a star covers
        // 0.5 * 500 * 0.4 * 0.4 = 40 units in its mean life, close to the 45 that the area reaches
        // along each axis. Life, area and acceleration therefore have to be changed together, or
        // the stars stop short or overshoot.
        gather.radialAccel = {-600, -400};
        gather.startSize = {10, 16};
        gather.endSize = {4, 6};
        gather.spinSpeed = {-360, 360};
        gather.startColour = rgba(255, 236, 140);
        gather.endColour = rgba(255, 200, 60, 0);
        write(writer, "particles/change_bomb/change_bomb_1.plist", gather);
        Emitter ring;
        ring.texture = kRing;
        // Two rings whose life and size are drawn from ranges, so they usually separate into a
        // double edge. Emitter has no start delay, so a pause after the sparkles has to come from
        // when the two files are started.
        ring.burst = 2;
        ring.life = {0.35, 0.45};
        ring.speed = {0, 0};
        ring.startSize = {20, 30};
        ring.endSize = {90, 110};
        ring.startColour = rgba(255, 250, 200, 0.95);
        ring.endColour = rgba(255, 210, 90, 0);
        write(writer, "particles/change_bomb/change_bomb_2.plist", ring);
    }

    // Circle bomb: a shockwave, sparks and smoke.
    {
        Emitter wave;
        wave.texture = kRing;
        wave.burst = 1;
        wave.life = {0.4, 0.4};
        wave.speed = {0, 0};
        wave.startSize = {40, 40};
        wave.endSize = {230, 230};
        wave.startColour = rgba(255, 220, 120, 1);
        wave.endColour = rgba(255, 120, 40, 0);
        write(writer, "particles/circle_bomb/rap1.plist", wave);
        Emitter sparks;
        sparks.texture = kSpark;
        sparks.burst = 24;
        sparks.life = {0.3, 0.55};
        // With no gravity or other acceleration set, a spark flies straight and covers about 300 *
        // 0.425 = 127 units on average.
        sparks.speed = {220, 380};
        sparks.startSize = {14, 24};
        sparks.endSize = {2, 4};
        sparks.startColour = rgba(255, 240, 170);
        sparks.startColourVariance = {0, 0.1, 0.2, 0};
        sparks.endColour = rgba(255, 120, 30, 0);
        write(writer, "particles/circle_bomb/rap2.plist", sparks);
        Emitter smoke;
        smoke.texture = kSmoke;
        smoke.additive = false;
        smoke.burst = 8;
        // Outlives the shockwave's 0.4 seconds, so the cloud is still spreading after the ring has
        // gone.
        smoke.life = {0.5, 0.8};
        smoke.areaWidth = 60;
        smoke.areaHeight = 60;
        smoke.speed = {40, 90};
        smoke.startSize = {40, 60};
        smoke.endSize = {80, 110};
        smoke.startSpin = {0, 360};
        smoke.spinSpeed = {-60, 60};
        smoke.startColour = rgba(255, 250, 245, 0.8);
        smoke.endColour = rgba(230, 220, 240, 0);
        write(writer, "particles/circle_bomb/rap3.plist", smoke);
    }

    // The miracle's beam: a trail of rainbow sparkles while it flies.
    {
        Emitter trail;
        trail.texture = kSpark;
        trail.duration = 1.4;
        // With lives of at most 0.6 seconds no more than about 80 * 0.6 = 48 sparkles are alive,
        // which stays below the limit of 60.
        trail.rate = 80;
        trail.maxParticles = 60;
        trail.life = {0.3, 0.6};
        trail.areaWidth = 12;
        trail.areaHeight = 12;
        trail.speed = {10, 50};
        trail.startSize = {10, 18};
        trail.endSize = {2, 4};
        // Wide colour variance gives every sparkle its own candy colour.
        trail.startColour = {0.6, 0.55, 0.6, 0.85};
        // The amounts are chosen to fit the mean: red and blue range over 0.2 to 1.0 and green
        // over 0.1 to 1.0, so no channel leaves the valid range.
        trail.startColourVariance = {0.4, 0.45, 0.4, 0};
        trail.endColour = {1, 1, 1, 0};
        write(writer, "particles/miracle/colorbomb_2.plist", trail);
    }

    // Around the play: confetti on a clear and the result stars' burst.
    {
        Emitter confetti;
        confetti.texture = kConfetti;
        confetti.additive = false;
        confetti.duration = 2.5;
        // 60 per second for 2.5 seconds makes 150 pieces. The shortest life is also 2.5 seconds,
        // so nearly all of them can be in the air at once, and the limit of 150 has to grow with
        // the rate or the duration. The last pieces are gone after about 2.5 + 3.5 = 6 seconds.
        confetti.rate = 60;
        confetti.maxParticles = 150;
        confetti.life = {2.5, 3.5};
        confetti.areaWidth = 640;
        confetti.areaHeight = 10;
        confetti.direction = 270;
        confetti.spread = 20;
        confetti.speed = {80, 160};
        confetti.gravityY = -60;
        confetti.tangentialAccel = {-30, 30};
        confetti.startSize = {10, 16};
        // Equal to the start range, so the pieces do not shrink away like the sparkles do.
        confetti.endSize = {10, 16};
        confetti.startSpin = {0, 360};
        confetti.spinSpeed = {-400, 400};
        confetti.startColour = {0.6, 0.6, 0.6, 1};
        confetti.startColourVariance = {0.4, 0.4, 0.4, 0};
        // The alpha only drops to 0.8, so the confetti stays visible for its whole life. The
        // colours drift from their random start towards this shared grey.
        confetti.endColour = {0.6, 0.6, 0.6, 0.8};
        write(writer, "particles/congrats/kamifubuki.plist", confetti);
        Emitter stars;
        stars.texture = kStar;
        stars.burst = 16;
        stars.life = {0.5, 0.8};
        stars.speed = {120, 240};
        stars.gravityY = -200;
        stars.startSize = {14, 22};
        stars.endSize = {4, 8};
        // Over the mean life of 0.65 seconds this comes to a turn of up to 360 * 0.65 = 234
        // degrees either way.
        stars.spinSpeed = {-360, 360};
        stars.startColour = rgba(255, 230, 90);
        stars.endColour = rgba(255, 180, 40, 0);
        write(writer, "particles/result/star.plist", stars);
    }
}

}  // namespace assetgen
