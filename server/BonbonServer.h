// bonbon-server's HTTP side: the backend API under "/api/v1/" and the content folder as static
// files, on cpp-httplib, bound to 127.0.0.1. Runs in its own threads; tests start it in-process
// on a free port.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "BackendApi.h"
#include "BackendStore.h"
#include "ContentFiles.h"

namespace httplib {
class Server;
}

namespace server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: any free port
    std::filesystem::path dataDir;
    std::filesystem::path contentDir;
    ApiSettings api;
    int stageCount = 400;  // ranking boards "stage_normal1" ... made at start
    int threads = 0;       // worker threads; 0: a default sized for many idle keep-alive clients
    int readers = 0;       // database reading connections; 0: one per hardware thread
    bool log = true;       // one line per request on stderr
    // Off: one request per connection, so stop() never waits for an idle client (tests).
    bool keepAlive = true;
};

class BonbonServer {
public:
    // Opens the data folder; nullptr (and a message) when it cannot.
    static std::unique_ptr<BonbonServer> create(const ServerOptions& options, std::string* error);
    ~BonbonServer();

    // Binds the port; returns the bound port, or -1 when it is taken.
    int bind();
    // Serves until stop(); false when it could not serve at all.
    bool run();
    // bind() and run() on a thread of its own; returns the port or -1.
    int start();
    void stop();

    int port() const { return port_; }
    BackendStore& store() { return *store_; }
    BackendApi& api() { return *api_; }

private:
    explicit BonbonServer(const ServerOptions& options);
    void installRoutes();

    ServerOptions options_;
    std::unique_ptr<BackendStore> store_;
    std::unique_ptr<BackendApi> api_;
    ContentFiles content_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    int port_ = -1;
};

}  // namespace server
