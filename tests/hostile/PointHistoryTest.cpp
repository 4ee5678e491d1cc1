// A point history far longer than one request line can carry still reaches a real bonbon-server
// whole, in parts applied in order, and the balance ends where the backend's does.
#include <gtest/gtest.h>

#include "../online/ZenoTestSupport.h"

namespace {

class LongPointHistoryTest : public zenotest::LiveServerFixture {};

TEST_F(LongPointHistoryTest, UploadsInPartsUntilEveryChangeIsIn) {
    const std::string id = registerPlayer();
    // 6,000 changes of six or seven characters: some 40 KB of text, five times what the server
    // takes in one request line.
    std::vector<long long> changes;
    long long expected = 0;
    for (int i = 0; i < 6000; ++i) {
        const long long change = i % 5 == 4 ? -100000 : 100000;
        changes.push_back(change);
        expected = std::max(0LL, expected + change);
    }
    writeHistory(changes);
    zeno().requestPointHistory();
    EXPECT_EQ(outcomes().next(std::chrono::seconds(20)),
              Zeno::ZenoNotificationKey::REQUEST_SUCCESS_POINT_ADD);
    EXPECT_TRUE(history().empty());
    const auto account = store().findAccount(id);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->balance.freePoint, expected);
    EXPECT_EQ(user().getFreePoint(), expected);

    // A change made after the upload goes up with the next one.
    user().addPoint(5);
    zeno().requestPointHistory();
    EXPECT_EQ(outcomes().next(), Zeno::ZenoNotificationKey::REQUEST_SUCCESS_POINT_ADD);
    EXPECT_TRUE(history().empty());
}

}  // namespace
