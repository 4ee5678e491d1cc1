// The blocking overlay shown while the game waits for the network: the screen darkens, every
// touch is swallowed and the word for loading ("LOADING" in English) counts its dots.
#pragma once

#include "engine/ui/LayerColor.h"

namespace engine {
class Label;
}

class LoadingLayer : public engine::LayerColor {
public:
    // The word in the player's language, in the language's display face.
    static constexpr const char* TextKey = "label_loading";
    static constexpr float FontSize = 50.0f;
    // Each text shows this long before the next one.
    static constexpr float StepSeconds = 0.5f;

    static LoadingLayer* create();
    bool init() override;
    void onEnter() override;

    // Takes the overlay off the screen.
    void dismiss();

    engine::Label* label() const { return label_; }

private:
    engine::Label* label_ = nullptr;
};
