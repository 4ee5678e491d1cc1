// The header of the world map: lives with the time to the next one (or the unlimited-lives
// mark), coins and stars, and the button that opens the shop.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/EventListener.h"
#include "engine/core/Node.h"
#include "engine/ui/LayoutLoader.h"

class HeaderNode : public engine::Node, public engine::LayoutOwner {
public:
    static constexpr const char* ReaderName = "HeaderNodeReader";

    static HeaderNode* create();
    static void registerReader();
    ~HeaderNode() override;

    void setOnClickAdd(std::function<void()> onClickAdd) { onClickAdd_ = std::move(onClickAdd); }

    void onEnter() override;
    void onExit() override;

    // Sets every figure from the profile again.
    void refresh();

private:
    void setText(const char* name, const std::string& text);
    void showFreeHeart(bool free);
    void removeListeners();

    std::function<void()> onClickAdd_;
    std::vector<engine::ListenerId> listeners_;
    bool buttonWired_ = false;
};
