#include "RequestThrottle.h"

#include <algorithm>
#include <cmath>

namespace server {
namespace {

// Buckets that have filled up again hold nothing worth keeping; they are dropped now and then
// so that a flood of addresses does not grow the table without end.
constexpr auto kPruneEvery = std::chrono::seconds(10);

}  // namespace

const char* RequestThrottle::name(Rule rule) {
    switch (rule) {
        case Rule::Address:
            return "address";
        case Rule::User:
            return "user";
        case Rule::NewAccount:
            return "new_account";
    }
    return "address";
}

bool RequestThrottle::isLoopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" ||
           address.rfind("::ffff:127.", 0) == 0;
}

int RequestThrottle::take(Rule rule, const std::string& key, Clock::time_point now) {
    double rate = 0, burst = 0;
    switch (rule) {
        case Rule::Address:
            rate = settings_.addressRate;
            burst = settings_.addressBurst;
            break;
        case Rule::User:
            rate = settings_.userRate;
            burst = settings_.userBurst;
            break;
        case Rule::NewAccount:
            rate = settings_.accountsPerHour / 3600.0;
            burst = settings_.accountBurst;
            break;
    }
    if (rate <= 0) return 0;
    burst = std::max(burst, 1.0);
    auto seconds = [](Clock::duration span) { return std::chrono::duration<double>(span).count(); };

    std::lock_guard lock(mutex_);
    if (now - lastPrune_ > kPruneEvery) {
        lastPrune_ = now;
        // A bucket full again after its idle time is the same as no bucket.
        std::erase_if(buckets_, [&](const auto& entry) {
            return seconds(now - entry.second.updated) * rate + entry.second.tokens >= burst;
        });
    }
    const std::string id = std::string(name(rule)) + " " + key;
    auto [it, fresh] = buckets_.try_emplace(id, Bucket{burst, now});
    Bucket& bucket = it->second;
    if (!fresh) {
        bucket.tokens = std::min(burst, bucket.tokens + seconds(now - bucket.updated) * rate);
        bucket.updated = now;
    }
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return 0;
    }
    return std::max(1, static_cast<int>(std::ceil((1 - bucket.tokens) / rate)));
}

}  // namespace server
