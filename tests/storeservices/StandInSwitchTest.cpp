// The stand-in services sell coins and hand out sign-in tokens to anyone who asks, which is their
// job on a player's own machine; a server not asked to serve them answers their paths with 404
// and serves everything else as before.
#include "ServerFixture.h"

namespace servertest {
namespace {

class StandInSwitchTest : public ServerFixture {
protected:
    StandInSwitchTest() { serveStandIns = false; }
};

TEST_F(StandInSwitchTest, WithoutTheSwitchTheStoreAndFriendsServiceAre404) {
    std::filesystem::create_directories(root / "content" / "store");
    std::ofstream(root / "content" / "store" / "products") << "a content file of that name";
    struct Case {
        const char* method;
        std::string path;
        std::string form;
    };
    const Case cases[] = {
        {"GET", "/store/products", ""},
        {"POST", "/store/purchase", "product_id=bonbon.coin.7000&account=anyone"},
        {"POST", "/store/restore", "account=someone-else"},
        {"GET", "/graph/test_accounts", ""},
        {"POST", "/graph/oauth/access_token", "account_id=1"},
        {"GET", "//graph/me", ""},
    };
    for (const Case& c : cases) {
        const auto result =
            std::string(c.method) == "GET"
                ? client->Get(c.path.c_str())
                : client->Post(c.path.c_str(), c.form, "application/x-www-form-urlencoded");
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(result->status, 404) << c.method << " " << c.path;
        EXPECT_EQ(result->body.find("receipt"), std::string::npos) << c.path;
        EXPECT_EQ(result->body.find("access_token"), std::string::npos) << c.path;
    }
    // Everything else is served as before, but for Facebook ids: with no friends service to
    // confirm one, no account is linked to one.
    const std::string user = newUser();
    EXPECT_EQ(login(user).errCode(), "0");
    EXPECT_EQ(get("app/12/user/new", {{"facebook_id", "3001"}}).errCode(), "0003");
    std::ofstream(root / "content" / "remote_config.json") << "{}";
    const auto file = client->Get("/remote_config.json");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->body, "{}");
}

}  // namespace
}  // namespace servertest
