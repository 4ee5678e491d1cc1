// bench_server: a load test of bonbon-server. Many game clients, each on its own keep-alive
// connection, loop over the game's main requests for the given time; requests per second,
// latency percentiles and errors are printed as JSON.
//
// By default one run measures, with the same clients:
//   "before": the game mix against the server with SQLite set up as it used to be (a 256 MB
//             memory map, global memory statistics on, four reading connections per core);
//   "tuned":  the game mix against the server as it is set up now;
//   "tunedWithRecords": the same mix against a server that requires every ranking score to
//             carry its play's record and replays it (a cleared auto play of the board's stage);
//   "login":  login requests alone against the server, and
//   "trivialLogin": the same requests against a trivial cpp-httplib server that answers every
//             request with one fixed reply, the floor for the login endpoint; the two take
//             turns in five rounds that share the time of one run.
// Each server runs in a process of its own, since SQLite's set-up is process-wide. Ratios are
// printed at the end.
//
//   build/bench/server/bench_server [--clients 200] [--seconds 30] [--port P --app-secret S]
// With --port, only the game mix against that running server; --port P1,P2,... spreads the
// clients over several servers (processes sharing one database), client i on port i mod N.
#include <httplib.h>
#include <picojson.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BonbonServer.h"
#include "ServerCrypto.h"
#include "board/HeadlessPlay.h"
#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "model/PlayRecord.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    int clients = 200;
    int seconds = 30;
    int port = 0;
    std::vector<int> ports;  // when set, the clients spread over these
    int appId = 12;
    std::string secret = "bonbon-local-secret";
    // When set, the ranking scores sent: a board, its score and the play's record (form-escaped).
    struct RecordedScore {
        std::string board;
        std::string score;
        std::string record;
    };
    std::vector<RecordedScore> records;
};

// The Facebook test account of load client `index`.
std::string loadFacebookId(int index) {
    return std::to_string(900000000000LL + index);
}

// What one client saw. Each thread writes to its own result, so no lock is needed, and runLoad
// merges them after the threads have ended. Counts and times include failed requests.
struct ClientResult {
    std::vector<double> latencies;  // milliseconds
    std::map<std::string, long> errors;
    std::map<std::string, long> counts;
    std::map<std::string, double> totalMs;
};

// SHA-1 over the app id, the fields and the secret, joined without separators. For app 12 the
// fields "7" and "5,-3" give the text 1275,-3 followed by the secret, so the order of the fields
// is part of the signature.
std::string sign(const Settings& settings, const std::vector<std::string>& fields) {
    std::string text = std::to_string(settings.appId);
    for (const auto& field : fields) text += field;
    return server::crypto::sha1Hex(text + settings.secret);
}

