// The skeleton animations: the five bosses, the fairy, the clear monster, the title and map
// monsters and the all-clear burst. The monsters share one rig (body, face, limbs, toppings)
// dressed differently; each stands on its origin, y up.
#include <array>
#include <cmath>
#include <string>

#include "Generators.h"
#include "MonsterParts.h"
#include "Shapes.h"
#include "SkeletonRig.h"

namespace assetgen {

namespace {

using Key = SkeletonRig::Key;
using NameKey = SkeletonRig::NameKey;

// Where the search paths of the game look for each skeleton.
const std::string kSpine = "editor_res/spine";

// No cream or icing cap.
const Colour kNoIcing{0, 0, 0, 0};

// buildMonster switches on this twice, once for the pictures and once for the slots, so a new
// value needs a case in both.
enum class Topping { None, CreamStrawberry, Cherry, Crown, Leaf, Wafer, Bubbles };

// The tables further down fill this with designated initializers, which must follow the
// declaration order; moving a field breaks them. The look is copied into the paint callbacks, so
// it must stay cheap and safe to copy.
struct Look {
    ShapePath shape;
    double aspect = 1.1;  // body half-width over half-height
    Colour body;
    // An alpha above 0 is the test for icing. It also decides whether the drips get a picture,
    // bones, slots and idle keys.
    Colour icing = kNoIcing;
    bool sprinkles = false;
    // Nearly every size and offset of the rig is a fraction of this, so changing it scales the
    // whole monster.
    double height = 200;  // body picture height, pixels = design units
    Colour iris = Colour::rgb(90, 50, 30);
    Topping topping = Topping::None;
    // Adds the fangs picture in a slot that starts hidden; the bite shows it.
    bool fangs = false;
    bool brows = false;
    // Adds the wing bones and slots, and with them the flapping in addIdle.
    bool wings = false;
    Colour limb;  // arms and feet
};

// Rounds to the nearest even number, so a picture centred on a bone has a whole number of pixels
// on either side. 124.8 is halved to 62.4, rounded to 62 and gives 124; 27.04 gives 28.
int even(double value) {
    return static_cast<int>(std::lround(value / 2)) * 2;
}

// The shared monster: shadow, feet, arms, body with its face, toppings and sparkles.
void buildMonster(SkeletonRig& rig, const Look& look) {
    // The first boss, with height 104 and aspect 1.2, gets w = 124.8, an eye 27.04 high and eyes
    // 24.96 either side of the middle.
    const double h = look.height, w = h * look.aspect;
    const double eyeSize = h * 0.26, eyeGap = w * 0.2;

    rig.part("shadow", even(w * 1.2), even(h * 0.22), monster::paintShadow);
    // Eight pixels more than the body's nominal size: the first boss gets 132 x 112. The look is
    // captured by value because the callback runs later, in rig.write().
    rig.part("body", even(w * 1.0 + 8), even(h + 8), [look](Canvas& canvas) {
        monster::paintBody(canvas, look.shape, look.aspect, look.body, look.icing, look.sprinkles);
    });
    rig.part("eye", even(eyeSize * 0.9), even(eyeSize), monster::paintEyeWhite);
    rig.part("eye_closed", even(eyeSize * 0.9), even(eyeSize * 0.5), monster::paintEyeClosed);
    rig.part("pupil", even(eyeSize * 0.5), even(eyeSize * 0.5),
             [look](Canvas& canvas) { monster::paintPupil(canvas, look.iris); });
    rig.part("cheek", even(h * 0.2), even(h * 0.2), monster::paintCheek);
    rig.part("mouth", even(w * 0.32), even(h * 0.18), monster::paintSmile);
    rig.part("mouth_open", even(w * 0.4), even(h * 0.3), monster::paintMouthOpen);
    rig.part("arm", even(h * 0.3), even(h * 0.13),
             [look](Canvas& canvas) { monster::paintLimb(canvas, look.limb); });
    rig.part("hand", even(h * 0.17), even(h * 0.17),
             [look](Canvas& canvas) { monster::paintHand(canvas, look.limb); });
    rig.part("foot", even(h * 0.3), even(h * 0.17),
             [look](Canvas& canvas) { monster::paintFoot(canvas, look.limb); });
    // The sparkle has a fixed size, so it looks larger beside a small monster.
    rig.part("sparkle", 40, 40,
             [](Canvas& canvas) { monster::paintSparkle(canvas, Colour::rgb(255, 250, 220)); });
    if (look.brows)
        rig.part("brow", even(eyeSize * 0.9), even(eyeSize * 0.35),
                 [look](Canvas& canvas) { monster::paintBrow(canvas, look.body.darker(0.6)); });
    if (look.fangs) rig.part("fangs", even(w * 0.26), even(h * 0.08), monster::paintFangs);
    // The same test guards the drip bones and slots below and the drip keys in addIdle. They must
    // agree, or keys would name bones that do not exist.
    if (look.icing.a > 0)
        rig.part("drip", even(h * 0.1), even(h * 0.14),
                 [look](Canvas& canvas) { monster::paintDrip(canvas, look.icing); });
    if (look.wings) rig.part("wing", even(h * 0.32), even(h * 0.42), monster::paintWing);
    // The pieces on top share the part name "topping" whatever they show, so the slots below can
    // treat several kinds alike. Bubbles have a name of their own because they float inside the
    // body.
    switch (look.topping) {
        case Topping::CreamStrawberry:
            rig.part("cream", even(w * 0.5), even(h * 0.42), [](Canvas& canvas) {
                monster::paintCream(canvas, Colour::rgb(255, 246, 236));
            });
            rig.part("topping", even(h * 0.3), even(h * 0.32), monster::paintStrawberry);
            break;
        case Topping::Cherry:
            rig.part("topping", even(h * 0.26), even(h * 0.34), monster::paintCherry);
            break;
        case Topping::Crown:
            rig.part("topping", even(w * 0.5), even(h * 0.3), monster::paintCrown);
            break;
        case Topping::Leaf:
            rig.part("topping", even(h * 0.3), even(h * 0.3), monster::paintLeaf);
            break;
        case Topping::Wafer:
            rig.part("topping", even(h * 0.2), even(h * 0.36), monster::paintWafer);
            break;
        case Topping::Bubbles:
            rig.part("bubble", even(h * 0.14), even(h * 0.14), monster::paintBubble);
            break;
        case Topping::None:
            break;
    }

    // Bones. The body's origin is at its foot, so squashing keeps it on the ground.
    rig.bone("root", "", 0, 0);
    // The shadow hangs on the root rather than the body, so squashing or lifting the body leaves
    // it on the ground. It has its own scale keys in the animations.
    rig.bone("shadow", "root", 0, h * 0.04);
    rig.bone("body", "root", 0, h * 0.06);
    // Eyes, cheeks and jaw hang on this bone, so moving it shifts the whole expression within the
    // body.
    rig.bone("face", "body", 0, h * 0.5);
    rig.bone("eye_l", "face", -eyeGap, h * 0.05);
    rig.bone("eye_r", "face", eyeGap, h * 0.05);
    // The pupils are children of the eyes and sit slightly below their middle. The idle look-about
    // moves them relative to the eye.
    rig.bone("pupil_l", "eye_l", 0, -eyeSize * 0.06);
    rig.bone("pupil_r", "eye_r", 0, -eyeSize * 0.06);
    rig.bone("cheek_l", "face", -eyeGap * 1.55, -h * 0.1);
    rig.bone("cheek_r", "face", eyeGap * 1.55, -h * 0.1);
    // Holds the mouth and the fangs, so the bite can open both by scaling and moving this one
    // bone.
    rig.bone("jaw", "face", 0, -h * 0.17);
    if (look.brows) {
        // The opposite tilts of 12 degrees make the two brows mirror images.
        rig.bone("brow_l", "eye_l", 0, eyeSize * 0.55, -12);
        rig.bone("brow_r", "eye_r", 0, eyeSize * 0.55, 12);
    }
    // Made for every look, with or without a topping, because addIdle and addBite turn it
    // unconditionally.
    rig.bone("top", "body", 0, h * 0.94);
    // 150 and 30 degrees add up to 180, so the arms mirror each other. The forearm bends of -25
    // and 25 keep that: 125 and 55 again make 180.
    rig.bone("arm_l", "body", -w * 0.42, h * 0.42, 150);
    // A child's x runs along its parent, so the forearm starts 0.22 h down the arm and the hand
    // the same distance down the forearm.
    rig.bone("forearm_l", "arm_l", h * 0.22, 0, -25);
    rig.bone("hand_l", "forearm_l", h * 0.22, 0);
    rig.bone("arm_r", "body", w * 0.42, h * 0.42, 30);
    rig.bone("forearm_r", "arm_r", h * 0.22, 0, 25);
    rig.bone("hand_r", "forearm_r", h * 0.22, 0);
    // The feet are on the root, so breathing does not move them. An animation that lifts the body
    // has to lift them with keys of their own, as addJump does.
    rig.bone("foot_l", "root", -w * 0.22, h * 0.05);
    rig.bone("foot_r", "root", w * 0.22, h * 0.05);
    rig.bone("sparkle_1", "root", -w * 0.55, h * 0.95);
    rig.bone("sparkle_2", "root", w * 0.6, h * 0.7);
    rig.bone("sparkle_3", "root", w * 0.3, h * 1.2);
    // Bones, slots and flap keys of the wings all depend on this flag.
    if (look.wings) {
        // The left wing is the right one mirrored.
        rig.bone("wing_l", "body", -w * 0.38, h * 0.62, 0, -1, 1);
        rig.bone("wing_r", "body", w * 0.38, h * 0.62);
    }
    // addIdle counts to 4 by itself, and the position table in the loop has four entries; the
    // three must change together.
    const int drips = look.icing.a > 0 ? 4 : 0;
    // Drips at odd and even places hang at slightly different heights, 0.56 h and 0.53 h, in turn.
    for (int i = 0; i < drips; ++i) {
        const double slots[] = {-0.42, -0.05, 0.07, 0.4};  // clear of the eyes
        const double x = w * slots[i];
        // Hanging from the dips of the icing's wavy edge.
        rig.bone("drip_" + std::to_string(i + 1), "body", x, h * (0.56 - (i % 2) * 0.03));
    }
    const int bubbles = look.topping == Topping::Bubbles ? 3 : 0;
    // The starting points are -0.28, 0.02 and 0.32 of the width, at heights 0.25, 0.40 and 0.25 of
    // h. addIdle relies on there being three.
    for (int i = 0; i < bubbles; ++i)
        rig.bone("bubble_" + std::to_string(i + 1), "body", w * (-0.28 + i * 0.3),
                 h * (0.25 + (i % 2) * 0.15));

    // Slots, back to front.
    rig.slot("shadow", "shadow", "shadow");
    if (look.wings) {
        // Both wings use the same offset and turn: the left bone's scale of -1 in x flips them
        // along with the picture.
        rig.slot("wing_l", "wing_l", "wing", h * 0.16, h * 0.05, -15);
        rig.slot("wing_r", "wing_r", "wing", h * 0.16, h * 0.05, -15);
    }
    // The left arm comes before the body and so is partly covered by it, while the right arm is
    // added near the end and lies in front.
    rig.slot("arm_l", "arm_l", "arm", h * 0.12, 0);
    // The forearm reuses the arm picture. That picture is 0.3 h long and centred 0.12 h along the
    // bone, so it spans -0.03 h to 0.27 h and overlaps the next joint at 0.22 h, hiding the seam.
    rig.slot("forearm_l", "forearm_l", "arm", h * 0.12, 0);
    rig.slot("hand_l", "hand_l", "hand");
    rig.slot("foot_l", "foot_l", "foot");
    rig.slot("foot_r", "foot_r", "foot");
    // Attachments are placed by their centre, so the body picture is raised by half its height to
    // stand on the bone at its foot.
    rig.slot("body", "body", "body", 0, h * 0.5);
    for (int i = 0; i < bubbles; ++i) {
        const std::string name = "bubble_" + std::to_string(i + 1);
        rig.slot(name, name, "bubble", 0, 0, 0, true);
    }
    for (int i = 0; i < drips; ++i) {
        const std::string name = "drip_" + std::to_string(i + 1);
        // The offset is half the drip's height of 0.14 h, which puts its upper end on the bone.
        // Scaling the bone in y then stretches the drip downwards from the icing.
        rig.slot(name, name, "drip", 0, -h * 0.07);
    }
    rig.slot("cheek_l", "cheek_l", "cheek");
    rig.slot("cheek_r", "cheek_r", "cheek");
    rig.slot("eye_l", "eye_l", "eye");
    // The attachment keys in the animations switch pictures by these part names, so a renamed part
    // must be renamed there as well.
    rig.alternative("eye_l", "eye_closed");
    rig.slot("eye_r", "eye_r", "eye");
    rig.alternative("eye_r", "eye_closed");
    // Pupils are drawn after the eyes and would show on top of a closed lid. That is why the
    // blinks also clear the pupil slots.
    rig.slot("pupil_l", "pupil_l", "pupil");
    rig.slot("pupil_r", "pupil_r", "pupil");
    if (look.brows) {
        rig.slot("brow_l", "brow_l", "brow");
        rig.slot("brow_r", "brow_r", "brow");
    }
    rig.slot("mouth", "jaw", "mouth");
    rig.alternative("mouth", "mouth_open");
    // Added after the mouth so the fangs lie over it, and hidden so that they stay out of sight
    // until the bite's keys name them.
    if (look.fangs) {
        rig.slot("fangs", "jaw", "fangs", 0, h * 0.02);
        rig.hideSlot("fangs");
    }
    switch (look.topping) {
        case Topping::CreamStrawberry:
            // The cream goes in before the strawberry, so the berry sits in front of it.
            rig.slot("cream", "top", "cream", 0, h * 0.1);
            rig.slot("topping", "top", "topping", h * 0.02, h * 0.3, 10);
            break;
        case Topping::Cherry:
        case Topping::Leaf:
        case Topping::Wafer:
            rig.slot("topping", "top", "topping", h * 0.04, h * 0.12, 12);
            break;
        case Topping::Crown:
            rig.slot("topping", "top", "topping", 0, h * 0.1, -6);
            break;
        case Topping::Bubbles:
        case Topping::None:
            break;
    }
    rig.slot("arm_r", "arm_r", "arm", h * 0.12, 0);
    rig.slot("forearm_r", "forearm_r", "arm", h * 0.12, 0);
    rig.slot("hand_r", "hand_r", "hand");
    // The last slots, so the sparkles shine over the rest of the monster. Their additive blending
    // brightens what lies beneath.
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "sparkle_" + std::to_string(i);
        rig.slot(name, name, "sparkle", 0, 0, 0, true);
    }
}

// Builds the two-value keys for move and scale, each point being a time and then x and y. One
// curve is used for the whole list, so a timeline that mixes curves has to build its keys by hand.
std::vector<Key> pair(std::vector<std::pair<double, std::array<double, 2>>> points,
                      const std::string& curve = "ease") {
    std::vector<Key> keys;
    for (const auto& [time, value] : points) keys.push_back({time, {value[0], value[1]}, curve});
    return keys;
}

// The one-value form, for rotation and alpha. The inner braces make a list holding the value, not
// a vector of that length.
std::vector<Key> single(std::vector<std::pair<double, double>> points,
                        const std::string& curve = "ease") {
    std::vector<Key> keys;
    for (const auto& [time, value] : points) keys.push_back({time, {value}, curve});
    return keys;
}

// The idle loop every monster plays: breathing, a bob of the face, swaying arms and topping,
// eyes that look about and blink, twinkling sparkles.
void addIdle(SkeletonRig& rig, const Look& look, double period, bool cheerful) {
    const double h = look.height;
    // addJump uses the same animation name, so a rig gets one or the other; writeMonster chooses.
    auto& idle = rig.animation("animation", period);
    const double half = period / 2;
    // The first and last keys of the body, face and limbs are equal, so the loop closes without a
    // jump. At rest rotation and position are 0 and scale is 1, whatever the bone's setup values.
    // The breath nearly keeps the body's area: 1.045 x 0.955 is about 0.998.
    idle.scale("body", pair({{0, {1, 1}}, {half, {1.045, 0.955}}, {period, {1, 1}}}))
        .scale("shadow", pair({{0, {1, 1}}, {half, {1.06, 1}}, {period, {1, 1}}}))
        .move("face", pair({{0, {0, 0}}, {half, {0, -h * 0.02}}, {period, {0, 0}}}))
        .rotate("arm_l", single({{0, 0}, {half, cheerful ? 40 : -14}, {period, 0}}))
        .rotate("arm_r", single({{0, 0}, {half, cheerful ? -40 : 14}, {period, 0}}))
        .rotate("forearm_l", single({{0, 0}, {half * 0.5, 10}, {half * 1.5, -10}, {period, 0}}))
        .rotate("forearm_r", single({{0, 0}, {half * 0.5, -10}, {half * 1.5, 10}, {period, 0}}))
        .rotate("top", single({{0, 0}, {period * 0.25, 5}, {period * 0.75, -5}, {period, 0}}))
        .move("pupil_l", pair({{0, {0, 0}},
                               {period * 0.3, {0, 0}},
                               {period * 0.38, {4, -1}},
                               {period * 0.6, {4, -1}},
                               {period * 0.68, {-3, 1}},
                               {period * 0.85, {-3, 1}},
                               {period * 0.95, {0, 0}},
                               {period, {0, 0}}}))
        .move("pupil_r", pair({{0, {0, 0}},
                               {period * 0.3, {0, 0}},
                               {period * 0.38, {4, -1}},
                               {period * 0.6, {4, -1}},
                               {period * 0.68, {-3, 1}},
                               {period * 0.85, {-3, 1}},
                               {period * 0.95, {0, 0}},
                               {period, {0, 0}}}));
    // The blink starts at 80% of the period but lasts a fixed 0.12 s: with a period of 2.0 the
    // eyes close at 1.6 and open at 1.72. The period must be above 0.6, or the eyes would open
    // after its end.
    const double blink = period * 0.8;
    for (const char* eye : {"eye_l", "eye_r"})
        idle.attach(eye, {{0, "eye"}, {blink, "eye_closed"}, {blink + 0.12, "eye"}});
    // Clears the pupils for exactly the time the lids are closed; both loops must use the same
    // times.
    for (const char* pupil : {"pupil_l", "pupil_r"})
        idle.attach(pupil, {{0, "pupil"}, {blink, ""}, {blink + 0.12, "pupil"}});
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "sparkle_" + std::to_string(i);
        // The twinkles are spread over the loop: for a period of 2.0 they start at 0, 0.667 and
        // 1.333. The last one ends 0.3 periods later, at 1.933, still before the closing key.
        const double offset = period * (i - 1) / 3.0;
        // The key at offset + 0.001 holds the sparkle dark until its turn, and the small step
        // keeps it apart from the key at 0 when the offset is 0. Alpha is 0 at both ends of the
        // loop, which hides the jump from 90 degrees back to 0.
        idle.alpha(name, single({{0, 0},
                                 {offset + 0.001, 0},
                                 {offset + period * 0.15, 1},
                                 {offset + period * 0.3, 0},
                                 {period, 0}}))
            .scale(name, pair({{0, {0.4, 0.4}},
                               {offset + period * 0.15, {1.1, 1.1}},
                               {offset + period * 0.3, {0.4, 0.4}},
                               {period, {0.4, 0.4}}}))
            .rotate(name, single({{0, 0}, {period, 90}}, "linear"));
    }
    if (look.icing.a > 0) {
        for (int i = 1; i <= 4; ++i) {
            // This is half for odd drips and 0 for even ones, and is used purely as a switch: odd
            // drips start stretched to 1.3 and even ones at 1, so neighbours stretch in turn.
            const double phase = (i % 2) * half;
            idle.scale("drip_" + std::to_string(i), pair({{0, {1, phase > 0 ? 1.3 : 1}},
                                                          {half, {1, phase > 0 ? 1 : 1.3}},
                                                          {period, {1, phase > 0 ? 1.3 : 1}}}));
        }
    }
    if (look.topping == Topping::Bubbles) {
        // Bubbles rise through the jelly one after another and fade at the top.
        for (int i = 1; i <= 3; ++i) {
            const std::string name = "bubble_" + std::to_string(i);
            // For a period of 2.0 the bubbles rise from 0.2 to 1.4, 0.4 to 1.6 and 0.6 to 1.8. The
            // third ends at 0.9 of the period, so the rises fit inside the loop.
            const double start = period * 0.1 * i, end = start + period * 0.6;
            // Later bubbles climb further: 0.23 h, 0.28 h and 0.33 h.
            const double rise = h * (0.18 + i * 0.05);
            // The bubble brightens while it still rests at its start and is dark again when it
            // reaches the top, so its return to the start is not seen.
            idle.move(name, pair({{0, {0, 0}}, {start, {0, 0}}, {end, {3, rise}}}, "linear"))
                .alpha(name, single({{0, 0}, {start, 0.9}, {end - period * 0.1, 0.9}, {end, 0}},
                                    "linear"));
        }
    }
    if (look.wings) {
        std::vector<Key> left, right;
        // Nine keys at eighths of the period make four flaps. Both end keys have even numbers and
        // thus the same angle, which closes the loop, so the count of steps must stay even.
        for (int i = 0; i <= 8; ++i) {
            const double t = period * i / 8;
            left.push_back({t, {i % 2 ? -25.0 : 10.0}});
            right.push_back({t, {i % 2 ? 25.0 : -10.0}});
        }
        idle.rotate("wing_l", left).rotate("wing_r", right);
    }
}

