// A game process killed with SIGKILL after the store completed a purchase and before the backend
// confirmed it: at the next launch the loading screen sends the purchase again and the backend
// credits it exactly once. Run many times with a random moment of death.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BonbonServer.h"
#include "engine/io/FileUtils.h"
#include "online/PurchaseWaitManager.h"

namespace {

namespace fs = std::filesystem;

// Runs one game server for the whole test and, in each round, spawns a "buy" probe, kills it a
// random moment after it reports "stored", then spawns a "launch" probe on the same data
// directory. The wait list kept in that directory carries the purchase across the kill. Server,
// user and directory live through all rounds, so the expected purchase count equals the round
// number, and a lost or doubled credit shows in the round that caused it.
constexpr const char* kSecret = "crash-test-secret";

// A child process with its stdout on a pipe.
class Probe {
public:
    Probe(const std::vector<std::string>& arguments, const std::string& settings) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // The child's stdout becomes the pipe's write end. Both original descriptors are then
            // closed, so descriptor 1 is its only hold on the pipe.
            dup2(pipeEnds[1], 1);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            // Set after the fork, so the variable changes in the child and the test's own
            // environment stays as it was.
            setenv("BONBON_SETTINGS", settings.c_str(), 1);
            std::vector<char*> argv;
            for (const auto& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and the stdio buffers
            // copied from the test process.
            _exit(127);
        }
        // Without this the parent would hold a write end itself, and read would never report the
        // end of output after the child dies.
        close(pipeEnds[1]);
        out_ = pipeEnds[0];
    }
    ~Probe() {
        // A failed ASSERT leaves the test early, and this keeps the child from outliving it. A
        // reaped pid must not be signalled, since the system may have given it to another process.
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            wait();
        }
        if (out_ >= 0) close(out_);
    }
    // The next line of its output; "" at its end or after the time limit.
    std::string line(std::chrono::milliseconds limit) {
        // One deadline covers the whole call, so output arriving in small pieces cannot stretch
        // the limit.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            // One read may bring several lines: from "user 7\nstored\n" this call returns "user
            // 7", and the next returns "stored" without touching the pipe.
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string text = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return text;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "";
            pollfd entry{out_, POLLIN, 0};
            if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) return "";
            char chunk[512];
            const ssize_t got = read(out_, chunk, sizeof chunk);
            // At the end of output a last line without its newline is dropped.
            if (got <= 0) return "";
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }
    void killNow() { kill(pid_, SIGKILL); }
    // Its exit code, or -signal when a signal ended it.
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        // A child ended by SIGKILL gives -9 and a normal exit gives 0 or more, so the sign alone
        // tells the two apart.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool reaped_ = false;
    std::string buffer_;
};

int loops() {
    if (const char* text = std::getenv("BONBON_PURCHASE_KILL_LOOPS"))
        return std::max(1, std::atoi(text));
    return 12;
}

