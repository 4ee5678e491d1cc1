#include "BonbonServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include "ServerCrypto.h"

namespace server {
namespace {

// A body larger than this is refused with 413, however it is sent: with Content-Length the
// library refuses it before reading, a chunked one is measured once it is read (its raw size is
// bounded by the connection limits).
constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

// What a handler tells its request's log line and metrics. Each connection is served on one
// thread from its first byte to its last, so the handler and the logger of one request share it.
struct RequestNote {
    std::string requestId;
    std::string client;
    std::string endpoint;  // empty: decided by the logger (a reply the library made)
    std::string errCode;
    std::string detail;
};
thread_local RequestNote requestNote;

// Counts a request in flight while its handler runs.
class InFlight {
public:
    explicit InFlight(ServerMetrics& metrics) : metrics_(metrics) { metrics_.requestStarted(); }
    ~InFlight() { metrics_.requestFinished(); }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    ServerMetrics& metrics_;
};

// Ids unique across restarts and processes: a random prefix of this process and a count.
std::string newRequestId() {
    static const std::string prefix = crypto::randomHex(4);
    static std::atomic<std::uint64_t> count{0};
    char text[24];
    std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(++count));
    return prefix + "-" + text;
}

// A proxy's request id is kept when it is a short plain token.
bool plainToken(const std::string& text) {
    if (text.empty() || text.size() > 64) return false;
    for (const unsigned char c : text)
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

bool readFile(const std::filesystem::path& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream buffer;
    buffer << file.rdbuf();
    bytes = buffer.str();
    return static_cast<bool>(file) || file.eof();
}

// The library would cut every range of a Range header out of the reply itself, overlapping ones
// included (500 times "0-" gave 500 copies of the file). The ranges are taken from it here and
// answered by ContentFiles::pickRange instead.
ByteRanges takeRanges(const httplib::Request& request) {
    // The request object is the library's own, not const; only its view to handlers is.
    auto& ranges = const_cast<httplib::Request&>(request).ranges;
    ByteRanges taken;
    taken.reserve(ranges.size());
    for (const auto& [first, last] : ranges) taken.emplace_back(first, last);
    ranges.clear();
    return taken;
}

ConnectionLimits limitsOf(const ServerOptions& options) {
    ConnectionLimits limits = options.limits;
    if (options.threads > 0) limits.maxConnections = options.threads;
    if (!options.keepAlive) limits.keepAliveMaxCount = 1;
    return limits;
}

// A chunked body is only measured once the library has read it (its raw size is bounded by the
// connection limits); one over the body limit is refused like a sized one.
bool refuseLargeBody(const httplib::Request& request, httplib::Response& response) {
    if (request.body.size() <= kMaxBodyBytes) return false;
    response.status = 413;
    response.set_content("the request's body is too large\n", "text/plain");
    requestNote.detail = "refused: a chunked body over " + std::to_string(kMaxBodyBytes) + " bytes";
    return true;
}

// A few spare threads answer the clients beyond the connection limit at once.
int workerThreads(const ServerOptions& options) {
    return limitsOf(options).maxConnections + 16;
}

}  // namespace

std::unique_ptr<BonbonServer> BonbonServer::create(const ServerOptions& options,
                                                   std::string* error) {
    std::unique_ptr<BonbonServer> server(new BonbonServer(options));
    RequestLog::Settings log{options.logFile, options.logFormat, options.log};
    if (!server->log_.open(log, error)) return nullptr;
    // A second server on one SQLite file would serve balances from its own memory while the
    // first changes them: the folder is held by one server at a time.
    if (options.database.empty()) {
        server->folderLock_ = DataFolderLock::take(options.dataDir, error);
        if (!server->folderLock_) return nullptr;
    }
    // A reading connection for every worker: a request never waits for another's read to end.
    // Under the game's load, requests queueing for a smaller pool cost more than half the
    // throughput; an idle connection costs little.
    const int readers = options.readers > 0 ? options.readers : workerThreads(options);
    server->store_ =
        options.database.empty()
            ? BackendStore::open(options.dataDir, options.stageCount, error, readers)
            : BackendStore::openPostgres(options.database, options.stageCount, error,
                                         options.databaseConnections);
    if (!server->store_) return nullptr;
    server->api_ = std::make_unique<BackendApi>(*server->store_, options.api);
    const ThrottleSettings& throttle = options.throttle;
    if (throttle.addressRate > 0 || throttle.userRate > 0 || throttle.accountsPerHour > 0) {
        server->throttle_ = std::make_unique<RequestThrottle>(throttle);
        server->api_->setThrottle(server->throttle_.get());
    }
    ServicesSettings services{options.api.appId, options.api.storeKey, options.nonConsumables};
    server->services_ = DesktopServices::open(options.dataDir, *server->store_, services, error);
    if (!server->services_) return nullptr;
    server->installRoutes();
    return server;
}

BonbonServer::BonbonServer(const ServerOptions& options)
    : options_(options),
      content_(options.contentDir),
      http_(std::make_unique<GuardedHttpServer>(limitsOf(options))) {}

BonbonServer::~BonbonServer() {
    stop();
}

void BonbonServer::installRoutes() {
    GuardedHttpServer& http = *http_;
    const int threads = workerThreads(options_);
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
    http.set_payload_max_length(kMaxBodyBytes);
    // Every reply gets its line and is counted, also the ones the library or the limits made
    // (400, 408, 413, 414, 416, 431) before any route was reached.
    http.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        RequestNote note = std::move(requestNote);
        requestNote = {};
        const auto refusal = GuardedHttpServer::currentRefusal();
        if (note.detail.empty() && refusal != GuardedHttpServer::Refusal::None)
            note.detail = std::string("refused: ") + GuardedHttpServer::describe(refusal);
        else if (note.detail.empty() && response.status == 414)
            note.detail = "refused: the request line is longer than 8 KiB";
        else if (note.detail.empty() && response.status >= 400 && request.path.empty())
            note.detail = "refused: malformed request";
        const double seconds = std::chrono::duration<double>(
                                   std::chrono::steady_clock::now() -
                                   GuardedHttpServer::requestStarted())
                                   .count();
        metrics_.requestEnded(note.endpoint.empty() ? "unrouted" : note.endpoint, response.status,
                              note.errCode, seconds);
        if (!log_.logsRequests()) return;
        RequestRecord record;
        record.requestId = note.requestId.empty() ? newRequestId() : note.requestId;
        record.client = note.client.empty() ? clientOf(request) : note.client;
        record.method = request.method;
        record.path = request.path;
        record.status = response.status;
        record.errCode = note.errCode;
        record.detail = note.detail;
        record.milliseconds = seconds * 1000;
        log_.request(record);
    });
    http.onRefusedConnection = [this](const std::string& line) {
        metrics_.requestEnded("refused", 503, "", 0);
        log_.message(RequestLog::Level::Warning, line);
    };
    // The start of every routed request: its id (answered in X-Request-Id, so a player's report
    // can be found in the log) and its client.
    auto begin = [this](const httplib::Request& request, httplib::Response& response,
                        const char* endpoint) {
        requestNote = {};
        requestNote.client = clientOf(request);
        const std::string forwarded = request.get_header_value("X-Request-Id");
        requestNote.requestId =
            plainToken(forwarded) && trusted(request) ? forwarded : newRequestId();
        requestNote.endpoint = endpoint;
        response.set_header("X-Request-Id", requestNote.requestId);
    };
    // A fault is an error line of its own whether requests are logged or not; a database's
    // message of several lines stays one line.
    auto fault = [this](const std::string& text) {
        log_.message(RequestLog::Level::Error, "request " + requestNote.requestId + " " +
                                                   requestNote.endpoint + ": " + text);
    };
    installOperatorRoutes(begin);

    auto api = [this, begin, fault](const httplib::Request& request, httplib::Response& response) {
        InFlight inFlight(metrics_);
        begin(request, response, "api");
        takeRanges(request);
        response.set_header("Cache-Control", "no-store");
        if (refuseLargeBody(request, response)) return;
        ApiRequest call;
        call.method = request.method;
        call.path = request.matches.size() > 1 ? request.matches[1].str() : std::string();
        const std::size_t question = request.target.find('?');
        if (question != std::string::npos) call.query = request.target.substr(question + 1);
        call.body = request.body;
        call.client = requestNote.client;
        const ApiReply reply = api_->handle(call);
        response.status = reply.status;
        response.set_content(reply.body, "application/json");
        requestNote.endpoint = reply.endpoint;
        requestNote.errCode = reply.errCode;
        if (reply.retryAfter > 0) {
            response.set_header("Retry-After", std::to_string(reply.retryAfter));
            requestNote.detail = std::string("throttled: ") +
                                 RequestThrottle::name(reply.throttledBy);
            metrics_.throttled(RequestThrottle::name(reply.throttledBy));
        }
        if (!reply.fault.empty()) fault(reply.fault);
    };
    http.Get(R"(/+api/v1/(.*))", api);
    http.Post(R"(/+api/v1/(.*))", api);

    // The stand-ins' services: requests may carry access tokens and receipts, so the log shows
    // the path only, as for the API.
    auto service = [this, begin, fault](bool graph) {
        return [this, graph, begin, fault](const httplib::Request& request,
                                           httplib::Response& response) {
            InFlight inFlight(metrics_);
            begin(request, response, graph ? "graph" : "store");
            takeRanges(request);
            if (refuseLargeBody(request, response)) return;
            ServiceRequest call;
            call.method = request.method;
            call.path = request.matches.size() > 1 ? request.matches[1].str() : std::string();
            const std::size_t question = request.target.find('?');
            if (question != std::string::npos) call.query = request.target.substr(question + 1);
            call.body = request.body;
            call.host = request.get_header_value("Host");
            call.authorization = request.get_header_value("Authorization");
            const ServiceReply reply =
                graph ? services_->handleGraph(call) : services_->handleStore(call);
            response.status = reply.status;
            response.set_header("Cache-Control", "no-store");
            response.set_content(reply.body, reply.contentType);
            if (!reply.fault.empty()) fault(reply.fault);
        };
    };
    http.Get(R"(/+graph/(.*))", service(true));
    http.Post(R"(/+graph/(.*))", service(true));
    http.Get(R"(/+store/(.*))", service(false));
    http.Post(R"(/+store/(.*))", service(false));

    auto content = [this, begin](const httplib::Request& request, httplib::Response& response) {
        InFlight inFlight(metrics_);
        begin(request, response, "content");
        const ByteRanges ranges = takeRanges(request);
        const ContentLookup lookup = content_.find(request.path);
        std::string bytes;
        if (lookup.result == ContentLookup::Result::Refused) {
            response.status = 403;
            response.set_content("refused\n", "text/plain");
            return;
        }
        if (lookup.result != ContentLookup::Result::Found || !readFile(lookup.file, bytes)) {
            response.status = 404;
            response.set_content("not found\n", "text/plain");
            return;
        }
        response.set_header("Cache-Control", "no-cache");
        response.set_header("Accept-Ranges", "bytes");
        const std::size_t size = bytes.size();
        ByteRange range;
        switch (ranges.empty() ? RangeAnswer::Whole : ContentFiles::pickRange(ranges, size, &range)) {
            case RangeAnswer::Whole:
                response.status = 200;
                response.set_content(std::move(bytes), lookup.contentType);
                break;
            case RangeAnswer::Partial:
                response.status = 206;
                response.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                         std::to_string(range.last) + "/" +
                                                         std::to_string(size));
                response.set_content(bytes.substr(range.first, range.last - range.first + 1),
                                     lookup.contentType);
                break;
            case RangeAnswer::Unsatisfiable:
                response.status = 416;
                response.set_header("Content-Range", "bytes */" + std::to_string(size));
                response.set_content("range not satisfiable\n", "text/plain");
                requestNote.detail = "refused: no satisfiable range";
                break;
        }
    };
    http.Get(R"(/.*)", content);
}

