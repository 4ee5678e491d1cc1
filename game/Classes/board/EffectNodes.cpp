/*
 * Builds the board's short-lived effects from pictures, particles, a smoke puff and sounds. The
 * break, bomb change, circle and line effects schedule their own removal in init(), so they need
 * no further call. The miracle, swap, fork and decoration effects only build their children there
 * and stay until move() or play() runs the sequence that ends in RemoveSelf. Callbacks are called
 * just before that removal, while the node still stands. Times are written into the action
 * sequences, so a changed step also changes when the board hears back.
 */
#include "board/EffectNodes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "board/BoardArt.h"
#include "board/BoardPicture.h"
#include "board/BoardSound.h"
#include "engine/core/Actions.h"
#include "engine/core/Ref.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/Sprite.h"

namespace {
// Indexed by the colour's enum value, so the order must follow kBall::Type from Red = 0 to Purple
// = 5. Check a type with isColor() before using it as an index.
const char* const kColorFolder[kBall::ColorCount] = {"red",   "blue", "yellow",
                                                     "green", "pink", "purple"};
constexpr double kPi = 3.14159265358979323846;
constexpr float kSmokeFrameSeconds = 0.05f;

// The smoke puff several breaks share: five frames, 0.05 s each, then it is gone.
const std::vector<std::string>& smokeFrames() {
    // Built on the first call and then shared by every puff, so the returned reference stays
    // valid.
    static const std::vector<std::string> frames = [] {
        std::vector<std::string> names;
        for (int index = 0; index <= 4; ++index) {
            names.push_back("images/effect/kemuri/" + std::to_string(index) + ".png");
        }
        return names;
    }();
    return frames;
}

// The longest a particle system below the root can still show anything: its emission and then
// the longest life of a particle; 0 when there is none. Systems that emit forever do not count.
float particlesEnd(const engine::Node* root) {
    float end = 0.0f;
    // The whole tree is searched, because a layout or picture may hold its particle systems
    // several levels down.
    for (const engine::Node* child : root->children()) {
        if (const auto* system = dynamic_cast<const engine::ParticleSystem*>(child)) {
            const engine::ParticleConfig& config = system->config();
            // A negative duration marks a system that emits forever; counting it would give no
            // useful end.
            if (config.duration >= 0.0f) {
                // The last particle may be born at the very end of the emission and live the
                // longest life: a duration of 0.2 s, a life of 0.5 s and a variance of 0.1 s end
                // at 0.8 s.
                end = std::max(end, config.duration + config.life + config.lifeVariance);
            }
        }
        end = std::max(end, particlesEnd(child));
    }
    return end;
}

// Every node of the name below the root, for layouts that repeat a child name in each half.
void collectNamed(engine::Node* root, const std::string& name, std::vector<engine::Node*>& out) {
    // A match is added before its own children are searched, so the result keeps the tree's order.
    // EffectLineNode relies on it to tell the first half from the second.
    for (engine::Node* child : root->children()) {
        if (child->name() == name) out.push_back(child);
        collectNamed(child, name, out);
    }
}
}  // namespace

bool BoardEffectNode::init() {
    if (!Node::init()) return false;
    // Fades run on the effect node itself; the cascade carries them to its pictures.
    setCascadeOpacity(true);
    return true;
}

void BoardEffectNode::removeAfter(float seconds) {
    runAction(
        engine::Sequence::create({engine::Delay::create(seconds), engine::RemoveSelf::create()}));
}

void BoardEffectNode::removeAfterParticles(float unshownSeconds) {
    // Looks at the children present now, so it has to be called after the last addPicture() or
    // addSmoke().
    float end = particlesEnd(this);
    // With no finite particle system the caller's time decides alone, even if there is smoke. The
    // 0.6 s the effects pass is longer than the puff's 0.25 s.
    if (end <= 0.0f) {
        end = unshownSeconds;
    } else if (hasSmoke_) {
        // Five frames of 0.05 s make 0.25 s, so very short particles cannot take the node away
        // under a running puff.
        end = std::max(end, static_cast<float>(smokeFrames().size()) * kSmokeFrameSeconds);
    }
    removeAfter(end);
}

