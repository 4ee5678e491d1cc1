// Stage files written by the writer read back through the game's own loaders as the layout said,
// with the outline worked out from the cells.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "stage/StageFileWriter.h"
#include "stage/StageLint.h"
#include "stage/StageReader.h"

namespace {

TEST(StageFileWriterTest, TheLoadersReadBackWhatTheLayoutSays) {
    StageLayout layout;
    layout.setProperty("ball_type_count", 5);
    layout.setProperty("step_limit", 20);
    layout.setProperty("score_0", 1000);
    layout.setProperty("score_1", 2000);
    layout.setProperty("score_2", 3000);
    layout.setProperty("clear_type_0", "jelly");
    layout.setProperty("clear_value_0", 0);
    layout.setProperty("clear_type_1", "ball_2");
    layout.setProperty("clear_value_1", 25);
    for (int column = 0; column < 9; ++column) layout.fall[8][column] = kGimmickFall::Spawner;
    layout.bg[4][0] = 0;  // a hole on the left edge
    layout.back[1][1] = kGimmickBack::Jelly;
    layout.back[1][2] = kGimmickBack::DoubleJelly;
    layout.front[2][3] = kGimmickFront::Net;
    layout.front[2][4] = kGimmickFront::BlockTile3;
    layout.ball[3][5] = 14;  // yellow, plain
    layout.ball[3][6] = 47;  // a chocolate wall
    layout.fall[0][4] = kGimmickFall::DropExit;
    // Warp pair 2: entrance at (6, 1), exit at (2, 7).
    layout.fall[6][1] = kGimmickFall::WarpEnter;
    layout.warp[6][1] = 2;
    layout.fall[2][7] = kGimmickFall::WarpExit;
    layout.warp[2][7] = 2;

    const std::string text = StageFileWriter::write(layout);
    rapidjson::Document document;
    ASSERT_FALSE(StageReader::parse(text, "stage_3.json", document));
    ASSERT_FALSE(StageReader::check(document, "stage_3.json"));
    EXPECT_TRUE(StageLint::lintDocument(document, "stage_3.json", 3).empty());

    const StageData rules = StageReader::readStageData(
        document, 3, [&] { return StageReader::loadStageJellyCount(document); });
    EXPECT_EQ(rules.ballTypeCount, 5);
    EXPECT_EQ(rules.stepLimit, 20);
    EXPECT_EQ(rules.scores, (std::vector<int>{1000, 2000, 3000}));
    ASSERT_EQ(rules.conditions.size(), 2u);
    EXPECT_EQ(rules.conditions[0].type, kClear::Jelly);
    EXPECT_EQ(rules.conditions[0].value, 2);  // two jelly cells, whatever the file's value says
    EXPECT_EQ(rules.conditions[1].type, kClear::Ball2);
    EXPECT_EQ(rules.conditions[1].value, 25);

    const StageTileBackGrid back = StageReader::loadStageTileBackData(document);
    const StageTileFrontGrid front = StageReader::loadStageTileFrontData(document);
    const StageBallGrid balls = StageReader::loadStageBallType(document);
    EXPECT_EQ(back[4][0].bg, 0);
    EXPECT_NE(back[4][1].bg, 0);
    EXPECT_EQ(back[1][1].gimmickBack, kGimmickBack::Jelly);
    EXPECT_EQ(back[1][2].gimmickBack, kGimmickBack::DoubleJelly);
    EXPECT_EQ(front[2][3].gimmickFront, kGimmickFront::Net);
    EXPECT_EQ(front[2][4].gimmickFront, kGimmickFront::BlockTile3);
    EXPECT_EQ(balls[3][5], 14);
    EXPECT_EQ(balls[3][6], 47);
    EXPECT_EQ(back[8][0].fallType, kGimmickFall::Spawner);
    EXPECT_EQ(back[0][4].fallType, kGimmickFall::DropExit);
    EXPECT_EQ(back[6][1].fallType, kGimmickFall::WarpEnter);
    EXPECT_EQ(back[6][1].warpExitRow, 2);
    EXPECT_EQ(back[6][1].warpExitLine, 7);
    EXPECT_EQ(back[2][7].warpEnterRow, 6);
    EXPECT_EQ(back[2][7].warpEnterLine, 1);

    // The outline: the edges of the board and both sides of the hole.
    const StageFrameGrid frames = StageReader::loadStageFrameData(document, back);
    EXPECT_EQ(frames[8][4].yoko, 3);  // top edge
    EXPECT_EQ(frames[0][4].yoko, 5);  // bottom edge
    EXPECT_EQ(frames[4][8].tate, 2);  // right edge
    EXPECT_EQ(frames[4][1].tate, 0);  // the hole to its left
    EXPECT_EQ(frames[5][0].yoko, 5);  // the hole below it
    EXPECT_EQ(frames[3][0].yoko, 3);  // the hole above it
    EXPECT_EQ(frames[4][0].tate, -1);
}

}  // namespace
