/*
 * Plays a short banner with a translated word over a picture, then removes itself. init builds the
 * picture, the word and a paused timeline; show starts the sounds, the animation and a fallback
 * timer. Either the timeline's "DidAnimation" event or the timer leads to finish, which acts on
 * the first of them, tells the owner and takes the banner out of its parent.
 */
#include "nodes/MessageNode.h"

#include "Libs/CSLoaderManager.h"
#include "Libs/SoundManager.h"
#include "Utils/UtilLocalize.h"
#include "engine/core/Actions.h"
#include "engine/core/RefPtr.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Timeline.h"

namespace {

// This table and the voices, text keys and colours below are indexed by the value of kType. A new
// type needs an entry at the same place in each of them, and the upper limit in init has to grow
// with them.
constexpr const char* kPictures[] = {"nice.png", "juicy.png", "amazing.png", "last_bonus.png",
                                     "shuffle.png"};
constexpr const char* kVoices[] = {SoundPath::Nice, SoundPath::Juicy, SoundPath::Amazing,
                                   SoundPath::LastBonus, ""};
// The pictures are the banners' glow and sparkles; the word is written over them in the
// player's language, each banner in its own colour.
constexpr const char* kTextKeys[] = {"message_nice", "message_juicy", "message_amazing",
                                     "message_last_bonus", "message_shuffle"};
const engine::Rgba8 kTextColours[] = {{80, 200, 255, 255},
                                      {255, 120, 60, 255},
                                      {255, 80, 170, 255},
                                      {255, 210, 40, 255},
                                      {120, 220, 90, 255}};
constexpr float kTextSize = 72;
constexpr float kTextWidth = 440;

engine::Rgba8 darker(engine::Rgba8 colour) {
    // The product is computed as int, so it does not overflow a byte, and the division rounds
    // down: {80, 200, 255} becomes {36, 90, 114}.
    auto half = [](std::uint8_t value) { return static_cast<std::uint8_t>(value * 45 / 100); };
    return {half(colour.r), half(colour.g), half(colour.b), 255};
}
// Should the layout's timeline never say it is done, the banner still goes after this long.
constexpr float kLongestShow = 3.0f;

}  // namespace

MessageNode* MessageNode::create(kType type) {
    return engine::createRef<MessageNode>(type);
}

std::string MessageNode::getPicture(kType type) {
    // Indexes the table without a check, so the type must be one of the enum's values. init tests
    // the range before it calls this.
    return std::string("images/message/") + kPictures[static_cast<int>(type)];
}

std::string MessageNode::getSoundName(kType type) {
    return kVoices[static_cast<int>(type)];
}

MessageNode::~MessageNode() {
    // Gives back the reference taken by retain in init.
    if (timeline_) timeline_->release();
}

bool MessageNode::init(kType type) {
    if (!Node::init()) return false;
    const int index = static_cast<int>(type);
    if (index < 0 || index > 4) return false;
    type_ = type;
    engine::Node* layout = CSLoaderManager::loadCsb(LayoutFile, false);
    if (!layout) return false;
    addChild(layout);
    if (auto* picture = layout->findDescendant<engine::Sprite>("sp")) {
        picture->setTexture(getPicture(type));
        const engine::Size size = picture->contentSize();
        auto* word = engine::Label::createWithTTF(UtilLocalize::getString(kTextKeys[index]),
                                                  UtilLocalize::getDisplayFontName(), kTextSize);
        word->setName("text");
        word->setTextColor(kTextColours[index]);
        word->enableOutline(darker(kTextColours[index]), 6);
        // The word is a child of the picture, so this is the picture's own centre and the word
        // follows whatever the animation does to the picture.
        word->setPosition(size.width / 2, size.height / 2);
        // Long translations are shrunk to fit, short ones keep their size: a word 550 wide gets
        // the scale 440 / 550 = 0.8.
        if (const float width = word->contentSize().width; width > kTextWidth)
            word->setScale(kTextWidth / width);
        picture->addChild(word);
    }
    timeline_ = engine::LayoutLoader::createTimeline(LayoutFile);
    if (timeline_) {
        // The pointer is used again in show, long after init, so the node holds its own reference.
        timeline_->retain();
        layout->runAction(timeline_);
        // Holds the first frame until show starts the animation.
        timeline_->gotoFrameAndPause(0);
        timeline_->setFrameEventCallback([this](const engine::FrameEvent& event) {
            if (event.name == "DidAnimation") finish();
        });
    }
    return true;
}

void MessageNode::show() {
    const std::string voice = getSoundName(type_);
    // The shuffle banner has an empty voice name; it plays the message sound alone.
    if (!voice.empty()) SoundManager::getInstance()->playSoundEffect(voice);
    SoundManager::getInstance()->playSoundEffect(SoundPath::Message);
    if (timeline_) timeline_->play("animation", false);
    // With no timeline this timer is what ends the banner, so the owner's callback still comes.
    scheduleOnce("message_fallback", kLongestShow, [this](float) { finish(); });
}

void MessageNode::finish() {
    // The frame event and the timer can both arrive; the second one stops here, so the callback
    // runs once.
    if (finished_) return;
    finished_ = true;
    // The callback or the removal may drop the last outside reference while this method is still
    // running.
    engine::RefPtr<MessageNode> keep(this);
    unschedule("message_fallback");
    // Moved out first, so the callback may set or clear didHide_ without destroying the function
    // that is being run. It is called while the banner still has its parent.
    std::function<void()> didHide = std::move(didHide_);
    didHide_ = nullptr;
    if (didHide) didHide();
    removeFromParent();
}
