// The result panel of the scratch lottery: the prize slides up with its name, and "get" closes.
#pragma once

#include <functional>

#include "data/ScratchDataManager.h"
#include "modals/BaseModalLayer.h"

class ScratchResultLayer : public BaseModalLayer {
public:
    static constexpr const char* LayoutFile = "nodes/modals/scratch/ScratchResultModalNode";

    static ScratchResultLayer* create(const ScratchData& data);
    bool init(const ScratchData& data);
    void show(std::function<void()> callback);
    // Sends both parts back down, then did-close, the callback and removal.
    void hide(std::function<void()> callback);
    void setDidClose(std::function<void()> callback) { didClose_ = std::move(callback); }

    // For tests: the "get" button (hidden until the panel has shown).
    engine::Node* getButton() const { return getButton_; }

private:
    ScratchData data_;
    engine::Node* contents_ = nullptr;
    engine::Node* contentsItem_ = nullptr;
    engine::Node* getButton_ = nullptr;
    engine::Vec2 contentsShown_, contentsHidden_, itemShown_, itemHidden_;
    bool hiding_ = false;
    std::function<void()> didClose_;
};
