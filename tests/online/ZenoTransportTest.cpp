// The client's transport against a scripted loopback server: how requests are addressed and
// signed, how replies are checked, and that every fault ends in the failure outcome with the
// right code, counting no coin twice.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "ZenoTestSupport.h"
#include "data/ExtensionUserDefault.h"

namespace zenotest {
namespace {

using Zeno::ZenoNotificationKey;

// Sends requests from one client to a scripted loopback server, then compares three records: what
// the server received, which outcomes the client announced, and what the user's coins and history
// look like afterwards. The transport is reached in two ways: send() calls it directly with its
// own callbacks, while the operations report through outcomes(), from which tests take one result
// at a time. A scripted reply stays in force until the next reply() call, so it has to be set
// before the request it should answer. User data, language and the last access date live on
// between the rows of a table, so row order matters in several tests.
const std::string kOkReply =
    R"({"err_code":"0","date":"2024-03-01 10:00:00","data":{"result":{}}})";

class ZenoTransportTest : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        // The base fixture is set up first, so this address is the one in force when a test body
        // starts.
        useBaseUrl(server_.baseUrl());
    }

    // Sends through the transport and waits for the one callback; returns "0" or the error code.
    std::string send(const std::string& path, const Zeno::ZenoParams& params,
                     const std::string& body = "") {
        // An empty string stands for "no callback yet". If the wait runs out, it is returned as it
        // is, so the caller's comparison fails too.
        std::string outcome;
        zeno().doRequestWithPostParams(
            path, params, body, [&](const picojson::object&) { outcome = "0"; },
            [&](const std::string& code) { outcome = code; });
        EXPECT_TRUE(stepUntil([&] { return !outcome.empty(); }, std::chrono::seconds(15)));
        return outcome;
    }

    // Each test gets a new fixture object and with it a new server, so received() holds only that
    // test's requests.
    ScriptedServer server_;
};

TEST_F(ZenoTransportTest, RequestsAreAddressedAsTheBackendExpects) {
    server_.reply(kOkReply);
    EXPECT_EQ(send("app/user/login", {{"user_id", "7"}, {"l", "US"}}), "0");
    EXPECT_EQ(send("app/purchase/items", {}), "0");
    // The path is appended to the base as given: its leading slash is kept, which gives the double
    // slash in the target expected below.
    EXPECT_EQ(send("/inheritance_code/status", {{"hash_key", "h"}}), "0");
    // No parameters but a body: the body alone turns the request into a POST, and its "b=2&a=1"
    // must arrive unsorted, unlike parameters, which are put in key order.
    EXPECT_EQ(send("ranking/register", {}, "b=2&a=1"), "0");
    const auto received = server_.received();
    // An assertion rather than an expectation, because the lines below index the first four
    // entries.
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].target, "/api/v1/app/user/login?l=US&user_id=7") << "keys in byte order";
    // The question mark is sent even when there are no parameters to follow it.
    EXPECT_EQ(received[1].target, "/api/v1/app/purchase/items?");
    EXPECT_EQ(received[2].target, "/api/v1//inheritance_code/status?hash_key=h");
    EXPECT_EQ(received[3].method, "POST");
    EXPECT_EQ(received[3].target, "/api/v1/ranking/register?");
    EXPECT_EQ(received[3].body, "b=2&a=1");
    EXPECT_EQ(outcomes().starts(), 4);
}

