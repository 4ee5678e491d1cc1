// bench_slow_clients: a load test of bonbon-server run by hand (not a ctest test). Many slow
// clients each send a request head one byte every few seconds (and connect again once the server
// lets them go); meanwhile one ordinary client asks for the ranking boards over and over, each
// time on a new connection with one second of patience. Printed as JSON, side by side in the same
// run: the ordinary client alone (the yardstick), then with the slow clients, the share of its
// requests answered within one second, its latency percentiles and their ratios.
//
//   build/bench/server/bench_slow_clients [--slow 2000] [--interval 3] [--seconds 30]
//                                         [--threads 0]
// The server runs in a process of its own with its default settings (`--threads` sets its
// workers); the slow clients need about as many descriptors as there are of them.
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "BonbonServer.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    int slow = 2000;
    int interval = 3;  // seconds between two bytes of a slow client
    int seconds = 30;  // each of the two phases
    int threads = 0;
};

struct Phase {
    long asked = 0;
    long withinSecond = 0;          // answered 200 within one second
    long failed = 0;                // no reply, or not 200
    std::vector<double> latencies;  // milliseconds, of the answered ones
    long slowConnects = 0;
};

int connectTo(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (socket < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// The slow clients, all on one thread: every `interval` each sends the next byte of its head;
// one the server has answered or closed connects again.
void runSlowClients(const Settings& settings, int port, const std::atomic<bool>& running,
                    long& connects) {
    const std::string head = "GET /api/v1/ranking/12/list HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " +
                             std::string(200, 'a') + "\r\n\r\n";
    struct Slow {
        int socket = -1;
        std::size_t sent = 0;
    };
    std::vector<Slow> clients(static_cast<std::size_t>(settings.slow));
    auto reconnect = [&](Slow& client) {
        if (client.socket >= 0) ::close(client.socket);
        client.socket = connectTo(port);
        client.sent = 0;
        ++connects;
    };
    // Spread over the first interval, as clients arriving one after the other.
    const auto spread = std::chrono::milliseconds(1000 * settings.interval) / settings.slow;
    for (auto& client : clients) {
        if (!running) break;
        reconnect(client);
        std::this_thread::sleep_for(spread);
    }
    std::vector<pollfd> polled(clients.size());
    char sink[4096];
    auto nextByte = Clock::now();
    while (running) {
        for (std::size_t i = 0; i < clients.size(); ++i) polled[i] = {clients[i].socket, POLLIN, 0};
        ::poll(polled.data(), polled.size(), 100);
        for (std::size_t i = 0; i < clients.size(); ++i)
            if (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                while (::recv(clients[i].socket, sink, sizeof sink, MSG_DONTWAIT) > 0) {
                }
                reconnect(clients[i]);
            }
        if (Clock::now() < nextByte) continue;
        nextByte = Clock::now() + std::chrono::seconds(settings.interval);
        for (auto& client : clients) {
            if (client.sent >= head.size()) continue;
            if (::send(client.socket, head.data() + client.sent, 1, MSG_NOSIGNAL) == 1)
                ++client.sent;
        }
    }
    for (auto& client : clients)
        if (client.socket >= 0) ::close(client.socket);
}

Phase runOrdinary(int port, int seconds) {
    Phase phase;
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(1);
        client.set_read_timeout(1);
        client.set_write_timeout(1);
        const auto asked = Clock::now();
        auto result = client.Get("/api/v1/ranking/12/list");
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
        ++phase.asked;
        if (result && result->status == 200) {
            phase.latencies.push_back(ms);
            if (ms <= 1000) ++phase.withinSecond;
        } else {
            ++phase.failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::sort(phase.latencies.begin(), phase.latencies.end());
    return phase;
}

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
    return sorted[index];
}

std::string json(const Phase& phase) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "{\"asked\": %ld, \"within_1s\": %ld, \"share_within_1s\": %.4f, "
                  "\"failed\": %ld, \"p50_ms\": %.2f, \"p99_ms\": %.2f, \"max_ms\": %.2f, "
                  "\"slow_connects\": %ld}",
                  phase.asked, phase.withinSecond,
                  phase.asked ? static_cast<double>(phase.withinSecond) / phase.asked : 0.0,
                  phase.failed, percentile(phase.latencies, 0.5), percentile(phase.latencies, 0.99),
                  phase.latencies.empty() ? 0.0 : phase.latencies.back(), phase.slowConnects);
    return text;
}

int threadsOf(pid_t pid) {
    int count = 0;
    std::error_code error;
    for (const auto& entry [[maybe_unused]] :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
        ++count;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--slow")
            settings.slow = std::max(1, value);
        else if (name == "--interval")
            settings.interval = std::max(1, value);
        else if (name == "--seconds")
            settings.seconds = std::max(1, value);
        else if (name == "--threads")
            settings.threads = value;
        else {
            std::cerr << "usage: bench_slow_clients [--slow N] [--interval S] [--seconds S] "
                         "[--threads N]\n";
            return 2;
        }
    }
    rlimit descriptors{};
    ::getrlimit(RLIMIT_NOFILE, &descriptors);
    descriptors.rlim_cur = descriptors.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &descriptors);

    char pattern[] = "/tmp/bonbon-slow-clients-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::filesystem::path root = pattern;
    std::filesystem::create_directories(root / "content");

    int portPipe[2];
    if (::pipe(portPipe) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(portPipe[0]);
        server::ServerOptions options;
        options.port = 0;
        options.dataDir = root / "data";
        options.contentDir = root / "content";
        options.stageCount = 8;
        options.threads = settings.threads;
        options.log = false;
        std::string error;
        auto bonbon = server::BonbonServer::create(options, &error);
        int port = bonbon ? bonbon->bind() : -1;
        if (::write(portPipe[1], &port, sizeof port) != sizeof port || port < 0) _exit(1);
        bonbon->run();
        _exit(0);
    }
    ::close(portPipe[1]);
    int port = -1;
    if (::read(portPipe[0], &port, sizeof port) != sizeof port || port < 0) {
        std::cerr << "the server did not start\n";
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int idleThreads = threadsOf(child);

    const Phase alone = runOrdinary(port, settings.seconds);

    std::atomic<bool> running{true};
    long connects = 0;
    std::thread slow([&] { runSlowClients(settings, port, running, connects); });
    // The slow clients take one interval to arrive.
    std::this_thread::sleep_for(std::chrono::seconds(settings.interval + 1));
    const int busyThreads = threadsOf(child);
    Phase attacked = runOrdinary(port, settings.seconds);
    running = false;
    slow.join();
    attacked.slowConnects = connects;

    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);

    const double p99Ratio =
        percentile(alone.latencies, 0.99) > 0
            ? percentile(attacked.latencies, 0.99) / percentile(alone.latencies, 0.99)
            : 0;
    std::printf(
        "{\"slow_clients\": %d, \"interval_s\": %d, \"seconds\": %d,\n"
        " \"server_threads_idle\": %d, \"server_threads_with_slow_clients\": %d,\n"
        " \"alone\": %s,\n \"with_slow_clients\": %s,\n"
        " \"p99_ratio_with_to_alone\": %.2f}\n",
        settings.slow, settings.interval, settings.seconds, idleThreads, busyThreads,
        json(alone).c_str(), json(attacked).c_str(), p99Ratio);
    return 0;
}
