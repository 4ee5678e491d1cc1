// The backend API's cost per request without HTTP: what one call holds the database for.
#include <benchmark/benchmark.h>
#include <picojson.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>

#include "BackendApi.h"
#include "BackendStore.h"
#include "RequestLog.h"
#include "ServerCrypto.h"
#include "ServerMetrics.h"
#include "board/HeadlessPlay.h"
#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "model/PlayRecord.h"
#include "stage/PlayingDataManager.h"

namespace {

// Times backend requests in-process by handing ApiRequest objects straight to a BackendApi over a
// temporary store. The simple endpoint benchmarks share one lazily built world and send one fixed
// request repeatedly through its call method, so rows written by one benchmark are there for the
// next. Score registration with a record uses a second API object on the same store, because its
// settings demand a replay. Plays are generated and signed before the timed loop starts. The last
// two benchmarks need no store and exercise only the metrics and the request log.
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
        // Gives each of the 200 accounts a score on board 1012 and a stage_normal progress, so the
        // friends queries have data to find. User 0 gets 1000 and progress 1; user 199 gets 1000 +
        // 199 * 13 = 3587 and progress 200.
        for (int i = 0; i < 200; ++i) {
            users.push_back(store->createAccount("fb-" + std::to_string(i)).id);
            store->registerScore(1012, users.back(), 1000 + i * 13);
            store->setProgress(users.back(), "stage_normal", 1 + i % 400);
            // Builds "fb-0,fb-1,...,fb-19": the comma is left out only before the first id.
            if (i < 20) friends += (i ? "," : "") + std::string("fb-") + std::to_string(i);
        }
    }
    ~ApiWorld() { std::filesystem::remove_all(root); }

    std::string sign(const std::vector<std::string>& fields) const {
        return api->signature(fields);
    }

    // The request is built once, ahead of the loop, so that joining strings and signing stay out
    // of the measurement. Any error code but "0" marks the run as failed, since a quick refusal
    // would otherwise pass for a fast endpoint.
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

// Built on the first call and kept until the program exits. Benchmarks call this before their
// loop, so the 200 accounts are never part of a timing.
ApiWorld& world() {
    static ApiWorld instance;
    return instance;
}

void BM_Login(benchmark::State& state) {
    auto& w = world();
    w.call(state, "GET", "app/user/login", "l=US&user_id=" + w.users[0]);
}
BENCHMARK(BM_Login);

// The signature covers the user id and the point text, so "5,-3" must be the same in the signed
// fields and in the query.
void BM_PointHistory(benchmark::State& state) {
    auto& w = world();
    w.call(state, "GET", "app/purchase/point/add",
           "hash_key=" + w.sign({w.users[1], "5,-3"}) + "&point=5,-3&user_id=" + w.users[1]);
}
BENCHMARK(BM_PointHistory);

// Each iteration sends the same 777, which is below the 1026 that user 2 was seeded with on this
// board.
void BM_RegisterScore(benchmark::State& state) {
    auto& w = world();
    w.call(state, "POST", "ranking/register", "",
           "hash_key=" + w.sign({w.users[2], "777"}) +
               "&ranking_id=1012&score=777&user_id=" + w.users[2]);
}
BENCHMARK(BM_RegisterScore);

// The same registration carrying the record of a cleared play of about 60 moves, which the
// server replays before it stores the score: the check's cost, with its median and 99th
// percentile over the plays (content stages 33, 97 and 103, whose auto plays clear in about 60).
struct RecordedPlays {
    std::vector<std::string> bodies;
    std::vector<int> moves;
    // Requires a play record with each score, unlike the API in ApiWorld, so the two registration
    // benchmarks differ in that check.
    std::unique_ptr<server::BackendApi> api;

