// bonbon-server processes sharing one PostgreSQL database, started the way an operator starts
// them: the same content folder, app secret and store key, a data folder and a free port each.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <picojson.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "BackendStore.h"
#include "ScratchPostgres.h"
#include "ServerCrypto.h"
#include "ServerFixture.h"
#include "StoreReceipt.h"

namespace multiprocess {

// Stands first in every text sign() hashes. The tests also write it out as 12 in their request
// paths, so the two change together.
inline constexpr int kAppId = 12;
// start() hands this to the server through BONBON_APP_SECRET and sign() ends its text with it;
// both sides must use the same value.
inline constexpr const char* kSecret = "multi-process-secret";
inline constexpr const char* kStoreKey = "multi-process-store-key-0123";

using servertest::Reply;

// The hash covers the app id, the fields in the order given and the secret, with nothing between
// them: sign({"42", "100"}) hashes "1242100" followed by kSecret. The order is the one each
// request expects, not that of its query string.
inline std::string sign(const std::vector<std::string>& fields) {
    std::string text = std::to_string(kAppId);
    for (const auto& field : fields) text += field;
    return server::crypto::sha1Hex(text + kSecret);
}

// Callers take a status of 0 in the Reply to mean that no HTTP answer came at all, as from a
// killed process.
inline Reply read(const httplib::Result& result) {
    return servertest::readReply(result);
}

// A receipt of the store for the product, as the game's store plug-in gets it.
inline std::string receiptFor(const std::string& productId) {
    server::ReceiptFields fields;
    fields.productId = productId;
    // The random id makes each receipt a new one even for the same product; a test that wants a
    // duplicate sends the same string again.
    fields.transactionId = server::crypto::randomHex(12);
    fields.bundleId = server::bundleIdOfApp(kAppId);
    fields.purchaseTime = 1700000000;
    return server::signReceipt(fields, kStoreKey);
}

// One server process. `launcher` runs before the program (`ip netns exec NAME` puts it on a test
// host of its own), `arguments` go after the usual ones, and `host` is the address it serves on.
class ServerProcess {
public:
    ServerProcess(std::filesystem::path root, std::string database,
                  std::vector<std::string> arguments = {}, std::vector<std::string> launcher = {},
                  std::string host = "127.0.0.1")
        : root_(std::move(root)),
          database_(std::move(database)),
          arguments_(std::move(arguments)),
          launcher_(std::move(launcher)),
          host_(std::move(host)) {}
    // SIGKILL cannot be caught, so a hanging server does not hold up the end of a test.
    ~ServerProcess() { kill(SIGKILL); }

