/*
 * Runs a server inside this process and signs the game's client in to it. Starting goes in a fixed
 * order: the server takes a port, the client is given that address, a one-time login listener is
 * registered, and only then is the login requested. The ranking boards follow when the login
 * succeeds.
 */
#include "LocalBackend.h"

#include <filesystem>
#include <memory>

#include "BonbonServer.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "online/ZenoConst.h"
#include "online/ZenoManager.h"
#include "online/ZenoUserData.h"

namespace stageplay {

namespace {
// Enough for a handful of continues and item packs in one sitting.
constexpr int kDesignerCoins = 5000;
}  // namespace

LocalBackend::LocalBackend() = default;

LocalBackend::~LocalBackend() {
    stop();
}

bool LocalBackend::start(const std::string& folder, std::string* error) {
    namespace fs = std::filesystem;
    server::ServerOptions options;
    // Port 0 lets the system pick a free one, so the address below can be built only after the
    // server has started.
    options.port = 0;
    options.dataDir = fs::path(folder) / "server-data";
    options.contentDir = fs::path(folder) / "server-content";
    options.log = false;
    options.standInServices = true;  // the desktop friends service and store
    options.keepAlive = false;
    std::error_code ignored;
    fs::create_directories(options.contentDir, ignored);
    server_ = server::BonbonServer::create(options, error);
    if (!server_) return false;
    if (server_->start() <= 0) {
        if (error) *error = "the local server found no free port";
        server_.reset();
        return false;
    }
    Zeno::ZenoManager* zeno = Zeno::ZenoManager::getInstance();
    zeno->setup(options.api.appId, options.api.appSecret,
                "http://127.0.0.1:" + std::to_string(server_->port()) + "/");
    // The ranking boards are asked for once the player exists, as the game's loading does.
    auto& events = engine::Director::shared().eventDispatcher();
    // The listener must remove itself by an id that exists only once addCustomListener has
    // returned. The shared holder is captured first and filled in afterwards.
    auto once = std::make_shared<engine::ListenerId>(0);
    *once = events.addCustomListener(
        Zeno::ZenoNotificationKey::REQUEST_SUCCESS_LOGIN, [once](const engine::CustomEvent&) {
            engine::Director::shared().eventDispatcher().removeListener(*once);
            Zeno::ZenoManager::getInstance()->requestRankingList();
        });
    zeno->requestLogin();
    Zeno::ZenoUserData::getInstance()->addPoint(kDesignerCoins);
    return true;
}

// Dropping the server makes a second call do nothing, so an explicit stop followed by the
// destructor's is fine, and port() gives -1 from then on.
void LocalBackend::stop() {
    if (server_) server_->stop();
    server_.reset();
}

int LocalBackend::port() const {
    return server_ ? server_->port() : -1;
}

}  // namespace stageplay
