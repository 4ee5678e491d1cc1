#include "BonbonServer.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>

#include "ServerCrypto.h"

namespace server {
namespace {

// A body larger than this is refused with 413, however it is sent: with Content-Length the
// library refuses it before reading, a chunked one is measured once it is read (its raw size is
// bounded by the connection limits).
constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

// What a handler tells its request's log line and metrics. A request is answered on one worker
// thread from routing to its log line, so the handler and the logger of one request share it.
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
    if (options.threads > 0) limits.workers = options.threads;
    if (!options.keepAlive) limits.keepAliveMaxCount = 1;
    return limits;
}

// The library keeps a form body to 8 KiB and would parse it itself; the handlers that take a
// body read it through a content reader instead, to the body limit, and parse their forms
// themselves. With Content-Length the library refuses a body over the limit before reading it; a
// chunked one is measured as it is read (its raw size is bounded by the connection limits).
using BodyHandler =
    std::function<void(const httplib::Request&, httplib::Response&, const std::string& body)>;

httplib::Server::HandlerWithContentReader withBody(BodyHandler handler) {
    return [handler](const httplib::Request& request, httplib::Response& response,
                     const httplib::ContentReader& reader) {
        const char* refusal = nullptr;
        std::string body;
        bool tooLarge = false;
        if (request.is_multipart_form_data()) {
            response.status = 415;
            refusal = "a multipart body, which no endpoint takes";
        } else if (!reader([&](const char* data, std::size_t size) {
                       tooLarge = body.size() + size > kMaxBodyBytes;
                       if (!tooLarge) body.append(data, size);
                       return !tooLarge;
                   })) {
            // The library says 413 for a Content-Length over the limit, 400 for the rest.
            const auto cut = GuardedHttpServer::currentRefusal();
            tooLarge = tooLarge || response.status == 413;
            response.status = cut != GuardedHttpServer::Refusal::None
                                  ? GuardedHttpServer::statusOf(cut)
                              : tooLarge ? 413
                                         : 400;
            refusal = cut != GuardedHttpServer::Refusal::None ? GuardedHttpServer::describe(cut)
                      : tooLarge                              ? "the request's body is too large"
                                 : "the request's body could not be read";
        }
        if (!refusal) return handler(request, response, body);
        response.set_content(std::string(refusal) + "\n", "text/plain");
        requestNote.detail = std::string("refused: ") + refusal;
    };
}

// Whether `inner` is `outer` or lies below it, once both are resolved (they need not exist).
bool liesWithin(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    std::error_code error;
    const auto a = std::filesystem::weakly_canonical(std::filesystem::absolute(inner), error);
    const auto b = std::filesystem::weakly_canonical(std::filesystem::absolute(outer), error);
    if (error || b.empty()) return false;
    const auto [end, ignored] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    return end == b.end();
}

// A file answered in pieces as the client takes them, never held whole: many readers of a large
// package cost their socket buffers, not the package's size each.
void streamFile(httplib::Response& response, int descriptor, std::size_t first, std::size_t length,
                const std::string& contentType) {
    auto file = std::shared_ptr<int>(new int(descriptor), [](int* fd) {
        ::close(*fd);
        delete fd;
    });
    response.set_content_provider(
        length, contentType,
        [file, first](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            char piece[64 * 1024];
            const ssize_t read = ::pread(*file, piece, std::min(length, sizeof piece),
                                         static_cast<off_t>(first + offset));
            // A file cut shorter while it is sent ends the reply (and its connection).
            return read > 0 && sink.write(piece, static_cast<std::size_t>(read));
        });
}

}  // namespace

std::unique_ptr<BonbonServer> BonbonServer::create(const ServerOptions& options,
                                                   std::string* error) {
    if (!foldersApart(options.dataDir, options.contentDir, error)) return nullptr;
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
    const int readers = options.readers > 0 ? options.readers : server->http_->workers();
    server->store_ = options.database.empty()
                         ? BackendStore::open(options.dataDir, options.stageCount, error, readers)
                         : BackendStore::openPostgres(options.database, options.stageCount, error,
                                                      options.databaseConnections);
    if (!server->store_) return nullptr;
    ServicesSettings services{options.api.appId, options.api.storeKey, options.nonConsumables};
    server->services_ = DesktopServices::open(options.dataDir, *server->store_, services, error);
    if (!server->services_) return nullptr;
    ApiSettings api = options.api;
    // Facebook ids are confirmed by the friends service this server runs; a set-up without it
    // links no account to one.
    if (options.standInServices && !api.facebookIdOfToken)
        api.facebookIdOfToken = [services = server->services_.get()](const std::string& token) {
            return services->facebookIdOfToken(token);
        };
    server->api_ = std::make_unique<BackendApi>(*server->store_, std::move(api));
    const ThrottleSettings& throttle = options.throttle;
    if (throttle.addressRate > 0 || throttle.userRate > 0 || throttle.accountsPerHour > 0) {
        server->throttle_ = std::make_unique<RequestThrottle>(throttle);
        server->api_->setThrottle(server->throttle_.get());
    }
    server->installRoutes();
    return server;
}