// A boss's bite: it rears up with its jaw wide open and snaps shut on the "bite" frame.
void addBite(SkeletonRig& rig, const Look& look) {
    const double h = look.height;
    // Time 0.3 ties the bite together: the jaw shuts, the mouth picture changes back, the eyes
    // close and the event fires. Move these keys together when changing the timing. The jaw holds
    // open until 0.28, which makes the snap just 0.02 s long.
    auto& bite = rig.animation("bite", 0.7);
    bite.scale("body", pair({{0, {1, 1}},
                             {0.16, {0.94, 1.1}},
                             {0.3, {1.12, 0.88}},
                             {0.45, {0.97, 1.04}},
                             {0.7, {1, 1}}}))
        .move("face",
              pair({{0, {0, 0}}, {0.16, {0, h * 0.05}}, {0.3, {0, -h * 0.03}}, {0.7, {0, 0}}}))
        .scale("jaw",
               pair({{0, {1, 1}}, {0.16, {1.25, 1.35}}, {0.28, {1.25, 1.35}}, {0.3, {1, 1}}}))
        .move("jaw",
              pair({{0, {0, 0}}, {0.16, {0, -h * 0.06}}, {0.28, {0, -h * 0.06}}, {0.3, {0, 0}}}))
        .rotate("arm_l", single({{0, 0}, {0.16, 70}, {0.3, -10}, {0.7, 0}}))
        .rotate("arm_r", single({{0, 0}, {0.16, -70}, {0.3, 10}, {0.7, 0}}))
        .rotate("top", single({{0, 0}, {0.18, -8}, {0.32, 10}, {0.7, 0}}))
        .scale("shadow", pair({{0, {1, 1}}, {0.3, {1.15, 1.1}}, {0.7, {1, 1}}}))
        .attach("mouth", {{0, "mouth"}, {0.06, "mouth_open"}, {0.3, "mouth"}})
        .event(0.3, "bite");
    // The eyes squeeze shut on the snap and reopen at 0.52, before the body settles at 0.7. The
    // pupils below are cleared for the same span.
    for (const char* eye : {"eye_l", "eye_r"})
        bite.attach(eye, {{0, "eye"}, {0.3, "eye_closed"}, {0.52, "eye"}});
    for (const char* pupil : {"pupil_l", "pupil_r"})
        bite.attach(pupil, {{0, "pupil"}, {0.3, ""}, {0.52, "pupil"}})
            .move(pupil, pair({{0, {0, 0}}, {0.12, {0, -4}}, {0.3, {0, 0}}}));
    // Shown together with the open mouth, from 0.06 to 0.3. The test is needed because
    // buildMonster makes the slot just for looks with fangs.
    if (look.fangs) bite.attach("fangs", {{0, ""}, {0.06, "fangs"}, {0.3, ""}});
    // The brows have opposite signs so that they move as mirror images; without the flag their
    // bones do not exist.
    if (look.brows) {
        bite.rotate("brow_l", single({{0, 0}, {0.16, 18}, {0.45, 18}, {0.7, 0}}))
            .rotate("brow_r", single({{0, 0}, {0.16, -18}, {0.45, -18}, {0.7, 0}}));
    }
}