// Returns "not-json" for text that does not parse, for anything but an object and for an object
// without the key. to_str turns both the string "0" and the number 0 into "0", so callers compare
// one form.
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
        : settings_(settings),
          index_(index),
          http_("127.0.0.1",
                settings.ports.empty()
                    ? settings.port
                    : settings.ports[static_cast<std::size_t>(index) % settings.ports.size()]) {
        http_.set_keep_alive(true);
        http_.set_tcp_nodelay(true);
        http_.set_connection_timeout(10);
        http_.set_read_timeout(10);
    }

    // Signs in to the friends service as the game does, then registers with that Facebook id.
    // A server without the friends service (--port without --stand-ins and test accounts) gets
    // accounts without one.
    bool registerAccount() {
        const std::string facebookId = loadFacebookId(index_);
        std::string token;
        if (auto signIn = http_.Post("/graph/oauth/access_token", "account_id=" + facebookId,
                                     "application/x-www-form-urlencoded");
            signIn && signIn->status == 200) {
            picojson::value json;
            picojson::parse(json, signIn->body);
            if (json.contains("access_token")) token = json.get("access_token").to_str();
        }
        auto result = http_.Get(("/api/v1/app/" + std::to_string(settings_.appId) +
                                 "/user/new?facebook_id=" + (token.empty() ? "" : facebookId))
                                    .c_str(),
                                {{"X-Facebook-Access-Token", token}});
        if (!result || result->status != 200) return false;
        picojson::value json;
        picojson::parse(json, result->body);
        userId_ = json.get("data").get("result").get("id").to_str();
        return !userId_.empty();
    }

    void run(Clock::time_point until, ClientResult& out, bool loginOnly) {
        const std::string app = std::to_string(settings_.appId);
        std::string friends;
        for (int i = 1; i <= 20; ++i)
            friends += (i > 1 ? "," : "") + loadFacebookId((index_ + i * 7) % settings_.clients);
        unsigned step = static_cast<unsigned>(index_);
        while (Clock::now() < until) {
            const unsigned kind = loginOnly ? 0 : step++ % 9;
            if (loginOnly) ++step;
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
                        if (!settings_.records.empty()) {
                            const auto& played = settings_.records[step % settings_.records.size()];
                            return http_.Post(
                                "/api/v1/ranking/register?",
                                "hash_key=" + sign(settings_, {userId_, played.score}) +
                                    "&l=US&ranking_id=" + played.board + "&score=" + played.score +
                                    "&user_id=" + userId_ + "&record=" + played.record,
                                "application/x-www-form-urlencoded");
                        }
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
    // Refers to runLoad's own copy of the settings, which outlives the clients made there.
    const Settings& settings_;
    int index_;
    httplib::Client http_;
    std::string userId_;
};

// Expects ascending order. The index is the fraction of the size, rounded down: 0.5 of 10 values
// picks index 5, the sixth. The upper limit matters for a fraction of 1, which would otherwise
// point past the end.
double percentile(const std::vector<double>& sorted, double fraction) {
    if (sorted.empty()) return 0;
    const std::size_t index = std::min(
        sorted.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(sorted.size())));
    return sorted[index];
}

// A server in a child process: the child writes the bound port to a pipe and serves until the
// parent closes the other pipe.
struct ChildServer {
    // Stays at -1 when no child was started and returns to -1 once it has been stopped.
    pid_t pid = -1;
    int port = 0;
    int stopWrite = -1;

