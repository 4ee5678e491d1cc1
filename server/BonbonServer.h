// bonbon-server's HTTP side: the backend API under "/api/v1/", the desktop stand-ins' friends
// service under "/graph/" and store under "/store/", and the content folder as static files, on
// cpp-httplib, bound to 127.0.0.1 unless another host is given; and
// for operators /healthz, /readyz and /metrics. Runs in its own threads; tests start it in-process
// on a free port.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BackendApi.h"
#include "BackendStore.h"
#include "ContentFiles.h"
#include "DataFolderLock.h"
#include "DesktopServices.h"
#include "GuardedHttpServer.h"
#include "RequestLog.h"
#include "RequestThrottle.h"
#include "ServerMetrics.h"

namespace server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: any free port
    std::filesystem::path dataDir;
    // A PostgreSQL URL ("postgresql://..."): the records live in that database, shared with the
    // other server processes on it. Empty: in DIR/bonbon.sqlite3 of `dataDir`, for one process.
    std::string database;
    int databaseConnections = 16;  // connections to PostgreSQL held by this process
    std::filesystem::path contentDir;
    ApiSettings api;  // api.storeKey also signs the store service's receipts
    // Products the desktop store restores (bought once, kept for good).
    std::vector<std::string> nonConsumables = {"bonbon.starter"};
    int stageCount = 400;  // ranking boards "stage_normal1" ... made at start
    // Threads answering requests (a connection holds one only while a request of it is being
    // answered); 0 keeps `limits.workers`, by default sized to the machine.
    int threads = 0;
    int readers = 0;      // database reading connections; 0: one per worker thread
    bool log = true;      // one line per request (faults are logged either way)
    std::string logFile;  // empty: stderr
    RequestLog::Format logFormat = RequestLog::Format::Text;
    // Proxies whose X-Forwarded-For and X-Request-Id are believed: the client address of a
    // request they pass on is the last one of X-Forwarded-For.
    std::vector<std::string> trustedProxies;
    ThrottleSettings throttle;
    // The desktop stand-ins' friends service and store ("/graph/", "/store/"): they hand out
    // tokens and signed receipts to anyone, so only desktop play and the tests ask for them;
    // without, those paths are 404.
    bool standInServices = false;
    // Off: one request per connection, so stop() never waits for an idle client (tests).
    bool keepAlive = true;
    ConnectionLimits limits;
};

class BonbonServer {
public:
    // Opens the data folder; nullptr (and a message) when it cannot.
    static std::unique_ptr<BonbonServer> create(const ServerOptions& options, std::string* error);
    // False (and a message) when the data folder lies within the content folder, which would
    // serve the database and the store key as files.
    static bool foldersApart(const std::filesystem::path& dataDir,
                             const std::filesystem::path& contentDir, std::string* error);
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
    DesktopServices& services() { return *services_; }
    RequestLog& log() { return log_; }
    ServerMetrics& metrics() { return metrics_; }
    // Opens the log file again (after a rotation moved it); false and a message when it cannot.
    bool reopenLog(std::string* error);

private:
    explicit BonbonServer(const ServerOptions& options);
    void installRoutes();
    using RouteStart =
        std::function<void(const httplib::Request&, httplib::Response&, const char* endpoint)>;
    void installOperatorRoutes(const RouteStart& begin);
    bool trusted(const httplib::Request& request) const;
    // Who sent the request: the peer, or for a trusted proxy the address it forwarded for.
    std::string clientOf(const httplib::Request& request) const;

    ServerOptions options_;
    std::unique_ptr<DataFolderLock> folderLock_;
    std::unique_ptr<BackendStore> store_;
    std::unique_ptr<BackendApi> api_;
    std::unique_ptr<DesktopServices> services_;
    ContentFiles content_;
    RequestLog log_;
    ServerMetrics metrics_;
    std::unique_ptr<RequestThrottle> throttle_;
    std::unique_ptr<GuardedHttpServer> http_;
    std::thread thread_;
    int port_ = -1;
};

}  // namespace server
