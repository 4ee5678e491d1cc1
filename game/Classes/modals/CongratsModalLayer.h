// The congratulation shown after a clear: confetti, the cheering monster and the congratulation
// sounds; a tap anywhere once it is in closes it.
#pragma once

#include <functional>

#include "modals/BaseModalLayer.h"

// Declares a dialog that takes no input but a touch and reports once it has gone. create builds
// it, show leads to didShow, and a touch after that hides the box and runs the callback kept in
// didHide_.
class CongratsModalLayer : public BaseModalLayer {
public:
    using Callback = std::function<void()>;
    static constexpr const char* LayoutFile = "nodes/modals/CongratsModalNode";
    static constexpr const char* ParticleFile = "particles/congrats/kamifubuki.plist";
    static constexpr const char* SkeletonFile = "clear_monster.json";
    static constexpr const char* AtlasFile = "clear_monster.atlas";

    static CongratsModalLayer* create();

    void addListener() override;
    virtual const Callback& getDidHide() const { return didHide_; }
    virtual void setDidHide(Callback callback) { didHide_ = std::move(callback); }
    bool init() override;

    void show(std::function<void()> then = nullptr);
    void hide(std::function<void()> then = nullptr);
    void didShow();

    bool isReady() const { return ready_; }
    engine::Node* contents() const { return contents_; }
    engine::Vec2 shownPosition() const { return shown_; }
    engine::Vec2 hiddenPosition() const { return hidden_; }

private:
    engine::Node* contents_ = nullptr;
    engine::Vec2 shown_;
    engine::Vec2 hidden_;
    // True from the end of the move in until the first touch after it. Touches outside that span
    // are swallowed and start nothing.
    bool ready_ = false;
    Callback didHide_;
};