    // Closing the pipe ends the child's wait, and waitpid then blocks until the child has shut
    // down and collects it. Resetting pid makes a second call do nothing, which main relies on: it
    // stops one server early and all of them at the end.
    void stop() {
        if (pid <= 0) return;
        close(stopWrite);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
};

// The parent's ends of the stop pipes of the children started so far: a later child must not
// hold them open, or an earlier child would never see its pipe close.
std::vector<int> stopEnds;

// Runs serve in a forked child and returns once the child has reported its port. serve gets the
// pipe end to write the port to and the one to wait on. On return, port is 0 if the pipes could
// not be made and -1 if no port arrived, so callers test for a value above 0.
template <typename Serve>
ChildServer startChild(Serve serve) {
    int portPipe[2], stopPipe[2];
    ChildServer child;
    if (pipe(portPipe) != 0 || pipe(stopPipe) != 0) return child;
    child.pid = fork();
    if (child.pid == 0) {
        for (int end : stopEnds) close(end);
        close(portPipe[0]);
        // The child has to give up its own copy of the writing end; while it held one, its read
        // would never see the pipe close.
        close(stopPipe[1]);
        serve(portPipe[1], stopPipe[0]);
        // Ends the child here, so it never returns into main, and skips the exit handlers and
        // buffered output it inherited from the parent.
        _exit(0);
    }
    // With this copy closed, the child holds the only writing end. If the child dies before
    // reporting, the read below ends instead of blocking for good.
    close(portPipe[1]);
    close(stopPipe[0]);
    child.stopWrite = stopPipe[1];
    stopEnds.push_back(stopPipe[1]);
    if (read(portPipe[0], &child.port, sizeof child.port) != sizeof child.port) child.port = -1;
    close(portPipe[0]);
    return child;
}

// Reports the port as the raw bytes of an int, which works because both ends are the same program,
// then blocks until the parent lets go.
void waitForParent(int portWrite, int stopRead, int port) {
    if (write(portWrite, &port, sizeof port) != sizeof port) return;
    close(portWrite);
    char byte;
    // Nobody writes to this pipe. The read returns 0 once the parent has closed its end, and also
    // when the parent has died, so a child does not outlive it for long.
    while (read(stopRead, &byte, 1) > 0) {
    }
}

// The server as it is set up now, as it used to be (`before`), or now with every ranking score
// checked by its record (`checked`).
ChildServer startBonbon(const Settings& settings, const std::filesystem::path& root, bool before,
                        bool checked = false) {
    return startChild([&](int portWrite, int stopRead) {
        server::ServerOptions options;
        if (before) {
            server::BackendStore::setSqliteSetup({268435456, true});
            options.readers =
                static_cast<int>(std::max(16u, 4 * std::thread::hardware_concurrency()));
        }
        options.port = 0;
        options.dataDir = root / (before ? "data-before" : checked ? "data-checked" : "data-tuned");
        if (checked) {
            options.api.scoreCheck.stageFiles = std::string(BONBON_SOURCE_DIR) + "/content/stages";
            options.api.scoreCheck.requireRecord = true;
        }
        options.contentDir = root / "content";
        options.api.appId = settings.appId;
        options.api.appSecret = settings.secret;
        options.log = false;
        options.standInServices = true;  // the clients sign in to its friends service
        std::string error;
        auto local = server::BonbonServer::create(options, &error);
        for (int i = 0; local && i < settings.clients; ++i) {
            std::string taken;
            local->services().addTestAccount("Load " + std::to_string(i), loadFacebookId(i), "",
                                             &taken);
        }
        if (!local || local->start() < 0) {
            std::cerr << "bench_server: cannot start the server: " << error << "\n";
            waitForParent(portWrite, stopRead, -1);
            return;
        }
        waitForParent(portWrite, stopRead, local->port());
        local->stop();
    });
}

// A cleared auto play of each of the first stages, as the game sends its ranking score.
std::vector<Settings::RecordedScore> recordedScores() {
    std::vector<Settings::RecordedScore> out;
    const std::string stages = std::string(BONBON_SOURCE_DIR) + "/content/stages";
    std::uint64_t seed = 0;
    for (int stage = 1; stage <= 50; ++stage) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            engine::Random::seed(++seed);
            engine::Clock::fix(1'700'000'000.0);
            HeadlessPlay play;
            std::string error;
            if (!play.open(stages + "/stage_" + std::to_string(stage) + ".json", {}, true, &error))
                break;
            play.startPlay();
            play.runUntilEnded(3600.0);
            if (!play.isCleared()) continue;
            PlayRecord record = play.board()->playRecord();
            record.end = play.board()->playEnd("cleared", play.stars());
            static const char digits[] = "0123456789ABCDEF";
            std::string escaped;
            for (unsigned char c : record.toJson()) {
                if (std::isalnum(c)) {
                    escaped.push_back(static_cast<char>(c));
                } else {
                    escaped += '%';
                    escaped += digits[c >> 4];
                    escaped += digits[c & 15];
                }
            }
            out.push_back(
                {std::to_string(1000 + stage), std::to_string(record.end.score), escaped});
            break;
        }
    }
    engine::Random::unseed();
    return out;
}

// cpp-httplib's server with the listening backlog bonbon-server uses.
class TrivialServer : public httplib::Server {
public:
    void widenBacklog() {
        // The socket is a protected member of httplib::Server, hence the derived class. Calling
        // listen again on a listening socket replaces its backlog on Linux.
        if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
    }
};

