// The backend client against a real bonbon-server over loopback: the game's flows end to end.
#include <algorithm>

#include "ZenoTestSupport.h"

namespace zenotest {
namespace {

using Zeno::ZenoNotificationKey;

// The empty subclass only gives these tests their own suite name; each test still gets a fresh
// writable directory and a new server from the fixture. The client itself is a process-wide
// singleton whose caches and balances the fixture resets. Checks follow one pattern: make a
// request, take its outcome with next(), then read state. next() hands out outcomes in arrival
// order, so an outcome left untaken would shift every later check by one.
class ZenoLiveTest : public LiveServerFixture {};

// The single counted request is the registration itself, which already carries the Facebook id.
// With an empty name there is nothing more to send, so a second start here would mean a needless
// update.
TEST_F(ZenoLiveTest, AFirstLoginRegistersAndStoresTheFacebookIdWithoutAnUpdate) {
    const std::string id = registerPlayer("4100", "");
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(user().getFacebookId(), "4100");
    const auto account = store().findAccount(id);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->facebookId, "4100");
    EXPECT_EQ(account->userName, "") << "no update was sent";
    EXPECT_EQ(outcomes().starts(), 1);
}

// Two requests are expected, the registration and the name update. Both checks run right after the
// login outcome, so that outcome may arrive only once the name is stored. The é takes more than
// one byte in UTF-8, so the name must also survive encoding on the way.
TEST_F(ZenoLiveTest, AFirstLoginWithANameSendsTheNameToo) {
    const std::string id = registerPlayer("4007", "Ann Lee é");
    EXPECT_EQ(store().findAccount(id)->userName, "Ann Lee é");
    EXPECT_EQ(outcomes().starts(), 2);
}

TEST_F(ZenoLiveTest, ALaterLoginSetsTheBalanceAndUploadsTheHistory) {
    const std::string id = registerPlayer("4001", "Bo");
    // initPoints takes the paid points first and the free points second, so the backend now holds
    // 50 paid and 20 free while the device knows nothing of it.
    ASSERT_TRUE(store().initPoints(id, 50, 20));
    // Coins changed on the device since: a gain and a spending larger than the free points.
    user().addPoint(10);
    // The order of the entries shows in the result. Replayed one by one, +10, -40, +5 ends at 5
    // free and 40 paid; sent as their sum of -25 they would leave 0 free and 45 paid.
    user().usePoint(40);
    user().addPoint(5);
    const int startsBefore = outcomes().starts();

    zeno().requestLoginWithFacebook("4001", "Bo");
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_SUCCESS_LOGIN);
    // 20 free + 10 = 30, 40 spent: 0 free and 40 paid, + 5 free.
    EXPECT_EQ(user().getFreePoint(), 5);
    EXPECT_EQ(user().getPaidPoint(), 40);
    // Once uploaded, the entries must go from memory and from disk alike, since a leftover would
    // be applied again at the next login.
    EXPECT_TRUE(history().empty());
    EXPECT_FALSE(engine::FileUtils::shared().isFileExist(historyPath()));
    const auto account = store().findAccount(id);
    EXPECT_EQ(account->balance.freePoint, 5);
    EXPECT_EQ(account->balance.paidPoint, 40);
    EXPECT_EQ(outcomes().starts() - startsBefore, 2) << "login and history, the names matched";

    // With nothing to upload the login ends after its own request.
    zeno().requestLoginWithFacebook("4001", "Bo");
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_SUCCESS_LOGIN);
    // The baseline is still the one taken before the first login, so 3 is the earlier two requests
    // plus this one.
    EXPECT_EQ(outcomes().starts() - startsBefore, 3);

    // A changed name is sent before the upload.
    zeno().requestLoginWithFacebook("4001", "Bo Renamed");
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_SUCCESS_LOGIN);
    EXPECT_EQ(store().findAccount(id)->userName, "Bo Renamed");
}

TEST_F(ZenoLiveTest, AStoredIdTheBackendDoesNotKnowFailsTheLogin) {
    // The id has the right length but no account in this test's new server, so the client sends a
    // login for a stored id instead of registering.
    user().setUserId("0123456789abcdef0123456789abcdef");
    user().addPoint(9);
    zeno().requestLogin();
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_FAILED_LOGIN);
    // A failed login must not cost the player the changes made offline: the 9 stays pending for a
    // later upload.
    EXPECT_EQ(history(), (std::vector<long long>{9}));
}

