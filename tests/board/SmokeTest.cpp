// Whole plays: auto play of a random stage, and a board built from the play record's stage.
#include <filesystem>
#include <fstream>

#include "BoardTestSupport.h"
#include "board/PlayStageNode.h"
#include "engine/io/FileUtils.h"

namespace boardtest {
namespace {

using SmokeTest = BoardTest;

TEST_F(SmokeTest, AutoPlayEndsARandomStageWithTheBoardIntact) {
    open(randomBoard(), {}, true);
    std::string fault;
    // The check runs after a frame until it first reports something. Keeping that first text
    // matters, since later frames would describe the consequences and not the cause.
    play.setOnFrame([&] {
        if (fault.empty()) fault = play.checkInvariants();
    });
    ASSERT_TRUE(play.runUntilEnded(600.0));
    EXPECT_EQ(fault, "");
    EXPECT_EQ(record().getStepCurrent(), 20);
    EXPECT_GT(record().getScoreCurrent(), 0);
}

TEST_F(SmokeTest, TheBoardOfTheStageInThePlayRecordIsBuiltFromTheStagesFolder) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("bonbon-board-writable-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "stages");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the board is created from it.
    std::ofstream(folder / "stages" / "stage_3.json") << Grid().withSpareMove().fixture().json();
    engine::FileUtils::shared().setWritablePath(folder.string());
    record().setStageNo(3);
    EXPECT_EQ(record().getStageNo(), 3);
    EXPECT_EQ(record().getStepLimit(), 20);
    engine::RefPtr<PlayStageNode> board = PlayStageNode::create(0);
    ASSERT_TRUE(board);
    EXPECT_EQ(board->getBalls().size(), 81u);
    EXPECT_EQ(board->getBallFromColumn(8, 6)->getBallType(), kBall::Red);
    // A stage that is not there gives no board.
    record().setStageNo(4);
    EXPECT_FALSE(PlayStageNode::create(0));
    // The path is set on the shared FileUtils and outlives this test, so it is changed before its
    // folder goes.
    engine::FileUtils::shared().setWritablePath("");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace boardtest