// Answers every request with one fixed reply, with the connection settings of bonbon-server
// (threads, keep-alive, no delayed small writes, backlog).
ChildServer startTrivial() {
    return startChild([](int portWrite, int stopRead) {
        TrivialServer trivial;
        // cpp-httplib keeps a thread busy for as long as a keep-alive connection lasts, so 256
        // threads leave room for the default 200 clients.
        trivial.new_task_queue = [] { return new httplib::ThreadPool(256); };
        trivial.set_tcp_nodelay(true);
        trivial.set_keep_alive_max_count(1000);
        trivial.set_keep_alive_timeout(5);
        const std::string reply = R"({"err_code":"0","data":{"result":{"id":"1"}}})";
        // Login and account creation are both GET requests, so this one route serves the whole
        // run. The fixed reply holds the id that registerAccount looks for and the "0" that
        // errCodeOf expects.
        trivial.Get(".*", [&reply](const httplib::Request&, httplib::Response& response) {
            response.set_content(reply, "application/json");
        });
        const int port = trivial.bind_to_any_port("127.0.0.1");
        // Must follow the bind, which creates the socket.
        trivial.widenBacklog();
        // Serving needs its own thread, because this one blocks in waitForParent until the parent
        // closes the pipe.
        std::thread serving([&trivial] { trivial.listen_after_bind(); });
        waitForParent(portWrite, stopRead, port);
        trivial.stop();
        serving.join();
    });
}

// What one load run saw: every request's latency, the errors and the time per endpoint.
struct LoadResult {
    int clients = 0;
    double seconds = 0;
    std::vector<double> latencies;
    std::map<std::string, long> errors;
    std::map<std::string, long> counts;
    std::map<std::string, double> totalMs;

    void add(const LoadResult& other) {
        clients = other.clients;
        seconds += other.seconds;
        latencies.insert(latencies.end(), other.latencies.begin(), other.latencies.end());
        for (const auto& [name, count] : other.errors) errors[name] += count;
        for (const auto& [name, count] : other.counts) counts[name] += count;
        for (const auto& [name, ms] : other.totalMs) totalMs[name] += ms;
    }
};

