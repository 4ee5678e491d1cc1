// The developers' report of balls left without a kind on a board that waits for the player.
#include "BoardTestSupport.h"
#include "data/DataTestSupport.h"
#include "platform/AnalyticsDelivery.h"

namespace boardtest {
namespace {

class DebugReportTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        AnalyticsDelivery::registerJavaMethods();
    }
    void TearDown() override {
        AnalyticsDelivery::unregisterJavaMethods();
        BoardTest::TearDown();
    }
    // The DEBUG_KTT lines of the analytics file, in the order they were written.
    static std::vector<std::string> debugLines() {
        std::vector<std::string> found;
        for (const std::string& line : AnalyticsDelivery::readLines()) {
            if (line.find("DEBUG_KTT") != std::string::npos) found.push_back(line);
        }
        return found;
    }
    datatest::WritableDirectory directory_;
};

TEST_F(DebugReportTest, ABallWithoutAKindIsReportedWhenTheBoardWaitsAgain) {
    Grid grid;
    grid.withSpareMove().set(4, 4, "M");
    open(grid.fixture());
    // A miracle has no colour of its own but is a bomb: it is not a fault.
    ASSERT_EQ(board().getStatus(), PlayStageNode::Idle);
    EXPECT_TRUE(debugLines().empty());

    board().getBallFromColumn(2, 3)->setBallType(kBall::None);
    board().getBallFromColumn(6, 1)->setBallType(kBall::None);
    board().doContine();
    ASSERT_EQ(board().getStatus(), PlayStageNode::Idle);
    const std::vector<std::string> lines = debugLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(R"("args":["DEBUG_KTT","DEBUG_KTT","2, 3 is BallType::None",0])"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(R"("6, 1 is BallType::None")"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace boardtest
