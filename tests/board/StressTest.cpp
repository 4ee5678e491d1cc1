// Random stages with every gimmick, auto-played with the board checked after every frame. The
// soak run does the same over thousands of stages (bench_board --benchmark_filter=Soak).
#include "BoardTestSupport.h"
#include "board/StressStage.h"

namespace boardtest {
namespace {

using StressTest = BoardTest;

TEST_F(StressTest, RandomStagesPlayToTheirEndWithTheBoardIntact) {
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("stage seed " + std::to_string(seed));
        engine::Random::seed(seed);
        const StressStage stage = StressStage::make(seed);
        std::string error;
        ASSERT_TRUE(play.open(stage.rules, stage.records, {kItem::StartBomb, kItem::StartStick},
                              true, &error))
            << error;
        std::string fault;
        double lastWaiting = 0.0;
        play.setOnFrame([&] {
            if (play.isWaitingForPlayer() ||
                play.sceneStatus() == HeadlessPlay::SceneStatus::Clear) {
                lastWaiting = play.time();
            }
            if (fault.empty()) fault = play.checkInvariants();
            if (fault.empty() && play.time() - lastWaiting > 600.0) fault = "the board is stuck";
        });
        play.startPlay();
        EXPECT_TRUE(play.runUntilEnded(3600.0));
        EXPECT_EQ(fault, "");
        play.setOnFrame(nullptr);
    }
}

}  // namespace
}  // namespace boardtest