    // Starts the process and waits until it serves; the port is then known.
    bool start() {
        // Folders already there are left as they are, so a second start() finds the data of the
        // first.
        std::filesystem::create_directories(root_ / "data");
        std::filesystem::create_directories(root_ / "content");
        const std::string log = (root_ / "server.log").string();
        // On a restart the old log still names the former port, and the loop below would take it
        // for the new one.
        std::filesystem::remove(log);
        pid_ = fork();
        if (pid_ == 0) {
            // Set after the fork, so the variables reach this server only and the test's own
            // environment stays as it was.
            setenv("BONBON_DATABASE", database_.c_str(), 1);
            setenv("BONBON_APP_SECRET", kSecret, 1);
            setenv("BONBON_STORE_KEY", kStoreKey, 1);
            const std::string data = (root_ / "data").string();
            const std::string content = (root_ / "content").string();
            freopen(log.c_str(), "w", stderr);
            // With a launcher, its first word becomes argv[0], the program execvp looks up; the
            // server's path then follows as an argument.
            std::vector<std::string> words = launcher_;
            for (const char* word :
                 {BONBON_SERVER_PROGRAM, "--port", "0", "--host", host_.c_str(), "--data",
                  data.c_str(), "--content", content.c_str(), "--stages", "20", "--quiet"})
                words.emplace_back(word);
            words.insert(words.end(), arguments_.begin(), arguments_.end());
            std::vector<char*> argv;
            // The pointers lead into the strings of `words`, which must not change from here to
            // execvp.
            for (auto& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            // Reached only when execvp failed. _exit skips the exit handlers and buffered output
            // copied from the test process; the parent sees the end through waitpid.
            _exit(127);
        }
        const std::string marker = "serving http://" + host_ + ":";
        // 300 rounds of 20 ms: about 6 seconds to start.
        for (int wait = 0; wait < 300; ++wait) {
            std::ifstream file(log);
            std::string text((std::istreambuf_iterator<char>(file)), {});
            // The line may still be being written: the port counts once the "/" after it is in.
            const auto at = text.find(marker);
            const auto end = at == std::string::npos ? at : text.find('/', at + marker.size());
            if (end != std::string::npos) {
                port_ = std::stoi(text.substr(at + marker.size(), end - at - marker.size()));
                return true;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ADD_FAILURE() << "bonbon-server stopped at start: " << text;
                // The child has been waited for, so its pid may go to another process; -1 keeps
                // kill() from signalling it.
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "bonbon-server did not start";
        return false;
    }

    void kill(int signal) {
        // A pid of -1 would signal every process the user may signal, and 0 the test's own group.
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        // Blocks until the process has ended, so the signal must be one that ends it; start() may
        // be called again afterwards.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    int port() const { return port_; }
    const std::string& host() const { return host_; }

    // Takes the port as it is now. A restarted process may serve on another one, so clients made
    // before a restart must be replaced.
    std::unique_ptr<httplib::Client> client() const {
        auto client = std::make_unique<httplib::Client>(host_, port_);
        client->set_connection_timeout(5);
        client->set_read_timeout(10);
        return client;
    }

private:
    std::filesystem::path root_;
    std::string database_;
    std::vector<std::string> arguments_;
    std::vector<std::string> launcher_;
    std::string host_;
    pid_t pid_ = -1;
    int port_ = 0;
};

class ServerProcessesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/bonbon-multiprocess-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        const std::string url = servertest::scratchPostgresUrl();
        ASSERT_FALSE(url.empty()) << "runs only on the scratch PostgreSQL server ctest starts";
        std::string error;
        database = servertest::freshPostgresSchema(url, &error);
        ASSERT_FALSE(database.empty()) << error;
    }

    void TearDown() override {
        // The processes end before their folders are removed, so none still writes there.
        processes.clear();
        store.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // Starts `count` processes, then opens the database beside them to look at its records.
    void startProcesses(int count) {
        for (int i = 0; i < count; ++i) {
            processes.push_back(
                std::make_unique<ServerProcess>(root / ("process" + std::to_string(i)), database));
            ASSERT_TRUE(processes.back()->start());
        }
        std::string error;
        store = server::BackendStore::openPostgres(database, 0, &error, 2);
        ASSERT_TRUE(store) << error;
    }

    std::string newUser(ServerProcess& process) {
        const Reply reply = read(process.client()->Get("/api/v1/app/12/user/new?facebook_id="));
        // EXPECT, as ASSERT can only be used in a function returning void.
        EXPECT_EQ(reply.errCode(), "0");
        return reply.result().get("id").to_str();
    }

    static Reply purchase(httplib::Client& client, const std::string& user,
                          const std::string& contentId, const std::string& receipt) {
        // The hash covers the user and the content id but not the receipt, which serialize()
        // quotes and escapes for the JSON body.
        return read(client.Post(("/api/v1/app/purchase/complete?content_id=" + contentId +
                                 "&hash_key=" + sign({user, contentId}) + "&user_id=" + user)
                                    .c_str(),
                                "{\"receipt\":" + picojson::value(receipt).serialize() + "}",
                                "application/json"));
    }

    std::filesystem::path root;
    std::string database;
    std::vector<std::unique_ptr<ServerProcess>> processes;
    // Null until startProcesses() has run. It reads the database directly, so tests check what was
    // recorded and not only what a process answered.
    std::unique_ptr<server::BackendStore> store;
};

}  // namespace multiprocess
