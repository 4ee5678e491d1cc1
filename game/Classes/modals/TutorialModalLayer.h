// A tutorial's lesson: its picture and text with one button that closes it.
#pragma once

#include <functional>

#include "modals/BaseModalLayer.h"
#include "stage/TutorialManager.h"

class TutorialModalLayer : public BaseModalLayer {
public:
    using Callback = std::function<void()>;
    static constexpr const char* LayoutFile = "nodes/modals/TutorialModalNode";

    static TutorialModalLayer* create(kTutorial::Type tutorial);
    // Fails for a value outside First to Last or when the box cannot be loaded. A true result is
    // what makes contents_ usable.
    virtual bool init(kTutorial::Type tutorial);

    virtual const Callback& getOnClick() const { return onClick_; }
    // Runs once, after the dialog has gone.
    virtual void setOnClick(Callback callback) { onClick_ = std::move(callback); }

    void show();
    void hide();
    void onOk();

    kTutorial::Type getTutorial() const { return tutorial_; }
    engine::Node* contents() const { return contents_; }
    engine::Vec2 shownPosition() const { return shown_; }
    engine::Vec2 hiddenPosition() const { return hidden_; }

protected:
    using BaseModalLayer::init;

private:
    // Stays None until init has accepted a tutorial.
    kTutorial::Type tutorial_ = kTutorial::None;
    // Found by init and not retained here; show, hide and onOk use it without a null check, so
    // they need a successful init first.
    engine::Node* contents_ = nullptr;
    engine::Vec2 shown_;
    engine::Vec2 hidden_;
    // Never set back, so a dialog object serves one press.
    bool pressed_ = false;
    Callback onClick_;
};