engine::Node* BoardEffectNode::addPicture(const char* picture) {
    auto* node = BoardPicture::create(picture);
    addChild(node);
    return node;
}

engine::Node* BoardEffectNode::addSmoke() {
    const std::vector<std::string>& frames = smokeFrames();
    auto* smoke = BoardPicture::create(frames.front());
    addChild(smoke);
    // Remembered for removeAfterParticles(), which cannot see the puff by looking for particle
    // systems.
    hasSmoke_ = true;
    smoke->runAction(engine::Sequence::create(
        {engine::AnimateFrames::create(frames, kSmokeFrameSeconds), engine::RemoveSelf::create()}));
    return smoke;
}

EffectBallBreakNode* EffectBallBreakNode::create(kBall::Type type) {
    return engine::createRef<EffectBallBreakNode>(type);
}

bool EffectBallBreakNode::init(kBall::Type type) {
    if (!BoardEffectNode::init()) return false;
    // Chocolate goes like a block, with smoke and debris, and has no colour for a bubble.
    if (type == kBall::WallChoco) {
        addSmoke();
        addPicture("particles/hahen/hahen.plist");
    } else {
        // A bomb bursts in its own colour: BakudanGreen is 10, 10 - 7 gives Green = 3, and the
        // bubble file is number 3.
        const kBall::Type colour = kBall::Util::convertNormalBallIfBakudan(type);
        addPicture("particles/vanish_ball_circle.plist");
        // Types without a colour keep the circle and the flash but get no bubble, since the file
        // is chosen by colour number.
        if (kBall::Util::isColor(colour)) {
            addPicture(("particles/vanish_ball_bubble_" + std::to_string(static_cast<int>(colour)) +
                        ".plist")
                           .c_str());
        }
        addPicture("particles/vanish_ball_flash.plist");
    }
    // A fixed second, not measured from the particles as in the other breaks.
    removeAfter(Duration);
    return true;
}

EffectBlockBreakNode* EffectBlockBreakNode::create(bool lastLayer) {
    return engine::createRef<EffectBlockBreakNode>(lastLayer);
}

bool EffectBlockBreakNode::init(bool) {
    if (!BoardEffectNode::init()) return false;
    addSmoke();
    addPicture("particles/hahen/hahen.plist");
    BoardSound::playEffect("sound/vanish_gimmick.mp3");
    // Comes last in init() so that the smoke and the debris are both counted.
    removeAfterParticles(Duration);
    return true;
}

EffectWaffleBreakNode* EffectWaffleBreakNode::create() {
    return engine::createRef<EffectWaffleBreakNode>();
}

bool EffectWaffleBreakNode::init() {
    if (!BoardEffectNode::init()) return false;
    addSmoke();
    addPicture("particles/hahen/hahen.plist");
    BoardSound::playEffect("sound/vanish_gimmick.mp3");
    removeAfterParticles(Duration);
    return true;
}

EffectAmiBreakNode* EffectAmiBreakNode::create() {
    return engine::createRef<EffectAmiBreakNode>();
}

bool EffectAmiBreakNode::init() {
    if (!BoardEffectNode::init()) return false;
    addSmoke();
    addPicture("particles/ami/ami_1.plist");
    addPicture("particles/ami/ami_2.plist");
    BoardSound::playEffect("sound/vanish_gimmick.mp3");
    removeAfterParticles(Duration);
    return true;
}

EffectJellyBreakNode* EffectJellyBreakNode::create() {
    return engine::createRef<EffectJellyBreakNode>();
}

bool EffectJellyBreakNode::init() {
    if (!BoardEffectNode::init()) return false;
    addPicture("particles/jelly/jelly_1.plist");
    addPicture("particles/jelly/jelly_2.plist");
    addPicture("particles/jelly/jelly_3.plist");
    // There is no smoke here, so the particles alone set the time on screen.
    removeAfterParticles(Duration);
    return true;
}

