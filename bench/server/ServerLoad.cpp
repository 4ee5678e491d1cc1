// bench_server: a load test of bonbon-server. Starts the server in-process on a free loopback
// port (or targets a running one with --port), makes one account per client, then lets every
// client loop over the game's main requests for the given time, each on its own keep-alive
// connection. Prints requests per second, latency percentiles and errors as JSON.
//
//   build/bench/server/bench_server [--clients 200] [--seconds 30] [--port P --app-secret S]
#include <httplib.h>
#include <picojson.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BonbonServer.h"
#include "ServerCrypto.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    int clients = 200;
    int seconds = 30;
    int port = 0;
    int appId = 12;
    std::string secret = "bonbon-local-secret";
};

struct ClientResult {
    std::vector<double> latencies;  // milliseconds
    std::map<std::string, long> errors;
    std::map<std::string, long> counts;
    std::map<std::string, double> totalMs;
};

std::string sign(const Settings& settings, const std::vector<std::string>& fields) {
    std::string text = std::to_string(settings.appId);
    for (const auto& field : fields) text += field;
    return server::crypto::sha1Hex(text + settings.secret);
}

std::string errCodeOf(const std::string& body) {
    picojson::value json;
    if (!picojson::parse(json, body).empty() || !json.is<picojson::object>() ||
        !json.contains("err_code"))
        return "not-json";
    return json.get("err_code").to_str();
}

class GameClient {
public:
    GameClient(const Settings& settings, int index)
        : settings_(settings), index_(index), http_("127.0.0.1", settings.port) {
        http_.set_keep_alive(true);
        http_.set_tcp_nodelay(true);
        http_.set_connection_timeout(10);
        http_.set_read_timeout(10);
    }

    bool registerAccount() {
        auto result = http_.Get(("/api/v1/app/" + std::to_string(settings_.appId) +
                                 "/user/new?facebook_id=fb-load-" + std::to_string(index_))
                                    .c_str());
        if (!result || result->status != 200) return false;
        picojson::value json;
        picojson::parse(json, result->body);
        userId_ = json.get("data").get("result").get("id").to_str();
        return !userId_.empty();
    }

    void run(Clock::time_point until, ClientResult& out) {
        const std::string app = std::to_string(settings_.appId);
        std::string friends;
        for (int i = 1; i <= 20; ++i)
            friends += (i > 1 ? "," : "") + std::string("fb-load-") +
                       std::to_string((index_ + i * 7) % settings_.clients);
        unsigned step = static_cast<unsigned>(index_);
        while (Clock::now() < until) {
            const unsigned kind = step++ % 9;
            const std::string score = std::to_string(1000 + (step * 37) % 50000);
            const std::string board = std::to_string(1001 + step % 50);
            const std::string stage = std::to_string(1 + step % 400);
            std::string name;
            const auto started = Clock::now();
            httplib::Result result = [&]() -> httplib::Result {
                switch (kind) {
                    case 0:
                        name = "login";
                        return http_.Get(
                            ("/api/v1/app/user/login?l=US&user_id=" + userId_).c_str());
                    case 1:
                        name = "point/add";
                        return http_.Get(("/api/v1/app/purchase/point/add?hash_key=" +
                                          sign(settings_, {userId_, "5,-3"}) +
                                          "&l=US&point=5,-3&user_id=" + userId_)
                                             .c_str());
                    case 2:
                        name = "ranking/register";
                        return http_.Post("/api/v1/ranking/register?",
                                          "hash_key=" + sign(settings_, {userId_, score}) +
                                              "&l=US&ranking_id=" + board + "&score=" + score +
                                              "&user_id=" + userId_,
                                          "application/x-www-form-urlencoded");
                    case 3:
                        name = "ranking/index";
                        return http_.Post(("/api/v1/ranking/" + app + "/index?").c_str(),
                                          "facebook_ids=" + friends +
                                              "&from=1&hash_key=" + sign(settings_, {board}) +
                                              "&l=US&limit=100&ranking_id=" + board +
                                              "&to=100&user_id=" + userId_,
                                          "application/x-www-form-urlencoded");
                    case 4:
                        name = "progress/set";
                        return http_.Get(
                            ("/api/v1/progress/" + app +
                             "/set?hash_key=" + sign(settings_, {userId_, "stage_normal"}) +
                             "&l=US&progress=" + stage + "&stage=stage_normal&user_id=" + userId_)
                                .c_str());
                    case 5:
                        name = "progress/get";
                        return http_.Post(("/api/v1/progress/" + app + "/get?").c_str(),
                                          "facebook_ids=" + friends +
                                              "&hash_key=" + sign(settings_, {"stage_normal"}) +
                                              "&l=US&stage=stage_normal&user_id=" + userId_,
                                          "application/x-www-form-urlencoded");
                    case 6:
                        name = "present/list";
                        return http_.Get(
                            ("/api/v1/app/present/list?l=US&user_id=" + userId_).c_str());
                    case 7:
                        name = "purchase/items";
                        return http_.Get(
                            ("/api/v1/app/purchase/items?l=US&user_id=" + userId_).c_str());
                    default:
                        name = "manifest";
                        return http_.Get("//pomvale/map/manifest.json");
                }
            }();
            const double milliseconds =
                std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            out.latencies.push_back(milliseconds);
            ++out.counts[name];
            out.totalMs[name] += milliseconds;
            if (!result) {
                ++out.errors[name + ": " + httplib::to_string(result.error())];
                http_.stop();
            } else if (result->status != 200) {
                ++out.errors[name + ": HTTP " + std::to_string(result->status)];
            } else if (name != "manifest") {
                const std::string code = errCodeOf(result->body);
                if (code != "0") ++out.errors[name + ": err_code " + code];
            }
        }
    }

private:
    const Settings& settings_;
    int index_;
    httplib::Client http_;
    std::string userId_;
};

