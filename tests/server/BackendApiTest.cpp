// The reference backend over loopback HTTP: signatures, points, receipts, presents, rankings,
// progress and take-over, as the game calls them.
#include <thread>

#include "ServerFixture.h"

namespace servertest {
namespace {

// Gives these tests their own suite name; the running server, the HTTP client and the request
// helpers come from the fixture. In the answers checked below, "0" is success, "0001" a missing or
// malformed parameter, "0002" a bad signature, "0003" a well-signed request that is refused,
// "0004" an unknown account and "0005" a receipt already registered.
class BackendApiTest : public ServerFixture {};

// The fields are joined without separators, so their order is part of the signature: application
// number first, then the fields as given, then the secret.
TEST_F(BackendApiTest, SignatureIsSha1OfAppNumberFieldsAndSecret) {
    // Worked out with sha1sum: "12" + "userA" + "bob" + "bonbon-local-secret".
    server::BackendStore& store = server->store();
    // A second api object with its own settings, so the expected hash does not depend on how the
    // running server is configured.
    server::BackendApi api(store, {12, "bonbon-local-secret", ""});
    EXPECT_EQ(api.signature({"userA", "bob"}), "e8f4867f1d012332b1d693ef26e6bc545fef59ad");
}

// Sends each request with its parameters filled in and only the signature bad, so that "0002" can
// come from nothing else, and then checks that the account is as it was.
TEST_F(BackendApiTest, EverySignedEndpointRefusesAWrongOrMissingSignature) {
    const std::string user = newUser("3001");
    // Known balances, 10 paid and 20 free, to compare with at the end.
    ASSERT_EQ(initPoints(user, 10, 20).errCode(), "0");
    struct Case {
        const char* path;
        bool post;
        Params params;
    };
    // The parameters hold no hash_key; the loop adds it. The flag chooses between a form post and
    // a query, as each endpoint expects. The 12 in some paths is the application number.
    const std::vector<Case> cases = {
        {"app/user/update", false, {{"user_id", user}, {"user_name", "x"}, {"facebook_id", "f"}}},
        {"app/purchase/point/init",
         false,
         {{"user_id", user}, {"point", "999"}, {"free_point", "999"}}},
        {"app/purchase/point/add", false, {{"user_id", user}, {"point", "500"}}},
        {"app/present/receive", false, {{"user_id", user}, {"present_ids", "1"}}},
        {"ranking/register", true, {{"user_id", user}, {"ranking_id", "1001"}, {"score", "5"}}},
        {"ranking/12/index",
         true,
         {{"ranking_id", "1001"}, {"from", "1"}, {"to", "10"}, {"limit", "10"}}},
        {"progress/12/get", true, {{"stage", "stage_normal"}, {"facebook_ids", "3001"}}},
        {"progress/12/set",
         false,
         {{"user_id", user}, {"stage", "stage_normal"}, {"progress", "9"}}},
        {"progress/12/neighborhoods/fb",
         true,
         {{"stage", "stage_normal"},
          {"min_progress", "1"},
          {"max_progress", "50"},
          {"limit", "20"}}},
        {"inheritance_code/create", true, {{"user_id", user}, {"password", "abcde"}}},
        {"inheritance_code/status", false, {{"user_id", user}}},
        {"12/inheritance/exec", true, {{"code", "AAAA"}, {"password", "abcde"}}},
        {"inheritance_code/delete", false, {{"user_id", user}, {"code", "AAAA"}}},
    };
    for (const auto& testCase : cases) {
        // The empty text stands for leaving the parameter out. The zeros have the length of a real
        // SHA-1 in hex, "wrong" does not, so both the value and the shape are tried. 13 endpoints
        // with 3 hashes make 39 requests.
        for (const char* hash : {"", "0000000000000000000000000000000000000000", "wrong"}) {
            Params params = testCase.params;
            if (*hash) params["hash_key"] = hash;
            const Reply reply =
                testCase.post ? postForm(testCase.path, params) : get(testCase.path, params);
            EXPECT_EQ(reply.errCode(), "0002") << testCase.path << " with hash '" << hash << "'";
        }
    }
    // The purchase registration carries JSON in its body and the signature in its query.
    auto result =
        client->Post(("/api/v1/app/purchase/complete?content_id=bonbon.coin.100&user_id=" + user +
                      "&hash_key=" + sign({user, "bonbon.coin.999"}))
                         .c_str(),
                     R"({"receipt":"r-1"})", "application/json");
    // That hash is a real signature, but for another content id: a signature made for one product
    // does not serve for a different one.
    EXPECT_EQ(read(result).errCode(), "0002");

    // Nothing the refused requests asked for happened.
    const Reply after = login(user);
    // Still 10 and 20: neither the 999 of the init request nor the 500 of the add request arrived.
    EXPECT_EQ(after.number("point"), 10);
    EXPECT_EQ(after.number("free_point"), 20);
    EXPECT_EQ(after.result().get("user_name").to_str(), "");
}

TEST_F(BackendApiTest, ASignatureMadeWithAnotherSecretIsRefused) {
    const std::string user = newUser();
    // The fields and their order are those of a valid init request, "12", user, "5", "9"; only the
    // secret at the end differs from the server's.
    const std::string otherSecretHash =
        server::crypto::sha1Hex("12" + user + "5" + "9" + std::string("bonbon-local-secret"));
    const Reply reply = get(
        "app/purchase/point/init",
        {{"user_id", user}, {"point", "5"}, {"free_point", "9"}, {"hash_key", otherSecretHash}});
    EXPECT_EQ(reply.errCode(), "0002");
    // The same account and the same values pass with the fixture's signature, so the refusal above
    // was about the secret alone.
    EXPECT_EQ(initPoints(user, 5, 9).errCode(), "0");
}

TEST_F(BackendApiTest, RegistrationAndLoginKeepTheProfile) {
    const std::string user = newUser("3002");
    EXPECT_EQ(user.size(), 32u) << "ids are long random texts, as a login needs nothing else";
    // The same Facebook id gives a new account each time; accounts are not looked up by it at
    // registration.
    EXPECT_NE(newUser("3002"), user);
    // The accented letter checks that a name outside ASCII survives the query, the store and the
    // JSON answer unchanged.
    setName(user, "Ann Lee é", "3002");
    const Reply reply = login(user);
    ASSERT_EQ(reply.errCode(), "0");
    EXPECT_EQ(reply.result().get("user_name").to_str(), "Ann Lee é");
    EXPECT_EQ(reply.result().get("facebook_id").to_str(), "3002");
    // The date stands at the top level of the answer, beside the result and not inside it.
    EXPECT_FALSE(reply.json.get("date").to_str().empty());
    // An id that nobody has is "0004", while a login without any id, on the next line, is "0001".
    EXPECT_EQ(login("no-such-user").errCode(), "0004");
    EXPECT_EQ(get("app/user/login", {{"l", "US"}}).errCode(), "0001");
}

// Claiming a friend's Facebook id would put an account's scores under the friend's name: an id
// is linked only with an access token that the friends service gives for that very id.
TEST_F(BackendApiTest, AFacebookIdIsLinkedOnlyWithATokenOfItsOwn) {
    const std::string victim = "3101";
    const std::string victimToken = facebookToken(victim);
    const std::string mallory = "3102";
    const std::string malloryToken = facebookToken(mallory);
    // A second token of the first person, revoked at once: it names the right id but must no
    // longer count.
    const std::string revoked = facebookToken(victim);
    ASSERT_TRUE(client->Post("/graph/oauth/revoke", "access_token=" + revoked,
                             "application/x-www-form-urlencoded"));
    const std::string account = newUser();
    // The signature covers the account and the name, not the Facebook id, so the answer for the id
    // depends on the token. An empty token stands for sending none.
    auto update = [&](const std::string& facebookId, const std::string& token) {
        return getWithToken("app/user/update",
                            {{"user_id", account},
                             {"user_name", "Mallory"},
                             {"facebook_id", facebookId},
                             {"hash_key", sign({account, "Mallory"})}},
                            token)
            .errCode();
    };
    // Registration carries no signature at all; the token is all that is checked for the id.
    auto create = [&](const std::string& facebookId, const std::string& token) {
        return getWithToken("app/12/user/new", {{"facebook_id", facebookId}}, token).errCode();
    };
    struct Case {
        const char* what;
        std::string token;
    };
    // Each token fails in a different way: absent, valid for someone else, once valid for this id,
    // and never issued.
    const Case refused[] = {
        {"no token", ""},
        {"another person's token", malloryToken},
        {"a revoked token", revoked},
        {"a made-up token", std::string(64, 'a')},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(update(victim, c.token), "0003") << c.what;
        EXPECT_EQ(create(victim, c.token), "0003") << c.what;
    }
    // Four refused updates have left the account without an id; a refusal must not link it
    // halfway.
    EXPECT_EQ(login(account).result().get("facebook_id").to_str(), "");
    // The id refused four times is accepted with its own token, which shows that the tokens were
    // the reason.
    EXPECT_EQ(create(victim, victimToken), "0");
    EXPECT_EQ(update(mallory, malloryToken), "0");
    EXPECT_EQ(login(account).result().get("facebook_id").to_str(), mallory);
    // A new name under the id already linked needs no token again; unlinking needs none.
    EXPECT_EQ(update(mallory, ""), "0");
    // An empty id removes the link, as the next login confirms.
    EXPECT_EQ(update("", ""), "0");
    EXPECT_EQ(login(account).result().get("facebook_id").to_str(), "");
}

// A history is a comma-separated list of gains and spendings applied from left to right. Gains go
// to the free points; spending takes free points first and then paid ones, and stops at zero.
TEST_F(BackendApiTest, PointHistorySpendsFreePointsFirstAndNeverGoesBelowZero) {
    const std::string user = newUser();
    // The first number is the paid balance, the second the free one.
    ASSERT_EQ(initPoints(user, 10, 3).errCode(), "0");
    struct Case {
        std::string history;
        double freePoint, paidPoint;
    };
    // Applied one after another on the same account.
    const std::vector<Case> cases = {
        {"-5", 0, 8},        // 3 free spent, then 2 paid
        {"10,-30,5", 5, 0},  // 10 free, 30 spent (10 free + 8 paid, the rest is lost), 5 free
        {"-1,-1,-1,-1,-1", 0, 0},
        {"100000", 100000, 0},  // the largest gain of one entry
        {"-1000000", 0, 0},     // spending is bounded by the balance
    };
    // Each case starts from the balance the one before left, so the order of the table matters: 3
    // free and 10 paid become 0 and 8 after "-5", and the second case goes on from there.
    for (const auto& testCase : cases) {
        const Reply reply =
            get("app/purchase/point/add", {{"user_id", user},
                                           {"point", testCase.history},
                                           {"hash_key", sign({user, testCase.history})}});
        // The later cases depend on this balance, so a refusal ends the test here instead of
        // failing all that follow.
        ASSERT_EQ(reply.errCode(), "0") << testCase.history;
        EXPECT_EQ(reply.number("free_point"), testCase.freePoint) << testCase.history;
        EXPECT_EQ(reply.number("point"), testCase.paidPoint) << testCase.history;
    }
}

// Such a history would fail again at each new try, so it gets "0003", a code apart from the "0004"
// of an unknown account.
TEST_F(BackendApiTest, AHistoryThatCanNeverBeAppliedIsRefusedWithTheDiscardCode) {
    const std::string user = newUser();
    ASSERT_EQ(initPoints(user, 7, 7).errCode(), "0");
    // In turn: a word, a fraction, an empty entry, a plus sign, a gain one above the limit of
    // 100000, a good entry followed by one too large, a spending one beyond 1000000, and a number
    // too long for 64 bits.
    for (const std::string history : {"10,x", "1.5", "10,,5", "+5", "100001", "5,999999",
                                      "-1000001", "-99999999999999999999"}) {
        const Reply reply =
            get("app/purchase/point/add",
                {{"user_id", user}, {"point", history}, {"hash_key", sign({user, history})}});
        EXPECT_EQ(reply.errCode(), "0003") << history;
    }
    // An unknown account is a different matter: the game keeps its history for later.
    EXPECT_EQ(get("app/purchase/point/add",
                  {{"user_id", "nobody"}, {"point", "5"}, {"hash_key", sign({"nobody", "5"})}})
                  .errCode(),
              "0004");
    // Still 7 and 7. The 10 of "10,x" and the 5 of "5,999999" were not credited either: one bad
    // entry refuses the whole history.
    const Reply after = login(user);
    EXPECT_EQ(after.number("free_point"), 7);
    EXPECT_EQ(after.number("point"), 7);
}

// A receipt may be credited once, whether it is repeated later or sent many times at the same
// moment. The end of the test covers purchases that are refused for other reasons.
TEST_F(BackendApiTest, AReceiptRegisteredTwiceCreditsOnce) {
    const std::string user = newUser();
    const Reply items = get("app/purchase/items", {{"user_id", user}, {"l", "US"}});
    ASSERT_EQ(items.errCode(), "0");
    // The second item of the list. The reference points into items, which has to outlive it.
    const auto& first = items.result().get("items").get<picojson::array>().at(1);
    const std::string contentId = first.get("content_id").to_str();
    // The credit is compared with what the item list itself promises, so the test does not repeat
    // the prices.
    const double point = first.get("point").get<double>();
    const double freePoint = first.get("free_point").get<double>();

    // Signed over the account and the content id; the receipt travels in the JSON body, where
    // serialize() adds the quotes and escapes. The body is JSON although the content type says
    // form, and the server must take it so.
    auto purchase = [&](const std::string& receipt) {
        return read(client->Post(("/api/v1/app/purchase/complete?content_id=" + contentId +
                                  "&hash_key=" + sign({user, contentId}) + "&l=US&user_id=" + user)
                                     .c_str(),
                                 "{\"receipt\":" + picojson::value(receipt).serialize() + "}",
                                 "application/x-www-form-urlencoded"));
    };
    // A receipt made for this very content id by the fixture.
    const std::string receipt = storeReceipt(contentId);
    const Reply once = purchase(receipt);
    ASSERT_EQ(once.errCode(), "0");
    EXPECT_EQ(once.number("point"), point);
    EXPECT_EQ(once.number("free_point"), freePoint);
    // The second try gets a code of its own, so a client can tell "already credited" from a
    // refused purchase.
    EXPECT_EQ(purchase(receipt).errCode(), "0005");

    // The same receipt sent by many clients at once is still counted once.
    const std::string raced = storeReceipt(contentId);
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes its own element and the vector never
    // moves under them; no lock is needed.
    std::vector<std::string> codes(8);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            // Each thread has its own connection, so the requests can really overlap instead of
            // waiting for one shared client.
            httplib::Client own("127.0.0.1", port);
            codes[static_cast<std::size_t>(i)] =
                read(own.Post(("/api/v1/app/purchase/complete?content_id=" + contentId +
                               "&hash_key=" + sign({user, contentId}) + "&user_id=" + user)
                                  .c_str(),
                              "{\"receipt\":" + picojson::value(raced).serialize() + "}",
                              "application/json"))
                    .errCode();
        });
    }
    // The codes may be read only after all threads have finished.
    for (auto& thread : threads) thread.join();
    // One success and seven repeats add up to the eight requests, so none ended with a different
    // error.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "0"), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "0005"), 7);

    const Reply after = login(user);
    // Two receipts, the plain one and the raced one, were credited to an account that began at
    // zero: twice the item's points, whatever the number of requests.
    EXPECT_EQ(after.number("point"), 2 * point);
    EXPECT_EQ(after.number("free_point"), 2 * freePoint);

    // Correctly signed, but no such product exists, hence "0003" and not "0002".
    EXPECT_EQ(read(client->Post(("/api/v1/app/purchase/complete?content_id=nothing&hash_key=" +
                                 sign({user, "nothing"}) + "&user_id=" + user)
                                    .c_str(),
                                R"({"receipt":"r-9"})", "application/json"))
                  .errCode(),
              "0003");
    // A body that is not JSON holds no readable receipt and counts as a malformed request.
    EXPECT_EQ(read(client->Post(("/api/v1/app/purchase/complete?content_id=" + contentId +
                                 "&hash_key=" + sign({user, contentId}) + "&user_id=" + user)
                                    .c_str(),
                                "receipt=r-10", "application/x-www-form-urlencoded"))
                  .errCode(),
              "0001");
    // 1e999 is larger than a double can hold. The whole body is refused, even though the receipt
    // beside it could be read.
    EXPECT_EQ(read(client->Post(("/api/v1/app/purchase/complete?content_id=" + contentId +
                                 "&hash_key=" + sign({user, contentId}) + "&user_id=" + user)
                                    .c_str(),
                                R"({"receipt":"r-11","n":1e999})", "application/json"))
                  .errCode(),
              "0001");
}

