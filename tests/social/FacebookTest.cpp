// Facebook on the device: sign-in through the plug-in's own dialog with a test account of the
// local server, the player and friends saved from the Graph replies and read back, stand-ins for
// neighbourhood players, and Graph replies that must not be trusted.
#include "OnlineTestSupport.h"
#include "PathServer.h"
#include "data/UserDataManager.h"
#include "engine/core/Clock.h"
#include "online/FacebookConst.h"
#include "online/FacebookListener.h"
#include "online/FacebookManager.h"
#include "platform/DesktopSheets.h"

namespace onlinetest {
namespace {

// Exercises the Facebook plug-in from sign-in to the saved player and friends, mostly against the
// local test server and once against canned replies. A login is answered either by pressing a
// button on the sign-in sheet or by a presenter that picks an account at once; Graph requests then
// carry a tag that decides which pair of callbacks reports the result. Replies arrive while
// stepUntil runs, so the tests wait on counters before they read what FacebookManager saved. A
// request made without a token ends in the failure callback, so login has to come first.
const std::string kFields = "id,first_name,picture.type(small)";

// The listener with counters on its five callbacks.
struct CountingListener {
    FacebookListener listener;
    int loggedIn = 0, loginFailed = 0, userInfo = 0, userInfoFailed = 0, friends = 0,
        friendsFailed = 0;
    CountingListener() {
        listener.setDidLogin([this](bool ok) { ++(ok ? loggedIn : loginFailed); });
        listener.setDidGetUserInfo([this] { ++userInfo; });
        listener.setFailedUserInfo([this] { ++userInfoFailed; });
        listener.setDidGetFriends([this] { ++friends; });
        listener.setFailedGetFriends([this] { ++friendsFailed; });
        FacebookPlugin::setListener(&listener);
    }
    // Adds up Graph replies, good and bad, and leaves logins out. One request therefore raises it
    // by one whichever way it ends, which lets a test wait for an answer without knowing its
    // outcome.
    int answers() const { return userInfo + userInfoFailed + friends + friendsFailed; }
};

// Raw bytes of a built icon. An account made with them has a picture address in its Graph reply,
// while one made with an empty string counts as a silhouette.
std::string pictureBytes() {
    return engine::FileUtils::shared().readText(BONBON_BINARY_DIR
                                                "/assets/images/user_icons/3.png");
}

class FacebookTest : public OnlineTest {};

TEST_F(FacebookTest, LoginWithATestAccountSavesThePlayerAndFriendsThatReadBack) {
    startServer();
    auto& services = server_->services();
    std::string error;
    const auto alice = services.addTestAccount("Alice Sweet", "", pictureBytes(), &error);
    const auto bob = services.addTestAccount("Bob Candy", "", "", &error);  // a silhouette
    const auto carol = services.addTestAccount("Carol", "", pictureBytes(), &error);
    ASSERT_TRUE(alice && bob && carol) << error;
    services.addFriendship(alice->id, bob->id);
    services.addFriendship(alice->id, carol->id);
    // Neighbourhood players from the backend: one of them is a friend already.
    FacebookManager::saveNeighborhoodsFacebookIds(
        {engine::Value(bob->id), engine::Value("123456")});

    CountingListener counts;
    FacebookPlugin::login({"email", "public_profile", "user_friends"});
    ASSERT_TRUE(stepUntil([] { return DesktopSheets::findSheet(DesktopSheets::kSignInName); }));
    // The dialog lists the server's accounts in the order they were made; Alice is the first.
    ASSERT_TRUE(DesktopSheets::pressSheetButton(DesktopSheets::kSignInName, "btn_account_0"));
    ASSERT_TRUE(stepUntil([&] { return counts.loggedIn == 1; }));
    EXPECT_EQ(FacebookPlugin::getUserID(), alice->id);

    FacebookPlugin::api("me", "GET", {{"fields", kFields}}, FacebookConst::TAG_API_USER_INFO);
    ASSERT_TRUE(stepUntil([&] { return counts.userInfo == 1; }));
    const FBUser player = FacebookManager::getSavedPlayer();
    EXPECT_EQ(player.id, alice->id);
    // Only first_name is among the requested fields, so "Alice Sweet" is saved as "Alice".
    EXPECT_EQ(player.name, "Alice");
    EXPECT_EQ(player.pictureUrl, baseUrl_ + "graph/picture/" + alice->id);
    EXPECT_EQ(player.image, "images/user_icons/default.png");

    FacebookPlugin::api(
        "me/friends", "GET",
        {{"fields", kFields}, {"limit", "2000"}, {"order", "reverse_chronological"}},
        FacebookConst::TAG_API_FRIEND);
    ASSERT_TRUE(stepUntil([&] { return counts.friends == 1; }));
    const auto friends = FacebookManager::getSavedFriends();
    // Two friends from the reply and two neighbour ids make three entries, because Bob's id is in
    // both and the map holds it once.
    ASSERT_EQ(friends.size(), 3u);
    const FBUser& savedBob = friends.at(bob->id);
    EXPECT_EQ(savedBob.name, "Bob") << "a neighbour with a friend's id leaves the friend alone";
    EXPECT_TRUE(savedBob.pictureUrl.empty()) << "a silhouette has no picture";
    // A friend's icon number is the whole id mod 9, with the id capped at 2147483647, the largest
    // 32-bit int. An id of 3000000000 would count as 2147483647, and that mod 9 is 1, giving
    // 1.png.
    const long long bobNumber = std::stoll(bob->id);
    EXPECT_EQ(savedBob.image,
              "images/user_icons/" +
                  std::to_string((bobNumber > 2147483647 ? 2147483647 : bobNumber) % 9) + ".png");
    EXPECT_FALSE(friends.at(carol->id).pictureUrl.empty());
    // A neighbour has only an id, so the name is a fixed word and the icon comes from the first
    // four digits of the id, not from the whole number as for a friend: 123456 gives 1234, which
    // is 137 * 9 + 1.
    const FBUser& neighbour = friends.at("123456");
    EXPECT_EQ(neighbour.name, "Friend");
    EXPECT_EQ(neighbour.image, "images/user_icons/1.png") << "1234 mod 9";
    // One answer for the player and one for the friends; a failure or a repeated callback would
    // raise the sum.
    EXPECT_EQ(counts.answers(), 2);

    // Files are the launch's: removing them leaves the placeholders and the neighbours.
    FacebookManager::removeFacebookSavedData();
    EXPECT_TRUE(FacebookManager::getSavedPlayer().id.empty());
    EXPECT_EQ(FacebookManager::getSavedPlayer().name, "Player");
    // The two left are the neighbour ids saved before the login. Bob is still among them, now only
    // as a neighbour, while Carol, known only from the friends reply, is gone.
    EXPECT_EQ(FacebookManager::getSavedFriends().size(), 2u);
}

TEST_F(FacebookTest, ASignInLastsIntoTheNextRunWithoutTheDialogUntilLogout) {
    startServer();
    std::string error;
    const auto alice = server_->services().addTestAccount("Alice", "", "", &error);
    ASSERT_TRUE(alice) << error;
    CountingListener counts;
    FacebookPlugin::login({"public_profile"});
    ASSERT_TRUE(stepUntil([] { return DesktopSheets::findSheet(DesktopSheets::kSignInName); }));
    ASSERT_TRUE(DesktopSheets::pressSheetButton(DesktopSheets::kSignInName, "btn_account_0"));
    ASSERT_TRUE(stepUntil([&] { return counts.loggedIn == 1; }));

    // The next run knows the player before any request, and signs in again without asking.
    const std::string graphUrl = FacebookPlugin::getGraphUrl();  // the test server's
    // Imitates a restart inside one process: endRun closes the current run, init starts the next
    // from what was kept, and the Graph address is set after init so that requests still reach the
    // test server.
    auto nextRun = [&] {
        FacebookPlugin::endRun();
        FacebookPlugin::init();
        FacebookPlugin::setGraphUrl(graphUrl);
    };
    nextRun();
    EXPECT_EQ(FacebookPlugin::getUserID(), alice->id);
    EXPECT_FALSE(FacebookPlugin::isLoggedIn()) << "no token outlives its run";
    FacebookPlugin::login({"public_profile"});
    // The same counter goes on across the restart, so the second successful login brings it to 2.
    ASSERT_TRUE(stepUntil([&] { return counts.loggedIn == 2; }));
    EXPECT_EQ(DesktopSheets::findSheet(DesktopSheets::kSignInName), nullptr);
    EXPECT_TRUE(FacebookPlugin::isLoggedIn());
    FacebookPlugin::api("me", "GET", {{"fields", kFields}}, FacebookConst::TAG_API_USER_INFO);
    ASSERT_TRUE(stepUntil([&] { return counts.userInfo == 1; }));
    EXPECT_EQ(FacebookManager::getSavedPlayer().id, alice->id);

    // After a logout the run after it starts signed out and asks again.
    FacebookPlugin::logout();
    // The logout comes before the restart, so the remembered id must be gone too. Without that,
    // this run would start with Alice's id and sign her in without a sheet, as the run above did.
    nextRun();
    EXPECT_EQ(FacebookPlugin::getUserID(), "");
    FacebookPlugin::login({"public_profile"});
    EXPECT_TRUE(stepUntil([] { return DesktopSheets::findSheet(DesktopSheets::kSignInName); }));
}

TEST_F(FacebookTest, ClosingTheSignInDialogIsAFailedLoginAndGraphNeedsAToken) {
    startServer();
    std::string error;
    ASSERT_TRUE(server_->services().addTestAccount("Alice", "", "", &error));
    CountingListener counts;
    FacebookPlugin::login({"public_profile"});
    ASSERT_TRUE(stepUntil([] { return DesktopSheets::findSheet(DesktopSheets::kSignInName); }));
    ASSERT_TRUE(DesktopSheets::pressSheetButton(DesktopSheets::kSignInName, "btn_cancel"));
    ASSERT_TRUE(stepUntil([&] { return counts.loginFailed == 1; }));
    EXPECT_FALSE(FacebookPlugin::isLoggedIn());
    EXPECT_EQ(DesktopSheets::findSheet(DesktopSheets::kSignInName), nullptr);

    // With no token the request must still be answered, through the failure callback. A request
    // dropped in silence would leave the caller waiting, and the wait below would fail.
    FacebookPlugin::api("me", "GET", {{"fields", kFields}}, FacebookConst::TAG_API_USER_INFO);
    ASSERT_TRUE(stepUntil([&] { return counts.userInfoFailed == 1; }));
    EXPECT_EQ(counts.userInfo, 0);
}

TEST_F(FacebookTest, ASignInDialogThatGoesWithItsScreenIsACancelledLogin) {
    startServer();
    std::string error;
    ASSERT_TRUE(server_->services().addTestAccount("Alice", "", "", &error));
    CountingListener counts;
    FacebookPlugin::login({"public_profile"});
    ASSERT_TRUE(stepUntil([] { return DesktopSheets::findSheet(DesktopSheets::kSignInName); }));
    // Replacing the running scene takes the sheet away without any button being pressed, so the
    // plug-in has to notice the loss by itself and report the login as failed.
    engine::Director::shared().runWithScene(engine::Scene::create());  // the screen changed
    ASSERT_TRUE(stepUntil([&] { return counts.loginFailed == 1; }));
    // The plug-in is not left waiting: the next login asks again.
    FacebookPlugin::login({"public_profile"});
    ASSERT_TRUE(stepUntil([] { return DesktopSheets::findSheet(DesktopSheets::kSignInName); }));
    ASSERT_TRUE(DesktopSheets::pressSheetButton(DesktopSheets::kSignInName, "btn_account_0"));
    ASSERT_TRUE(stepUntil([&] { return counts.loggedIn == 1; }));
}

// Replies the Graph service should never send, but an outside service might.
TEST_F(FacebookTest, UnusableGraphRepliesAreFailuresAndSaveNothing) {
    PathServer graph;
    // These two replies are all the sign-in needs here: the first fills the account list given to
    // the presenter, the second supplies the token and user id that complete the login.
    graph.answer("/graph/test_accounts", {200, R"({"data":[{"id":"7","name":"Seven"}]})"});
    graph.answer("/graph/oauth/access_token", {200, R"({"access_token":"t","user_id":"7"})"});
    FacebookPlugin::setGraphUrl(graph.url("/graph/"));
    FacebookPlugin::setSignInPresenter(
        [](const std::vector<FacebookTestAccount>& accounts, FacebookPlugin::SignInAnswer answer) {
            answer(accounts.at(0).id);
        });
    CountingListener counts;
    FacebookPlugin::login({"public_profile"});
    ASSERT_TRUE(stepUntil([&] { return counts.loggedIn == 1; }));

    // Each row is a reply body for the requests below. All but the server error have status 200,
    // so the fault has to be found in the body. The far too large one is a valid empty friends
    // list padded with 2 MiB of spaces, so for the friends request its size alone must make it
    // fail.
    const struct {
        const char* what;
        PathServer::Answer answer;
    } replies[] = {
        {"not JSON", {200, "<html>oops</html>", "text/html"}},
        {"an error object", {200, R"({"message":"(#4) Application request limit reached"})"}},
        {"a server error", {500, "Internal Server Error", "text/plain"}},
        {"far too large", {200, "{\"data\":[" + std::string(2 * 1024 * 1024, ' ') + "]}"}},
        {"friends without data", {200, R"({"paging":{}})"}},
        {"a reply cut short", {200, R"({"data":[{"id":"1")"}},
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.what);
        graph.answer("/graph/me", reply.answer);
        graph.answer("/graph/me/friends", reply.answer);
        // The counters run on from row to row, so the waits are relative: the friends request
        // brings the sum to before + 1 and the player request to before + 2.
        const int before = counts.answers();
        FacebookPlugin::api("me/friends", "GET", {{"fields", kFields}},
                            FacebookConst::TAG_API_FRIEND);
        ASSERT_TRUE(stepUntil([&] { return counts.answers() == before + 1; }));
        EXPECT_EQ(counts.friends, 0);
        // This row is about the data array missing from a friends list, so it is tried on that
        // request alone.
        if (std::string(reply.what) != "friends without data") {
            FacebookPlugin::api("me", "GET", {{"fields", kFields}},
                                FacebookConst::TAG_API_USER_INFO);
            ASSERT_TRUE(stepUntil([&] { return counts.answers() == before + 2; }));
            EXPECT_EQ(counts.userInfo, 0);
        }
    }
    // Not even the folder may appear, so a failed reply has to be turned down before anything is
    // written.
    EXPECT_FALSE(engine::FileUtils::shared().exists(writable("fb")));
    // Six rows with one friends request each; a higher count would mean that a failed request was
    // sent again.
    EXPECT_EQ(graph.count("/graph/me/friends"), 6);
}

TEST_F(FacebookTest, NeighboursAreReloadedOnceAWeek) {
    engine::Clock::fix(1700000000);
    EXPECT_TRUE(FacebookManager::needLoadNeighborhoodsFacebookIds()) << "never saved";
    // Ids may come as text or as numbers. The numeric 9012345 is looked up below under the key
    // "9012345".
    FacebookManager::saveNeighborhoodsFacebookIds({engine::Value("55"), engine::Value(9012345)});
    EXPECT_FALSE(FacebookManager::needLoadNeighborhoodsFacebookIds());
    // One second short of a week, since 7 * 86400 = 604800. The next step of one second lands
    // exactly on the limit, where a reload is already due.
    engine::Clock::advance(604799);
    EXPECT_FALSE(FacebookManager::needLoadNeighborhoodsFacebookIds());
    engine::Clock::advance(1);
    EXPECT_TRUE(FacebookManager::needLoadNeighborhoodsFacebookIds());
    const auto friends = FacebookManager::getSavedFriends();
    ASSERT_EQ(friends.size(), 2u);
    EXPECT_EQ(friends.at("55").image, "images/user_icons/1.png");       // 55 mod 9
    EXPECT_EQ(friends.at("9012345").image, "images/user_icons/3.png");  // 9012 mod 9
    // The fixed time is set through static calls and would otherwise outlast this test.
    engine::Clock::release();
}

}  // namespace
}  // namespace onlinetest
