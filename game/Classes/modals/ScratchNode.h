// One card of the scratch lottery: a cover button over the prize picture, and the timeline that
// scratches the cover away.
#pragma once

#include <functional>

#include "data/UserDataManagerKey.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Timeline.h"

// The root of the layout "nodes/modals/scratch/ScratchNode" (reader "ScratchNodeReader"):
// children "btn" (the cover; its editor callback "onClick" is the card's click) and "icon"; the
// timeline's animation "open" fires the frame event "DidOpen" when the prize shows.
class ScratchNode : public engine::Node, public engine::LayoutOwner {
public:
    static constexpr const char* LayoutFile = "nodes/modals/scratch/ScratchNode";
    static constexpr const char* ReaderName = "ScratchNodeReader";

    static ScratchNode* create();
    static void registerReader();

    // Shows the prize's picture "images/modal/scratch/ic_<type>.png" under the cover.
    void drawItem(kPresentItem::Type type);
    // Scratches the cover away once; did-open follows on "DidOpen".
    void open();
    bool isOpen() const { return open_; }
    void setOnClick(std::function<void(ScratchNode*)> callback) { onClick_ = std::move(callback); }
    void setDidOpen(std::function<void(ScratchNode*)> callback) { didOpen_ = std::move(callback); }

    engine::Widget::ClickCallback onLocateClickCallback(const std::string& callbackName) override;
    void onEnter() override;

    // For tests: the prize type last drawn (0 before any) and a press of the cover.
    int drawnItem() const { return drawnItem_; }
    void click();

protected:
    ~ScratchNode() override;

private:
    void attachTimeline();

    bool open_ = false;
    int drawnItem_ = 0;
    std::function<void(ScratchNode*)> onClick_;
    std::function<void(ScratchNode*)> didOpen_;
    engine::Timeline* timeline_ = nullptr;
};