TEST_F(BackendApiTest, APresentIsReceivedOnceAndOnlyByItsPlayer) {
    const std::string user = newUser();
    const std::string other = newUser();
    // The first number is the free points, the second the paid ones. Presents are granted straight
    // in the store, as these tests have no request for it.
    const std::int64_t first = server->store().grantPresent(user, 30, 0, "Welcome!");
    const std::int64_t second = server->store().grantPresent(user, 5, 20, "Sorry for the wait");
    const std::int64_t foreign = server->store().grantPresent(other, 1, 1, "not yours");

    const Reply list = get("app/present/list", {{"user_id", user}, {"l", "US"}});
    ASSERT_EQ(list.errCode(), "0");
    const auto& presents = list.result().get("present").get<picojson::array>();
    // Two and not three: the present of the other player does not appear in this list.
    ASSERT_EQ(presents.size(), 2u);
    // Presents are listed in the order they were granted. JSON numbers are read as doubles, hence
    // the cast of the id.
    EXPECT_EQ(presents[1].get("present_id").get<double>(), static_cast<double>(second));
    // The total is both kinds together, 5 free and 20 paid.
    EXPECT_EQ(presents[1].get("total_point").get<double>(), 25);
    EXPECT_EQ(presents[1].get("message").to_str(), "Sorry for the wait");

    // The ids are one comma-separated text, signed exactly as it is sent.
    auto receive = [&](const std::string& ids) {
        return get("app/present/receive",
                   {{"user_id", user}, {"present_ids", ids}, {"hash_key", sign({user, ids})}});
    };
    const Reply received = receive(std::to_string(second));
    ASSERT_EQ(received.errCode(), "0");
    EXPECT_EQ(received.number("free_point"), 5);
    EXPECT_EQ(received.number("point"), 20);
    // A present already received and, on the next line, a present of someone else get the same
    // answer.
    EXPECT_EQ(receive(std::to_string(second)).errCode(), "0003");
    EXPECT_EQ(receive(std::to_string(foreign)).errCode(), "0003");
    // All or nothing: one bad id keeps the good one waiting.
    EXPECT_EQ(receive(std::to_string(first) + "," + std::to_string(foreign)).errCode(), "0003");
    // Only the first present is left: the second was received, and the refused pair did not use up
    // the first.
    EXPECT_EQ(get("app/present/list", {{"user_id", user}})
                  .result()
                  .get("present")
                  .get<picojson::array>()
                  .size(),
              1u);
    // 5 free points from the second present and 30 from this one.
    EXPECT_EQ(receive(std::to_string(first)).number("free_point"), 35);
}

