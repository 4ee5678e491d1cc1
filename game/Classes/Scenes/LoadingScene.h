// The loading screen after Start: the version check, the backend sign-in, friends, rankings,
// products, presents, the stage packages and the master data, then the unconfirmed purchases,
// and finally the world map (or stage 1 for a new player).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Scenes/BaseScene.h"
#include "engine/ui/LayoutLoader.h"
#include "online/PurchaseWaitManager.h"
#include "stage/StageDataManifest.h"

class LoadingScene : public BaseScene, public engine::LayoutOwner {
public:
    static constexpr const char* LayoutFile = "scenes/LoadingScene";
    static constexpr const char* ReaderName = "LoadingSceneReader";

    // The steps in the order they run; a retry repeats the step that failed, and only it.
    enum class Step {
        Config,
        SignIn,
        Friends,
        Rankings,
        Products,
        Presents,
        StageManifest,
        StageFiles,
        ProductTable,
        ItemTable,
        LotteryTable,
        UnconfirmedPurchases,
        Finished,
    };

    static engine::Scene* createScene(const std::string& facebookId,
                                      const std::string& facebookName);
    static LoadingScene* create();
    bool init() override;
    ~LoadingScene() override;

    void onEnter() override;
    void onEnterTransitionFinished() override;

    // The steps (each moves on to the next by itself when it succeeds).
    void loadConfig();
    void checkVersion();
    void signIn();
    void loadFriends();
    void loadRankings();
    void loadProducts();
    void loadPresents();
    void loadStageManifest();
    void loadStageFiles();
    void loadProductTable();
    void loadItemTable();
    void loadLotteryTable();
    void sendUnconfirmedPurchases();
    // The network-error dialog; closing it runs the current step again.
    void fail();
    void finish();

    Step currentStep() const { return step_; }
    const std::string& facebookId() const { return facebookId_; }
    const std::string& facebookName() const { return facebookName_; }

    // How many times each step has started (tests, the benchmark).
    int startsOf(Step step) const { return starts_[static_cast<int>(step)]; }

private:
    void run(Step step);
    // Drops the pair of the step before, then hears the step's own pair once.
    // A failure shows the network error with its retry, unless `onFailure` takes it.
    void listen(const std::string& success, const std::string& failure,
                std::function<void(const engine::CustomEvent&)> onSuccess,
                std::function<void()> onFailure = nullptr);
    void removeListeners();
    void goOn();
    void openNext();

    std::string facebookId_;
    std::string facebookName_;
    Step step_ = Step::Config;
    int starts_[static_cast<int>(Step::Finished) + 1] = {};
    std::vector<StageDataManifest> manifests_;
    std::vector<PurchaseWaitItem> purchases_;
    engine::ListenerId successListener_ = 0;
    engine::ListenerId failureListener_ = 0;
    bool started_ = false;
};