TEST_F(ZenoLiveTest, AHistoryTheBackendRefusesForGoodIsDropped) {
    registerPlayer();
    // The list is written straight to the history file, so the oversized entry reaches the upload
    // without passing through addPoint.
    writeHistory({10, 2000000});  // beyond what one change may be
    zeno().requestPointHistory();
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_FAILED_POINT_ADD);
    // The acceptable 10 goes together with the entry that was refused. Keeping the list would make
    // each later upload fail in the same way.
    EXPECT_TRUE(history().empty());

    writeHistory({10, -30, 5});
    zeno().requestPointHistory();
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_SUCCESS_POINT_ADD);
    // The new account starts at zero: +10 gives 10, -30 stops at 0 instead of going to -20, and +5
    // gives 5. The plain sum, -15, would have ended at 0.
    EXPECT_EQ(user().getFreePoint(), 5);
    EXPECT_TRUE(history().empty());
}

TEST_F(ZenoLiveTest, PointInitSetsTheBalanceAndReplaysPendingChanges) {
    const std::string id = registerPlayer();
    // This spending happens before the backend's balance is known, so it stays in the history as a
    // pending change of -3.
    user().usePoint(3);
    zeno().requestPointInit(30, 12);
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_SUCCESS_POINT_INIT);
    // The backend keeps the 30 it was given, while the device shows 30 - 3 = 27. The pending
    // change is applied on top of the reply locally, and it comes out of the free points, so the
    // 12 paid ones are untouched.
    EXPECT_EQ(store().findAccount(id)->balance.freePoint, 30);
    EXPECT_EQ(user().getFreePoint(), 27);
    EXPECT_EQ(user().getPaidPoint(), 12);
}

TEST_F(ZenoLiveTest, AReceiptRegisteredTwiceIsASuccessThatCreditsOnce) {
    const std::string id = registerPlayer();
    zeno().requestPurchaseItemList();
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_SUCCESS_PURCHASE_ITEM_LIST);
    // The list is copied, and item below refers into that copy, so it stays valid whatever later
    // requests do to the client's own list.
    const auto items = zeno().getPurchaseItem();
    ASSERT_GE(items.size(), 2u);
    const Zeno::ZenoPurchaseItem& item = items[1];
    EXPECT_FALSE(item.price.empty());
    EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                            [](const auto& product) { return product.saleFlag; }));

    const std::string receipt = storeReceipt(item.contentId);
    ASSERT_FALSE(receipt.empty());
    zeno().requestPurchaseSuccess(item.contentId, receipt);
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_SUCCESS_PURCHASE);
    EXPECT_EQ(user().getPaidPoint(), item.point);
    EXPECT_EQ(user().getFreePoint(), item.freePoint);

    // The store tells the game again (a restart before the purchase was confirmed).
    user().addPoint(1);
    // The point added just before exists only on the device. It serves as a marker: a reply that
    // overwrote the balance would erase it, and one that credited again would add the item's
    // points a second time.
    zeno().requestPurchaseSuccess(item.contentId, receipt);
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_SUCCESS_PURCHASE);
    EXPECT_EQ(user().getPaidPoint(), item.point);
    EXPECT_EQ(user().getFreePoint(), item.freePoint + 1) << "the balance is left as it was";
    EXPECT_EQ(store().findAccount(id)->balance.paidPoint, item.point);

    // The receipt is newly issued for a real product, so it has not been registered before; what
    // does not fit is the product id sent with it.
    zeno().requestPurchaseSuccess("no.such.product", storeReceipt(item.contentId));
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_FAILED_PURCHASE);
}

TEST_F(ZenoLiveTest, PresentsAreListedAndReceivedOnce) {
    const std::string id = registerPlayer();
    // grantPresent takes free points before paid ones, the reverse of initPoints: this present
    // holds 30 free, the next 15 paid, and the third 5 of each, hence its total of 10.
    store().grantPresent(id, 30, 0, "Welcome back");
    const std::int64_t second = store().grantPresent(id, 0, 15, "Sorry for the maintenance");
    store().grantPresent(id, 5, 5, "Third");
    zeno().requestPresentList();
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_SUCCESS_PRESENT_LIST);
    auto presents = zeno().getPresentList();
    ASSERT_EQ(presents.size(), 3u);
    EXPECT_EQ(presents[1].presentId, std::to_string(second));
    EXPECT_EQ(presents[1].message, "Sorry for the maintenance");
    EXPECT_EQ(presents[2].totalPoint, 10);

    // Receiving the middle present shows that the right entry is removed and that the others keep
    // their order.
    zeno().requestGetPresent(std::to_string(second));
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_SUCCESS_GET_PRESENT);
    EXPECT_EQ(user().getPaidPoint(), 15);
    // The test asks for no new list, so the successful receipt itself has to bring the client's
    // list up to date.
    presents = zeno().getPresentList();
    ASSERT_EQ(presents.size(), 2u);
    EXPECT_EQ(presents[0].message, "Welcome back");
    EXPECT_EQ(presents[1].message, "Third");

    zeno().requestGetPresent(std::to_string(second));
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_FAILED_GET_PRESENT);
    EXPECT_EQ(user().getPaidPoint(), 15);
}