// Five accounts post scores on one board, which is then read twice: once limited to friends, where
// accounts of one Facebook id count as one person, and once as a whole, where each account has its
// own place.
TEST_F(BackendApiTest, RankingBoardsKeepBestScoresAndRankFriends) {
    // The list of boards needs no account; an empty user id is accepted.
    const Reply boards = get("ranking/12/list", {{"user_id", ""}, {"l", "US"}});
    ASSERT_EQ(boards.errCode(), "0");
    const auto& list = boards.result().get("list").get<picojson::array>();
    ASSERT_EQ(list.size(), 60u);
    // Boards follow the stages from 1, so index 11 is stage 12.
    EXPECT_EQ(list[11].get("name").to_str(), "stage_normal12");
    // The id arrives as a double; without the cast to int the text would get decimals, such as
    // "5.000000" for 5.
    const std::string board = std::to_string(static_cast<int>(list[11].get("id").get<double>()));

    // Posts one score, signed over the account and the score as text.
    auto score = [&](const std::string& user, int value) {
        const std::string text = std::to_string(value);
        return postForm("ranking/register", {{"user_id", user},
                                             {"l", "US"},
                                             {"ranking_id", board},
                                             {"score", text},
                                             {"hash_key", sign({user, text})}});
    };
    const std::string me = newUser("3003");
    const std::string ann = newUser("3004");
    const std::string annAgain = newUser("3004");  // a reinstall: the same person
    const std::string bob = newUser("3005");
    const std::string stranger = newUser("3006");
    setName(ann, "Ann", "3004");
    ASSERT_EQ(score(me, 500).errCode(), "0");
    // The answer gives the best score so far, not the one just sent: 300 after 500 still returns
    // 500.
    EXPECT_EQ(score(me, 300).number("score"), 500) << "a lower score keeps the best";
    score(ann, 700);
    score(annAgain, 900);
    score(bob, 500);
    score(stranger, 10000);

    // Of the three ids asked for, 3007 has no account. The player with 10000 points is not among
    // them and must not show up.
    const Reply friends = postForm("ranking/12/index", {{"user_id", me},
                                                        {"l", "US"},
                                                        {"ranking_id", board},
                                                        {"from", "1"},
                                                        {"to", "100"},
                                                        {"limit", "100"},
                                                        {"facebook_ids", "3004,3005,3007"},
                                                        {"hash_key", sign({board})}});
    ASSERT_EQ(friends.errCode(), "0");
    const auto& rows = friends.result().get("ranking").get<picojson::array>();
    // The friends 3004 and 3005, plus the asking player, who is always ranked among the friends;
    // the two accounts of 3004 share one row.
    ASSERT_EQ(rows.size(), 3u);
    // The better of 700 and 900. The row is taken from the account that made the score, which is
    // why the name checked below is missing.
    EXPECT_EQ(rows[0].get("score").get<double>(), 900);
    EXPECT_EQ(rows[0].get("facebook_id").to_str(), "3004");
    EXPECT_TRUE(rows[0].get("user_name").is<picojson::null>()) << "the newer account has no name";
    // The scores 900, 500 and 500 give the ranks 1, 2 and 2. Which of the two equal rows comes
    // first is left open here.
    EXPECT_EQ(rows[1].get("rank").get<double>(), 2);
    EXPECT_EQ(rows[2].get("rank").get<double>(), 2) << "ties share their rank";
    // The player's own row is also given apart from the list, so it can be shown without searching
    // for it.
    const auto& mine = friends.result().get("my_rank");
    EXPECT_EQ(mine.get("score").get<double>(), 500);
    EXPECT_TRUE(mine.get("my_score").get<bool>());

    // Without Facebook ids the whole board is ranked: 10000, 900, 700, 500, 500. The places 2 to 3
    // are asked for, both included.
    const Reply everyone = postForm("ranking/12/index", {{"user_id", me},
                                                         {"ranking_id", board},
                                                         {"from", "2"},
                                                         {"to", "3"},
                                                         {"limit", "100"},
                                                         {"hash_key", sign({board})}});
    ASSERT_EQ(everyone.errCode(), "0");
    const auto& page = everyone.result().get("ranking").get<picojson::array>();
    ASSERT_EQ(page.size(), 2u);
    // Here the two accounts of 3004 stand as separate rows, unlike in the friends' list.
    EXPECT_EQ(page[0].get("score").get<double>(), 900);
    EXPECT_EQ(page[1].get("score").get<double>(), 700);
    // Three accounts are better, so the player is fourth, tied with another. The own rank is given
    // even though it lies outside the page asked for.
    EXPECT_EQ(everyone.result().get("my_rank").get("rank").get<double>(), 4);

    // Correctly signed, so "0003" is about the board, which does not exist.
    const Reply unknown = postForm("ranking/12/index", {{"ranking_id", "5"},
                                                        {"from", "1"},
                                                        {"to", "1"},
                                                        {"limit", "1"},
                                                        {"hash_key", sign({"5"})}});
    EXPECT_EQ(unknown.errCode(), "0003");
    const Reply noScore = postForm("ranking/12/index", {{"user_id", newUser()},
                                                        {"ranking_id", board},
                                                        {"from", "1"},
                                                        {"to", "1"},
                                                        {"limit", "1"},
                                                        {"hash_key", sign({board})}});
    // A player without a score gets an empty object, not null and not a missing field; reading it
    // as an object relies on that.
    EXPECT_TRUE(noScore.result().get("my_rank").get<picojson::object>().empty());
}