TEST(PurchaseCrashTest, APurchaseKilledBeforeItsConfirmationIsCreditedOnceAtTheNextLaunch) {
    // mkdtemp writes the chosen name over the X's, which is why the string is mutable and serves
    // as the path afterwards.
    std::string pattern = std::string(::testing::TempDir()) + "bonbon-crash-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const fs::path content = root / "content";
    const fs::path game = root / "game";
    fs::create_directories(game);
    // The stage pack below writes into this copy, which leaves the source tree unchanged.
    fs::copy(fs::path(BONBON_SOURCE_DIR) / "content/served", content, fs::copy_options::recursive);

    server::ServerOptions options;
    // With port 0 the system picks a free port, so the address can be built only after start().
    options.port = 0;
    options.dataDir = root / "server";
    options.contentDir = content;
    options.api.appSecret = kSecret;
    options.api.storeKey = "crash-test-store-key-000";
    options.threads = 16;
    options.log = false;
    options.standInServices = true;  // the desktop friends service and store
    options.keepAlive = false;
    std::string error;
    auto server = server::BonbonServer::create(options, &error);
    ASSERT_TRUE(server) << error;
    ASSERT_GT(server->start(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
    const std::string pack = std::string(BONBON_BINARY_DIR) + "/tools/bonbon-tool stage pack " +
                             BONBON_SOURCE_DIR "/content/stages --out " + content.string() +
                             " --base-url " + base + " > /dev/null";
    ASSERT_EQ(std::system(pack.c_str()), 0);
    const std::string settings = (root / "settings.json").string();
    std::ofstream(settings) << "{\"contentBaseUrl\": \"" << base << "\", \"backendBaseUrl\": \""
                            << base << "\", \"webBaseUrl\": \"" << base
                            << "\", \"backendAppSecret\": \"" << kSecret << "\"}";

    const std::string probe = PURCHASE_PROBE;
    std::mt19937 random(std::random_device{}());
    // The report takes a few milliseconds on loopback; dying anywhere in them covers both a
    // backend that never heard of the purchase and one that credited it unanswered.
    std::uniform_int_distribution<int> delay(0, 10000);
    std::string user;
    int creditedBeforeKill = 0, creditedAtLaunch = 0, finishedBeforeKill = 0;
    const int rounds = loops();
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            Probe buyer({probe, "buy", "--data", game.string()}, settings);
            std::string line;
            while ((line = buyer.line(std::chrono::seconds(30))) != "stored") {
                ASSERT_FALSE(line.empty()) << "the purchase never reached the wait list";
                if (line.rfind("user ", 0) == 0) user = line.substr(5);
            }
            // The delay is in microseconds, so the kill falls between 0 and 10 ms after "stored"
            // was read.
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
            buyer.killNow();
            // Zero or more means the probe had exited by itself before the signal reached it.
            if (buyer.wait() >= 0) ++finishedBeforeKill;
        }
        ASSERT_FALSE(user.empty());
        const auto before = server->store().purchases(user).size();
        // In round 3, a count of 3 here means the killed purchase is already credited and the
        // launch must leave it at 3; a count of 2 means the launch has to add it.
        if (before == static_cast<std::size_t>(round)) ++creditedBeforeKill;
        {
            Probe launcher({probe, "launch", "--data", game.string()}, settings);
            // The probe prints this only after the wait list is empty and 30 more frames have run,
            // so a second report has time to show in the counts below.
            EXPECT_EQ(launcher.line(std::chrono::seconds(60)), "resent");
            EXPECT_EQ(launcher.wait(), 0);
        }
        const auto account = server->store().findAccount(user);
        ASSERT_TRUE(account);
        EXPECT_EQ(server->store().purchases(user).size(), static_cast<std::size_t>(round));
        // Each round buys the probe's default product. After round 3 the balance must be 300; a
        // lost credit would leave 200 and a doubled one 400.
        EXPECT_EQ(account->balance.paidPoint, 100 * round) << "credited exactly once";
        if (before < static_cast<std::size_t>(round)) ++creditedAtLaunch;
    }
    // Points this process at the probes' directory, so that getItems() reads the list they left.
    engine::FileUtils::shared().setWritablePath(game.string());
    EXPECT_TRUE(PurchaseWaitManager::getItems().empty());
    engine::FileUtils::shared().setWritablePath("");
    RecordProperty("rounds", rounds);
    RecordProperty("credited_before_kill", creditedBeforeKill);
    RecordProperty("credited_at_next_launch", creditedAtLaunch);
    std::printf(
        "purchase crash: %d rounds, %d killed after the backend had credited (sent again, "
        "answered as already registered), %d killed before (credited at the next launch), "
        "%d finished before the kill\n",
        rounds, creditedBeforeKill, creditedAtLaunch, finishedBeforeKill);
    // The server's data directory lies under root, so the server stops before the tree is removed.
    server->stop();
    fs::remove_all(root);
}

}  // namespace
