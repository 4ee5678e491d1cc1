// Server processes and their database on hosts of their own: each in a network namespace with an
// address of its own on one bridge, as machines on one network would be. Nothing is shared but
// that network: the servers reach the database by its address only, each has its own data
// folder, and the player reaches the servers from a host of its own. Needs the right to make
// network namespaces (root); skipped where they cannot be made.
#include <fcntl.h>
#include <sched.h>

#include <random>

#include "ServerProcesses.h"

namespace multiprocess {
namespace {

int shell(const std::string& line) {
    return std::system((line + " >/dev/null 2>&1").c_str());
}

// The bridge and the hosts on it, removed again when it goes.
class TestNetwork {
public:
    TestNetwork() {
        std::random_device random;
        id_ = std::to_string(random() % 100000);
        // A /24 of its own, so networks of tests running at once never meet.
        subnet_ = "10.201." + std::to_string(random() % 250 + 1);
    }
    ~TestNetwork() {
        for (const auto& host : hosts_) shell("ip netns delete " + host);
        shell("ip link delete " + bridge());
    }

    std::string bridge() const { return "bbr" + id_; }

    // Makes the bridge; false where network namespaces cannot be made.
    bool create() {
        made_ = shell("ip link add " + bridge() + " type bridge") == 0 &&
                shell("ip link set " + bridge() + " up") == 0;
        return made_;
    }

    // A host on the bridge with address SUBNET.NUMBER; returns its namespace's name, "" on failure.
    std::string addHost(const std::string& name, int number) {
        const std::string host = "bb" + id_ + name;
        const std::string inside = "bv" + id_ + name + "i";
        const std::string outside = "bv" + id_ + name + "o";
        hosts_.push_back(host);
        const std::vector<std::string> steps = {
            "ip netns add " + host,
            "ip link add " + inside + " type veth peer name " + outside,
            "ip link set " + inside + " netns " + host,
            "ip link set " + outside + " master " + bridge() + " up",
            "ip -n " + host + " addr add " + address(number) + "/24 dev " + inside,
            "ip -n " + host + " link set " + inside + " up",
            "ip -n " + host + " link set lo up",
        };
        for (const auto& step : steps)
            if (shell(step) != 0) return "";
        return host;
    }

    std::string address(int number) const { return subnet_ + "." + std::to_string(number); }

private:
    std::string id_;
    std::string subnet_;
    std::vector<std::string> hosts_;
    bool made_ = false;
};

// Runs the work on a thread that lives on the host: the sockets it opens are the host's.
template <typename Work>
void onHost(const std::string& host, Work work) {
    std::thread thread([&] {
        const int fd = ::open(("/run/netns/" + host).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(setns(fd, CLONE_NEWNET), 0);
        ::close(fd);
        work();
    });
    thread.join();
}

class SeparateHostsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0 || !network.create())
            GTEST_SKIP() << "network namespaces cannot be made here (needs root and ip netns)";
        char pattern[] = "/tmp/bonbon-hosts-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }

    void TearDown() override {
        servers.clear();
        if (!root.empty()) {
            shell(std::string(BONBON_PG_SCRATCH) + " stop " + (root / "pg").string());
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        }
    }

    TestNetwork network;
    std::filesystem::path root;
    std::vector<std::unique_ptr<ServerProcess>> servers;
};

TEST_F(SeparateHostsTest, AScoreSentThroughOneServerHostIsRankedThroughTheOther) {
    const std::string databaseHost = network.addHost("db", 1);
    const std::string player = network.addHost("pl", 9);
    ASSERT_FALSE(databaseHost.empty());
    ASSERT_FALSE(player.empty());
    ASSERT_EQ(shell("ip netns exec " + databaseHost + " " + BONBON_PG_SCRATCH + " start " +
                    (root / "pg").string() + " " + network.address(1)),
              0);
    std::ifstream file(root / "pg" / "url");
    std::string database;
    std::getline(file, database);
    ASSERT_NE(database.find(network.address(1)), std::string::npos) << database;
    for (int i = 0; i < 2; ++i) {
        const std::string host = network.addHost("s" + std::to_string(i), 2 + i);
        ASSERT_FALSE(host.empty());
        servers.push_back(std::make_unique<ServerProcess>(
            root / ("server" + std::to_string(i)), database, std::vector<std::string>{},
            std::vector<std::string>{"ip", "netns", "exec", host}, network.address(2 + i)));
        ASSERT_TRUE(servers.back()->start());
    }

    // Where the test itself runs, the servers cannot be reached: only on the network.
    EXPECT_EQ(read(servers[0]->client()->Get("/api/v1/app/purchase/items")).status, 0);

    onHost(player, [&] {
        auto first = servers[0]->client();
        auto second = servers[1]->client();
        const Reply made = read(first->Get("/api/v1/app/12/user/new"));
        ASSERT_EQ(made.errCode(), "0");
        const std::string user = made.result().get("id").to_str();
        const Reply other = read(second->Get("/api/v1/app/12/user/new"));
        ASSERT_EQ(other.errCode(), "0");
        const std::string rival = other.result().get("id").to_str();

        auto registerScore = [](httplib::Client& client, const std::string& who,
                                const std::string& score) {
            return read(client.Post("/api/v1/ranking/register?",
                                    "ranking_id=1004&user_id=" + who + "&score=" + score +
                                        "&hash_key=" + sign({who, score}),
                                    "application/x-www-form-urlencoded"));
        };
        ASSERT_EQ(registerScore(*second, rival, "300").errCode(), "0");
        ASSERT_EQ(registerScore(*first, user, "700").errCode(), "0");

        const Reply ranked = read(second->Post(
            "/api/v1/ranking/12/index?",
            "ranking_id=1004&from=1&to=10&limit=10&user_id=" + user + "&hash_key=" + sign({"1004"}),
            "application/x-www-form-urlencoded"));
        ASSERT_EQ(ranked.errCode(), "0");
        const auto& mine = ranked.result().get("my_rank");
        EXPECT_EQ(mine.get("rank").get<double>(), 1);
        EXPECT_EQ(mine.get("score").get<double>(), 700);
        const auto& board = ranked.result().get("ranking").get<picojson::array>();
        ASSERT_EQ(board.size(), 2u);
        EXPECT_EQ(board[0].get("score").get<double>(), 700);
        EXPECT_EQ(board[1].get("score").get<double>(), 300);

        // Points added through one host are the balance the other one reports.
        const std::string add = "/api/v1/app/purchase/point/add?user_id=" + user +
                                "&point=40,-15&hash_key=" + sign({user, "40,-15"});
        ASSERT_EQ(read(second->Get(add.c_str())).errCode(), "0");
        const Reply login =
            read(first->Get(("/api/v1/app/user/login?l=en&user_id=" + user).c_str()));
        EXPECT_EQ(login.number("free_point"), 25);
    });
}

}  // namespace
}  // namespace multiprocess