// A player with 700 friends sends some 12 KB of Facebook ids in one form: more than a form
// library's usual 8 KiB, well within the body limit.
TEST_F(BackendApiTest, AFormOfSevenHundredFriendsIsTaken) {
    const std::string me = newUser("3003");
    const std::string board = "1001";
    const std::string text = "500";
    ASSERT_EQ(postForm("ranking/register", {{"user_id", me},
                                            {"ranking_id", board},
                                            {"score", text},
                                            {"hash_key", sign({me, text})}})
                  .errCode(),
              "0");
    std::string friends;
    // 700 ids of 15 digits and 699 commas are 11199 characters, before the form encoding makes
    // them longer.
    for (int i = 0; i < 700; ++i) friends += (i ? "," : "") + std::to_string(100000000000000 + i);
    // Makes sure that the form really exceeds 8 KiB; with fewer or shorter ids the test would pass
    // without testing anything.
    ASSERT_GT(formText({{"facebook_ids", friends}}).size(), 8192u);
    const Reply ranking = postForm("ranking/12/index", {{"user_id", me},
                                                        {"ranking_id", board},
                                                        {"from", "1"},
                                                        {"to", "100"},
                                                        {"limit", "100"},
                                                        {"facebook_ids", friends},
                                                        {"hash_key", sign({board})}});
    // The HTTP status is checked first, because a form refused for its size need not have a JSON
    // answer to read.
    EXPECT_EQ(ranking.status, 200);
    ASSERT_EQ(ranking.errCode(), "0");
    // None of the 700 friends has an account here; the player's own score must still come back,
    // which shows that the fields were read.
    EXPECT_EQ(ranking.result().get("my_rank").get("score").get<double>(), 500);
}