TEST_F(ZenoTransportTest, FormAndSignedParametersOfTheOperations) {
    server_.reply(kOkReply);
    user().setUserId("u9");
    // Language 2 gives the "l=KR" in each of the four requests below.
    ExtensionUserDefault::getInstance()->setIntegerForKey("user_language", 2);

    zeno().requestUpdateCommon("Ann é&Co", "fb1", nullptr, nullptr);
    zeno().requestScoreRanking(1005, 1, 100, 100, {}, false);
    zeno().requestScoreRanking(1006, 1, 100, 100, {"f1", "f2"}, false);
    zeno().requestGetProgress("stage_normal", {"f1"});
    // The four operations are started without waiting for one another, so only the number of
    // requests is awaited here; their order of arrival is not fixed.
    ASSERT_TRUE(stepUntil([&] { return server_.received().size() == 4; }));
    outcomes().quiet();
    auto received = server_.received();
    // Sorting makes the indexes below stable. By target, "app/user/update" comes before "progress"
    // and "progress" before "ranking"; the two ranking requests share a target, so their bodies
    // decide: "facebook_ids=..." sorts before "from=...", which puts 1006 ahead of 1005.
    std::sort(received.begin(), received.end(),
              [](const auto& a, const auto& b) { return a.target + a.body < b.target + b.body; });
    // The hash is taken over the raw name. Only the copy in the query is percent-encoded: the
    // space becomes %20, é its two UTF-8 bytes %c3%a9, and the ampersand %26, so that it cannot
    // end the parameter.
    const std::string updateHash = zeno().makeHashKey({"u9", "Ann é&Co"});
    const std::string rankingHash5 = zeno().makeHashKey({"1005"});
    const std::string rankingHash6 = zeno().makeHashKey({"1006"});
    const std::string stageHash = zeno().makeHashKey({"stage_normal"});
    EXPECT_EQ(received[0].target, "/api/v1/app/user/update?facebook_id=fb1&hash_key=" + updateHash +
                                      "&l=KR&user_id=u9&user_name=Ann%20%c3%a9%26Co");
    EXPECT_EQ(received[1].body,
              "facebook_ids=f1&hash_key=" + stageHash + "&l=KR&stage=stage_normal&user_id=u9");
    // Several friends travel as one parameter joined by plain commas, and the hash covers the
    // ranking id alone, not the friends or the range.
    EXPECT_EQ(received[2].body, "facebook_ids=f1,f2&from=1&hash_key=" + rankingHash6 +
                                    "&l=KR&limit=100&ranking_id=1006&to=100&user_id=u9");
    EXPECT_EQ(received[3].body, "from=1&hash_key=" + rankingHash5 +
                                    "&l=KR&limit=100&ranking_id=1005&to=100&user_id=u9")
        << "an empty friend list sends no facebook_ids";
}

