/*
 * Counts ended requests, their latencies and throttled requests in maps under one mutex, and
 * writes them as Prometheus text. requestEnded() and throttled() add to the maps; render() joins
 * them with the atomic in-flight counter, the start time and the connection numbers its caller
 * passes in. The counts live in memory, so they begin at zero with each ServerMetrics object.
 */
#include "ServerMetrics.h"

#include <chrono>
#include <cstdio>

#include "ServerVersion.h"

namespace server {
namespace {

// A label value: backslash, quote and line break escaped as the format asks.
std::string label(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// 17 digits bring a double back exactly but print 0.1 as 0.10000000000000001, so the bucket bounds
// are printed with 6 digits, as 0.1. The buffer holds the longest such text with room to spare.
std::string number(double value, int digits = 17) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.*g", digits, value);
    return text;
}

void family(std::string& out, const char* name, const char* type, const char* help) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

}  // namespace

ServerMetrics::ServerMetrics()
    : startedAt_(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                     .count()) {}

void ServerMetrics::requestEnded(const std::string& endpoint, int status,
                                 const std::string& errCode, double seconds) {
    std::lock_guard lock(mutex_);
    ++requests_[{endpoint, status, errCode}];
    Latency& latency = latencies_[endpoint];
    // The buckets are cumulative, as the format wants: 0.03 s counts in the bucket of 0.05 and in
    // the six above it. A request of 12 s is in none of them and shows only in the count, which
    // render() writes as the +Inf bucket.
    for (std::size_t i = 0; i < kBuckets.size(); ++i)
        if (seconds <= kBuckets[i]) ++latency.buckets[i];
    ++latency.count;
    latency.sum += seconds;
}

void ServerMetrics::throttled(const std::string& rule) {
    std::lock_guard lock(mutex_);
    ++throttled_[rule];
}

std::string ServerMetrics::render(const BackendStore::PoolStatus& pool) const {
    std::string out;
    family(out, "bonbon_build_info", "gauge", "The server's version and the tables' version.");
    out += "bonbon_build_info{version=\"" + label(serverVersion()) + "\",build=\"" +
           label(serverBuild()) + "\",schema=\"" + std::to_string(kSchemaVersion) + "\"} 1\n";
    family(out, "bonbon_start_time_seconds", "gauge", "When the process started (Unix time).");
    out += "bonbon_start_time_seconds " + number(startedAt_) + "\n";
    family(out, "bonbon_requests_in_flight", "gauge", "Requests being handled now.");
    out += "bonbon_requests_in_flight " + std::to_string(inFlight_.load()) + "\n";
    family(out, "bonbon_database_connections", "gauge",
           "Database connections of this process, by state.");
    out += "bonbon_database_connections{state=\"busy\"} " +
           std::to_string(pool.connections - pool.idle) + "\n";
    out += "bonbon_database_connections{state=\"idle\"} " + std::to_string(pool.idle) + "\n";
    family(out, "bonbon_database_queue", "gauge",
           "Requests waiting for a database connection or for the writer.");
    out += "bonbon_database_queue " + std::to_string(pool.waiting) + "\n";

    // Held until the return, so that requests, latencies and throttles are written as of one
    // moment. What comes before needs no lock: the pool numbers are the caller's, the start time
    // is set once and inFlight_ is atomic.
    std::lock_guard lock(mutex_);
    family(out, "bonbon_requests_total", "counter",
           "Requests answered, by endpoint, HTTP status and API reply code.");
    for (const auto& [key, count] : requests_) {
        const auto& [endpoint, status, errCode] = key;
        out += "bonbon_requests_total{endpoint=\"" + label(endpoint) + "\",status=\"" +
               std::to_string(status) + "\",err_code=\"" + label(errCode) + "\"} " +
               std::to_string(count) + "\n";
    }
    family(out, "bonbon_request_duration_seconds", "histogram",
           "Time from a request's first byte to its reply, by endpoint.");
    for (const auto& [endpoint, latency] : latencies_) {
        const std::string name = "bonbon_request_duration_seconds";
        const std::string series = "endpoint=\"" + label(endpoint) + "\"";
        for (std::size_t i = 0; i < kBuckets.size(); ++i) {
            out += name + "_bucket{" + series + ",le=\"" + number(kBuckets[i], 6) + "\"} " +
                   std::to_string(latency.buckets[i]) + "\n";
        }
        // The same number as _count below, since every request falls under an infinite bound.
        out += name + "_bucket{" + series + ",le=\"+Inf\"} " + std::to_string(latency.count) + "\n";
        out += name + "_sum{" + series + "} " + number(latency.sum) + "\n";
        out += name + "_count{" + series + "} " + std::to_string(latency.count) + "\n";
    }
    family(out, "bonbon_throttled_total", "counter",
           "Requests answered 429 by a throttle, by rule.");
    for (const auto& [rule, count] : throttled_)
        out +=
            "bonbon_throttled_total{rule=\"" + label(rule) + "\"} " + std::to_string(count) + "\n";
    return out;
}

}  // namespace server