// The clear monster's cheer: a hop with both arms up, eyes shut with joy at the top.
void addJump(SkeletonRig& rig, const Look& look) {
    const double h = look.height;
    auto& jump = rig.animation("animation", 1.0);
    // The body peaks at 0.42, 0.35 h up, which is 52.5 for a height of 150. Before that it
    // crouches at 0.12, and it squashes again at 0.74, just after landing. The feet need their own
    // lift of 0.3 h, and the shadow shrinks to 0.6 at the same moment.
    jump.move("body", pair({{0, {0, 0}},
                            {0.12, {0, -h * 0.02}},
                            {0.42, {0, h * 0.35}},
                            {0.72, {0, 0}},
                            {1.0, {0, 0}}}))
        .scale("body", pair({{0, {1, 1}},
                             {0.12, {1.12, 0.86}},
                             {0.25, {0.92, 1.1}},
                             {0.62, {1, 1}},
                             {0.74, {1.12, 0.88}},
                             {1.0, {1, 1}}}))
        .scale("shadow", pair({{0, {1, 1}}, {0.42, {0.6, 0.6}}, {0.72, {1, 1}}, {1.0, {1, 1}}}))
        .move("foot_l", pair({{0, {0, 0}}, {0.42, {0, h * 0.3}}, {0.72, {0, 0}}}))
        .move("foot_r", pair({{0, {0, 0}}, {0.42, {0, h * 0.3}}, {0.72, {0, 0}}}))
        .rotate("arm_l", single({{0, 0}, {0.3, 80}, {0.55, 60}, {0.8, 0}}))
        .rotate("arm_r", single({{0, 0}, {0.3, -80}, {0.55, -60}, {0.8, 0}}))
        .attach("mouth", {{0, "mouth"}, {0.2, "mouth_open"}, {0.7, "mouth"}});
    // Closed from 0.3 to 0.6, which covers the top of the hop at 0.42.
    for (const char* eye : {"eye_l", "eye_r"})
        jump.attach(eye, {{0, "eye"}, {0.3, "eye_closed"}, {0.6, "eye"}});
    for (const char* pupil : {"pupil_l", "pupil_r"})
        jump.attach(pupil, {{0, "pupil"}, {0.3, ""}, {0.6, "pupil"}});
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "sparkle_" + std::to_string(i);
        // The sparkles peak one after another at 0.38, 0.46 and 0.54, and each is gone 0.3 s
        // later, so the last ends at 0.84, inside the animation's 1.0.
        const double at = 0.3 + i * 0.08;
        jump.alpha(name, single({{0, 0}, {at, 1}, {at + 0.3, 0}}))
            .scale(name, pair({{0, {0.3, 0.3}}, {at, {1.3, 1.3}}, {at + 0.3, {0.3, 0.3}}}));
    }
}

