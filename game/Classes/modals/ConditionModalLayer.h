// The mission dialog shown as play begins: the stage's conditions; a tap anywhere closes it.
#pragma once

#include <functional>
#include <vector>

#include "modals/BaseModalLayer.h"
#include "stage/StageData.h"

class ConditionModalLayer : public BaseModalLayer {
public:
    using Callback = std::function<void()>;
    static constexpr const char* LayoutFile = "nodes/modals/ConditionModalNode";

    static ConditionModalLayer* create(const std::vector<ClearCondition>& conditions);

    // Replaces the base listener: still swallows every touch, and a touch once the dialog is
    // ready closes it.
    void addListener() override;
    virtual const Callback& getDidHide() const { return didHide_; }
    // Runs once, after the dialog has gone.
    virtual void setDidHide(Callback callback) { didHide_ = std::move(callback); }
    virtual bool init(const std::vector<ClearCondition>& conditions);

    void show(std::function<void()> then = nullptr);
    void hide(std::function<void()> then = nullptr);
    void didShow();

    bool isReady() const { return ready_; }
    engine::Node* contents() const { return contents_; }
    engine::Vec2 shownPosition() const { return shown_; }
    engine::Vec2 hiddenPosition() const { return hidden_; }

protected:
    using BaseModalLayer::init;

private:
    engine::Node* contents_ = nullptr;
    engine::Vec2 shown_;
    engine::Vec2 hidden_;
    bool ready_ = false;
    Callback didHide_;
};