TEST_F(ZenoLiveTest, StageRankingsAreServedFromTheCacheUntilDropped) {
    const std::string me = registerPlayer("4099", "Me");
    zeno().requestRankingList();
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_SUCCESS_GET_RANKING_LIST);
    const auto boards = zeno().getRankingList();
    // One board per stage: the count follows stageCount = 30 in the server fixture and must change
    // with it.
    ASSERT_EQ(boards.size(), 30u);
    const auto board = std::find_if(boards.begin(), boards.end(),
                                    [](const auto& b) { return b.name == "stage_normal12"; });
    // This has to be an ASSERT, because the next line dereferences the iterator, which is
    // undefined at end().
    ASSERT_NE(board, boards.end());
    const int rankingId = board->id;

    // The friend is created directly in the store and never signs in, so the client can know this
    // account only through the Facebook id passed in the ranking request.
    const std::string friendId = store().createAccount("fb-friend").id;
    store().updateProfile(friendId, "Friend", "fb-friend");
    store().registerScore(rankingId, friendId, 9000);
    zeno().requestUpdateRankingScore(rankingId, 5000);
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_SUCCESS_UPDATE_RANKING_SCORE);

    zeno().requestScoreRanking(rankingId, 1, 100, 100, {"fb-friend"}, true);
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_SUCCESS_SCORE_RANKING);
    auto scores = zeno().getScoreRanking(rankingId);
    // Only the friend's id was passed, yet two scores come back: the player's own is included.
    // 9000 beats 5000, which puts the player at rank 2.
    ASSERT_EQ(scores.scores.size(), 2u);
    EXPECT_EQ(scores.scores[0].score, 9000);
    EXPECT_EQ(scores.scores[0].userName, "Friend");
    EXPECT_FALSE(scores.scores[0].myScore);
    EXPECT_EQ(scores.myRank.rank, 2);
    EXPECT_EQ(scores.myRank.userName, "Me");
    EXPECT_TRUE(scores.myRank.myScore);

    // A better score on the backend is not seen while the cache stands, and the cached success
    // comes after the call has returned, without a request.
    store().registerScore(rankingId, me, 12000);
    const int startsBefore = outcomes().starts();
    const std::size_t outcomesBefore = outcomes().count();
    zeno().requestScoreRanking(rankingId, 1, 100, 100, {"fb-friend"}, true);
    // No frame has been stepped since the call, so an equal count proves that the notification was
    // not sent from inside it. A listener may therefore rely on the call having returned first.
    EXPECT_EQ(outcomes().count(), outcomesBefore);
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_SUCCESS_SCORE_RANKING);
    EXPECT_EQ(outcomes().starts(), startsBefore);
    // The store already ranks 12000 above the friend's 9000, so a rank of 2 can only come from the
    // cached copy.
    EXPECT_EQ(zeno().getScoreRanking(rankingId).myRank.rank, 2);

    zeno().removeCacheScoreRanking(rankingId);
    // Reading a dropped ranking yields an empty result, not an error, and starts no request; the
    // caller has to ask again.
    EXPECT_TRUE(zeno().getScoreRanking(rankingId).scores.empty());
    zeno().requestScoreRanking(rankingId, 1, 100, 100, {"fb-friend"}, true);
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_SUCCESS_SCORE_RANKING);
    scores = zeno().getScoreRanking(rankingId);
    EXPECT_EQ(scores.myRank.rank, 1);
    EXPECT_EQ(scores.scores[0].score, 12000);

    // A new run starts without caches.
    zeno().removeCacheData();
    EXPECT_TRUE(zeno().getRankingList().empty());
    EXPECT_TRUE(zeno().getPurchaseItem().empty());
}