// Builds the rig, adds its animations and writes it; the result is false when one of the rig's
// files could not be written. The boss flag adds both the "bite" event to the skeleton and the
// animation that fires it.
bool writeMonster(AssetWriter& writer, const std::string& name, const std::string& folder,
                  const Look& look, double idlePeriod, bool boss, bool cheerful = false) {
    SkeletonRig rig(name);
    buildMonster(rig, look);
    if (boss) rig.event("bite");
    // The name alone selects the hop here. For this monster idlePeriod and cheerful have no
    // effect.
    if (name == "clear_monster") {
        addJump(rig, look);
    } else {
        addIdle(rig, look, idlePeriod, cheerful);
    }
    if (boss) addBite(rig, look);
    return rig.write(writer, folder);
}

// The fairy of the Fairy item: she flutters in, raises her wand and casts at the "bite" frame
// (the game plays its sound there), scattering stars.
bool writeFairy(AssetWriter& writer) {
    SkeletonRig rig("fairy");
    // The colours are captured by value in the paint callbacks, which run in rig.write() at the
    // end of this function.
    const Colour skin = Colour::rgb(255, 226, 204), dress = Colour::rgb(255, 120, 190);
    const Colour gold = Colour::rgb(255, 196, 60);
    rig.part("wing", 110, 140, monster::paintWing);
    rig.part("dress", 96, 100, [dress](Canvas& canvas) {
        GlossStyle style;
        style.base = dress;
        style.shadow = 0;
        style.outline = 0.06;
        paintGlossyShape(canvas, monster::pudding, 48, 50, 44, style);
        cairo_t* cr = canvas.cr();
        // A white sash with a bow.
        cairo_rectangle(cr, 12, 30, 72, 10);
        setColour(cr, Colour::rgb(255, 250, 250));
        cairo_fill(cr);
        paintTwinkle(cr, 30, 70, 6, kWhite);
        paintTwinkle(cr, 66, 62, 5, kWhite);
    });
    rig.part("head", 92, 92, [skin](Canvas& canvas) {
        GlossStyle style;
        style.base = skin;
        style.shadow = 0;
        style.outline = 0.05;
        style.sparkle = false;
        style.highlight = 0.4;
        paintGlossyShape(canvas, shapes::circle, 46, 46, 42, style);
        cairo_t* cr = canvas.cr();
        for (const double x : {31.0, 61.0}) {
            cairo_save(cr);
            cairo_translate(cr, x, 52);
            // The stretch turns the circle of radius 8 into an oval 16 wide and 20 high. Restoring
            // before the fill is fine, as cairo keeps the path already built, and the highlights
            // after it are then drawn unstretched.
            cairo_scale(cr, 1, 1.25);
            cairo_arc(cr, 0, 0, 8, 0, 2 * M_PI);
            cairo_restore(cr);
            setColour(cr, Colour::rgb(70, 40, 90));
            cairo_fill(cr);
            setColour(cr, kWhite);
            cairo_arc(cr, x - 3, 47, 3.2, 0, 2 * M_PI);
            cairo_fill(cr);
            cairo_arc(cr, x + 3, 57, 1.5, 0, 2 * M_PI);
            cairo_fill(cr);
        }
        paintGlow(cr, 20, 66, 10, Colour::rgb(255, 110, 140, 0.65));
        paintGlow(cr, 72, 66, 10, Colour::rgb(255, 110, 140, 0.65));
        // An open curve that is stroked, not filled: the ends are at y = 68 and the control points
        // pull the middle down into a smile.
        cairo_move_to(cr, 39, 68);
        cairo_curve_to(cr, 43, 75, 49, 75, 53, 68);
        setColour(cr, Colour::rgb(170, 50, 70));
        cairo_set_line_width(cr, 3.5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    });
    rig.part("hair", 124, 86, [gold](Canvas& canvas) {
        GlossStyle style;
        style.base = gold;
        style.shadow = 0;
        style.outline = 0.07;
        style.sparkle = false;
        // Two buns and a fringe that caps the top of the head.
        paintGlossyShape(canvas, shapes::circle, 18, 50, 16, style);
        paintGlossyShape(canvas, shapes::circle, 106, 50, 16, style);
        cairo_t* cr = canvas.cr();
        // Drawn after the two buns, so the cap covers their inner edges. The first curves go over
        // the head from left to right, and the others come back along the fringe.
        cairo_move_to(cr, 16, 70);
        cairo_curve_to(cr, 10, 20, 40, 4, 62, 4);
        cairo_curve_to(cr, 84, 4, 114, 20, 108, 70);
        cairo_curve_to(cr, 96, 52, 84, 40, 74, 44);
        cairo_curve_to(cr, 68, 36, 56, 36, 50, 44);
        cairo_curve_to(cr, 40, 40, 26, 52, 16, 70);
        cairo_close_path(cr);
        // The shine runs from y = 4 to y = 70, the top and the lowest points of the hair outline.
        cairo_pattern_t* shine = cairo_pattern_create_linear(0, 4, 0, 70);
        addStop(shine, 0, gold.lighter(0.5));
        addStop(shine, 1, gold.darker(0.2));
        cairo_set_source(cr, shine);
        // Keeps the path so that the stroke below can outline the same shape. The context holds
        // its own reference to the gradient, so destroying ours straight after is correct.
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(shine);
        setColour(cr, gold.darker(0.55));
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        paintTwinkle(cr, 46, 18, 7, kWhite);
    });
    rig.part("limb", 44, 18, [skin](Canvas& canvas) { monster::paintLimb(canvas, skin); });
    rig.part("wand", 16, 90, [](Canvas& canvas) {
        cairo_t* cr = canvas.cr();
        roundedRectangle(cr, 4, 2, 8, 86, 4);
        // The gradient runs across the stick, from its left edge at x = 4 to its right edge at 12,
        // with the light in the middle to make it look round.
        cairo_pattern_t* stick = cairo_pattern_create_linear(4, 0, 12, 0);
        addStop(stick, 0, Colour::rgb(255, 120, 170));
        addStop(stick, 0.5, kWhite);
        addStop(stick, 1, Colour::rgb(255, 120, 170));
        cairo_set_source(cr, stick);
        cairo_fill(cr);
        cairo_pattern_destroy(stick);
    });
    rig.part("star", 64, 64, [](Canvas& canvas) {
        GlossStyle style;
        style.base = Colour::rgb(255, 220, 40);
        style.shadow = 0;
        style.outline = 0.07;
        paintGlossyShape(canvas, shapes::star, 32, 32, 26, style);
    });
    rig.part("glow", 80, 80,
             [](Canvas& canvas) { monster::paintGlowDot(canvas, Colour::rgb(255, 200, 60, 0.8)); });
    rig.part("sparkle", 40, 40,
             [](Canvas& canvas) { monster::paintSparkle(canvas, Colour::rgb(255, 230, 120)); });
    rig.event("bite");

    // Drawn a little larger than her parts.
    rig.bone("root", "", 0, 0, 0, 1.4, 1.4);
    rig.bone("body", "root", 0, 0);
    // The left wing is the right one mirrored.
    rig.bone("wing_l", "body", -10, 62, 0, -1, 1);
    rig.bone("wing_r", "body", 10, 62, 0);
    rig.bone("head", "body", 0, 108);
    rig.bone("arm_l", "body", -26, 70, 150);
    rig.bone("arm_r", "body", 26, 70, 10);
    // The arm picture is 44 long and centred 20 along its bone, so it ends at 42; the wand at 38
    // therefore sits in the hand.
    rig.bone("wand", "arm_r", 38, 0, -10);
    // The wand picture is 90 high and centred at 40, so it reaches up to 85, and the star at 84
    // sits on its tip. Being a child of the wand, which is a child of the arm, it follows the
    // swing.
    rig.bone("star", "wand", 0, 84);
    rig.bone("glow", "star", 0, 0);
    // Used for the bones, the slots, the keys and the spacing of the burst, so this one number
    // changes them all.
    const int sparkles = 6;
    for (int i = 1; i <= sparkles; ++i) rig.bone("sparkle_" + std::to_string(i), "star", 0, 0);

    rig.slot("wing_l", "wing_l", "wing", 46, 14, -15);
    rig.slot("wing_r", "wing_r", "wing", 46, 14, -15);
    rig.slot("arm_l", "arm_l", "limb", 20, 0);
    rig.slot("dress", "body", "dress", 0, 46);
    rig.slot("head", "head", "head");
    // The hair shares the head's bone and is drawn after it, so it tilts along and covers the top
    // of the face picture.
    rig.slot("hair", "head", "hair", 0, 22);
    rig.slot("arm_r", "arm_r", "limb", 20, 0);
    rig.slot("wand", "wand", "wand", 0, 40);
    rig.slot("glow", "glow", "glow", 0, 0, 0, true);
    rig.slot("star", "star", "star");
    for (int i = 1; i <= sparkles; ++i) {
        const std::string name = "sparkle_" + std::to_string(i);
        rig.slot(name, name, "sparkle", 0, 0, 0, true);
    }

    // The cast time is used for the event, the star's swelling, the glow's peak and the start of
    // the burst, so they stay in step when it changes.
    const double length = 1.6, cast = 0.9;
    auto& play = rig.animation("animation", length);
    std::vector<Key> left, right;
    // 17 keys, 0.1 s apart, make eight flaps. The first and last have even numbers and the same
    // angle, so the wings end where they began.
    for (int i = 0; i <= 16; ++i) {
        const double t = length * i / 16;
        left.push_back({t, {i % 2 ? 25.0 : -10.0}, "linear"});
        right.push_back({t, {i % 2 ? -25.0 : 10.0}, "linear"});
    }
    play.rotate("wing_l", left)
        .rotate("wing_r", right)
        .move("body",
              pair({{0, {0, 0}}, {0.4, {0, 10}}, {0.8, {0, 0}}, {1.2, {0, 10}}, {1.6, {0, 0}}}))
        .rotate("head", single({{0, 0}, {0.5, -8}, {cast, 6}, {1.6, 0}}))
        .rotate("arm_r", single({{0, 0}, {0.6, -50}, {cast, 20}, {1.2, 0}}))
        .rotate("wand", single({{0, 0}, {0.6, 20}, {cast, 35}, {1.2, 0}}))
        .rotate("arm_l", single({{0, 0}, {0.6, 20}, {1.2, 0}}))
        .scale("star",
               pair({{0, {1, 1}}, {cast - 0.05, {1, 1}}, {cast + 0.05, {1.5, 1.5}}, {1.3, {1, 1}}}))
        .rotate("star", single({{0, 0}, {length, 360}}, "linear"))
        .alpha("glow", single({{0, 0.35}, {cast, 0.8}, {1.4, 0.35}}))
        .scale("glow", pair({{0, {0.7, 0.7}}, {cast, {1.25, 1.25}}, {1.4, {0.7, 0.7}}}))
        .event(cast, "bite");
    for (int i = 1; i <= sparkles; ++i) {
        const std::string name = "sparkle_" + std::to_string(i);
        // Six directions 60 degrees apart. The first sparkle ends at x = 55 and y = 95.3 - 30 =
        // 65.3, measured from the star; since its bone hangs on the star, the star's spin and
        // scale bend the path.
        const double angle = i * 2 * M_PI / sparkles;
        // The sparkles are dark and at rest on the star until the cast, flash up within 0.02 s and
        // fade out by 1.5, before the animation ends at 1.6.
        play.alpha(name, single({{0, 0}, {cast, 0}, {cast + 0.02, 1}, {1.5, 0}}, "linear"))
            .move(name, pair({{0, {0, 0}},
                              {cast, {0, 0}},
                              {1.5, {std::cos(angle) * 110, std::sin(angle) * 110 - 30}}},
                             "out"))
            .scale(
                name,
                pair({{0, {0.5, 0.5}}, {cast, {0.5, 0.5}}, {1.1, {1.3, 1.3}}, {1.5, {0.4, 0.4}}}));
    }
    return rig.write(writer, kSpine);
}

// The all-clear of two miracles swapped together: rainbow rays wheel out of a white core, a ring
// races outwards and stars scatter.
bool writeAllErase(AssetWriter& writer) {
    SkeletonRig rig("all_erase");
    const Colour rainbow[] = {Colour::rgb(255, 70, 90),  Colour::rgb(255, 160, 40),
                              Colour::rgb(255, 226, 50), Colour::rgb(80, 210, 90),
                              Colour::rgb(60, 150, 255), Colour::rgb(170, 90, 240)};
    // Six pictures serve twelve rays; the slots below use each of them twice.
    for (int i = 0; i < 6; ++i) {
        rig.part("ray_" + std::to_string(i), 48, 300, [colour = rainbow[i]](Canvas& canvas) {
            cairo_t* cr = canvas.cr();
            const double w = canvas.width(), h = canvas.height();
            // A wedge with its point at the bottom middle, widening to the full width at the top.
            // The curve bulges slightly past the upper edge and is cut off there, where the
            // gradient is already transparent.
            cairo_move_to(cr, w / 2, h);
            cairo_line_to(cr, 0, 0);
            cairo_curve_to(cr, w * 0.3, -h * 0.02, w * 0.7, -h * 0.02, w, 0);
            cairo_close_path(cr);
            cairo_pattern_t* ray = cairo_pattern_create_linear(0, h, 0, 0);
            addStop(ray, 0, colour.lighter(0.6));
            addStop(ray, 0.5, colour.withAlpha(0.8));
            addStop(ray, 1, colour.withAlpha(0));
            cairo_set_source(cr, ray);
            cairo_fill(cr);
            cairo_pattern_destroy(ray);
        });
    }
    rig.part("core", 160, 160, [](Canvas& canvas) {
        monster::paintGlowDot(canvas, Colour::rgb(255, 250, 230, 0.9));
    });
    rig.part("ring", 240, 240, [](Canvas& canvas) {
        cairo_t* cr = canvas.cr();
        // Both end stops are transparent, so the light is strongest halfway between the radii, at
        // 99. Cairo extends the end colours inwards and outwards, which is why painting the whole
        // canvas leaves just a ring.
        cairo_pattern_t* ring = cairo_pattern_create_radial(120, 120, 80, 120, 120, 118);
        addStop(ring, 0, Colour::rgb(255, 255, 255, 0));
        addStop(ring, 0.5, Colour::rgb(255, 250, 220, 0.95));
        addStop(ring, 1, Colour::rgb(255, 200, 255, 0));
        cairo_set_source(cr, ring);
        cairo_paint(cr);
        cairo_pattern_destroy(ring);
    });
    rig.part("star", 56, 56,
             [](Canvas& canvas) { monster::paintSparkle(canvas, Colour::rgb(255, 255, 230)); });

    rig.bone("root", "", 0, 0);
    // The rays hang on two wheels that turn in opposite directions, so they sweep across each
    // other. The second starts 15 degrees further round.
    rig.bone("rays", "root", 0, 0);
    rig.bone("rays_back", "root", 0, 0, 15);
    const int rays = 12, stars = 8;
    // Even rays go on the first wheel at 0, 60, 120 and so on, odd ones on the second at 30, 90
    // and so on plus its own 15: ray 1 starts at 45.
    for (int i = 0; i < rays; ++i)
        rig.bone("ray_" + std::to_string(i), i % 2 ? "rays_back" : "rays", 0, 0, i * 30.0);
    rig.bone("ring", "root", 0, 0);
    rig.bone("core", "root", 0, 0);
    for (int i = 0; i < stars; ++i) rig.bone("star_" + std::to_string(i), "root", 0, 0);
    // Ray i and ray i + 6 share a colour. They are 180 degrees apart on the same wheel, so each
    // colour forms a straight line through the centre. The slot's offset of 150 is half the
    // picture's height of 300, which puts the wedge's point on the bone.
    for (int i = 0; i < rays; ++i) {
        const std::string name = "ray_" + std::to_string(i);
        // A ray's picture points up from its foot at the centre; the rays keep their colours
        // over a bright board, so they blend normally and only the light itself adds.
        rig.slot(name, name, "ray_" + std::to_string(i % 6), 0, 150);
    }
    // Ring, core and stars come after the rays, so their added light lies over them.
    rig.slot("ring", "ring", "ring", 0, 0, 0, true);
    rig.slot("core", "core", "core", 0, 0, 0, true);
    for (int i = 0; i < stars; ++i) {
        const std::string name = "star_" + std::to_string(i);
        rig.slot(name, name, "star", 0, 0, 0, true);
    }

    const double length = 1.8;
    auto& play = rig.animation("animation", length);
    // The wheels turn at different speeds, 200 degrees one way and 140 the other within the 1.8 s.
    // Scaling a wheel scales its six rays at once, which is how they shoot out and collapse.
    play.rotate("rays", single({{0, 0}, {length, 200}}, "linear"))
        .rotate("rays_back", single({{0, 0}, {length, -140}}, "linear"))
        .scale("rays",
               pair({{0, {0.2, 0.2}}, {0.3, {1.2, 1.2}}, {1.4, {1.4, 1.4}}, {length, {1.8, 0.2}}}))
        .scale("rays_back",
               pair({{0, {0.1, 0.1}}, {0.4, {1, 1}}, {1.4, {1.3, 1.3}}, {length, {0.2, 0.2}}}))
        .scale("ring", pair({{0, {0.1, 0.1}}, {0.9, {2.6, 2.6}}}, "out"))
        .scale("core", pair({{0, {0.3, 0.3}},
                             {0.2, {1.6, 1.6}},
                             {0.5, {1.1, 1.1}},
                             {1.2, {1.4, 1.4}},
                             {length, {0.1, 0.1}}}));
    // The fade is keyed on the separate rays because alpha belongs to slots, and the wheels are
    // bones without a slot.
    for (int i = 0; i < rays; ++i)
        play.alpha("ray_" + std::to_string(i),
                   single({{0, 0}, {0.15, 1}, {1.3, 0.9}, {length, 0}}, "linear"));
    // The ring is gone at 0.9, the moment its growth to 2.6 times its size ends.
    play.alpha("ring", single({{0, 1}, {0.9, 0}}, "linear"))
        .alpha("core", single({{0, 1}, {1.3, 0.9}, {length, 0}}));
    for (int i = 0; i < stars; ++i) {
        const std::string name = "star_" + std::to_string(i);
        // Eight directions 45 degrees apart, turned by 0.3 radians, about 17 degrees, so no star
        // flies exactly along an axis.
        const double angle = i * 2 * M_PI / stars + 0.3;
        // Stars leave in three groups, at 0.1, 0.22 and 0.34. The last group ends at 1.24, well
        // within the 1.8 s.
        const double start = 0.1 + (i % 3) * 0.12;
        // Each star brightens in the centre until its start, then travels 260 units in 0.9 s, fast
        // at first because of the "out" curve, while it fades.
        play.move(name, pair({{0, {0, 0}},
                              {start, {0, 0}},
                              {start + 0.9, {std::cos(angle) * 260, std::sin(angle) * 260}}},
                             "out"))
            .alpha(name, single({{0, 0}, {start, 1}, {start + 0.9, 0}}, "linear"))
            .rotate(name, single({{0, 0}, {length, 240}}, "linear"));
    }
    return rig.write(writer, kSpine);
}

}  // namespace

