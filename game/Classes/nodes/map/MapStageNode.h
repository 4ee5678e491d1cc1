// One stage button of the world map: open or locked, its stars, the mark of the player's current
// stage and the pictures of the player or a friend who reached it.
#pragma once

#include <functional>
#include <string>

#include "engine/core/Node.h"
#include "engine/ui/LayoutLoader.h"

namespace engine {
class ParticleSystem;
class Widget;
}  // namespace engine

class MapStageNode : public engine::Node, public engine::LayoutOwner {
public:
    static constexpr const char* ReaderName = "MapStageNodeReader";
    // A touch that travels further than this between press and release was a scroll.
    static constexpr float kClickDistance = 10.0f;
    static constexpr const char* SmokeFrame = "images/effect/kemuri/%d.png";

    static MapStageNode* create();
    static void registerReader();

    void setStageNo(int no, bool open);
    int getStageNo() const { return stageNo_; }
    bool isOpen() const { return open_; }
    void setStar(int stars);
    void setOnClick(std::function<void(int)> onClick) { onClick_ = std::move(onClick); }

    void setPlayerImage(const std::string& url, const std::string& image);
    void setFriendImage(const std::string& url, const std::string& image);
    void showPlayerIcon();
    void showFriendIcon();
    void prepareAnimationAppear();
    void animationAppear();

    void onEnter() override;

private:
    engine::ParticleSystem* particle() const;
    void restartParticle();
    void stopParticle();
    // The local picture in the frame's "icon", sized to its "dummy_icon"; the downloaded one over
    // it when the address is known.
    void putImage(engine::Node* frame, const std::string& url, const std::string& image);
    void onButtonTouch(engine::Widget* button, int phase);

    int stageNo_ = 0;
    bool open_ = false;
    std::function<void(int)> onClick_;
};