// Every operation's first request as the backend receives it: method, path, query, body and the
// fields its hash_key covers.
TEST_F(ZenoTransportTest, EveryOperationSendsItsOwnPathParametersAndSignature) {
    // Succeeds the transport but carries no fields, so each operation stops after one request.
    server_.reply(R"({"err_code":"0","data":{}})");
    ExtensionUserDefault::getInstance()->setIntegerForKey("user_language", 1);
    // Target and body are functions because they are evaluated after the operation has started.
    // Some expected values, such as the generated take-over password, do not exist before that.
    struct Case {
        const char* what;
        std::function<void()> start;
        std::string method;
        std::function<std::string()> target;
        std::function<std::string()> body;
    };
    auto hash = [this](std::vector<std::string> fields) { return zeno().makeHashKey(fields); };
    auto none = [] { return std::string(); };
    // Sent only with the two requests that link the account to a Facebook id.
    zeno().setFacebookAccessToken("sign-in-token");
    // The rows share one user and run in this order. "new user" comes first and carries neither
    // user_id nor l; "login" then sets "u9", which each later row expects in its request. The
    // delete without a code must come before the row that stores "K7Q".
    const std::vector<Case> cases = {
        {"new user", [this] { zeno().requestLoginWithFacebook("fb1", "Ann"); }, "GET",
         [] { return "/api/v1/app/12/user/new?facebook_id=fb1"; }, none},
        {"login",
         [this] {
             user().setUserId("u9");
             zeno().requestLogin();
         },
         "GET", [] { return "/api/v1/app/user/login?l=JP&user_id=u9"; }, none},
        {"update", [this] { zeno().requestUpdate("A b", "fb1"); }, "GET",
         [&] {
             return "/api/v1/app/user/update?facebook_id=fb1&hash_key=" + hash({"u9", "A b"}) +
                    "&l=JP&user_id=u9&user_name=A%20b";
         },
         none},
        {"point init", [this] { zeno().requestPointInit(5, 7); }, "GET",
         [&] {
             // The hash takes the point before the free point: requestPointInit(5, 7) signs "u9",
             // "7", "5", although free_point=5 stands first in the query.
             return "/api/v1/app/purchase/point/init?free_point=5&hash_key=" +
                    hash({"u9", "7", "5"}) + "&l=JP&point=7&user_id=u9";
         },
         none},
        {"point history",
         [this] {
             writeHistory({10, -30, 5});
             zeno().requestPointHistory();
         },
         "GET",
         [&] {
             // The changes are joined with commas into "10,-30,5", and that same joined text is
             // what the hash covers after the user id.
             return "/api/v1/app/purchase/point/add?hash_key=" + hash({"u9", "10,-30,5"}) +
                    "&l=JP&point=10,-30,5&user_id=u9";
         },
         none},
        {"purchase items", [this] { zeno().requestPurchaseItemList(); }, "GET",
         [] { return "/api/v1/app/purchase/items?l=JP&user_id=u9"; }, none},
        {"purchase", [this] { zeno().requestPurchaseSuccess("c.100", "r\"1"); }, "POST",
         [&] {
             // This POST keeps its parameters in the query because the body is taken by the
             // receipt as JSON. The quote inside r"1 checks that the receipt is escaped; it is not
             // part of the hash.
             return "/api/v1/app/purchase/complete?content_id=c.100&hash_key=" +
                    hash({"u9", "c.100"}) + "&l=JP&user_id=u9";
         },
         [] { return std::string(R"({"receipt":"r\"1"})"); }},
        {"present list", [this] { zeno().requestPresentList(); }, "GET",
         [] { return "/api/v1/app/present/list?l=JP&user_id=u9"; }, none},
        {"get present", [this] { zeno().requestGetPresent("31"); }, "GET",
         [&] {
             return "/api/v1/app/present/receive?hash_key=" + hash({"u9", "31"}) +
                    "&l=JP&present_ids=31&user_id=u9";
         },
         none},
        {"ranking list", [this] { zeno().requestRankingList(); }, "GET",
         [] { return "/api/v1/ranking/12/list?l=JP&user_id=u9"; }, none},
        {"ranking score", [this] { zeno().requestUpdateRankingScore(1003, 700); }, "POST",
         [] { return "/api/v1/ranking/register?"; },
         [&] {
             // With no body of its own, this POST carries the parameters as the body and leaves
             // the query empty. The hash covers user id and score.
             return "hash_key=" + hash({"u9", "700"}) +
                    "&l=JP&ranking_id=1003&score=700&user_id=u9";
         }},
        {"get progress", [this] { zeno().requestGetProgress("stage_normal", {}); }, "POST",
         [] { return "/api/v1/progress/12/get?"; },
         [&] {
             return "hash_key=" + hash({"stage_normal"}) + "&l=JP&stage=stage_normal&user_id=u9";
         }},
        {"update progress", [this] { zeno().requestUpdateProgress("stage_normal", 14); }, "GET",
         [&] {
             return "/api/v1/progress/12/set?hash_key=" + hash({"u9", "stage_normal"}) +
                    "&l=JP&progress=14&stage=stage_normal&user_id=u9";
         },
         none},
        {"neighbourhood",
         [this] { zeno().requestGetNeighborhoodsFacebookIds("stage_normal", 1, 50, 20); }, "POST",
         [] { return "/api/v1/progress/12/neighborhoods/fb?"; },
         [&] {
             return "hash_key=" + hash({"stage_normal"}) +
                    "&l=JP&limit=20&max_progress=50&min_progress=1&stage=stage_normal&user_id=u9";
         }},
        {"create take-over", [this] { zeno().requestCreateTakeOverID(); }, "POST",
         [] { return "/api/v1//inheritance_code/create?"; },
         [&] {
             // The password is made while the operation runs, so it is read back from the user
             // here and must match both the parameter and the hash.
             const std::string password = user().getTakeOverPass();
             return "hash_key=" + hash({"u9", password}) + "&l=JP&password=" + password +
                    "&user_id=u9";
         }},
        {"take-over status", [this] { zeno().requestCheckTakeOverStatus(); }, "GET",
         [&] {
             return "/api/v1//inheritance_code/status?hash_key=" + hash({"u9"}) +
                    "&l=JP&user_id=u9";
         },
         none},
        {"take over", [this] { zeno().requestTakeOver("CODE1", "pw5"); }, "POST",
         [] { return "/api/v1/12/inheritance/exec?"; },
         [&] {
             return "code=CODE1&hash_key=" + hash({"CODE1"}) + "&l=JP&password=pw5&user_id=u9";
         }},
        {"delete take-over without a code", [this] { zeno().requestDeleteTakeOverID(); }, "GET",
         [&] {
             // With no take-over code stored, "aaaaa" is sent in its place and signed like a real
             // code.
             return "/api/v1//inheritance_code/delete?code=aaaaa&hash_key=" + hash({"aaaaa"}) +
                    "&l=JP&user_id=u9";
         },
         none},
        {"delete take-over",
         [this] {
             user().setTakeOverId("K7Q");
             zeno().requestDeleteTakeOverID();
         },
         "GET",
         [&] {
             return "/api/v1//inheritance_code/delete?code=K7Q&hash_key=" + hash({"K7Q"}) +
                    "&l=JP&user_id=u9";
         },
         none},
    };
    for (const auto& testCase : cases) {
        const std::size_t before = server_.received().size();
        testCase.start();
        // Stops the test when no outcome came, since received.back() would otherwise still be the
        // previous row's request.
        ASSERT_FALSE(outcomes().next().empty()) << testCase.what;
        const auto received = server_.received();
        ASSERT_EQ(received.size(), before + 1) << testCase.what;
        EXPECT_EQ(received.back().method, testCase.method) << testCase.what;
        EXPECT_EQ(received.back().target, testCase.target()) << testCase.what;
        EXPECT_EQ(received.back().body, testCase.body()) << testCase.what;
        // The std::string on the right makes this a comparison of text; two const char pointers
        // would be compared by address. The token stays set for all rows, so the empty value
        // expected elsewhere shows that it is held back there.
        const bool links =
            testCase.what == std::string("new user") || testCase.what == std::string("update");
        EXPECT_EQ(received.back().facebookToken, links ? "sign-in-token" : "") << testCase.what;
    }
}

TEST_F(ZenoTransportTest, DefaultParametersFollowTheGameLanguage) {
    EXPECT_EQ(zeno().createDefaultParams(), (Zeno::ZenoParams{{"user_id", ""}, {"l", "US"}}));
    // Values outside 0 to 4, here 9 and -1, fall back to "US", the same as language 0. The default
    // parameters are built anew on each call, so a changed language shows at once.
    const std::vector<std::pair<int, std::string>> languages = {
        {0, "US"}, {1, "JP"}, {2, "KR"}, {3, "TW"}, {4, "CN"}, {9, "US"}, {-1, "US"}};
    for (const auto& [language, country] : languages) {
        ExtensionUserDefault::getInstance()->setIntegerForKey("user_language", language);
        EXPECT_EQ(zeno().createDefaultParams().at("l"), country) << language;
    }
}

TEST_F(ZenoTransportTest, RepliesAreCheckedBeforeTheSuccessCallback) {
    struct Case {
        std::string body;
        std::string outcome;
        std::string dateAfter;
    };
    // One client runs through all rows, so dateAfter is often an earlier row's date. The number
    // 20240507 is no string and leaves "2024-05-06" in place, while the "0003" reply still moves
    // the date on. A missing err_code, or the number 0 instead of the string "0", counts as 9999.
    // The 1e999 reply is rejected as a whole, so its date is not taken either.
    const std::vector<Case> cases = {
        {R"({"err_code":"0","date":"2024-05-06","data":{"result":{}}})", "0", "2024-05-06"},
        {R"({"err_code":"0","date":20240507,"data":{}})", "0", "2024-05-06"},
        {R"({"err_code":"0003","date":"2024-05-08"})", "0003", "2024-05-08"},
        {R"({"date":"2024-05-09"})", "9999", "2024-05-09"},
        {R"({"err_code":0})", "9999", "2024-05-09"},
        {R"([1,2,3])", "9999", "2024-05-09"},
        {"<html>busy</html>", "9999", "2024-05-09"},
        {"", "9999", "2024-05-09"},
        // Found by fuzzing: the JSON parser throws on numbers beyond a double.
        {R"({"err_code":"0","date":"2024-05-10","data":{"result":{"point":1e999}}})", "9999",
         "2024-05-09"},
    };
    for (const auto& testCase : cases) {
        server_.reply(testCase.body);
        EXPECT_EQ(send("app/user/login", {}), testCase.outcome) << testCase.body;
        EXPECT_EQ(zeno().getLastApiAccessDate(), testCase.dateAfter) << testCase.body;
    }
}

// One failure outcome per fault, for operations that touch the coins.
TEST_F(ZenoTransportTest, EveryFaultEndsInItsFailureAndCountsNoCoinTwice) {
    struct Fault {
        const char* what;
        // A script is the HTTP status, the body and a delay in milliseconds before the reply.
        ScriptedServer::Script script;
        bool accepted;  // err_code "0": the backend took the request, however odd the rest
    };
    // The first row pairs status 500 with err_code "0": the status alone must be enough to fail
    // the request. In the last two rows the transport succeeds and the operation itself has to
    // notice the unusable data.
    const std::vector<Fault> faults = {
        {"server error", {500, R"({"err_code":"0"})", 0}, false},
        {"not JSON", {200, "Internal error", 0}, false},
        {"error code", {200, R"({"err_code":"0004"})", 0}, false},
        {"wrong member types",
         {200,
          R"({"err_code":"0","data":{"result":{"free_point":"lots","point":[1],"present":{}}}})",
          0},
         true},
        {"no result", {200, R"({"err_code":"0","data":null})", 0}, true},
    };
    struct Operation {
        const char* what;
        std::function<void()> start;
        std::string failure;
    };
    const std::vector<Operation> operations = {
        {"history", [this] { zeno().requestPointHistory(); },
         ZenoNotificationKey::REQUEST_FAILED_POINT_ADD},
        {"purchase", [this] { zeno().requestPurchaseSuccess("bonbon.coin.100", "r-1"); },
         ZenoNotificationKey::REQUEST_FAILED_PURCHASE},
        {"present", [this] { zeno().requestGetPresent("5"); },
         ZenoNotificationKey::REQUEST_FAILED_GET_PRESENT},
        {"present list", [this] { zeno().requestPresentList(); },
         ZenoNotificationKey::REQUEST_FAILED_PRESENT_LIST},
        {"point init", [this] { zeno().requestPointInit(1, 2); },
         ZenoNotificationKey::REQUEST_FAILED_POINT_INIT},
        {"login", [this] { zeno().requestLogin(); }, ZenoNotificationKey::REQUEST_FAILED_LOGIN},
    };
    user().setUserId("u1");
    for (const auto& fault : faults) {
        server_.reply(fault.script);
        for (const auto& operation : operations) {
            // Each pair starts from the same state, whatever the one before left behind. With 40
            // free and 2 paid points, using 10 leaves 30 free and 2 paid and records -10. The
            // reset has to come before usePoint, or it would wipe that change.
            user().resetPointHistory();
            user().setFreePoint(40);
            user().setPaidPoint(2);
            user().usePoint(10);  // a change waiting to be sent
            operation.start();
            EXPECT_EQ(outcomes().next(), operation.failure)
                << fault.what << " / " << operation.what;
            // next() has taken the expected outcome, so anything that still turns up here would be
            // a second report of the same fault.
            EXPECT_TRUE(outcomes().quiet(5))
                << fault.what << " / " << operation.what << ": one outcome only";
            // An accepted upload is off the device even when its reply cannot be read: sending it
            // again would count it twice.
            const bool uploaded = fault.accepted && std::string(operation.what) == "history";
            // Only an accepted history upload empties the list. In the other combinations -10 must
            // still be there, so that a later upload can send it.
            EXPECT_EQ(history(), uploaded ? std::vector<long long>{} : std::vector<long long>{-10})
                << fault.what << " / " << operation.what;
            // A login may have set the balance before the fault (its history replayed on top).
            if (std::string(operation.what) != "login") {
                // The 10 points were taken from the free ones, 40 - 10 = 30, and the paid ones
                // were not touched. A failed operation must change neither.
                EXPECT_EQ(user().getFreePoint(), 30) << fault.what << " / " << operation.what;
                EXPECT_EQ(user().getPaidPoint(), 2) << fault.what << " / " << operation.what;
            }
        }
    }
}

TEST_F(ZenoTransportTest, ARefusedConnectionAndATimeOutFailWithNoUsableReply) {
    // A port that was just free: nothing listens there.
    int freePort = 0;
    {
        // The address is zero-initialised, so the port is 0 and the system picks a free one;
        // getsockname then reads back which. The socket never listens and is closed before the
        // port is used.
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        socklen_t size = sizeof(address);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
        freePort = ntohs(address.sin_port);
        ::close(probe);
    }
    useBaseUrl("http://127.0.0.1:" + std::to_string(freePort) + "/");
    EXPECT_EQ(send("app/user/login", {}), "9999");
    user().setUserId("u1");
    zeno().requestUpdate("Ann", "fb");
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_FAILED_UPDATE);
    // The new name is stored only once the backend has accepted it, so a failed update leaves it
    // unset.
    EXPECT_EQ(user().getUserName(), "");

    useBaseUrl(server_.baseUrl());
    // The reply would be a success, but it comes after the time-out.
    server_.reply({200, kOkReply, 1600});
    // One second is shorter than the 1600 ms delay and far shorter than the 15 seconds send()
    // waits, so the 9999 comes from the client's own time-out and not from the test giving up.
    zeno().setTimeoutSeconds(1);
    EXPECT_EQ(send("app/user/login", {}), "9999");
}