void generateSkeletons(AssetWriter& writer) {
    // Shared by the first boss and the clear monster as their icing.
    const Colour cream = Colour::rgb(255, 246, 236);
    // The bosses, every 25th stage: strawberry cake, blue jelly, chocolate donut, lemon pudding and
    // the grape gummy king. All show fangs and brows when they bite. They are sized to stand in
    // the play scene's gap between the header and the top of the board.
    const Look bosses[5] = {
        {.shape = monster::cake,
         .aspect = 1.2,
         .body = Colour::rgb(255, 170, 190),
         .icing = cream,
         .height = 104,
         .iris = Colour::rgb(120, 50, 40),
         .topping = Topping::CreamStrawberry,
         .fangs = true,
         .brows = true,
         .limb = Colour::rgb(255, 150, 175)},
        {.shape = monster::dome,
         .aspect = 1.15,
         .body = Colour::rgb(80, 160, 255, 0.92),
         .height = 104,
         .iris = Colour::rgb(30, 60, 150),
         .topping = Topping::Bubbles,
         .fangs = true,
         .brows = true,
         .limb = Colour::rgb(70, 140, 240)},
        {.shape = shapes::circle,
         .aspect = 1.0,
         .body = Colour::rgb(150, 90, 50),
         .icing = Colour::rgb(255, 130, 200),
         .sprinkles = true,
         .height = 104,
         .iris = Colour::rgb(80, 40, 20),
         .fangs = true,
         .brows = true,
         .limb = Colour::rgb(130, 75, 40)},
        {.shape = monster::pudding,
         .aspect = 1.05,
         .body = Colour::rgb(255, 215, 90),
         .icing = Colour::rgb(170, 90, 30),
         .height = 104,
         .iris = Colour::rgb(110, 60, 20),
         .topping = Topping::Cherry,
         .fangs = true,
         .brows = true,
         .limb = Colour::rgb(245, 190, 70)},
        {.shape = monster::gumdrop,
         .aspect = 1.1,
         .body = Colour::rgb(160, 80, 220),
         .sprinkles = true,
         .height = 110,
         .iris = Colour::rgb(70, 20, 90),
         .topping = Topping::Crown,
         .fangs = true,
         .brows = true,
         .limb = Colour::rgb(135, 65, 195)},
    };
    // The five share one folder and differ in file name: the first is
    // editor_res/spine/boss_blue/boss_1 with .png, .atlas and .json. The true at the end gives
    // them the bite on top of the idle loop.
    for (int i = 0; i < 5; ++i)
        writeMonster(writer, "boss_" + std::to_string(i + 1), kSpine + "/boss_blue", bosses[i], 2.0,
                     true);

    const Look clear = {.shape = monster::gumdrop,
                        .aspect = 1.05,
                        .body = Colour::rgb(255, 140, 200),
                        .icing = cream,
                        .sprinkles = true,
                        .height = 150,
                        .iris = Colour::rgb(90, 40, 60),
                        .topping = Topping::Cherry,
                        .limb = Colour::rgb(255, 120, 185)};
    // The name makes writeMonster use the hop instead of the idle loop, so the period passed here
    // is not used.
    writeMonster(writer, "clear_monster", kSpine + "/clear_monster", clear, 1.0, false);

    // The title's two: a big cake that waves, and a little winged jelly (the scene bobs it).
    const Look top1 = {.shape = monster::cake,
                       .aspect = 1.2,
                       .body = Colour::rgb(255, 200, 150),
                       .icing = Colour::rgb(255, 120, 170),
                       .sprinkles = true,
                       .height = 190,
                       .iris = Colour::rgb(90, 50, 30),
                       .topping = Topping::CreamStrawberry,
                       .limb = Colour::rgb(240, 170, 120)};
    const Look top2 = {.shape = monster::dome,
                       .aspect = 1.05,
                       .body = Colour::rgb(140, 220, 255, 0.95),
                       .height = 140,
                       .iris = Colour::rgb(20, 70, 140),
                       .topping = Topping::Leaf,
                       .wings = true,
                       .limb = Colour::rgb(110, 200, 245)};
    // The last argument selects the cheerful arms, which swing by 40 degrees in the idle loop
    // instead of 14, and in the opposite direction.
    writeMonster(writer, "top_1_monster", kSpine + "/top_1_monster", top1, 2.4, false, true);
    writeMonster(writer, "top_2_monster", kSpine + "/top_2_monster", top2, 1.6, false);

    // One monster for each area of the map: a cookie, a jelly bean, a marshmallow, a strawberry
    // ice cream with a wafer and a honey-topped grape king with wings.
    const Look maps[5] = {
        {.shape = shapes::circle,
         .aspect = 1.0,
         .body = Colour::rgb(225, 165, 95),
         .icing = Colour::rgb(110, 60, 30),
         .height = 110,
         .iris = Colour::rgb(70, 40, 20),
         .limb = Colour::rgb(200, 140, 80)},
        {.shape = monster::gumdrop,
         .aspect = 1.0,
         .body = Colour::rgb(120, 220, 110),
         .height = 110,
         .iris = Colour::rgb(30, 90, 30),
         .topping = Topping::Leaf,
         .limb = Colour::rgb(95, 190, 90)},
        {.shape = monster::dome,
         .aspect = 1.1,
         .body = Colour::rgb(255, 250, 245),
         .height = 110,
         .iris = Colour::rgb(230, 90, 150),
         .topping = Topping::Cherry,
         .limb = Colour::rgb(255, 215, 225)},
        {.shape = monster::pudding,
         .aspect = 1.0,
         .body = Colour::rgb(255, 175, 210),
         .icing = Colour::rgb(255, 248, 235),
         .sprinkles = true,
         .height = 110,
         .iris = Colour::rgb(90, 40, 70),
         .topping = Topping::Wafer,
         .limb = Colour::rgb(255, 150, 190)},
        {.shape = monster::cake,
         .aspect = 1.1,
         .body = Colour::rgb(120, 90, 200),
         .icing = Colour::rgb(255, 220, 80),
         .height = 110,
         .iris = Colour::rgb(40, 20, 80),
         .topping = Topping::Crown,
         .brows = true,
         .wings = true,
         .limb = Colour::rgb(100, 75, 175)},
    };
    // The idle periods run from 1.6 to 2.4 in steps of 0.2, so the monsters do not breathe in
    // step. The second and fourth get the cheerful arms. Folder and file share a name, for example
    // map_1_monster/map_1_monster.json under the spine folder.
    for (int i = 0; i < 5; ++i) {
        const std::string name = "map_" + std::to_string(i + 1) + "_monster";
        writeMonster(writer, name, kSpine + "/" + name, maps[i], 1.6 + 0.2 * i, false, i % 2 == 1);
    }

    // These two build their rigs themselves, without a Look, and write straight into the spine
    // folder rather than one of their own.
    writeFairy(writer);
    writeAllErase(writer);
}

}  // namespace assetgen