bool BonbonServer::foldersApart(const std::filesystem::path& dataDir,
                                const std::filesystem::path& contentDir, std::string* error) {
    // Everything below the content folder is served to anyone: the database and the store key
    // must not be.
    if (dataDir.empty() || !liesWithin(dataDir, contentDir)) return true;
    *error = "the data folder " + dataDir.string() + " lies within the content folder " +
             contentDir.string() +
             ", which would serve its database and keys to anyone: keep "
             "them apart";
    return false;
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
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() -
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
        log_.message(RequestLog::Level::Error,
                     "request " + requestNote.requestId + " " + requestNote.endpoint + ": " + text);
    };
    installOperatorRoutes(begin);

    auto api = [this, begin, fault](const httplib::Request& request, httplib::Response& response,
                                    const std::string& body) {
        InFlight inFlight(metrics_);
        begin(request, response, "api");
        takeRanges(request);
        response.set_header("Cache-Control", "no-store");
        ApiRequest call;
        call.method = request.method;
        call.path = request.matches.size() > 1 ? request.matches[1].str() : std::string();
        const std::size_t question = request.target.find('?');
        if (question != std::string::npos) call.query = request.target.substr(question + 1);
        call.body = body;
        call.client = requestNote.client;
        call.facebookToken = request.get_header_value("X-Facebook-Access-Token");
        const ApiReply reply = api_->handle(call);
        response.status = reply.status;
        response.set_content(reply.body, "application/json");
        requestNote.endpoint = reply.endpoint;
        requestNote.errCode = reply.errCode;
        if (reply.retryAfter > 0) {
            response.set_header("Retry-After", std::to_string(reply.retryAfter));
            requestNote.detail =
                std::string("throttled: ") + RequestThrottle::name(reply.throttledBy);
            metrics_.throttled(RequestThrottle::name(reply.throttledBy));
        }
        if (!reply.fault.empty()) fault(reply.fault);
    };
    http.Get(R"(/+api/v1/(.*))",
             [api](const httplib::Request& request, httplib::Response& response) {
                 api(request, response, std::string());
             });
    http.Post(R"(/+api/v1/(.*))", withBody(api));

    // The stand-ins' services: requests may carry access tokens and receipts, so the log shows
    // the path only, as for the API. They sell coins and hand out tokens to anyone, so they are
    // served only where the set-up asks for them (desktop play and tests).
    auto service = [this, begin, fault](bool graph) {
        return [this, graph, begin, fault](const httplib::Request& request,
                                           httplib::Response& response, const std::string& body) {
            InFlight inFlight(metrics_);
            begin(request, response, graph ? "graph" : "store");
            takeRanges(request);
            if (!options_.standInServices) {
                response.status = 404;
                response.set_content("not found\n", "text/plain");
                requestNote.detail = "refused: the stand-in services are not served (--stand-ins)";
                return;
            }
            ServiceRequest call;
            call.method = request.method;
            call.path = request.matches.size() > 1 ? request.matches[1].str() : std::string();
            const std::size_t question = request.target.find('?');
            if (question != std::string::npos) call.query = request.target.substr(question + 1);
            call.body = body;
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
    for (bool graph : {true, false}) {
        const std::string pattern = graph ? R"(/+graph/(.*))" : R"(/+store/(.*))";
        auto handler = service(graph);
        http.Get(pattern, [handler](const httplib::Request& request, httplib::Response& response) {
            handler(request, response, std::string());
        });
        http.Post(pattern, withBody(handler));
    }

    auto content = [this, begin](const httplib::Request& request, httplib::Response& response) {
        InFlight inFlight(metrics_);
        begin(request, response, "content");
        const ByteRanges ranges = takeRanges(request);
        const ContentLookup lookup = content_.find(request.path);
        if (lookup.result == ContentLookup::Result::Refused) {
            response.status = 403;
            response.set_content("refused\n", "text/plain");
            return;
        }
        const int file = lookup.result == ContentLookup::Result::Found
                             ? ::open(lookup.file.c_str(), O_RDONLY | O_CLOEXEC)
                             : -1;
        struct stat status {};
        if (file < 0 || ::fstat(file, &status) != 0) {
            if (file >= 0) ::close(file);
            response.status = 404;
            response.set_content("not found\n", "text/plain");
            return;
        }
        response.set_header("Cache-Control", "no-cache");
        response.set_header("Accept-Ranges", "bytes");
        const auto size = static_cast<std::size_t>(status.st_size);
        ByteRange range;
        switch (ranges.empty() ? RangeAnswer::Whole
                               : ContentFiles::pickRange(ranges, size, &range)) {
            case RangeAnswer::Whole:
                response.status = 200;
                // The library gives an empty provided reply no Content-Length.
                if (size == 0) {
                    ::close(file);
                    response.set_content(std::string(), lookup.contentType);
                } else {
                    streamFile(response, file, 0, size, lookup.contentType);
                }
                break;
            case RangeAnswer::Partial:
                response.status = 206;
                response.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                         std::to_string(range.last) + "/" +
                                                         std::to_string(size));
                streamFile(response, file, range.first, range.last - range.first + 1,
                           lookup.contentType);
                break;
            case RangeAnswer::Unsatisfiable:
                ::close(file);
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
    http.Get("/healthz",
             [this, begin](const httplib::Request& request, httplib::Response& response) {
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
    http.Get("/metrics",
             [this, begin](const httplib::Request& request, httplib::Response& response) {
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