bool BonbonServer::trusted(const httplib::Request& request) const {
    return std::find(options_.trustedProxies.begin(), options_.trustedProxies.end(),
                     request.remote_addr) != options_.trustedProxies.end();
}

std::string BonbonServer::clientOf(const httplib::Request& request) const {
    // The last address of X-Forwarded-For is the one the trusted proxy saw; those before it
    // are whatever the client claimed.
    if (trusted(request)) {
        std::string forwarded = request.get_header_value("X-Forwarded-For");
        const std::size_t comma = forwarded.rfind(',');
        if (comma != std::string::npos) forwarded.erase(0, comma + 1);
        while (!forwarded.empty() && forwarded.front() == ' ') forwarded.erase(0, 1);
        while (!forwarded.empty() && forwarded.back() == ' ') forwarded.pop_back();
        if (!forwarded.empty() && forwarded.size() <= 64) return forwarded;
    }
    return request.remote_addr;
}

void BonbonServer::installOperatorRoutes(const RouteStart& begin) {
    GuardedHttpServer& http = *http_;
    // The process answers: for a supervisor's liveness probe.
    http.Get("/healthz", [this, begin](const httplib::Request& request,
                                       httplib::Response& response) {
        InFlight inFlight(metrics_);
        begin(request, response, "healthz");
        response.set_header("Cache-Control", "no-store");
        response.set_content("ok\n", "text/plain");
    });
    // The database answers too: for a load balancer, which sends players elsewhere meanwhile.
    http.Get("/readyz", [this, begin](const httplib::Request& request,
                                      httplib::Response& response) {
        InFlight inFlight(metrics_);
        begin(request, response, "readyz");
        response.set_header("Cache-Control", "no-store");
        try {
            store_->findAccount("readiness-probe");
            response.set_content("ready\n", "text/plain");
        } catch (const std::exception& fault) {
            response.status = 503;
            response.set_content("the database does not answer\n", "text/plain");
            requestNote.detail = "not ready";
            log_.message(RequestLog::Level::Error,
                         std::string("readiness: the database does not answer: ") + fault.what());
        }
    });
    http.Get("/metrics", [this, begin](const httplib::Request& request,
                                       httplib::Response& response) {
        InFlight inFlight(metrics_);
        begin(request, response, "metrics");
        response.set_header("Cache-Control", "no-store");
        response.set_content(metrics_.render(store_->poolStatus()),
                             "text/plain; version=0.0.4; charset=utf-8");
    });
}

bool BonbonServer::reopenLog(std::string* error) {
    return log_.reopen(error);
}

int BonbonServer::bind() {
    if (options_.port == 0) {
        port_ = http_->bind_to_any_port(options_.host);
    } else {
        port_ = http_->bind_to_port(options_.host, options_.port) ? options_.port : -1;
    }
    if (port_ > 0) http_->widenBacklog();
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
