#pragma once

// The board's short-lived effects. They carry no rules: each shows itself at a board position,
// plays its sound and removes itself when done. Three of them tell the board how long to wait
// before it goes on (play() returns the seconds).

#include <functional>

#include "board/BoardTypes.h"
#include "engine/core/Geometry.h"
#include "engine/core/Node.h"

// Shared base: pictures, particles and the smoke puff, and the node's self-removal.
class BoardEffectNode : public engine::Node {
public:
    bool init() override;

protected:
    void removeAfter(float seconds);
    // Removes the node once its particle systems have run out (their emission and the longest
    // life a particle may have), and not before the smoke is gone. Without particle systems (the
    // board not shown) it goes after `unshownSeconds`.
    void removeAfterParticles(float unshownSeconds);
    // A picture child centred on the effect.
    engine::Node* addPicture(const char* picture);
    // The shared smoke puff, which removes itself after its five frames.
    engine::Node* addSmoke();

private:
    bool hasSmoke_ = false;
};

class EffectBallBreakNode : public BoardEffectNode {
public:
    static EffectBallBreakNode* create(kBall::Type type);
    bool init(kBall::Type type);
    static constexpr float Duration = 1.0f;
};

class EffectBlockBreakNode : public BoardEffectNode {
public:
    static EffectBlockBreakNode* create(bool lastLayer);
    bool init(bool lastLayer);
    // Its lifetime while the board is not shown; on screen it lasts as long as its particles.
    static constexpr float Duration = 0.6f;
};

class EffectWaffleBreakNode : public BoardEffectNode {
public:
    static EffectWaffleBreakNode* create();
    bool init() override;
    // Its lifetime while the board is not shown; on screen it lasts as long as its particles.
    static constexpr float Duration = 0.6f;
};

class EffectAmiBreakNode : public BoardEffectNode {
public:
    static EffectAmiBreakNode* create();
    bool init() override;
    // Its lifetime while the board is not shown; on screen it lasts as long as its particles.
    static constexpr float Duration = 0.6f;
};

class EffectJellyBreakNode : public BoardEffectNode {
public:
    static EffectJellyBreakNode* create();
    bool init() override;
    // Its lifetime while the board is not shown; on screen it lasts as long as its particles.
    static constexpr float Duration = 0.6f;
};

class EffectChangeBombNode : public BoardEffectNode {
public:
    static EffectChangeBombNode* create();
    bool init() override;
    // Its lifetime while the board is not shown; on screen it lasts as long as its particles.
    static constexpr float Duration = 0.6f;
};

class EffectCircleNode : public BoardEffectNode {
public:
    static EffectCircleNode* create();
    bool init() override;
    // Its lifetime while the board is not shown; on screen it lasts as long as its particles.
    static constexpr float Duration = 0.6f;
};

class EffectLineNode : public BoardEffectNode {
public:
    static EffectLineNode* create(kAlign::Type align, kBall::Type type);
    bool init(kAlign::Type align, kBall::Type type);
    // The halves fly for 0.45 s; the fade starts then and lasts 0.3 s.
    static constexpr float Duration = 0.75f;
};

class EffectMiracleNode : public BoardEffectNode {
public:
    static EffectMiracleNode* create();
    bool init() override;
    // Turns towards the target, stretches, flies to it, lingers, then calls back and goes.
    void move(engine::Vec2 target, std::function<void()> callback);
    static constexpr float Duration = 1.6f;
};

// The three swap effects share one show-and-fade sequence.
class EffectSwapedNode : public BoardEffectNode {
public:
    // Starts the effect; the seconds the board waits before it goes on.
    virtual float play() = 0;

protected:
    float playPulse(float waitSeconds);
};

class EffectSwapedCCNode : public EffectSwapedNode {
public:
    static EffectSwapedCCNode* create();
    bool init() override;
    float play() override;
};

class EffectSwapedLCNode : public EffectSwapedNode {
public:
    static EffectSwapedLCNode* create();
    bool init() override;
    float play() override;
};

class EffectSwapedMMNode : public EffectSwapedNode {
public:
    static EffectSwapedMMNode* create();
    bool init() override;
    float play() override;

private:
    engine::Node* circle_ = nullptr;  // a child
};

class EffectSweetFolkNode : public BoardEffectNode {
public:
    static EffectSweetFolkNode* create();
    bool init() override;
    void play(std::function<void()> callback);
    static constexpr float Duration = 0.7f;
};

class EffectDecorationNode : public BoardEffectNode {
public:
    static EffectDecorationNode* create();
    bool init() override;
    void play(std::function<void()> callback);
    static constexpr float Duration = 1.1f;
};