EffectChangeBombNode* EffectChangeBombNode::create() {
    return engine::createRef<EffectChangeBombNode>();
}

bool EffectChangeBombNode::init() {
    if (!BoardEffectNode::init()) return false;
    addPicture("particles/change_bomb/change_bomb_1.plist");
    addPicture("particles/change_bomb/change_bomb_2.plist");
    BoardSound::playEffect("sound/change_bomb.mp3");
    removeAfterParticles(Duration);
    return true;
}

EffectCircleNode* EffectCircleNode::create() {
    return engine::createRef<EffectCircleNode>();
}

bool EffectCircleNode::init() {
    if (!BoardEffectNode::init()) return false;
    addPicture("particles/circle_bomb/rap1.plist");
    addPicture("particles/circle_bomb/rap2.plist");
    addPicture("particles/circle_bomb/rap3.plist");
    BoardSound::playEffect("sound/effect_circle.mp3");
    removeAfterParticles(Duration);
    return true;
}

EffectLineNode* EffectLineNode::create(kAlign::Type align, kBall::Type type) {
    return engine::createRef<EffectLineNode>(align, type);
}

bool EffectLineNode::init(kAlign::Type align, kBall::Type type) {
    if (!BoardEffectNode::init()) return false;
    // A bomb draws the line in the colour it carries; a type without a colour falls back to red.
    const kBall::Type colour = kBall::Util::convertNormalBallIfBakudan(type);
    const std::string picture = std::string("images/ball/") +
                                (kBall::Util::isColor(colour) ? kColorFolder[colour] : "red") +
                                "/effect_line.png";
    // The layout has two halves, each with its "image"; without the layout (headless) two bare
    // pictures stand in for them so the effect keeps its shape and timing.
    engine::Node* layout = BoardArt::makeLayout("nodes/EffectLineNode");
    std::vector<engine::Node*> halves;
    if (layout) {
        std::vector<engine::Node*> images;
        collectNamed(layout, "image", images);
        for (engine::Node* image : images) {
            // Only a sprite takes a texture; a node of another kind keeps its looks but can still
            // mark a half.
            if (auto* sprite = dynamic_cast<engine::Sprite*>(image)) sprite->setTexture(picture);
            // What flies is the image's parent, so that everything in the half moves along. An
            // image directly below the layout is left out, because moving its parent would move
            // both halves.
            if (image->parent() != layout) halves.push_back(image->parent());
        }
    } else {
        // Here the bare images are the halves themselves, so they go into the list directly and
        // not through their parents.
        layout = BoardPicture::create("nodes/EffectLineNode");
        for (int half = 0; half < 2; ++half) {
            auto* image = BoardPicture::create(picture);
            image->setName("image");
            layout->addChild(image);
            halves.push_back(image);
        }
    }
    addChild(layout);
    // A quarter turn of the layout also turns the moves of its children, so the same sideways
    // flights below serve both directions.
    if (align == kAlign::Vertical) layout->setRotation(90.0f);
    // The two halves fly apart along the line.
    if (halves.size() >= 2) {
        // A layout with fewer than two halves does not fly; it still fades and goes with the
        // sequence below.
        halves[0]->runAction(
            engine::EaseSineIn::create(engine::MoveBy::create(0.3f, {500.0f, 0.0f})));
        halves[1]->runAction(
            engine::EaseSineIn::create(engine::MoveBy::create(0.45f, {-640.0f, 0.0f})));
    }
    // The fade waits for the slower half, which flies for 0.45 s; with the 0.3 s fade this makes
    // the 0.75 s of Duration.
    runAction(engine::Sequence::create({engine::Delay::create(0.45f), engine::FadeOut::create(0.3f),
                                        engine::RemoveSelf::create()}));
    BoardSound::playEffect("sound/effect_line.mp3");
    return true;
}

EffectMiracleNode* EffectMiracleNode::create() {
    return engine::createRef<EffectMiracleNode>();
}

