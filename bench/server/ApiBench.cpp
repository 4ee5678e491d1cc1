// The backend API's cost per request without HTTP: what one call holds the database for.
#include <benchmark/benchmark.h>
#include <picojson.h>

#include <filesystem>
#include <memory>

#include "BackendApi.h"
#include "BackendStore.h"
#include "RequestLog.h"
#include "ServerMetrics.h"
#include "ServerCrypto.h"

namespace {

struct ApiWorld {
    std::filesystem::path root;
    std::unique_ptr<server::BackendStore> store;
    std::unique_ptr<server::BackendApi> api;
    std::vector<std::string> users;
    std::string friends;

    ApiWorld() {
        char pattern[] = "/tmp/bonbon-api-bench-XXXXXX";
        root = mkdtemp(pattern);
        std::string error;
        store = server::BackendStore::open(root, 400, &error);
        api = std::make_unique<server::BackendApi>(*store, server::ApiSettings{});
        for (int i = 0; i < 200; ++i) {
            users.push_back(store->createAccount("fb-" + std::to_string(i)).id);
            store->registerScore(1012, users.back(), 1000 + i * 13);
            store->setProgress(users.back(), "stage_normal", 1 + i % 400);
            if (i < 20) friends += (i ? "," : "") + std::string("fb-") + std::to_string(i);
        }
    }
    ~ApiWorld() { std::filesystem::remove_all(root); }

    std::string sign(const std::vector<std::string>& fields) const {
        return api->signature(fields);
    }

    void call(benchmark::State& state, const std::string& method, const std::string& path,
              const std::string& query, const std::string& body = "") {
        const server::ApiRequest request{method, path, query, body};
        for (auto _ : state) {
            const server::ApiReply reply = api->handle(request);
            if (reply.errCode != "0") state.SkipWithError(reply.body.c_str());
            benchmark::DoNotOptimize(reply.body.data());
        }
    }
};

ApiWorld& world() {
    static ApiWorld instance;
    return instance;
}

void BM_Login(benchmark::State& state) {
    auto& w = world();
    w.call(state, "GET", "app/user/login", "l=US&user_id=" + w.users[0]);
}
BENCHMARK(BM_Login);

void BM_PointHistory(benchmark::State& state) {
    auto& w = world();
    w.call(state, "GET", "app/purchase/point/add",
           "hash_key=" + w.sign({w.users[1], "5,-3"}) + "&point=5,-3&user_id=" + w.users[1]);
}
BENCHMARK(BM_PointHistory);

void BM_RegisterScore(benchmark::State& state) {
    auto& w = world();
    w.call(state, "POST", "ranking/register", "",
           "hash_key=" + w.sign({w.users[2], "777"}) +
               "&ranking_id=1012&score=777&user_id=" + w.users[2]);
}
BENCHMARK(BM_RegisterScore);

void BM_FriendsRanking(benchmark::State& state) {
    auto& w = world();
    w.call(state, "POST", "ranking/12/index", "",
           "facebook_ids=" + w.friends + "&from=1&hash_key=" + w.sign({"1012"}) +
               "&limit=100&ranking_id=1012&to=100&user_id=" + w.users[3]);
}
BENCHMARK(BM_FriendsRanking);

void BM_FriendsProgress(benchmark::State& state) {
    auto& w = world();
    w.call(state, "POST", "progress/12/get", "",
           "facebook_ids=" + w.friends + "&hash_key=" + w.sign({"stage_normal"}) +
               "&stage=stage_normal&user_id=" + w.users[4]);
}
BENCHMARK(BM_FriendsProgress);

void BM_SetProgress(benchmark::State& state) {
    auto& w = world();
    w.call(state, "GET", "progress/12/set",
           "hash_key=" + w.sign({w.users[5], "stage_normal"}) +
               "&progress=9&stage=stage_normal&user_id=" + w.users[5]);
}
BENCHMARK(BM_SetProgress);

void BM_PresentList(benchmark::State& state) {
    auto& w = world();
    w.call(state, "GET", "app/present/list", "user_id=" + w.users[6]);
}
BENCHMARK(BM_PresentList);

void BM_ProductList(benchmark::State& state) {
    world().call(state, "GET", "app/purchase/items", "");
}
BENCHMARK(BM_ProductList);

// What the server adds to each request for its operators (the count, the latency and one log
// line), next to BM_Login, the cheapest API call, as the yardstick.
void BM_RequestBookkeeping(benchmark::State& state) {
    server::ServerMetrics metrics;
    server::RequestLog log;
    std::string error;
    if (!log.open({"/dev/null", server::RequestLog::Format::Text, true}, &error))
        state.SkipWithError(error.c_str());
    server::RequestRecord record{"4f2a91c0-1b", "203.0.113.9", "GET", "/api/v1/app/user/login",
                                 200, "0", "", 0.4};
    for (auto _ : state) {
        metrics.requestStarted();
        metrics.requestFinished();
        metrics.requestEnded("app/user/login", 200, "0", 0.0004);
        log.request(record);
    }
}
BENCHMARK(BM_RequestBookkeeping);

// A scrape of a server that has answered every endpoint with a few codes.
void BM_MetricsScrape(benchmark::State& state) {
    server::ServerMetrics metrics;
    for (int endpoint = 0; endpoint < 25; ++endpoint)
        for (const char* code : {"0", "0001", "0004", "9999"})
            metrics.requestEnded("endpoint/" + std::to_string(endpoint), 200, code, 0.003);
    for (auto _ : state) benchmark::DoNotOptimize(metrics.render({272, 270, 0}).size());
}
BENCHMARK(BM_MetricsScrape);

}  // namespace
