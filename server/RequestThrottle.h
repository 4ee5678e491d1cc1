// Abuse controls of the backend API: token buckets per client address (all requests, and
// accounts made through the unsigned "user/new") and per user id. A request past its bucket is
// answered 429 with Retry-After; the game counts that as "9999" and may send it again later, so
// nothing it holds is lost. Loopback peers are not throttled: they are this machine's own
// clients (a proxy's clients are told apart with --trusted-proxy).
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

struct ThrottleSettings {
    // Requests per second and the burst allowed above that; a rate of 0 turns the rule off.
    double addressRate = 0;
    double addressBurst = 0;
    double userRate = 0;
    double userBurst = 0;
    // Accounts made per address, per hour and at once.
    double accountsPerHour = 0;
    double accountBurst = 0;
};

class RequestThrottle {
public:
    enum class Rule { Address, User, NewAccount };
    using Clock = std::chrono::steady_clock;

    explicit RequestThrottle(ThrottleSettings settings) : settings_(settings) {}

    // Takes one token of the rule's bucket for the key; 0 when there was one, else the seconds
    // to wait before the next one (at least 1).
    int take(Rule rule, const std::string& key, Clock::time_point now = Clock::now());

    static const char* name(Rule rule);
    static bool isLoopback(const std::string& address);

private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point updated;
    };

    ThrottleSettings settings_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;  // keyed by rule and key
    Clock::time_point lastPrune_{};
};

}  // namespace server
