// The terms of use on first launch: read them in the browser, or agree and play.
#pragma once

#include <functional>

#include "modals/BaseModalLayer.h"
#include "modals/MenuModalSupport.h"

class RuleModalLayer : public BaseModalLayer {
public:
    using Callback = std::function<void(RuleModalLayer*)>;
    // Opens a page in the system browser; NativeLauncher::launchBrowser unless replaced.
    using BrowserOpener = std::function<void(const std::string& url)>;

    static RuleModalLayer* create();
    bool init() override;
    void show(std::function<void()> done);
    void hide(std::function<void()> done);
    void setOnClickAgree(Callback callback) { onClickAgree_ = std::move(callback); }
    void setBrowserOpener(BrowserOpener opener) { openBrowser_ = std::move(opener); }

    engine::Node* contents() const { return box_.contents; }

private:
    modal::Box box_;
    Callback onClickAgree_;
    BrowserOpener openBrowser_;
};