TEST_F(BackendApiTest, ProgressKeepsTheFurthestStageAndGroupsFriends) {
    auto setProgress = [&](const std::string& user, int stage) {
        // Signed over the account and the stage name.
        return get("progress/12/set", {{"user_id", user},
                                       {"stage", "stage_normal"},
                                       {"progress", std::to_string(stage)},
                                       {"hash_key", sign({user, "stage_normal"})}});
    };
    const std::string me = newUser("3003");
    const std::string ann = newUser("3004");
    const std::string bob = newUser("3005");
    const std::string cat = newUser("3008");
    // An account without a Facebook id, which can be in range but can never be named as a
    // neighbour.
    const std::string nameless = newUser();
    setName(bob, "Bob", "3005");
    ASSERT_EQ(setProgress(me, 12).errCode(), "0");
    setProgress(ann, 30);
    setProgress(ann, 20);  // a late, older update
    setProgress(bob, 12);
    setProgress(cat, 75);
    setProgress(nameless, 14);

    const Reply friends = postForm("progress/12/get", {{"user_id", me},
                                                       {"stage", "stage_normal"},
                                                       {"facebook_ids", "3004,3005,3008"},
                                                       {"hash_key", sign({"stage_normal"})}});
    ASSERT_EQ(friends.errCode(), "0");
    const auto& progresses = friends.result().get("progresses").get<picojson::array>();
    // One group for each stage reached, in rising order: 12, 30, 75. Each group is an object whose
    // single key is the stage number as text.
    ASSERT_EQ(progresses.size(), 3u);
    const auto& twelve = progresses[0].get("12").get("users").get<picojson::array>();
    // The asking player is also at 12 but was not among the ids asked for, so only one user is
    // listed.
    ASSERT_EQ(twelve.size(), 1u);
    EXPECT_EQ(twelve[0].get("facebook_id").to_str(), "3005");
    EXPECT_EQ(twelve[0].get("user_name").to_str(), "Bob");
    // Found under 30 and not under 20: the later, smaller value did not replace the furthest
    // stage.
    EXPECT_TRUE(progresses[1].contains("30"));
    EXPECT_TRUE(progresses[2].contains("75"));

    // No ids are sent here; the server itself looks for players whose progress lies from 1 to 50.
    const Reply near =
        postForm("progress/12/neighborhoods/fb", {{"user_id", me},
                                                  {"stage", "stage_normal"},
                                                  {"min_progress", "1"},
                                                  {"max_progress", "50"},
                                                  {"limit", "20"},
                                                  {"hash_key", sign({"stage_normal"})}});
    ASSERT_EQ(near.errCode(), "0");
    std::vector<std::string> ids;
    for (const auto& id : near.result().get("facebook_ids").get<picojson::array>())
        ids.push_back(id.to_str());
    // Sorted because the test does not depend on the order of the answer.
    std::sort(ids.begin(), ids.end());
    // Of the five accounts, 30 and 12 remain. Left out are the asking player, the one at 75 and
    // the one at 14 without a Facebook id.
    EXPECT_EQ(ids, (std::vector<std::string>{"3004", "3005"}))
        << "not me, not beyond 50, not without Facebook";

    // The signature is right for this very text, so "0001" comes from the check of the stage name,
    // which is refused before it is used.
    EXPECT_EQ(get("progress/12/set", {{"user_id", me},
                                      {"stage", "stage normal; DROP TABLE users"},
                                      {"progress", "1"},
                                      {"hash_key", sign({me, "stage normal; DROP TABLE users"})}})
                  .errCode(),
              "0001");
}

