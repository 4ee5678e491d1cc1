// The client's own helpers and the coin arithmetic of the account record.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "ZenoTestSupport.h"
#include "data/ExtensionUserDefault.h"
#include "data/UserDataManager.h"
#include "online/ZenoTool.h"

namespace zenotest {
namespace {

using Zeno::ZenoTool;

// Compares the digest with known values for an empty text, texts around the block size and a text
// of many blocks. The text goes in as a C string, so a case can't contain a zero byte.
TEST(ZenoToolTest, Sha1MatchesThePublishedVectors) {
    struct Case {
        std::string text;
        const char* digest;
    };
    // SHA-1 works on 64-byte blocks and appends one marker byte and an 8-byte length. 55 + 1 + 8 =
    // 64 just fills one block, 56 bytes spill the padding into a second, and 64 bytes leave a
    // block of padding alone.
    const std::vector<Case> cases = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        // 55, 56 and 64 bytes sit on the padding boundaries.
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& testCase : cases) {
        // 40 hexadecimal digits and the terminating zero.
        char out[41];
        ZenoTool::EncryptToSHA1(testCase.text.c_str(), out);
        EXPECT_STREQ(out, testCase.digest) << testCase.text.size() << " bytes";
    }
}

TEST(ZenoToolTest, UrlEncodingKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(ZenoTool::urlEncode("a b~"), "a%20b~");
    // Encoding goes byte by byte, so the two UTF-8 bytes of é become two escapes. The hex digits
    // are lowercase, which matters wherever the encoded text is compared as a string.
    EXPECT_EQ(ZenoTool::urlEncode("\xc3\xa9"), "%c3%a9");
    EXPECT_EQ(ZenoTool::urlEncode("Az09-._~"), "Az09-._~");
    EXPECT_EQ(ZenoTool::urlEncode("&=+/?%"), "%26%3d%2b%2f%3f%25");
    // The explicit length keeps the zero byte; built from the literal alone, the string would end
    // before it and be empty.
    EXPECT_EQ(ZenoTool::urlEncode(std::string("\0\xff", 2)), "%00%ff");
}

TEST(ZenoToolTest, PasswordsUseTheAlphabetEvenly) {
    // 26 capitals, 25 small letters without z, a second "a" and 8 digits make 60 positions. The
    // repeated "a" is part of the expected alphabet: correcting it to "z" here would fail the
    // test.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxya23456789";
    std::map<char, int> counts;
    std::set<std::string> seen;
    constexpr int kPasswords = 12000;
    for (int i = 0; i < kPasswords; ++i) {
        const std::string password = ZenoTool::makeRandomPassword();
        ASSERT_EQ(password.size(), 5u);
        for (char c : password) {
            ASSERT_NE(alphabet.find(c), std::string::npos) << c;
            ++counts[c];
        }
        seen.insert(password);
    }
    EXPECT_EQ(counts.count('z') + counts.count('0') + counts.count('1'), 0u);
    // 60 000 draws over 60 positions: 1000 per position, "a" holding two. Six standard
    // deviations either way.
    for (const auto& [c, count] : counts) {
        // For an ordinary character the limits are 1000 ± 190, for "a" 2000 ± 268. The width keeps
        // a random run from failing by chance while a clearly skewed generator still would.
        const double expected = (c == 'a' ? 2 : 1) * 1000.0;
        EXPECT_NEAR(count, expected, 6 * std::sqrt(expected)) << c;
    }
    // Five draws from 60 positions give about 778 million sequences, so 12000 passwords should
    // hardly ever repeat. Up to four repeats are accepted; a generator that restarts from the same
    // seed would give far more.
    EXPECT_GT(seen.size(), static_cast<std::size_t>(kPasswords - 5));
}

TEST(ZenoToolTest, SplitKeepsEmptyPieces) {
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(ZenoTool::split("1.0.0", "."), (Pieces{"1", "0", "0"}));
    // Four separators give five pieces, with an empty one at the start, in the middle and at the
    // end. Callers can rely on positions because no piece is dropped.
    EXPECT_EQ(ZenoTool::split(",a,,b,", ","), (Pieces{"", "a", "", "b", ""}));
    EXPECT_EQ(ZenoTool::split("plain", ","), (Pieces{"plain"}));
    // A separator of several characters is matched as a whole, so "--" makes one cut and not two.
    EXPECT_EQ(ZenoTool::split("a--b", "--"), (Pieces{"a", "b"}));
}

TEST(ZenoToolTest, VersionCheckComparesPartsAsNumbers) {
    // The results fit a client at 1.0.0: a required version passes when it is not above that. The
    // first differing part decides, so 0.9.9 passes although its later parts are larger, and
    // 1.10.0 fails on its second part.
    auto* manager = Zeno::ZenoManager::getInstance();
    EXPECT_TRUE(manager->versionCheck("1.0.0"));
    EXPECT_FALSE(manager->versionCheck("1.0.1"));
    EXPECT_TRUE(manager->versionCheck("0.9.9"));
    EXPECT_FALSE(manager->versionCheck("1.10.0"));
    EXPECT_TRUE(manager->versionCheck("0.10.0"));
}

TEST(ZenoToolTest, SignatureJoinsAppNumberFieldsAndSecret) {
    // The manager is a single shared instance, so the settings changed here would carry over into
    // later tests if they were not put back.
    auto* manager = Zeno::ZenoManager::getInstance();
    const std::string oldBase = manager->getBaseUrl();
    const int oldApp = manager->getAppId();
    manager->setup(12, "bonbon-local-secret", oldBase);
    // Worked out with sha1sum over "12userAbobbonbon-local-secret".
    EXPECT_EQ(manager->makeHashKey({"userA", "bob"}), "e8f4867f1d012332b1d693ef26e6bc545fef59ad");
    // The base URL and app number go back to what was read above; the secret is set to the one the
    // test support uses.
    manager->setup(oldApp, kSecret, oldBase);
}

TEST(ZenoToolTest, PurchaseBodyIsAJsonObjectOfStrings) {
    EXPECT_EQ(Zeno::ZenoManager::makeJsonBody({{"receipt", "plain"}}), R"({"receipt":"plain"})");
    EXPECT_EQ(Zeno::ZenoManager::makeJsonBody({{"receipt", "a\"b\\c\n\x01/é"}}),
              "{\"receipt\":\"a\\\"b\\\\c\\n\\u0001/é\"}");
    EXPECT_EQ(Zeno::ZenoManager::makeJsonBody({{"a", "1"}, {"b", "2"}}), R"({"a":"1","b":"2"})");
}

// The readers of reply fields, on replies shaped as the backend may send them.
TEST(ZenoReplyReaderTest, RowsFollowTheReplyRules) {
    using Zeno::ZenoManager;
    // One reply mixes the odd cases: fractional and negative scores, null names and an empty
    // object between two full rows.
    const std::string ranking =
        R"({"err_code":"0","data":{"result":{)"
        R"("my_rank":{"rank":3,"score":10.9,"user_name":null,"facebook_id":"f3","my_score":true},)"
        R"("ranking":[{"rank":1,"score":-2.7,"user_name":"A","facebook_id":null,"my_score":false},)"
        R"({},{"rank":2,"score":5,"user_name":"B","facebook_id":"f2","my_score":true}]}}})";
    const Zeno::ZenoRankingScores scores = ZenoManager::readScoreRanking(ranking);
    EXPECT_EQ(scores.myRank.rank, 3);
    EXPECT_EQ(scores.myRank.score, 10) << "numbers are truncated toward zero";
    EXPECT_EQ(scores.myRank.userName, "");
    EXPECT_EQ(scores.myRank.facebookId, "f3");
    EXPECT_TRUE(scores.myRank.myScore);
    ASSERT_EQ(scores.scores.size(), 3u);
    // -2.7 becomes -2; rounding down would have given -3.
    EXPECT_EQ(scores.scores[0].score, -2);
    EXPECT_EQ(scores.scores[0].userName, "A");
    EXPECT_EQ(scores.scores[0].facebookId, "");
    EXPECT_EQ(scores.scores[1].rank, 0) << "a row without rank is an empty row";
    EXPECT_FALSE(scores.scores[1].myScore);
    EXPECT_EQ(scores.scores[2].facebookId, "f2");
    // An empty text and a text cut off in the middle both read as an empty ranking, so a caller
    // gets no exception from a broken reply.
    EXPECT_TRUE(ZenoManager::readScoreRanking("").scores.empty());
    EXPECT_TRUE(ZenoManager::readScoreRanking("{\"data\":").scores.empty());

    const std::string items =
        R"({"err_code":"0","data":{"result":{"items":[)"
        R"({"content_id":"c1","point":3.9,"free_point":1,"sale_flag":1,"price":"120"},)"
        R"({"content_id":"c2","point":0,"free_point":0,"sale_flag":2,"price":"240"}]}}})";
    const auto products = ZenoManager::readPurchaseItems(items);
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(products[0].point, 3);
    EXPECT_TRUE(products[0].saleFlag);
    EXPECT_FALSE(products[1].saleFlag) << "only 1 marks a sale";
    EXPECT_EQ(products[1].price, "240");

    picojson::value presents;
    // picojson's parse returns an error text, so an empty string means success.
    ASSERT_TRUE(picojson::parse(presents,
                                R"({"data":{"result":{"present":[{"free_point":2,"point":3,)"
                                R"("present_id":41,"total_point":5,"message":"hi"}]}}})")
                    .empty());
    const auto list = ZenoManager::readPresents(presents.get<picojson::object>());
    ASSERT_EQ(list.size(), 1u);
    // The reply holds the id as the number 41, while the record keeps it as text, the form in
    // which it is sent back to receive the present.
    EXPECT_EQ(list[0].presentId, "41");
    EXPECT_EQ(list[0].totalPoint, 5);

    picojson::value progress;
    // Each array element maps a progress number to its users. Users with a null or absent
    // facebook_id are skipped, so the first "12" reads as a and b; the second "12" then replaces
    // that list with c instead of adding to it. "30" keeps its key with an empty list.
    ASSERT_TRUE(picojson::parse(progress,
                                R"({"data":{"result":{"progresses":[)"
                                R"({"12":{"users":[{"facebook_id":"a"},{"facebook_id":null},)"
                                R"({"user_name":"x"},{"facebook_id":"b"}]}},)"
                                R"({"30":{"users":[]}},{"12":{"users":[{"facebook_id":"c"}]}}]}}})")
                    .empty());
    EXPECT_EQ(ZenoManager::readProgresses(progress.get<picojson::object>()),
              (Zeno::ZenoProgressMap{{"12", {"c"}}, {"30", {}}}))
        << "a later element with the same progress replaces the earlier list";
    picojson::value empty;
    ASSERT_TRUE(picojson::parse(empty, R"({"data":{"result":{}}})").empty());
    // A result without the expected list gives an empty container and no exception.
    EXPECT_TRUE(ZenoManager::readProgresses(empty.get<picojson::object>()).empty());
    EXPECT_TRUE(ZenoManager::readNeighborhoodIds(empty.get<picojson::object>()).empty());
}

class ZenoUserDataTest : public ClientFixture {};

TEST_F(ZenoUserDataTest, SpendingTakesFreePointsFirstAndNeverGoesBelowZero) {
    struct Case {
        int freePoint, paidPoint, spend, freeAfter, paidAfter;
    };
    // Each row reads free, paid, amount, then free and paid afterwards. In the first, 5 takes all
    // 3 free points and 2 of the 10 paid, leaving 8. In the second, 5 exceeds the 4 available, so
    // both end at 0 and the missing point is dropped. The last shows that the sign is ignored: -3
    // spends 3.
    const std::vector<Case> cases = {
        {3, 10, 5, 0, 8}, {3, 1, 5, 0, 0}, {10, 10, 4, 6, 10}, {0, 0, 7, 0, 0}, {5, 5, -3, 2, 5},
    };
    for (const auto& testCase : cases) {
        user().setFreePoint(testCase.freePoint);
        user().setPaidPoint(testCase.paidPoint);
        user()._usePoint(testCase.spend);
        EXPECT_EQ(user().getFreePoint(), testCase.freeAfter) << testCase.spend;
        EXPECT_EQ(user().getPaidPoint(), testCase.paidAfter) << testCase.spend;
    }
    user().setFreePoint(1);
    // The sign is ignored when adding too: 1 and -4 give 5.
    user()._addPoint(-4);
    EXPECT_EQ(user().getFreePoint(), 5);
}

TEST_F(ZenoUserDataTest, ChangesAreLoggedAndReplayedOverTheBackendsBalance) {
    // A change of zero is not worth a log entry, and the history file is not even created.
    user().addPoint(0);
    user().usePoint(0);
    EXPECT_FALSE(engine::FileUtils::shared().isFileExist(historyPath()));

    user().setFreePoint(20);
    user().addPoint(10);
    user().usePoint(30);
    user().addPoint(5);
    EXPECT_EQ(history(), (std::vector<long long>{10, -30, 5}));
    // 20 + 10 - 30 + 5 = 5: each change acts on the balance at once, besides being logged.
    EXPECT_EQ(user().getTotalPoint(), 5);

    // A reply sets the balance; the changes not yet sent apply on top of it.
    user().savePoints(100, 7);
    // Replayed in order over 100 free points: 110, then 80, then 85. The free points cover the
    // spending, so the 7 paid points stay whole.
    EXPECT_EQ(user().getFreePoint(), 85);
    EXPECT_EQ(user().getPaidPoint(), 7);
    EXPECT_EQ(history(), (std::vector<long long>{10, -30, 5})) << "replaying leaves the file alone";

    user().resetPointHistory();
    EXPECT_TRUE(history().empty());
    user().savePoints(100, 7);
    // With the history gone nothing is replayed, so the balance is just what the reply set.
    EXPECT_EQ(user().getTotalPoint(), 107);
}

TEST_F(ZenoUserDataTest, ExtremeAmountsStayWithinTheCounts) {
    user().setFreePoint(2147483000);
    // The sum is beyond a 32-bit int and stops at its largest value instead of wrapping to a
    // negative count.
    user().addPoint(2147483647);
    EXPECT_EQ(user().getFreePoint(), 2147483647);
    // The lowest int, written as a subtraction because its magnitude doesn't fit an int. Taking
    // its absolute value as an int would overflow, yet it must act as a very large spend and empty
    // the balance.
    user().usePoint(-2147483647 - 1);
    EXPECT_EQ(user().getTotalPoint(), 0);
    // The same edge in the history, with 64-bit values. Replayed over 5 and 5, the lowest value
    // empties both counts, then the highest fills the free count to its limit and leaves the paid
    // one at 0.
    writeHistory({-9223372036854775807LL - 1, 9223372036854775807LL});
    user().savePoints(5, 5);
    EXPECT_EQ(user().getPaidPoint(), 0);
    EXPECT_EQ(user().getFreePoint(), 2147483647);
}

TEST_F(ZenoUserDataTest, TheGamesSpendingCountsForAnalyticsThenSpends) {
    // The analytics count belongs to a shared instance and may already hold spending, so the test
    // compares the difference.
    const int before = UserDataManager::getInstance()->getUseCoinForAnalytics();
    user().setFreePoint(50);
    Zeno::ZenoUserData_extention::usePoint(30);
    EXPECT_EQ(UserDataManager::getInstance()->getUseCoinForAnalytics(), before + 30);
    EXPECT_EQ(user().getFreePoint(), 20);
    EXPECT_EQ(history(), (std::vector<long long>{-30}));
}

TEST_F(ZenoUserDataTest, AccountRecordLivesInTheEncryptedStore) {
    // On a fresh record each of the three checks is false; they turn true below once the matching
    // id is stored.
    EXPECT_FALSE(user().alreadyRegister());
    EXPECT_FALSE(user().existFacebookId());
    EXPECT_FALSE(user().alreadyIssue());
    user().setUserId("u-1");
    user().setFacebookId("fb-1");
    user().setTakeOverId("CODE");
    user().setTakeOverPass("Ab3de");
    EXPECT_TRUE(user().alreadyRegister());
    EXPECT_TRUE(user().existFacebookId());
    EXPECT_TRUE(user().alreadyIssue());
    EXPECT_EQ(ExtensionUserDefault::getInstance()->getStringForKey("Zeno_takeover_pass"), "Ab3de");
    // The decrypted text shows the record's key, which tells that the setters wrote to this store;
    // the raw file is then searched for the password.
    const auto plain = ExtensionUserDefault::getInstance()->readPlainText();
    ASSERT_TRUE(plain);
    EXPECT_NE(plain->find("Zeno_user_id"), std::string::npos);
    const std::string onDisk = engine::FileUtils::shared().readText(root_ + "writable/pmud");
    EXPECT_EQ(onDisk.find("Ab3de"), std::string::npos)
        << "the password is never on disk in the clear";
}

}  // namespace
}  // namespace zenotest
