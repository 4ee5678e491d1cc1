// A notice with one button. The message box drops in from above and flies back up when closed.
#pragma once

#include <functional>
#include <string>

#include "modals/BaseModalLayer.h"

class SimpleModalLayer : public BaseModalLayer {
public:
    using Callback = std::function<void()>;

    static SimpleModalLayer* create(const std::string& text);

    virtual const Callback& getOnClick() const { return onClick_; }
    // Runs once, when the button is first pressed, before the dialog closes.
    virtual void setOnClick(Callback callback) { onClick_ = std::move(callback); }
    virtual bool init(const std::string& text);
    virtual void show();
    // Takes the box out and then removes the dialog.
    void hide();

    engine::Node* contents() const { return contents_; }
    engine::Vec2 shownPosition() const { return shownPosition_; }
    engine::Vec2 hiddenPosition() const { return hiddenPosition_; }

protected:
    using BaseModalLayer::init;
    void onOk();

private:
    engine::Node* contents_ = nullptr;
    engine::Vec2 shownPosition_;
    engine::Vec2 hiddenPosition_;
    Callback onClick_;
};