// The old device creates a code with a password; a new device sends both and is given the old
// account's id to go on with.
TEST_F(BackendApiTest, TakeOverMovesTheAccountOnceWithTheRightPassword) {
    const std::string old = newUser("3009");
    const Reply created = postForm(
        "inheritance_code/create",
        {{"user_id", old}, {"l", "US"}, {"password", "Ab3de"}, {"hash_key", sign({old, "Ab3de"})}});
    ASSERT_EQ(created.errCode(), "0");
    const std::string code = created.result().get("inheritance_code").to_str();
    EXPECT_EQ(code.size(), 10u);
    // The code can be asked for again by its account as long as it has not been used.
    EXPECT_EQ(get("inheritance_code/status", {{"user_id", old}, {"hash_key", sign({old})}})
                  .result()
                  .get("inheritance_code")
                  .to_str(),
              code);

    // The new device has an account of its own before the take-over.
    const std::string device = newUser();
    // Signed over the code only; the password is a plain field, and a wrong one therefore gives
    // "0003" and not "0002".
    auto exec = [&](const std::string& password) {
        return postForm("12/inheritance/exec", {{"user_id", device},
                                                {"code", code},
                                                {"password", password},
                                                {"hash_key", sign({code})}});
    };
    EXPECT_EQ(exec("Ab3dX").errCode(), "0003");
    // One wrong password before this does not use up the code.
    const Reply moved = exec("Ab3de");
    ASSERT_EQ(moved.errCode(), "0");
    // The answer names the old account, not the one the new device had.
    EXPECT_EQ(moved.result().get("user_id").to_str(), old);
    EXPECT_EQ(exec("Ab3de").errCode(), "0003") << "a code is used once";
    // After the take-over the old account has no code left; the status is an empty text and not an
    // error.
    EXPECT_EQ(get("inheritance_code/status", {{"user_id", old}, {"hash_key", sign({old})}})
                  .result()
                  .get("inheritance_code")
                  .to_str(),
              "");
}

