// The push settings: one on/off switch per push type.
#pragma once

#include <functional>

#include "modals/BaseModalLayer.h"
#include "modals/MenuModalSupport.h"

class PushModalLayer : public BaseModalLayer {
public:
    static inline const std::string ImageOn = "images/modal/push/btn_on.png";
    static inline const std::string ImageOff = "images/modal/push/btn_off.png";

    static PushModalLayer* create();
    bool init() override;
    void show(std::function<void()> done);
    void hide(std::function<void()> done);
    // Shows the switch's on or off picture.
    void toggleBtn(engine::Button* button, bool on);

    engine::Node* contents() const { return box_.contents; }

private:
    modal::Box box_;
};
