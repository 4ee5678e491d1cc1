// `sim play --use-items`: the look-ahead player with a player's items uses them only from its
// stock until coins are given, never spends more than it has, pays for the boosters it takes,
// and clears a stage about to be lost more often than without them.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "ProgramRun.h"

namespace {

using toolstest::runProgram;

const std::string kTool = BONBON_BINARY_DIR "/tools/bonbon-tool";
// Countdown bombs and a colour to collect, on a tight step limit: plays end a step or two short.
const std::string kStage = BONBON_SOURCE_DIR "/content/stages/stage_92.json";
constexpr int kPlays = 40;

struct Measured {
    double clearRate = 0.0;
    double meanCoins = 0.0;
    int used[9] = {};
};

Measured play(const std::vector<std::string>& extra) {
    std::vector<std::string> words = {
        "sim",      "play",      kStage,   "--plays", std::to_string(kPlays),
        "--player", "lookahead", "--seed", "3"};
    words.insert(words.end(), extra.begin(), extra.end());
    const auto run = runProgram(kTool, words);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    rapidjson::Document json;
    json.Parse(run.out.c_str());
    Measured measured;
    if (!json.IsObject()) {
        ADD_FAILURE() << run.out;
        return measured;
    }
    measured.clearRate = json["clearRate"].GetDouble();
    if (json.HasMember("meanCoins")) {
        measured.meanCoins = json["meanCoins"].GetDouble();
        for (int item = 0; item < 9; ++item) measured.used[item] = json["itemsUsed"][item].GetInt();
    }
    return measured;
}

}  // namespace

TEST(ItemPlayer, UsesItsStockThenItsCoinsAndClearsMoreOften) {
    const Measured without = play({});
    const Measured stock = play({"--use-items"});
    const Measured bought = play({"--use-items", "--item-coins", "1000"});
    const Measured boosted = play({"--use-items", "--boosters", "5,6"});

    // One of each in-play item per play, and nothing bought without coins.
    EXPECT_EQ(stock.meanCoins, 0.0);
    int usedFromStock = 0;
    for (int item = 1; item <= 4; ++item) {
        EXPECT_LE(stock.used[item], kPlays) << "item " << item;
        usedFromStock += stock.used[item];
    }
    EXPECT_GT(usedFromStock, 0) << "a play about to fail reaches for its items";
    EXPECT_GE(stock.clearRate, without.clearRate);

    // Coins buy more once the stock is used up, never more than the budget.
    EXPECT_GT(bought.meanCoins, 0.0);
    EXPECT_LE(bought.meanCoins, 1000.0);
    EXPECT_GE(bought.clearRate, stock.clearRate);

    // The boosters are bought for every play, at the shop's price (60 and 80 coins).
    EXPECT_EQ(boosted.used[5], kPlays);
    EXPECT_EQ(boosted.used[6], kPlays);
    EXPECT_GE(boosted.meanCoins, 140.0);
}

TEST(ItemPlayer, ItemOptionsGoWithTheLookAheadPlayer) {
    struct Case {
        std::vector<std::string> words;
        const char* refusal;
    };
    const Case cases[] = {
        {{"--use-items"}, "--use-items plays with --player lookahead"},
        {{"--boosters", "5"}, "--boosters and --item-coins go with --use-items"},
        {{"--use-items", "--player", "lookahead", "--boosters", "3"}, "pre-play item numbers"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"sim", "play", kStage};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const auto run = runProgram(kTool, words);
        EXPECT_EQ(run.exitCode, 2) << c.refusal;
        EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
    }
}
