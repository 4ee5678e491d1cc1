// The base of every dialog: a translucent full-screen layer that keeps touches from whatever lies
// below it, and the animations that bring a content box in and take it out again.
#pragma once

#include <functional>

#include "engine/core/Geometry.h"
#include "engine/ui/LayerColor.h"

class BaseModalLayer : public engine::LayerColor {
public:
    // The scenes add their dialogs at this z-order, above everything else on screen.
    static constexpr int kZOrder = 999;

    static BaseModalLayer* create();
    // Takes the visible size of the screen as it is now.
    BaseModalLayer();
    bool init() override;

    // Claims and swallows every touch that reaches the layer, so nothing under the dialog reacts.
    virtual void addListener();

    // While busy, show and hide requests that are not forced are ignored. Show clears it at its
    // end; hide never does, since hiding ends in removal.
    bool isBusy() const { return busy_; }

protected:
    // Pops the node up from nothing, then `done`.
    void showWithScale(engine::Node* node, std::function<void()> done);
    // Pops the node away to nothing, then `done`, then removes the dialog.
    void hideWithScale(engine::Node* node, std::function<void()> done);
    // Drops the node onto the target with an overshoot and a small bounce (with the click sound).
    void showWithMove(engine::Node* node, engine::Vec2 target, std::function<void()> done);
    // The same without the sound, whatever the busy flag, and leaving the flag as it is.
    void showWithMoveForce(engine::Node* node, engine::Vec2 target, std::function<void()> done);
    // Winds the node up away from the target, then sends it there.
    void hideWithMove(engine::Node* node, engine::Vec2 target, std::function<void()> done);
    void hideWithMoveForce(engine::Node* node, engine::Vec2 target, std::function<void()> done);
    // hideWithMove, then the dialog leaves the screen and `then` runs (when set).
    void hideWithMoveAndRemove(engine::Node* node, engine::Vec2 target, std::function<void()> then);

    void _showWithMove(engine::Node* node, engine::Vec2 target, bool force,
                       std::function<void()> done);
    void _hideWithMove(engine::Node* node, engine::Vec2 target, bool force,
                       std::function<void()> done);

    engine::Size visibleSize_;
    bool busy_ = false;
};
