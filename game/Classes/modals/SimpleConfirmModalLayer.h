// A question with two buttons (yes / no, OK / cancel ...), each with its own callback.
#pragma once

#include <functional>
#include <string>

#include "modals/BaseModalLayer.h"

class SimpleConfirmModalLayer : public BaseModalLayer {
public:
    using Callback = std::function<void()>;

    // The picture of a button.
    enum BtnType {
        Ok = 0,
        Yes = 1,
        Cancel = 2,
        No = 3,
    };
    // "images/modal/simple/btn_ok.png" and so on; "" for a value outside the enumeration.
    static std::string imageOf(BtnType type);

    static SimpleConfirmModalLayer* create(const std::string& text, BtnType positiveType,
                                           BtnType negativeType);

    virtual const Callback& getOnClickPositive() const { return onClickPositive_; }
    virtual void setOnClickPositive(Callback callback) { onClickPositive_ = std::move(callback); }
    virtual const Callback& getOnClickNegative() const { return onClickNegative_; }
    virtual void setOnClickNegative(Callback callback) { onClickNegative_ = std::move(callback); }
    virtual bool init(const std::string& text, BtnType positiveType, BtnType negativeType);

    void show();
    // Takes the box out and then removes the dialog.
    void hide();

    engine::Node* contents() const { return contents_; }
    engine::Vec2 shownPosition() const { return shownPosition_; }
    engine::Vec2 hiddenPosition() const { return hiddenPosition_; }

protected:
    using BaseModalLayer::init;
    void onPositive();
    void onNegative();

private:
    engine::Node* contents_ = nullptr;
    engine::Vec2 shownPosition_;
    engine::Vec2 hiddenPosition_;
    Callback onClickPositive_;
    Callback onClickNegative_;
};
