// Ranking scores checked by replaying the play's record: a real play's score is stored; a record
// changed after the play, a raised score or a record of another stage is refused for good and
// stores nothing.
#include <string>

#include "ServerFixture.h"
#include "board/HeadlessPlay.h"
#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "model/PlayRecord.h"

namespace servertest {
namespace {

const std::string kStages = std::string(BONBON_SOURCE_DIR) + "/content/stages";

// A cleared play of the stage by the board's auto play, with its end.
PlayRecord clearedPlay(int stage) {
    for (int attempt = 0; attempt < 40; ++attempt) {
        engine::Random::seed(static_cast<std::uint64_t>(stage * 100 + attempt));
        engine::Clock::fix(1'700'000'000.0);
        HeadlessPlay play;
        std::string error;
        EXPECT_TRUE(
            play.open(kStages + "/stage_" + std::to_string(stage) + ".json", {}, true, &error))
            << error;
        play.startPlay();
        play.runUntilEnded(3600.0);
        if (!play.isCleared()) continue;
        PlayRecord record = play.board()->playRecord();
        record.end =
            play.board()->playEnd(HeadlessPlay::statusName(play.sceneStatus()), play.stars());
        engine::Random::unseed();
        return record;
    }
    ADD_FAILURE() << "stage " << stage << " was never cleared";
    return {};
}

class ScoreCheckTest : public ServerFixture {
protected:
    void adjust(server::ServerOptions& options) override {
        options.api.scoreCheck.stageFiles = kStages;
        options.api.scoreCheck.requireRecord = true;
    }
    // Board "stage_normalN" has the id 1000 + N.
    Reply registerScore(const std::string& user, int stage, long long score,
                        const std::string* record) {
        const std::string text = std::to_string(score);
        Params params = {{"user_id", user},
                         {"l", "US"},
                         {"ranking_id", std::to_string(1000 + stage)},
                         {"score", text},
                         {"hash_key", sign({user, text})}};
        if (record) params["record"] = *record;
        return postForm("ranking/register", params);
    }
    // The scores on the stage's board, best first.
    std::vector<double> board(const std::string& user, int stage) {
        const std::string id = std::to_string(1000 + stage);
        const Reply reply = postForm("ranking/12/index", {{"user_id", user},
                                                          {"ranking_id", id},
                                                          {"from", "1"},
                                                          {"to", "100"},
                                                          {"limit", "100"},
                                                          {"hash_key", sign({id})}});
        EXPECT_EQ(reply.errCode(), "0");
        std::vector<double> scores;
        for (const auto& row : reply.result().get("ranking").get<picojson::array>())
            scores.push_back(row.get("score").get<double>());
        return scores;
    }
};

TEST_F(ScoreCheckTest, ARealPlaysScoreIsStoredAndForgeriesAreRefused) {
    const PlayRecord real = clearedPlay(12);
    ASSERT_TRUE(real.end.known);
    const std::string cheat = newUser("7100001");
    const int score = real.end.score;

    struct Forgery {
        const char* name;
        long long score;
        std::string record;
        bool carried;
    };
    PlayRecord raised = real;
    raised.end.score += 5000;
    PlayRecord edited = real;
    edited.inputs.pop_back();
    PlayRecord quick = real;
    quick.end.frames = real.inputs.back().frame;
    PlayRecord late = real;
    late.inputs.back().frame = real.end.frames + 1000000;
    const PlayRecord otherStage = clearedPlay(13);
    const Forgery forgeries[] = {
        {"no record", score, "", false},
        {"a score above the record's", score + 5000, real.toJson(), true},
        {"the record's score raised too", score + 5000, raised.toJson(), true},
        {"an input taken out", score, edited.toJson(), true},
        {"played faster than its moves go", score, quick.toJson(), true},
        {"an input after the end", score, late.toJson(), true},
        {"a record of another stage", otherStage.end.score, otherStage.toJson(), true},
        {"no record at all", score, "{\"version\":1}", true},
    };
    for (const Forgery& forgery : forgeries) {
        const Reply reply =
            registerScore(cheat, 12, forgery.score, forgery.carried ? &forgery.record : nullptr);
        EXPECT_EQ(reply.errCode(), "0003") << forgery.name;
        EXPECT_TRUE(board(cheat, 12).empty()) << forgery.name << ": something was stored";
    }

    const std::string player = newUser("7100002");
    const std::string record = real.toJson();
    const Reply stored = registerScore(player, 12, score, &record);
    ASSERT_EQ(stored.errCode(), "0");
    EXPECT_EQ(stored.number("score"), score);
    EXPECT_EQ(board(player, 12), std::vector<double>{static_cast<double>(score)});
}

// A long play's record goes in the form with room to spare under the 8 KiB the server's HTTP
// library takes in a form.
TEST_F(ScoreCheckTest, ALongPlaysRecordGoesThrough) {
    const PlayRecord real = clearedPlay(33);
    ASSERT_GE(real.inputs.size(), 40u);
    const std::string record = real.toJson();
    EXPECT_LT(formText({{"record", record}}).size(), 4096u);
    const std::string player = newUser("7100003");
    const Reply reply = registerScore(player, 33, real.end.score, &record);
    EXPECT_EQ(reply.errCode(), "0") << "HTTP " << reply.status;
}

// Without the operator's setting a registration may come without a record, as from a game that
// sends none; one that carries a record is still held to it.
class OptionalScoreCheckTest : public ScoreCheckTest {
protected:
    void adjust(server::ServerOptions& options) override {
        options.api.scoreCheck.stageFiles = kStages;
    }
};

TEST_F(OptionalScoreCheckTest, AScoreWithoutARecordIsStoredButAWrongRecordIsNot) {
    const std::string player = newUser("7100004");
    EXPECT_EQ(registerScore(player, 12, 700, nullptr).errCode(), "0");
    const PlayRecord real = clearedPlay(12);
    const std::string record = real.toJson();
    EXPECT_EQ(registerScore(player, 12, real.end.score + 1, &record).errCode(), "0003");
    EXPECT_EQ(board(player, 12), std::vector<double>{700});
}

}  // namespace
}  // namespace servertest
