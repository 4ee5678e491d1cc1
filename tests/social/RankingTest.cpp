// Stage rankings: the board of a stage, and the ranking list of the stage dialogs drawn from a
// real server's ranking of the player and the saved friends, scrolled to the player's row.
#include "Libs/LazySprite.h"
#include "OnlineTestSupport.h"
#include "data/UserDataManager.h"
#include "engine/ui/Widget.h"
#include "nodes/RankingListView.h"
#include "online/FacebookManager.h"
#include "online/ZenoConst.h"
#include "online/ZenoRankingHelper.h"
#include "online/ZenoTool.h"

namespace onlinetest {
namespace {

// Checks that a stage number finds its ranking board by exact name, and that the list view grows
// from a lone row for the player into the full ranking once the server answers. Boards are looked
// up in the cached board list, so that list has to be written or requested before a lookup. The
// second test also logs in first, because the id the player's score is stored under comes from the
// login. A text node that cannot be found yields a marker with its name, so a failed comparison
// tells which one was absent.
std::string textOf(engine::Node* parent, const std::string& name) {
    auto* text = parent ? parent->findDescendant<engine::Text>(name) : nullptr;
    return text ? text->string() : "<missing " + name + ">";
}

class RankingTest : public OnlineTest {};

TEST_F(RankingTest, AStageTakesTheBoardOfExactlyItsName) {
    // Listed with the longer name first, so a prefix match would pick the wrong board.
    const std::string reply = R"({"err_code":"0","data":{"result":{"list":[
        {"id":950,"name":"stage_normal50","description":""},
        {"id":905,"name":"stage_normal5","description":""},
        {"id":912,"name":"stage_normal12","description":""}]}}})";
    ASSERT_TRUE(engine::FileUtils::shared().writeText(
        Zeno::ZenoTool::getCacheFilePath(Zeno::ZenoFileName::RANKING_LIST, true), reply));
    EXPECT_EQ(ZenoRankingHelper::getRankingId(5), 905);
    EXPECT_EQ(ZenoRankingHelper::getRankingId(50), 950);
    EXPECT_EQ(ZenoRankingHelper::getRankingId(12), 912);
    // "stage_normal1" is only the beginning of the listed "stage_normal12", and "stage_normal500"
    // only continues "stage_normal50", so both stages have no board and give -1.
    EXPECT_EQ(ZenoRankingHelper::getRankingId(1), -1);
    EXPECT_EQ(ZenoRankingHelper::getRankingId(500), -1);

    // And from the real server's board list.
    startServer();
    ASSERT_TRUE(waitFor(Zeno::ZenoNotificationKey::REQUEST_SUCCESS_GET_RANKING_LIST,
                        [] { Zeno::ZenoManager::getInstance()->requestRankingList(); }));
    EXPECT_EQ(ZenoRankingHelper::getRankingId(5), server::BackendStore::rankingIdOfStage(5));
    EXPECT_EQ(ZenoRankingHelper::getRankingId(50), server::BackendStore::rankingIdOfStage(50));
}

TEST_F(RankingTest, FriendsAreDrawnWithTheirPicturesAndTheListScrollsToThePlayer) {
    startServer();
    constexpr int kStage = 7;
    const std::int64_t board = server::BackendStore::rankingIdOfStage(kStage);
    ASSERT_TRUE(waitFor(Zeno::ZenoNotificationKey::REQUEST_SUCCESS_LOGIN,
                        [] { Zeno::ZenoManager::getInstance()->requestLogin(); }));
    ASSERT_TRUE(waitFor(Zeno::ZenoNotificationKey::REQUEST_SUCCESS_GET_RANKING_LIST,
                        [] { Zeno::ZenoManager::getInstance()->requestRankingList(); }));
    auto& store = server_->store();
    const std::string me = Zeno::ZenoUserData::getInstance()->getUserId();
    store.registerScore(board, me, 3000);
    // The score is saved locally as well, since the row shown before the ranking arrives is
    // already expected to read 3000.
    UserDataManager::getInstance()->updateBestScore(UserDataManagerKey::ProgressStageName, kStage,
                                                    3000);

    // Eight friends above the player, one below, and a stranger who is nobody's friend.
    std::string picture =
        engine::FileUtils::shared().readText(BONBON_BINARY_DIR "/assets/images/user_icons/2.png");
    std::string error;
    const auto carol = server_->services().addTestAccount("Carol", "", picture, &error);
    ASSERT_TRUE(carol) << error;
    std::string friendsJson = "[";
    // Friends 0 to 7 score 9000 down to 8300 and friend 8 scores 100, so the player's 3000 comes
    // ninth of ten.
    for (int i = 0; i < 9; ++i) {
        const std::string id = i == 0 ? carol->id : std::to_string(2000 + i);
        const auto account = store.createAccount(id);
        store.updateProfile(account.id, "Friend" + std::to_string(i), id);
        store.registerScore(board, account.id, i < 8 ? 9000 - 100 * i : 100);
        friendsJson += std::string(i ? "," : "") + "{\"id\":\"" + id + "\",\"first_name\":\"F" +
                       std::to_string(i) + "\"" +
                       (i == 0 ? ",\"picture\":{\"data\":{\"is_silhouette\":false,\"url\":\"" +
                                     baseUrl_ + "graph/picture/" + id + "\"}}"
                               : "") +
                       "}";
    }
    friendsJson += "]";
    // With 99999 the stranger would take first place if the list were not limited to friends;
    // Friend0 in row 1 shows that he is left out.
    const auto stranger = store.createAccount("99999");
    store.registerScore(board, stranger.id, 99999);
    FacebookManager::saveFriends(friendsJson);

    RankingListView* view = RankingListView::create({520, 300}, kStage);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getRankingId(), board);
    // The row at index 1 has one other item before it and one after it.
    ASSERT_EQ(view->items().size(), 3u) << "the player's own row until the ranking arrives";
    EXPECT_EQ(textOf(view->item(1), "score"), "3000");
    view->setPosition(320, 568);
    scene_->addChild(view);

    // Nine friends and the player make ten rows, and the two outer items make twelve, so an item's
    // index equals its rank.
    ASSERT_TRUE(stepUntil([&] { return view->items().size() == 12u; }));
    EXPECT_EQ(textOf(view->item(1), "name"), "Friend0");
    EXPECT_EQ(textOf(view->item(1), "rank"), "1");
    EXPECT_EQ(textOf(view->item(9), "score"), "3000") << "the player is ninth";
    EXPECT_EQ(textOf(view->item(10), "score"), "100");
    // Carol's downloaded picture sits over her shipped icon.
    LazySprite* downloaded = nullptr;
    for (engine::Node* child : view->item(1)->findDescendant("icon")->children())
        if (auto* lazy = dynamic_cast<LazySprite*>(child)) downloaded = lazy;
    ASSERT_NE(downloaded, nullptr);
    // The picture arrives over HTTP some frames after the row is built, so its loading is waited
    // for separately.
    ASSERT_TRUE(stepUntil([&] { return downloaded->isLoaded(); }));

    // After the scroll the player's row stands at the bottom edge of the view.
    frames(90);
    // The row's origin is relative to the inner container, so adding the container's offset gives
    // its height above the view's bottom edge.
    const float bottom = view->item(9)->boundingBox().origin.y + view->innerContainerPosition().y;
    EXPECT_NEAR(bottom, 0.0f, 1.0f);
    EXPECT_LT(view->innerContainerPosition().y, -100.0f) << "the list moved off its top";
}

}  // namespace
}  // namespace onlinetest