TEST_F(ZenoTransportTest, HistoryUploadDropsOnlyWhatItSentAndOnlyOnSuccessOrTheDiscardCode) {
    user().setUserId("u1");
    struct Case {
        ScriptedServer::Script script;
        std::string outcome;
        std::vector<long long> historyAfter;
    };
    // The 300 ms delay keeps each upload open long enough for the steps made during it. Success
    // and "0003" drop the three changes sent and leave the late 7; "0002" and a 503 keep
    // everything, so the 7 is added at the end.
    const std::vector<Case> cases = {
        {{200, R"({"err_code":"0","data":{"result":{"free_point":100,"point":3}}})", 300},
         ZenoNotificationKey::REQUEST_SUCCESS_POINT_ADD,
         {7}},
        {{200, R"({"err_code":"0003"})", 300}, ZenoNotificationKey::REQUEST_FAILED_POINT_ADD, {7}},
        {{200, R"({"err_code":"0002"})", 300},
         ZenoNotificationKey::REQUEST_FAILED_POINT_ADD,
         {10, -30, 5, 7}},
        {{503, "", 300}, ZenoNotificationKey::REQUEST_FAILED_POINT_ADD, {10, -30, 5, 7}},
    };
    for (const auto& testCase : cases) {
        // Replaces the whole list, including what the previous row left, but does not touch the
        // balance.
        writeHistory({10, -30, 5});
        server_.reply(testCase.script);
        const std::size_t sentBefore = server_.received().size();
        zeno().requestPointHistory();
        // A coin gained while the upload is on its way, and a second ask for an upload.
        ASSERT_TRUE(stepUntil([&] { return server_.received().size() > sentBefore; }));
        user().addPoint(7);
        zeno().requestPointHistory();
        EXPECT_EQ(outcomes().next(), testCase.outcome) << testCase.script.body;
        // Two asks give two outcomes from a single request: the second one joins the upload under
        // way.
        EXPECT_EQ(outcomes().next(), testCase.outcome) << "the second ask hears the same outcome";
        EXPECT_EQ(server_.received().size(), sentBefore + 1)
            << "the same changes are never sent twice";
        // Matching up to "&user_id" shows that the list ends at 5 and the late 7 was not sent.
        EXPECT_NE(server_.received().back().target.find("&point=10,-30,5&user_id"),
                  std::string::npos);
        EXPECT_EQ(history(), testCase.historyAfter) << testCase.script.body;
    }
    // Only the first case set the balance (its late change replayed on top); each later case
    // added its own 7.
    EXPECT_EQ(user().getTotalPoint(), 100 + 3 + 4 * 7);
}

TEST_F(ZenoTransportTest, AnEmptyHistoryIsNotSent) {
    user().setUserId("u1");
    zeno().requestPointHistory();
    // Success is reported without any network traffic, so a very short wait is enough.
    EXPECT_EQ(outcomes().next(std::chrono::milliseconds(10)),
              ZenoNotificationKey::REQUEST_SUCCESS_POINT_ADD);
    EXPECT_TRUE(server_.received().empty());
}

TEST_F(ZenoTransportTest, ALoginReplyWithNullNamesFailsAfterSettingTheBalance) {
    user().setUserId("u1");
    // The balance is applied before the names are read. The null names then fail the login, but
    // the 12 free and 3 paid points already set are kept.
    server_.reply(
        R"({"err_code":"0","data":{"result":{"free_point":12,"point":3,"facebook_id":null,"user_name":null}}})");
    zeno().requestLogin();
    EXPECT_EQ(outcomes().next(), ZenoNotificationKey::REQUEST_FAILED_LOGIN);
    EXPECT_EQ(user().getFreePoint(), 12);
    EXPECT_EQ(user().getPaidPoint(), 3);
}

}  // namespace
}  // namespace zenotest
