// One of the three stars along the play scene's score gauge: it lights up once per play, when
// the score first reaches its threshold.
#pragma once

#include "engine/core/Node.h"

namespace engine {
class Timeline;
}

class ScoreStarNode : public engine::Node {
public:
    static constexpr const char* LayoutFile = "nodes/ScoreStarNode";
    static constexpr const char* ReaderName = "ScoreStarNodeReader";

    static ScoreStarNode* create();
    static void registerReader();
    bool init() override;

    // False when it is lit already; otherwise lights it (the "show" animation and the star
    // sound) and answers true.
    bool showAnimation();
    bool isShown() const { return shown_; }

protected:
    ~ScoreStarNode() override;

private:
    bool shown_ = false;
    engine::Timeline* timeline_ = nullptr;  // retained
};