bool EffectMiracleNode::init() {
    if (!BoardEffectNode::init()) return false;
    // Either way no removal is scheduled here: the node stays on the board until move() is called.
    if (engine::Node* layout = BoardArt::makeLayout("nodes/EffectMiracleNode")) {
        addChild(layout);
        return true;
    }
    // Without the layout the same effect is put together from nested nodes, with the ball inside
    // "contents".
    auto* layout = BoardPicture::create("nodes/EffectMiracleNode");
    addChild(layout);
    auto* contents = BoardPicture::create("");
    contents->setName("contents");
    layout->addChild(contents);
    auto* ball = BoardPicture::create("images/ball/bomb_miracle.png");
    ball->setName("ball");
    contents->addChild(ball);
    return true;
}

void EffectMiracleNode::move(engine::Vec2 target, std::function<void()> callback) {
    // The target is in the coordinates of this node's parent, like position(), because MoveTo
    // below goes to the same point.
    const engine::Vec2 offset = target - position();
    // With x given before y the angle is measured from straight up towards the right: an offset of
    // (0, 100) gives 0 degrees and (100, 0) gives 90.
    setRotation(static_cast<float>(std::atan2(offset.x, offset.y) * 180.0 / kPi));
    // The trail starts once it is stretched; it lingers on the ball it reached, flaring and fading
    // while the ball goes.
    runAction(engine::Sequence::create(
        {engine::ScaleTo::create(0.2f, 1.0f, 1.5f),
         engine::Call::create([this] { addPicture("particles/miracle/colorbomb_2.plist"); }),
         engine::MoveTo::create(0.2f, target),
         engine::Spawn::create(
             {engine::Delay::create(1.2f),
              engine::Sequence::create(
                  {engine::ScaleTo::create(0.15f, 1.4f, 1.4f), engine::FadeOut::create(0.45f)})}),
         engine::Call::create([callback] {
             // Reached 1.6 s after move(), which is Duration: 0.2 s of stretching, 0.2 s of flight
             // and 1.2 s in the Spawn, whose delay outlasts the 0.6 s of flare and fade. An empty
             // callback is skipped.
             if (callback) callback();
         }),
         engine::RemoveSelf::create()}));
}

float EffectSwapedNode::playPulse(float waitSeconds) {
    // Starts invisible and at normal size, so the fade-in and the growth to 1.2 begin from a known
    // state.
    setOpacity(0);
    setScale(1.0f);
    BoardSound::playEffect("sound/effect_show.mp3");
    runAction(engine::Sequence::create(
        {engine::Spawn::create(
             {engine::FadeIn::create(0.05f), engine::ScaleTo::create(0.1f, 1.2f)}),
         engine::ScaleTo::create(0.1f, 0.9f), engine::ScaleTo::create(0.1f, 1.0f),
         engine::Delay::create(waitSeconds),
         engine::Spawn::create(
             {engine::FadeOut::create(0.2f), engine::ScaleTo::create(0.2f, 1.2f)}),
         engine::RemoveSelf::create()}));
    // The board goes on before the effect is over. With a wait of 0.4 s the pulse ends at 0.3 s,
    // the fade starts at 0.7 s and the node goes at 0.9 s. The value is fixed, so a different wait
    // does not move it.
    return 0.6f;
}

EffectSwapedCCNode* EffectSwapedCCNode::create() {
    return engine::createRef<EffectSwapedCCNode>();
}

bool EffectSwapedCCNode::init() {
    if (!BoardEffectNode::init()) return false;
    addPicture("images/effect/circle/circle.png");
    return true;
}

float EffectSwapedCCNode::play() {
    return playPulse(0.4f);
}

EffectSwapedLCNode* EffectSwapedLCNode::create() {
    return engine::createRef<EffectSwapedLCNode>();
}

bool EffectSwapedLCNode::init() {
    if (!BoardEffectNode::init()) return false;
    addPicture("images/effect/line/line.png");
    return true;
}

float EffectSwapedLCNode::play() {
    return playPulse(0.4f);
}

EffectSwapedMMNode* EffectSwapedMMNode::create() {
    return engine::createRef<EffectSwapedMMNode>();
}

