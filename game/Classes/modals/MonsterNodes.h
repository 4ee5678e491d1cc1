// The animated monsters of the continue and game-over dialogs: each plays its own layout's
// timeline from the start, in a loop, once it is on screen.
#pragma once

#include <string>

#include "engine/core/Node.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Timeline.h"

class LoopingMonsterNode : public engine::Node, public engine::LayoutOwner {
public:
    void onEnter() override;
    engine::Timeline* timeline() const { return timeline_; }

protected:
    explicit LoopingMonsterNode(std::string layoutFile) : layoutFile_(std::move(layoutFile)) {}
    ~LoopingMonsterNode() override;

private:
    std::string layoutFile_;
    engine::Timeline* timeline_ = nullptr;  // retained
};

class ContinueMonsterNode : public LoopingMonsterNode {
public:
    static constexpr const char* LayoutFile = "nodes/monsters/ContinueMonsterNode";
    static constexpr const char* ReaderName = "ContinueMonsterNodeReader";
    static ContinueMonsterNode* create();
    static void registerReader();
    ContinueMonsterNode() : LoopingMonsterNode(LayoutFile) {}
};

class GameOverMonsterNode : public LoopingMonsterNode {
public:
    static constexpr const char* LayoutFile = "nodes/monsters/GameOverMonsterNode";
    static constexpr const char* ReaderName = "GameOverMonsterNodeReader";
    static GameOverMonsterNode* create();
    static void registerReader();
    GameOverMonsterNode() : LoopingMonsterNode(LayoutFile) {}
};
