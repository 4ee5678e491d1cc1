// The help pages: swipe or tap through them; the last page's button closes the dialog.
#pragma once

#include "engine/ui/ScrollView.h"
#include "modals/BaseModalLayer.h"
#include "modals/MenuModalSupport.h"

class HelpModalLayer : public BaseModalLayer {
public:
    static HelpModalLayer* create();
    bool init() override;
    void show();
    void hide();

    engine::PageView* pageView() const { return pageView_; }
    engine::Node* contents() const { return box_.contents; }

private:
    modal::Box box_;
    engine::PageView* pageView_ = nullptr;
};
