#include "BoardTestSupport.h"

namespace boardtest {
namespace {

using SmokeTest = BoardTest;

TEST_F(SmokeTest, AutoPlayEndsARandomStageWithTheBoardIntact) {
    open(randomBoard(), {}, true);
    std::string fault;
    play.setOnFrame([&] {
        if (fault.empty()) fault = play.checkInvariants();
    });
    ASSERT_TRUE(play.runUntilEnded(600.0));
    EXPECT_EQ(fault, "");
    EXPECT_EQ(record().getStepCurrent(), 20);
    EXPECT_GT(record().getScoreCurrent(), 0);
}

}  // namespace
}  // namespace boardtest