    RecordedPlays() {
        const std::string stages = std::string(BONBON_SOURCE_DIR) + "/content/stages";
        server::ApiSettings settings;
        settings.scoreCheck.stageFiles = stages;
        settings.scoreCheck.requireRecord = true;
        api = std::make_unique<server::BackendApi>(*world().store, settings);
        const std::string user = world().users[5];
        std::uint64_t seed = 0;
        for (int stage : {33, 97, 103}) {
            // Collects up to 8 plays a stage, 24 in all, and gives up on a stage after 200 tries.
            // The seed keeps rising across tries and stages, so no two tries start from the same
            // one, and the same seeds come up in each run of the program.
            for (int found = 0, tries = 0; found < 8 && tries < 200; ++tries) {
                engine::Random::seed(++seed);
                engine::Clock::fix(1'700'000'000.0);
                HeadlessPlay play;
                std::string error;
                if (!play.open(stages + "/stage_" + std::to_string(stage) + ".json", {}, true,
                               &error))
                    std::abort();
                play.startPlay();
                play.runUntilEnded(3600.0);
                // The step count is read from a shared instance, so it has to be taken before the
                // next play is opened.
                const int steps = PlayingDataManager::getInstance()->getStepCurrent();
                // A rejected play uses up a try but does not count as found.
                if (!play.isCleared() || steps < 55 || steps > 65) continue;
                PlayRecord record = play.board()->playRecord();
                // The end has to be filled in before toJson, and the score sent is read back from
                // it, so the signature, the score field and the record agree.
                record.end = play.board()->playEnd("cleared", play.stars());
                const std::string score = std::to_string(record.end.score);
                bodies.push_back("hash_key=" + api->signature({user, score}) +
                                 "&ranking_id=" + std::to_string(1000 + stage) + "&score=" + score +
                                 "&user_id=" + user + "&record=" + percent(record.toJson()));
                moves.push_back(steps);
                ++found;
            }
        }
        engine::Random::unseed();
    }

    // Keeps letters and digits and writes every other byte as % and two hex digits, so that an &
    // or = inside the JSON cannot split the form body. For example '{' is 0x7B: 7 gives '7' and 11
    // gives 'B', hence "%7B".
    static std::string percent(const std::string& text) {
        static const char digits[] = "0123456789ABCDEF";
        std::string out;
        // The unsigned type matters: a negative char would be invalid for isalnum and would index
        // outside the digits.
        for (unsigned char c : text) {
            if (std::isalnum(c)) {
                out.push_back(static_cast<char>(c));
            } else {
                out += '%';
                out += digits[c >> 4];
                out += digits[c & 15];
            }
        }
        return out;
    }
};

void BM_RegisterScoreWithRecord(benchmark::State& state) {
    // Static, so the plays are generated once even though the library may call this function
    // several times to settle the iteration count.
    static RecordedPlays plays;
    // Must come before the loop, where the body index is taken modulo this size.
    if (plays.bodies.empty()) {
        state.SkipWithError("no cleared play of about 60 moves");
        return;
    }
    std::vector<double> micros;
    std::size_t next = 0;
    for (auto _ : state) {
        const server::ApiRequest request{"POST", "ranking/register", "",
                                         plays.bodies[next++ % plays.bodies.size()]};
        // Only handle lies between the two clock reads. Copying the body into the request is left
        // out of the percentiles, though it still counts in the library's own time.
        const auto start = std::chrono::steady_clock::now();
        const server::ApiReply reply = plays.api->handle(request);
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        if (reply.errCode != "0") state.SkipWithError(reply.body.c_str());
        benchmark::DoNotOptimize(reply.body.data());
    }
    std::sort(micros.begin(), micros.end());
    // Picks from the sorted samples by position: with 1000 of them, 0.99 gives index 990. At least
    // one sample is needed, because size() - 1 wraps around on an empty vector.
    auto at = [&](double share) {
        return micros[std::min(micros.size() - 1, static_cast<std::size_t>(share * micros.size()))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["plays"] = static_cast<double>(plays.bodies.size());
    // Averages over the prepared plays, not over the iterations, so it does not depend on how
    // often each body was sent.
    double sum = 0;
    for (int m : plays.moves) sum += m;
    state.counters["mean_moves"] = sum / static_cast<double>(plays.moves.size());
}
BENCHMARK(BM_RegisterScoreWithRecord)->Unit(benchmark::kMicrosecond);

// Asks for ranks 1 to 100 along with 20 friends, all of whom have a seeded score on this board.
// The signature here covers the board id alone.
void BM_FriendsRanking(benchmark::State& state) {
    auto& w = world();
    w.call(state, "POST", "ranking/12/index", "",
           "facebook_ids=" + w.friends + "&from=1&hash_key=" + w.sign({"1012"}) +
               "&limit=100&ranking_id=1012&to=100&user_id=" + w.users[3]);
}
BENCHMARK(BM_FriendsRanking);

// The 20 friends hold seeded progress 1 to 20, and only the stage name is signed.
void BM_FriendsProgress(benchmark::State& state) {
    auto& w = world();
    w.call(state, "POST", "progress/12/get", "",
           "facebook_ids=" + w.friends + "&hash_key=" + w.sign({"stage_normal"}) +
               "&stage=stage_normal&user_id=" + w.users[4]);
}
BENCHMARK(BM_FriendsProgress);

// Writes the same value each time. The signature covers the user and the stage name but not the
// progress number.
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
    // Writing to /dev/null leaves the cost of formatting and the write call without that of a
    // disk.
    if (!log.open({"/dev/null", server::RequestLog::Format::Text, true}, &error))
        state.SkipWithError(error.c_str());
    server::RequestRecord record{"4f2a91c0-1b", "203.0.113.9", "GET", "/api/v1/app/user/login",
                                 200,           "0",           "",    0.4};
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
    // Fills 25 * 4 = 100 pairs of endpoint and code before timing starts, so the loop measures
    // rendering alone.
    for (int endpoint = 0; endpoint < 25; ++endpoint)
        for (const char* code : {"0", "0001", "0004", "9999"})
            metrics.requestEnded("endpoint/" + std::to_string(endpoint), 200, code, 0.003);
    for (auto _ : state) benchmark::DoNotOptimize(metrics.render({272, 270, 0}).size());
}
BENCHMARK(BM_MetricsScrape);

}  // namespace
