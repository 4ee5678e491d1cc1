// What bonbon-server counts for its operators, written in Prometheus' text format at /metrics:
// requests by endpoint, status and err_code, their latencies as histograms per endpoint, the
// requests in flight and refused by the throttles, and the database connections (busy, idle,
// waited for). Endpoints are the API's route patterns ("app/{app}/user/new") or a path family
// ("content", "graph"; "unrouted" for replies the HTTP layer made itself, "refused" for
// connections turned away), never a raw path, so a client cannot make the series grow without end.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "BackendStore.h"

namespace server {

class ServerMetrics {
public:
    ServerMetrics();

    void requestStarted() { ++inFlight_; }
    void requestFinished() { --inFlight_; }
    void requestEnded(const std::string& endpoint, int status, const std::string& errCode,
                      double seconds);
    void throttled(const std::string& rule);

    // The whole exposition: every series, each family with its HELP and TYPE.
    std::string render(const BackendStore::PoolStatus& pool) const;

    // The upper bounds of the latency buckets, in seconds (+Inf follows).
    static constexpr std::array<double, 12> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                        0.1,   0.25,   0.5,   1,    2.5,   10};

private:
    struct Latency {
        std::array<std::uint64_t, kBuckets.size()> buckets{};
        std::uint64_t count = 0;
        double sum = 0;
    };

    mutable std::mutex mutex_;
    std::map<std::tuple<std::string, int, std::string>, std::uint64_t> requests_;
    std::map<std::string, Latency> latencies_;
    std::map<std::string, std::uint64_t> throttled_;
    std::atomic<std::int64_t> inFlight_{0};
    double startedAt_;
};

}  // namespace server
