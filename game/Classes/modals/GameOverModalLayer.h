// The game-over dialog: a sad word, retry and close, and, when offered, the skip to pass the
// stage.
#pragma once

#include <functional>

#include "modals/BaseModalLayer.h"

class GameOverModalLayer : public BaseModalLayer {
public:
    using Callback = std::function<void(GameOverModalLayer*)>;
    static constexpr const char* LayoutFile = "nodes/modals/GameOverModalNode";
    // The words' keys in the string tables, one picked at random with equal chance: "GAME OVER",
    // "TOO BAD", "SO SAD" and "BAD LUCK" in English.
    static constexpr const char* TextKeys[] = {"label_game_over", "label_too_bad", "label_so_sad",
                                               "label_bad_luck"};

    static GameOverModalLayer* create(bool skipOffered);

    virtual const Callback& getOnClickRetry() const { return onClickRetry_; }
    virtual void setOnClickRetry(Callback callback) { onClickRetry_ = std::move(callback); }
    virtual const Callback& getOnClickClose() const { return onClickClose_; }
    virtual void setOnClickClose(Callback callback) { onClickClose_ = std::move(callback); }
    virtual const Callback& getOnClickSkip() const { return onClickSkip_; }
    virtual void setOnClickSkip(Callback callback) { onClickSkip_ = std::move(callback); }
    // Returns false when the base or the layout cannot be set up; the parts inside the layout are
    // optional and are skipped when absent.
    virtual bool init(bool skipOffered);

    void show(std::function<void()> then = nullptr);
    void hide(std::function<void()> then = nullptr);
    void didShow();

    engine::Node* contents() const { return contents_; }
    engine::Vec2 shownPosition() const { return shown_; }
    engine::Vec2 hiddenPosition() const { return hidden_; }

protected:
    using BaseModalLayer::init;

private:
    // Null until init has loaded the layout. show, hide and didShow use it unchecked, so they need
    // an init that succeeded.
    engine::Node* contents_ = nullptr;
    engine::Vec2 shown_;
    engine::Vec2 hidden_;
    Callback onClickRetry_;
    Callback onClickClose_;
    Callback onClickSkip_;
};
