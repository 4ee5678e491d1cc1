#include "BonbonServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

namespace server {
namespace {

constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

std::mutex logMutex;

// The library listens with a queue of five pending connections; a crowd of clients connecting at
// once would then wait for SYN retransmissions (a second or more). Linux lets a listening socket
// be given a longer queue by calling listen() again.
class WideBacklogServer : public httplib::Server {
public:
    void widenBacklog() {
        const socket_t socket = svr_sock_;
        if (socket != INVALID_SOCKET) ::listen(socket, SOMAXCONN);
    }
};

void logLine(const std::string& line) {
    std::lock_guard lock(logMutex);
    std::cerr << line << '\n';
}

// The query and the body may hold a take-over password; the log shows the path only.
std::string requestLine(const httplib::Request& request, int status, const std::string& detail,
                        std::chrono::steady_clock::time_point started) {
    const double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    char timing[32];
    std::snprintf(timing, sizeof(timing), "%.1fms", milliseconds);
    std::string line = request.method + " " + request.path + " " + std::to_string(status);
    if (!detail.empty()) line += " " + detail;
    return line + " " + timing;
}

bool readFile(const std::filesystem::path& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream buffer;
    buffer << file.rdbuf();
    bytes = buffer.str();
    return static_cast<bool>(file) || file.eof();
}

}  // namespace

std::unique_ptr<BonbonServer> BonbonServer::create(const ServerOptions& options,
                                                   std::string* error) {
    std::unique_ptr<BonbonServer> server(new BonbonServer(options));
    server->store_ =
        BackendStore::open(options.dataDir, options.stageCount, error, options.readers);
    if (!server->store_) return nullptr;
    server->api_ = std::make_unique<BackendApi>(*server->store_, options.api);
    server->installRoutes();
    return server;
}

BonbonServer::BonbonServer(const ServerOptions& options)
    : options_(options), content_(options.contentDir), http_(std::make_unique<WideBacklogServer>()) {}

BonbonServer::~BonbonServer() {
    stop();
}

void BonbonServer::installRoutes() {
    httplib::Server& http = *http_;
    // Each keep-alive connection holds a worker while it is open, so the pool is sized for many
    // idle game clients rather than for the number of cores.
    const int threads = options_.threads > 0 ? options_.threads : 256;
    http.new_task_queue = [threads] {
        return new httplib::ThreadPool(static_cast<std::size_t>(threads));
    };
    // SO_REUSEPORT (the library's default) would let a second server share the port silently.
    http.set_socket_options([](socket_t socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // Replies go out in several writes; without this each would wait for the delayed ACK.
    http.set_tcp_nodelay(true);
    http.set_keep_alive_max_count(options_.keepAlive ? 1000 : 1);
    http.set_keep_alive_timeout(5);
    http.set_read_timeout(10);
    http.set_write_timeout(10);
    http.set_payload_max_length(kMaxBodyBytes);

    auto api = [this](const httplib::Request& request, httplib::Response& response) {
        const auto started = std::chrono::steady_clock::now();
        ApiRequest call;
        call.method = request.method;
        call.path = request.matches.size() > 1 ? request.matches[1].str() : std::string();
        const std::size_t question = request.target.find('?');
        if (question != std::string::npos) call.query = request.target.substr(question + 1);
        call.body = request.body;
        const ApiReply reply = api_->handle(call);
        response.status = reply.status;
        response.set_header("Cache-Control", "no-store");
        response.set_content(reply.body, "application/json");
        if (options_.log) {
            std::string detail = "err_code=" + reply.errCode;
            if (!reply.fault.empty()) detail += " fault=\"" + reply.fault + "\"";
            logLine(requestLine(request, reply.status, detail, started));
        }
    };
    http.Get(R"(/+api/v1/(.*))", api);
    http.Post(R"(/+api/v1/(.*))", api);

    auto content = [this](const httplib::Request& request, httplib::Response& response) {
        const auto started = std::chrono::steady_clock::now();
        const ContentLookup lookup = content_.find(request.path);
        std::string bytes;
        if (lookup.result == ContentLookup::Result::Refused) {
            response.status = 403;
            response.set_content("refused\n", "text/plain");
        } else if (lookup.result == ContentLookup::Result::Found && readFile(lookup.file, bytes)) {
            response.status = 200;
            response.set_header("Cache-Control", "no-cache");
            response.set_content(std::move(bytes), lookup.contentType);
        } else {
            response.status = 404;
            response.set_content("not found\n", "text/plain");
        }
        if (options_.log) logLine(requestLine(request, response.status, "", started));
    };
    http.Get(R"(/.*)", content);
}

int BonbonServer::bind() {
    if (options_.port == 0) {
        port_ = http_->bind_to_any_port(options_.host);
    } else {
        port_ = http_->bind_to_port(options_.host, options_.port) ? options_.port : -1;
    }
    if (port_ > 0) static_cast<WideBacklogServer&>(*http_).widenBacklog();
    return port_;
}

bool BonbonServer::run() {
    return http_->listen_after_bind();
}

int BonbonServer::start() {
    if (bind() < 0) return -1;
    thread_ = std::thread([this] { run(); });
    // stop() only reaches a server whose accept loop is running, so wait for it.
    for (int waited = 0; !http_->is_running() && waited < 5000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

void BonbonServer::stop() {
    if (http_) http_->stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace server