LoadResult runLoad(Settings settings, bool loginOnly, bool* failed) {
    LoadResult out;
    out.clients = settings.clients;
    std::vector<std::unique_ptr<GameClient>> clients;
    for (int i = 0; i < settings.clients; ++i) {
        clients.push_back(std::make_unique<GameClient>(settings, i));
        if (!clients.back()->registerAccount()) {
            std::cerr << "bench_server: registering client " << i << " failed\n";
            *failed = true;
            return out;
        }
    }

    std::vector<ClientResult> results(clients.size());
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    Clock::time_point until;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            clients[i]->run(until, results[i], loginOnly);
        });
    }
    const auto started = Clock::now();
    until = started + std::chrono::seconds(settings.seconds);
    go = true;
    for (auto& thread : threads) thread.join();
    out.seconds = std::chrono::duration<double>(Clock::now() - started).count();

    for (const auto& result : results) {
        out.latencies.insert(out.latencies.end(), result.latencies.begin(), result.latencies.end());
        for (const auto& [name, count] : result.errors) {
            out.errors[name] += count;
            *failed = true;
        }
        for (const auto& [name, count] : result.counts) out.counts[name] += count;
        for (const auto& [name, ms] : result.totalMs) out.totalMs[name] += ms;
    }
    return out;
}
picojson::object summary(LoadResult load) {
    std::sort(load.latencies.begin(), load.latencies.end());
    long errorCount = 0;
    for (const auto& [name, count] : load.errors) errorCount += count;

    picojson::object out;
    out["clients"] = picojson::value(static_cast<double>(load.clients));
    out["seconds"] = picojson::value(load.seconds);
    out["requests"] = picojson::value(static_cast<double>(load.latencies.size()));
    out["requestsPerSecond"] =
        picojson::value(static_cast<double>(load.latencies.size()) / load.seconds);
    out["p50Ms"] = picojson::value(percentile(load.latencies, 0.50));
    out["p99Ms"] = picojson::value(percentile(load.latencies, 0.99));
    out["maxMs"] = picojson::value(load.latencies.empty() ? 0.0 : load.latencies.back());
    out["errors"] = picojson::value(static_cast<double>(errorCount));
    picojson::object errorKinds;
    for (const auto& [name, count] : load.errors)
        errorKinds[name] = picojson::value(static_cast<double>(count));
    out["errorKinds"] = picojson::value(errorKinds);
    picojson::object meanByEndpoint;
    for (const auto& [name, count] : load.counts)
        meanByEndpoint[name] = picojson::value(load.totalMs[name] / static_cast<double>(count));
    out["meanMsByEndpoint"] = picojson::value(meanByEndpoint);
    return out;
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
        else if (name == "--port") {
            for (std::size_t at = 0; at < value.size();) {
                const std::size_t comma = std::min(value.find(',', at), value.size());
                settings.ports.push_back(std::atoi(value.substr(at, comma - at).c_str()));
                at = comma + 1;
            }
            settings.port = settings.ports.empty() ? 0 : settings.ports.front();
        } else if (name == "--app-id")
            settings.appId = std::atoi(value.c_str());
        else if (name == "--app-secret")
            settings.secret = value;
        else {
            std::cerr << "usage: bench_server [--clients N] [--seconds S] [--port P --app-id N "
                         "--app-secret S]\n";
            return 2;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    bool failed = false;
    if (settings.port != 0) {
        std::cout << picojson::value(summary(runLoad(settings, false, &failed))).serialize(true);
        return failed ? 1 : 0;
    }

    char pattern[] = "/tmp/bonbon-load-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::filesystem::path root = pattern;
    std::filesystem::create_directories(root / "content/pomvale/map");
    std::ofstream(root / "content/pomvale/map/manifest.json")
        << R"([{"map_no":1,"url":"http://127.0.0.1/pomvale/map/map_1.zip","date":"2024-01-01 00:00:00"}])";

    // Every server is started before the first client thread exists, so no child is forked
    // from a process with threads.
    const std::vector<Settings::RecordedScore> records = recordedScores();
    ChildServer before = startBonbon(settings, root, true);
    ChildServer tuned = startBonbon(settings, root, false);
    ChildServer checked = startBonbon(settings, root, false, true);
    ChildServer trivial = startTrivial();
    picojson::object out;
    if (before.port > 0 && tuned.port > 0 && checked.port > 0 && trivial.port > 0) {
        auto against = [&](int port, bool loginOnly, int seconds) {
            Settings run = settings;
            run.port = port;
            run.seconds = seconds;
            return runLoad(run, loginOnly, &failed);
        };
        out["before"] = picojson::value(summary(against(before.port, false, settings.seconds)));
        before.stop();
        out["tuned"] = picojson::value(summary(against(tuned.port, false, settings.seconds)));
        {
            Settings run = settings;
            run.port = checked.port;
            run.records = records;
            out["tunedWithRecords"] = picojson::value(summary(runLoad(run, false, &failed)));
            out["recordedBoards"] = picojson::value(static_cast<double>(records.size()));
        }
        checked.stop();
        // The login and its floor take turns in short rounds, so that a change in the machine's
        // other load during the run weighs on both alike.
        constexpr int kRounds = 5;
        const int roundSeconds = std::max(1, settings.seconds / kRounds);
        LoadResult login, trivialLogin;
        for (int round = 0; round < kRounds; ++round) {
            login.add(against(tuned.port, true, roundSeconds));
            trivialLogin.add(against(trivial.port, true, roundSeconds));
        }
        out["login"] = picojson::value(summary(login));
        out["trivialLogin"] = picojson::value(summary(trivialLogin));
        auto rate = [&](const char* name) {
            return out[name].get("requestsPerSecond").get<double>();
        };
        out["tunedOverBefore"] = picojson::value(rate("tuned") / rate("before"));
        out["withRecordsOverTuned"] = picojson::value(rate("tunedWithRecords") / rate("tuned"));
        out["loginOverTrivial"] = picojson::value(rate("login") / rate("trivialLogin"));
    } else {
        std::cerr << "bench_server: a server did not start\n";
        failed = true;
    }
    before.stop();
    tuned.stop();
    checked.stop();
    trivial.stop();
    std::cout << picojson::value(out).serialize(true);
    std::filesystem::remove_all(root);
    return failed ? 1 : 0;
}
