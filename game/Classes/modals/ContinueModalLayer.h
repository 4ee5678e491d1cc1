// The offer to play on after a failure: a message and up to two continue buttons with their
// prices, and a close button that appears once the box is in.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "modals/BaseModalLayer.h"

class ContinueModalLayer : public BaseModalLayer {
public:
    // Scratch-card continues (0 to 2) and plain ones (4 to 6), after running out of steps, of time
    // or after a countdown bomb went off.
    enum class kBtnType : int {
        ScratchStep = 0,
        ScratchTime = 1,
        ScratchBakudan = 2,
        Step = 4,
        Time = 5,
        Bakudan = 6,
    };
    struct BtnData {
        kBtnType type = kBtnType::Step;
        int price = 0;  // coins; 0 = free
        friend bool operator==(const BtnData&, const BtnData&) = default;
    };
    using ClickCallback = std::function<void(ContinueModalLayer*, BtnData)>;
    using CloseCallback = std::function<void(ContinueModalLayer*)>;

    static constexpr const char* LayoutFile = "nodes/modals/continue/ContinueModalNode";

    static ContinueModalLayer* create(const std::string& message,
                                      const std::vector<BtnData>& buttons);
    // The picture of a continue button of that type.
    static std::string getButtonPicture(kBtnType type);

    virtual const ClickCallback& getOnClick() const { return onClick_; }
    virtual void setOnClick(ClickCallback callback) { onClick_ = std::move(callback); }
    virtual const CloseCallback& getOnClickClose() const { return onClickClose_; }
    virtual void setOnClickClose(CloseCallback callback) { onClickClose_ = std::move(callback); }
    virtual bool init(const std::string& message, const std::vector<BtnData>& buttons);

    void show(std::function<void()> then = nullptr);
    void hide(std::function<void()> then = nullptr);
    void didShow();
    // The "btn" of that side stops responding (a scratch card that did not win).
    void disableLeftBtn();
    void disableRightBtn();

    engine::Node* contents() const { return contents_; }
    engine::Vec2 shownPosition() const { return shown_; }
    engine::Vec2 hiddenPosition() const { return hidden_; }

protected:
    using BaseModalLayer::init;

private:
    void disable(const char* side);

    engine::Node* contents_ = nullptr;
    engine::Vec2 shown_;
    engine::Vec2 hidden_;
    bool closed_ = false;  // the close button was pressed: nothing more is reported
    ClickCallback onClick_;
    CloseCallback onClickClose_;
};