bool EffectSwapedMMNode::init() {
    if (!BoardEffectNode::init()) return false;
    // Kept so that play() can scale and fade the circle without touching the burst beside it.
    circle_ = addPicture("images/effect/miracle/circle.png");
    // The skeleton may be missing; the effect then shows the circle alone.
    if (engine::Node* burst = BoardArt::makeSkeleton("all_erase", "animation")) addChild(burst);
    return true;
}

float EffectSwapedMMNode::play() {
    setOpacity(0);
    BoardSound::playEffect("sound/effect_show.mp3");
    if (circle_) {
        circle_->setScale(0.6f);
        // Two actions run side by side: the circle grows from 0.6 to 1.5 over one second and fades
        // during the second half of it.
        circle_->runAction(engine::ScaleTo::create(1.0f, 1.5f));
        circle_->runAction(
            engine::Sequence::create({engine::Delay::create(0.5f), engine::FadeOut::create(0.5f)}));
    }
    runAction(engine::Sequence::create({engine::FadeIn::create(0.1f), engine::Delay::create(1.8f),
                                        engine::Delay::create(0.3f), engine::FadeOut::create(0.2f),
                                        engine::RemoveSelf::create()}));
    // The board waits only for the fade-in, while the effect itself stays 2.4 s: 0.1 + 1.8 + 0.3 +
    // 0.2.
    return 0.1f;
}

EffectSweetFolkNode* EffectSweetFolkNode::create() {
    return engine::createRef<EffectSweetFolkNode>();
}

bool EffectSweetFolkNode::init() {
    if (!BoardEffectNode::init()) return false;
    // The fork starts above its ball and its stabs come down onto it.
    addPicture("images/item/item_1.png")->setPosition(20.0f, 80.0f);
    return true;
}

void EffectSweetFolkNode::play(std::function<void()> callback) {
    // The moves shift the whole node, so the picture, which starts 80 above the ball, goes to 20,
    // 60, 10, 70 and 20. The steps add up to the 0.7 s of Duration, and the callback comes after
    // the fork has faded.
    setOpacity(0);
    runAction(engine::Sequence::create(
        {engine::FadeIn::create(0.1f), engine::MoveBy::create(0.2f, {0.0f, -60.0f}),
         engine::MoveBy::create(0.05f, {0.0f, 40.0f}),
         engine::MoveBy::create(0.05f, {0.0f, -50.0f}),
         engine::MoveBy::create(0.05f, {0.0f, 60.0f}),
         engine::MoveBy::create(0.05f, {0.0f, -50.0f}), engine::FadeOut::create(0.2f),
         engine::Call::create([callback] {
             if (callback) callback();
         }),
         engine::RemoveSelf::create()}));
}

EffectDecorationNode* EffectDecorationNode::create() {
    return engine::createRef<EffectDecorationNode>();
}

bool EffectDecorationNode::init() {
    if (!BoardEffectNode::init()) return false;
    addPicture("images/item/item_2.png");
    addSmoke();
    return true;
}

void EffectDecorationNode::play(std::function<void()> callback) {
    // Three hops of 70, 30 and 10 each come back down, so the picture ends at the height it
    // started from. Appearing takes 0.2 s, the hops 0.7 s and the fade 0.2 s, which is the 1.1 s
    // of Duration before the callback.
    setOpacity(0);
    runAction(engine::Sequence::create(
        {engine::FadeIn::create(0.1f), engine::ScaleTo::create(0.1f, 1.1f),
         engine::MoveBy::create(0.2f, {0.0f, 70.0f}), engine::MoveBy::create(0.1f, {0.0f, -70.0f}),
         engine::MoveBy::create(0.1f, {0.0f, 30.0f}), engine::MoveBy::create(0.1f, {0.0f, -30.0f}),
         engine::MoveBy::create(0.1f, {0.0f, 10.0f}), engine::MoveBy::create(0.1f, {0.0f, -10.0f}),
         engine::FadeOut::create(0.2f), engine::Call::create([callback] {
             if (callback) callback();
         }),
         engine::RemoveSelf::create()}));
}
