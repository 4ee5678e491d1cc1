// The banners that cheer a chain, announce the closing bonus or a shuffle: a picture that pops
// up in the middle of the play scene with its voice, then goes.
#pragma once

#include <functional>
#include <string>

#include "engine/core/Node.h"

namespace engine {
class Timeline;
}

class MessageNode : public engine::Node {
public:
    enum class kType : int {
        Nice = 0,
        Juicy = 1,
        Amazing = 2,
        LastBonus = 3,
        Shuffle = 4,
    };
    static constexpr const char* LayoutFile = "nodes/MessageNode";

    static MessageNode* create(kType type);
    bool init(kType type);
    static std::string getPicture(kType type);
    // "" for the shuffle banner, which has no voice.
    static std::string getSoundName(kType type);

    // The voice and the message sound, then the animation; the banner removes itself when the
    // animation says it is done.
    void show();
    void setDidHide(std::function<void()> callback) { didHide_ = std::move(callback); }
    kType getType() const { return type_; }

protected:
    ~MessageNode() override;

private:
    void finish();

    kType type_ = kType::Nice;
    bool finished_ = false;
    engine::Timeline* timeline_ = nullptr;  // retained
    std::function<void()> didHide_;
};
