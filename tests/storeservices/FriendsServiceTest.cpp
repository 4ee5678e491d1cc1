// The Graph-like friends service: test accounts, sign-in tokens, the person and friend replies in
// the shape the game reads, pictures, and the operator commands that make accounts and friends.
#include <cstdio>

#include "ServerFixture.h"

namespace servertest {
namespace {

// A tiny valid PNG header is all the service looks at; the bytes are served back unchanged.
const std::string kPicture = std::string("\x89PNG\r\n\x1a\n", 8) + "picture-bytes";

class FriendsServiceTest : public ServerFixture {
protected:
    std::string account(const std::string& name, const std::string& picture = "") {
        std::string error;
        const auto made = server->services().addTestAccount(name, "", picture, &error);
        EXPECT_TRUE(made) << error;
        return made ? made->id : "";
    }
    std::string signIn(const std::string& id) {
        const Reply reply =
            read(client->Post("/graph/oauth/access_token", formText({{"account_id", id}}),
                              "application/x-www-form-urlencoded"));
        EXPECT_EQ(reply.status, 200);
        return reply.json.get("access_token").to_str();
    }
    Reply graph(const std::string& path, Params params) {
        return read(client->Get(("/graph/" + path + "?" + formText(params)).c_str()));
    }
};

TEST_F(FriendsServiceTest, SignedInPlayerSeesThemselvesAndTheirFriendsAsTheGameAsks) {
    const std::string alice = account("Alice Sweet", kPicture);
    const std::string bob = account("Bob Candy");
    const std::string carol = account("Carol", kPicture);
    account("Stranger");
    ASSERT_TRUE(server->services().addFriendship(alice, bob));
    ASSERT_TRUE(server->services().addFriendship(alice, carol));
    const std::string token = signIn(alice);
    ASSERT_FALSE(token.empty());

    const Params fields = {{"fields", "id,first_name,picture.type(small)"},
                           {"access_token", token}};
    const Reply me = graph("me", fields);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.json.get("id").to_str(), alice);
    EXPECT_EQ(me.json.get("first_name").to_str(), "Alice");
    EXPECT_FALSE(me.json.get("picture").get("data").get("is_silhouette").get<bool>());
    const std::string url = me.json.get("picture").get("data").get("url").to_str();
    const std::string prefix = "http://127.0.0.1:" + std::to_string(port) + "/graph/picture/";
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    auto picture = client->Get(url.substr(url.find("/graph/")).c_str());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->body, kPicture);

    Params friendParams = fields;
    friendParams["limit"] = "2000";
    friendParams["order"] = "reverse_chronological";
    const Reply friends = graph("me/friends", friendParams);
    ASSERT_EQ(friends.status, 200);
    const auto& data = friends.json.get("data").get<picojson::array>();
    ASSERT_EQ(data.size(), 2u) << "friends only, not the stranger";
    std::map<std::string, bool> silhouettes;
    for (const auto& person : data)
        silhouettes[person.get("id").to_str()] =
            person.get("picture").get("data").get("is_silhouette").get<bool>();
    EXPECT_TRUE(silhouettes.at(bob)) << "an account without a picture is a silhouette";
    EXPECT_FALSE(silhouettes.at(carol));
    EXPECT_EQ(graph("picture/" + bob, {}).status, 404);
}

TEST_F(FriendsServiceTest, RequestsWithoutAValidTokenAreRefusedWithAMessage) {
    const std::string alice = account("Alice");
    const std::string token = signIn(alice);
    for (const std::string& given : {std::string(), std::string("not-a-token"), token + "x"}) {
        const Reply reply = graph("me", {{"access_token", given}});
        EXPECT_EQ(reply.status, 401);
        EXPECT_FALSE(reply.json.get("message").to_str().empty());
    }
    EXPECT_EQ(graph("me", {{"access_token", token}}).status, 200);
    read(client->Post("/graph/oauth/revoke", formText({{"access_token", token}}),
                      "application/x-www-form-urlencoded"));
    EXPECT_EQ(graph("me", {{"access_token", token}}).status, 401) << "a revoked token is dead";

    const Reply unknown =
        read(client->Post("/graph/oauth/access_token", formText({{"account_id", "12345"}}),
                          "application/x-www-form-urlencoded"));
    EXPECT_EQ(unknown.status, 400);
    EXPECT_FALSE(unknown.json.contains("access_token"));
    const std::string fresh = signIn(alice);
    EXPECT_EQ(graph("me/friends", {{"access_token", fresh}, {"limit", "many"}}).status, 400);
    EXPECT_EQ(graph("me/friends", {{"access_token", fresh}, {"limit", "0"}}).status, 400);
}

TEST_F(FriendsServiceTest, OperatorCommandsMakeAccountsAndFriendshipsTheServerServes) {
    const std::string data = (root / "data").string();
    const std::string binary = std::string(BONBON_BINARY_DIR) + "/server/bonbon-server ";
    auto run = [&](const std::string& arguments, int* exitCode) {
        FILE* pipe = popen((binary + arguments + " 2>&1").c_str(), "r");
        std::string output;
        char buffer[4096];
        while (std::size_t count = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, count);
        const int status = pclose(pipe);
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return output;
    };
    const std::string picturePath = (root / "face.png").string();
    {
        FILE* file = fopen(picturePath.c_str(), "wb");
        fwrite(kPicture.data(), 1, kPicture.size(), file);
        fclose(file);
    }
    int code = -1;
    const std::string made = run("add-test-account --data " + data +
                                     " --name 'Dana Drop' --id 4242 --picture " + picturePath,
                                 &code);
    ASSERT_EQ(code, 0) << made;
    picojson::value account;
    ASSERT_TRUE(picojson::parse(account, made).empty()) << made;
    EXPECT_EQ(account.get("id").to_str(), "4242");
    const std::string other = run("add-test-account --data " + data + " --name Eve", &code);
    ASSERT_EQ(code, 0) << other;
    picojson::value eve;
    picojson::parse(eve, other);
    EXPECT_EQ(
        run("add-friendship --data " + data + " 4242 " + eve.get("id").to_str(), &code).empty(),
        false);
    EXPECT_EQ(code, 0);

    for (const std::string& bad :
         {"add-test-account --data " + data + " --name Again --id 4242",
          "add-test-account --data " + data + " --name X --id 12ab",
          "add-test-account --data " + data + " --name X --picture /etc/hostname",
          "add-test-account --data " + data, "add-friendship --data " + data + " 4242 999",
          "add-friendship --data " + data + " 4242 4242"}) {
        run(bad, &code);
        EXPECT_EQ(code, 2) << bad;
    }

    // The running server sees the command's accounts at once.
    const Reply listed = read(client->Get("/graph/test_accounts"));
    EXPECT_EQ(listed.json.get("data").get<picojson::array>().size(), 2u);
    const Reply friends = graph("me/friends", {{"access_token", signIn("4242")}});
    ASSERT_EQ(friends.json.get("data").get<picojson::array>().size(), 1u);
    EXPECT_EQ(friends.json.get("data").get<picojson::array>()[0].get("id").to_str(),
              eve.get("id").to_str());
}

}  // namespace
}  // namespace servertest
