// The title: the logo's entrance, the two title monsters, Start, Facebook, settings and the
// menu; on the first run the language choice and the terms of use come before anything else.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "Scenes/BaseScene.h"
#include "engine/ui/LayoutLoader.h"

namespace engine {
class Timeline;
}

class TitleScene : public BaseScene, public engine::LayoutOwner {
public:
    static constexpr const char* LayoutFile = "scenes/TitleScene";
    // The window's pace while the player leaves the title alone.
    static constexpr int kRestingFramesPerSecond = 20;
    static constexpr const char* ReaderName = "TitleSceneReader";
    static constexpr int MenuListTag = 59;

    static engine::Scene* createScene();
    static TitleScene* create();
    // The backend user id as the title shows it: labelled ("ID: %s" in English) and in blocks of
    // eight characters.
    static std::string shownUserId(const std::string& id);
    ~TitleScene() override;

    void onEnter() override;
    void onExit() override;

    void onClickStart();
    void onClickFacebookLogin();
    void onClickSetting();
    void onClickMenu();
    void onClickTakeOver();
    void onClickIcon();

    void showRuleModal(std::function<void()> next);
    void showLanguageModal(std::function<void()> done);
    void showLanguageModalWithoutBtnClose(std::function<void()> done);
    void showButtonLogin();
    void hideButtonLogin();
    void startAnimation();
    void didAnimation();
    void doNextStartFunction();

    void didLoginFacebook(bool succeeded) override;
    void didLogoutFacebook() override;
    void didGetFacebookUserInfo() override;
    void failedGetFacebookUserInfo() override;
    void didGetFacebookFriends() override;
    void failedGetFacebookFriends() override;

    // Whether the intro has ended; no button does anything before.
    bool isStarted() const { return started_; }
    engine::Timeline* timeline() const { return timeline_; }

private:
    void wireButton(const char* name, void (TitleScene::*handler)());
    void addMonsters();
    void buildStartQueue();
    // The language dialog; `done` runs once after a language was chosen and the dialog left.
    void openLanguageModal(std::function<void()> done, bool closable);

    bool started_ = false;
    bool entered_ = false;
    engine::Timeline* timeline_ = nullptr;  // retained
    std::deque<std::function<void()>> startFunctions_;
};