double percentile(const std::vector<double>& sorted, double fraction) {
    if (sorted.empty()) return 0;
    const std::size_t index = std::min(
        sorted.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(sorted.size())));
    return sorted[index];
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--clients")
            settings.clients = std::atoi(value.c_str());
        else if (name == "--seconds")
            settings.seconds = std::atoi(value.c_str());
        else if (name == "--port")
            settings.port = std::atoi(value.c_str());
        else if (name == "--app-id")
            settings.appId = std::atoi(value.c_str());
        else if (name == "--app-secret")
            settings.secret = value;
        else {
            std::cerr << "usage: bench_server [--clients N] [--seconds S] [--port P --app-id N "
                         "--app-secret S]\n";
            return 2;
        }
    }

    std::unique_ptr<server::BonbonServer> local;
    std::filesystem::path root;
    if (settings.port == 0) {
        char pattern[] = "/tmp/bonbon-load-XXXXXX";
        if (!mkdtemp(pattern)) return 1;
        root = pattern;
        std::filesystem::create_directories(root / "content/pomvale/map");
        std::ofstream(root / "content/pomvale/map/manifest.json")
            << R"([{"map_no":1,"url":"http://127.0.0.1/pomvale/map/map_1.zip","date":"2024-01-01 00:00:00"}])";
        server::ServerOptions options;
        options.port = 0;
        options.dataDir = root / "data";
        options.contentDir = root / "content";
        options.api.appId = settings.appId;
        options.api.appSecret = settings.secret;
        options.log = false;
        std::string error;
        local = server::BonbonServer::create(options, &error);
        if (!local || local->start() < 0) {
            std::cerr << "bench_server: cannot start the server: " << error << "\n";
            return 1;
        }
        settings.port = local->port();
    }

    std::vector<std::unique_ptr<GameClient>> clients;
    for (int i = 0; i < settings.clients; ++i) {
        clients.push_back(std::make_unique<GameClient>(settings, i));
        if (!clients.back()->registerAccount()) {
            std::cerr << "bench_server: registering client " << i << " failed\n";
            return 1;
        }
    }

    std::vector<ClientResult> results(clients.size());
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    Clock::time_point until;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            clients[i]->run(until, results[i]);
        });
    }
    const auto started = Clock::now();
    until = started + std::chrono::seconds(settings.seconds);
    go = true;
    for (auto& thread : threads) thread.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

    std::vector<double> latencies;
    std::map<std::string, long> errors;
    std::map<std::string, long> counts;
    std::map<std::string, double> totalMs;
    long errorCount = 0;
    for (const auto& result : results) {
        latencies.insert(latencies.end(), result.latencies.begin(), result.latencies.end());
        for (const auto& [name, count] : result.errors) {
            errors[name] += count;
            errorCount += count;
        }
        for (const auto& [name, count] : result.counts) counts[name] += count;
        for (const auto& [name, ms] : result.totalMs) totalMs[name] += ms;
    }
    std::sort(latencies.begin(), latencies.end());

    picojson::object out;
    out["clients"] = picojson::value(static_cast<double>(settings.clients));
    out["seconds"] = picojson::value(elapsed);
    out["requests"] = picojson::value(static_cast<double>(latencies.size()));
    out["requestsPerSecond"] = picojson::value(static_cast<double>(latencies.size()) / elapsed);
    out["p50Ms"] = picojson::value(percentile(latencies, 0.50));
    out["p99Ms"] = picojson::value(percentile(latencies, 0.99));
    out["maxMs"] = picojson::value(latencies.empty() ? 0.0 : latencies.back());
    out["errors"] = picojson::value(static_cast<double>(errorCount));
    picojson::object errorKinds;
    for (const auto& [name, count] : errors)
        errorKinds[name] = picojson::value(static_cast<double>(count));
    out["errorKinds"] = picojson::value(errorKinds);
    picojson::object perEndpoint;
    picojson::object meanByEndpoint;
    for (const auto& [name, count] : counts) {
        perEndpoint[name] = picojson::value(static_cast<double>(count));
        meanByEndpoint[name] = picojson::value(totalMs[name] / static_cast<double>(count));
    }
    out["requestsByEndpoint"] = picojson::value(perEndpoint);
    out["meanMsByEndpoint"] = picojson::value(meanByEndpoint);
    std::cout << picojson::value(out).serialize(true);

    clients.clear();
    if (local) local->stop();
    if (!root.empty()) std::filesystem::remove_all(root);
    return errorCount == 0 ? 0 : 1;
}