TEST_F(BackendApiTest, RepeatedWrongPasswordsWithdrawTheCode) {
    const std::string user = newUser();
    const std::string code =
        postForm("inheritance_code/create",
                 {{"user_id", user}, {"password", "right"}, {"hash_key", sign({user, "right"})}})
            .result()
            .get("inheritance_code")
            .to_str();
    // Ten wrong passwords are the limit. The requests name no account, so the guesses are counted
    // for the code.
    for (int attempt = 0; attempt < 10; ++attempt) {
        postForm("12/inheritance/exec",
                 {{"code", code}, {"password", "wrong"}, {"hash_key", sign({code})}});
    }
    // The right password comes too late: the code no longer exists, and the answer is the same as
    // for a wrong password.
    EXPECT_EQ(postForm("12/inheritance/exec",
                       {{"code", code}, {"password", "right"}, {"hash_key", sign({code})}})
                  .errCode(),
              "0003");
}

// Guesses sent at once are counted before any is checked: after nine wrong ones, a crowd of
// guesses gets one check between them, and the code is withdrawn after it.
TEST_F(BackendApiTest, GuessesSentAtOnceGetNoMoreThanTheTenChecks) {
    const std::string user = newUser();
    const std::string code =
        postForm("inheritance_code/create",
                 {{"user_id", user}, {"password", "right"}, {"hash_key", sign({user, "right"})}})
            .result()
            .get("inheritance_code")
            .to_str();
    // Takes the client as a parameter so that the threads below can each use their own connection.
    auto guess = [&](httplib::Client& from, const std::string& password) {
        return read(from.Post(
                        "/api/v1/12/inheritance/exec",
                        formText(
                            {{"code", code}, {"password", password}, {"hash_key", sign({code})}}),
                        "application/x-www-form-urlencoded"))
            .errCode();
    };
    // One check is left after these nine.
    for (int attempt = 0; attempt < 9; ++attempt) EXPECT_EQ(guess(*client, "wrong"), "0003");
    std::vector<std::thread> crowd;
    std::vector<std::string> answers(12);
    for (std::size_t i = 0; i < answers.size(); ++i)
        crowd.emplace_back([&, i] {
            // i is captured by value, since the loop goes on changing its own; each thread writes
            // only its own answer.
            httplib::Client own("127.0.0.1", port);
            // Twelve requests at once may have to wait for each other, so each may take up to ten
            // seconds.
            own.set_read_timeout(10);
            answers[i] = guess(own, "wrong" + std::to_string(i));
        });
    for (auto& thread : crowd) thread.join();
    // All twelve get the ordinary refusal; a request that failed in another way would show a
    // different code.
    EXPECT_EQ(answers, std::vector<std::string>(12, "0003"));
    // Looked up in the store directly, because over HTTP a withdrawn code and a wrong password
    // look the same.
    EXPECT_FALSE(server->store().takeOverByCode(code)) << "the tenth guess withdrew the code";
    EXPECT_EQ(guess(*client, "right"), "0003");
}

