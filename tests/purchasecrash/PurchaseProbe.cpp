// A game process for the purchase crash test: the real GameApp, headless, with the store sheet
// answered "buy" as a player would. Reports what it reaches as lines on stdout.
//
//   purchase_probe buy    --data DIR --product ID   signs in, buys, reports "stored" once the
//                                                   purchase is in the wait list, then
//                                                   "confirmed" when the backend confirmed it
//   purchase_probe launch --data DIR                the loading screen as at any launch; reports
//                                                   "resent" once the wait list is empty
// The server addresses come from the deployment settings (BONBON_SETTINGS).
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <typeinfo>

#include "Scenes/BaseScene.h"
#include "Scenes/LoadingScene.h"
#include "app/GameApp.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/io/FileUtils.h"
#include "engine/render/BuildAssets.h"
#include "online/PurchaseEventConst.h"
#include "online/PurchaseWaitManager.h"
#include "online/ZenoConst.h"
#include "online/ZenoManager.h"
#include "online/ZenoUserData.h"
#include "platform/StorePlugin.h"

namespace {

class ProbeScene : public BaseScene {
public:
    static ProbeScene* create() { return engine::createRef<ProbeScene>(); }
};

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void frame() {
    engine::Director::shared().step(1.0f / 60.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string phase = argv[1];
    std::string data, product = "bonbon.coin.100";
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string word = argv[i];
        if (word == "--data") data = argv[i + 1];
        if (word == "--product") product = argv[i + 1];
    }
    auto& files = engine::FileUtils::shared();
    files.setWritablePath(data);
    files.setSearchPaths({engine::buildAssetsPath(), BONBON_SOURCE_DIR "/content/layouts/"});
    engine::AudioEngine::shared().useSilentBackend();

    GameApp app;
    ProbeScene* probe = nullptr;
    if (phase == "buy") {
        app.setFirstScene([&probe] {
            auto* scene = engine::Scene::create();
            probe = ProbeScene::create();
            scene->addChild(probe);
            return scene;
        });
    } else {
        app.setFirstScene([] { return LoadingScene::createScene("", ""); });
    }
    if (!app.run()) return 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto timedOut = [&deadline] { return std::chrono::steady_clock::now() > deadline; };

    if (phase == "launch") {
        while (!PurchaseWaitManager::getItems().empty()) {
            if (timedOut()) {
                // What the screen is waiting on, for the test's log.
                if (auto* scene = engine::Director::shared().runningScene())
                    for (engine::Node* child : scene->children())
                        for (engine::Node* inner : child->children())
                            std::fprintf(stderr, "probe: on screen: %s\n", typeid(*inner).name());
                return 3;
            }
            frame();
        }
        // A little longer, so a second report would show on the server.
        for (int i = 0; i < 30; ++i) frame();
        say("resent");
        return 0;
    }

    // The player answers the store's sheet with "buy".
    StorePlugin::setConfirmationPresenter(
        [](const StoreProduct&, StorePlugin::ConfirmAnswer answer) { answer(true); });
    bool signedIn = false, confirmed = false;
    auto& events = engine::Director::shared().eventDispatcher();
    events.addCustomListener(Zeno::ZenoNotificationKey::REQUEST_SUCCESS_LOGIN,
                             [&signedIn](const engine::CustomEvent&) { signedIn = true; });
    events.addCustomListener(Zeno::ZenoNotificationKey::REQUEST_SUCCESS_PURCHASE,
                             [&confirmed](const engine::CustomEvent&) { confirmed = true; });
    Zeno::ZenoManager::getInstance()->requestLogin();
    while (!signedIn) {
        if (timedOut()) return 3;
        frame();
    }
    say(("user " + Zeno::ZenoUserData::getInstance()->getUserId()).c_str());
    // Heard before the screen's own listener, which reports to the backend: the purchase is in
    // the wait list and the backend has not been asked yet.
    events.addCustomListener(PurchaseEventConst::Complated, [](const engine::CustomEvent&) {
        if (!PurchaseWaitManager::getItems().empty()) say("stored");
    });
    probe->purchaseItem(product);
    while (!confirmed || !PurchaseWaitManager::getItems().empty()) {
        if (timedOut()) return 3;
        frame();
    }
    say("confirmed");
    return 0;
}
