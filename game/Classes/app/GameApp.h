// The game's application object: sets the engine up, starts every service in its order, counts
// the launch and opens the title.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Scene.h"

class PurchaseEventHandler;

class GameApp : public engine::Application {
public:
    // The version the game reports on its title and checks against the settings table.
    static constexpr const char* kVersion = "1.0.0";
    // The backend's number for this game.
    static constexpr int kZenoAppId = 12;

    GameApp();
    ~GameApp() override;

    void initGLContextAttrs() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    // The game is closing (the window was closed): the reminders still to come are left to the
    // desktop, which runs `program --reminder TEXT` for each when it is due.
    void applicationWillExit(const std::string& program);

    // The services, in the order launch starts them.
    void initialize();
    void setupFirebase();
    void setupGA();
    void setupPurchase();
    void setupZeno();
    void setupAd();
    void resetFacebookManager();

    // The first scene launch runs: the title unless replaced (tests that start elsewhere).
    using FirstScene = std::function<engine::Scene*()>;
    void setFirstScene(FirstScene make) { firstScene_ = std::move(make); }

    // The search paths launch adds after the existing ones, in order.
    static const std::vector<std::string>& launchSearchPaths();

private:
    FirstScene firstScene_;
    // Hears the store plug-in for the whole run.
    std::unique_ptr<PurchaseEventHandler> purchaseEventHandler_;
};