TEST_F(BackendApiTest, OnlyTheOwnerDeletesATakeOverCode) {
    const std::string user = newUser();
    const std::string other = newUser();
    const std::string code =
        postForm("inheritance_code/create",
                 {{"user_id", user}, {"password", "pw123"}, {"hash_key", sign({user, "pw123"})}})
            .result()
            .get("inheritance_code")
            .to_str();
    // The signature covers only the code, so the same request signed by another player is well
    // formed; the server has to compare the owner.
    auto remove = [&](const std::string& requester, const std::string& which) {
        return get("inheritance_code/delete",
                   {{"user_id", requester}, {"code", which}, {"hash_key", sign({which})}});
    };
    // A code that does not exist is reported as OK false in a normal result, not through an error
    // code.
    EXPECT_FALSE(remove(user, "aaaaa").result().get("OK").get<bool>());
    EXPECT_FALSE(remove(other, code).result().get("OK").get<bool>());
    // Still there to delete, so the refused request of the other player did not remove it.
    // Deleting it a second time finds nothing.
    EXPECT_TRUE(remove(user, code).result().get("OK").get<bool>());
    EXPECT_FALSE(remove(user, code).result().get("OK").get<bool>());
}

TEST_F(BackendApiTest, PathsAreMatchedAsTheGameSendsThem) {
    const std::string user = newUser();
    // "api/v1/" followed by a path that starts with "/".
    auto doubled = read(client->Get(
        ("/api/v1//inheritance_code/status?hash_key=" + sign({user}) + "&l=US&user_id=" + user)
            .c_str()));
    // The double slash must lead to the same endpoint as a single one; the parameters come in the
    // order the game writes them.
    EXPECT_EQ(doubled.errCode(), "0");
    // Login is taken as a GET only, so a post to a path that exists gives 405, whereas the unknown
    // path further down gives 404.
    EXPECT_EQ(read(client->Post("/api/v1/app/user/login?", formText({{"user_id", user}}),
                                "application/x-www-form-urlencoded"))
                  .status,
              405);
    // 13 is not the number this server was set up with; the path is recognised, but the request is
    // answered as malformed.
    const Reply otherApp = get("app/13/user/new", {{"facebook_id", ""}});
    EXPECT_EQ(otherApp.errCode(), "0001");
    EXPECT_EQ(get("app/nothing", {}).status, 404);
    // Form fields may come without a content type, as a bare body.
    EXPECT_EQ(read(client->Post("/api/v1/inheritance_code/create?",
                                formText({{"user_id", user},
                                          {"password", "zz9zz"},
                                          {"hash_key", sign({user, "zz9zz"})}}),
                                "text/plain"))
                  .errCode(),
              "0");
}

}  // namespace
}  // namespace servertest
