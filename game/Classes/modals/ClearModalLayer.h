// The clear dialog: the stage number, the stars won (revealed one after another by the layout's
// timeline), the score and the coins earned, with next, retry and close.
#pragma once

#include <functional>

#include "engine/ui/Timeline.h"
#include "modals/BaseModalLayer.h"

class ClearModalLayer : public BaseModalLayer {
public:
    using Callback = std::function<void(ClearModalLayer*)>;
    static constexpr const char* LayoutFile = "nodes/modals/ClearModalNode";
    static constexpr const char* StarParticleFile = "particles/result/star.plist";

    static ClearModalLayer* create(int stageNo, int stars, int score, int coins);

    virtual const Callback& getOnClickNext() const { return onClickNext_; }
    virtual void setOnClickNext(Callback callback) { onClickNext_ = std::move(callback); }
    virtual const Callback& getOnClickRetry() const { return onClickRetry_; }
    virtual void setOnClickRetry(Callback callback) { onClickRetry_ = std::move(callback); }
    virtual const Callback& getOnClickClose() const { return onClickClose_; }
    virtual void setOnClickClose(Callback callback) { onClickClose_ = std::move(callback); }
    virtual bool init(int stageNo, int stars, int score, int coins);

    void show(std::function<void()> then = nullptr);
    void hide(std::function<void()> then = nullptr);
    // Starts the stars' reveal (or, with no star, shows the buttons at once).
    void didShow();

    engine::Node* contents() const { return contents_; }
    engine::Node* contentsRanking() const { return ranking_; }
    engine::Vec2 shownPosition() const { return shown_; }
    engine::Vec2 hiddenPosition() const { return hidden_; }
    engine::Timeline* timeline() const { return timeline_; }

protected:
    using BaseModalLayer::init;
    ~ClearModalLayer() override;

private:
    void onFrameEvent(const std::string& name);
    void showStarParticle(int index);
    void showButtons();

    engine::Node* contents_ = nullptr;
    engine::Node* ranking_ = nullptr;
    engine::Vec2 shown_;
    engine::Vec2 hidden_;
    engine::Vec2 rankingShown_;
    engine::Vec2 rankingHidden_;
    engine::Timeline* timeline_ = nullptr;  // retained
    int stars_ = 0;
    int coins_ = 0;
    Callback onClickNext_;
    Callback onClickRetry_;
    Callback onClickClose_;
};