TEST_F(ZenoLiveTest, FriendsProgressArrivesAsAMapAndNeighboursAsIds) {
    registerPlayer("4099", "Me");
    zeno().requestUpdateProgress("stage_normal", 14);
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_SUCCESS_UPDATE_PROGRESS);
    // Two friends share stage 12 to exercise the grouping, and fb-d at 80 must appear in neither
    // result.
    const std::vector<std::pair<std::string, int>> friends = {
        {"fb-a", 12}, {"fb-b", 30}, {"fb-c", 12}, {"fb-d", 80}};
    for (const auto& [facebookId, stage] : friends) {
        const std::string id = store().createAccount(facebookId).id;
        store().setProgress(id, "stage_normal", stage);
    }

    // fb-nobody has no account. Such an id is left out of the reply and does not fail the request.
    zeno().requestGetProgress("stage_normal", {"fb-a", "fb-b", "fb-c", "fb-nobody"});
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_SUCCESS_GET_PROGRESS);
    // The pointer form of any_cast gives null on a wrong type instead of throwing. The pointer
    // leads into the recorder's vector, which may reallocate when another outcome arrives, so it
    // must be used before the next request is stepped.
    const auto* progress = std::any_cast<Zeno::ZenoProgressMap>(&outcomes().lastData());
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(*progress, (Zeno::ZenoProgressMap{{"12", {"fb-a", "fb-c"}}, {"30", {"fb-b"}}}));

    zeno().requestGetNeighborhoodsFacebookIds("stage_normal", 1, 50, 20);
    EXPECT_EQ(outcomes().next(),
              ZenoNotificationKey::REQUEST_SUCCESS_GET_NEIGHBORHOODS_FACEBOOKIDS);
    const auto* ids = std::any_cast<engine::ValueVector>(&outcomes().lastData());
    ASSERT_NE(ids, nullptr);
    std::vector<std::string> names;
    for (const auto& id : *ids) names.push_back(id.asString());
    // Sorting keeps the check independent of the order of the reply. The player's own id, 4099, is
    // expected to be absent although it has progress too.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fb-a", "fb-b", "fb-c"}));
}

TEST_F(ZenoLiveTest, AnAccountMovesToANewDeviceWithItsCodeAndPassword) {
    const std::string old = registerPlayer("4098", "");
    zeno().requestDeleteTakeOverID();
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::Zeno_REQUEST_SUCCESS_TAKEOVER_DELETE);
    // Having nothing to delete is still a successful request; only the value in its data tells the
    // two cases apart.
    EXPECT_FALSE(std::any_cast<engine::Value>(outcomes().lastData()).asBool())
        << "\"aaaaa\" names no code";

    zeno().requestCheckTakeOverStatus();
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::Zeno_REQUEST_SUCCESS_CHECK_TAKEOVER);
    EXPECT_EQ(std::any_cast<engine::Value>(outcomes().lastData()).asString(), "none");

    zeno().requestCreateTakeOverID();
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::Zeno_REQUEST_SUCCESS_CREATE_TAKEOVER_ID);
    const std::string code = user().getTakeOverId();
    const std::string password = user().getTakeOverPass();
    EXPECT_EQ(code.size(), 10u);
    EXPECT_EQ(password.size(), 5u);
    zeno().requestCheckTakeOverStatus();
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::Zeno_REQUEST_SUCCESS_CHECK_TAKEOVER);
    EXPECT_EQ(std::any_cast<engine::Value>(outcomes().lastData()).asString(), code);

    // The new device: its own fresh account.
    user().setUserId("");
    // With the stored user id cleared as well, the login below registers a new account instead of
    // returning to the old one.
    user().setTakeOverId("");
    registerPlayer();
    // The wrong password is picked so that it can never equal the real one, even if that happens
    // to be "AAAAA". The failed try must also leave the code usable, as the next request succeeds
    // with it.
    zeno().requestTakeOver(code, password == "AAAAA" ? "BBBBB" : "AAAAA");
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::Zeno_REQUEST_FAILED_TAKEOVER);
    zeno().requestTakeOver(code, password);
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::Zeno_REQUEST_SUCCESS_TAKEOVER);
    EXPECT_EQ(std::any_cast<engine::Value>(outcomes().lastData()).asString(), old);
    EXPECT_NE(user().getUserId(), old) << "the listener stores the id, not the client";
}

TEST_F(ZenoLiveTest, ACodeIsDeletedByItsOwner) {
    registerPlayer();
    zeno().requestCreateTakeOverID();
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::Zeno_REQUEST_SUCCESS_CREATE_TAKEOVER_ID);
    zeno().requestDeleteTakeOverID();
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::Zeno_REQUEST_SUCCESS_TAKEOVER_DELETE);
    // The counterpart of the deletion without a code above: the same success notification, but
    // true because a code was really removed.
    EXPECT_TRUE(std::any_cast<engine::Value>(outcomes().lastData()).asBool());
}

TEST_F(ZenoLiveTest, AWrongSecretIsRefusedByTheBackend) {
    registerPlayer();
    // The player is registered with the right secret first, and the app id and address stay the
    // same, so the secret is the only thing that can cause the refusal. Restoring it makes the
    // identical request succeed.
    zeno().setup(kAppId, "not-the-secret", zeno().getBaseUrl());
    zeno().requestUpdateProgress("stage_normal", 3);
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_FAILED_UPDATE_PROGRESS);
    zeno().setup(kAppId, kSecret, zeno().getBaseUrl());
    zeno().requestUpdateProgress("stage_normal", 3);
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_SUCCESS_UPDATE_PROGRESS);
}

}  // namespace
}  // namespace zenotest
