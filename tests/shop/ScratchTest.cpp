// The scratch lottery: the weighted draw, the one touch that grants the prize, the other cards
// showing what was missed, the result panel and the close.
#include <array>
#include <cmath>

#include "OnlineTestSupport.h"
#include "data/RemoteConfigManager.h"
#include "data/UserDataManager.h"
#include "modals/ScratchModalLayer.h"
#include "modals/ScratchNode.h"
#include "modals/ScratchResultLayer.h"

namespace onlinetest {
namespace {

std::vector<ScratchData> rows(std::initializer_list<float> rates) {
    std::vector<ScratchData> list;
    int item = 1;
    for (const float rate : rates) {
        ScratchData row;
        row.item_id = item++;
        row.rate = rate;
        list.push_back(row);
    }
    return list;
}

TEST(ScratchDrawTest, TheNumberDrawnPicksTheRowByItsRunningWeight) {
    const struct {
        std::vector<ScratchData> table;
        int sum;
        std::vector<std::pair<int, int>> drawOf;  // r, drawn row
    } cases[] = {
        {rows({0.7f, 0.3f}), 100, {{0, 0}, {69, 0}, {70, 1}, {100, 1}}},
        {rows({0.0f, 0.5f, 0.0f}), 50, {{0, 1}, {49, 1}, {50, 1}}},
        // Each step is truncated to a whole number: 33.3 -> 33, 66.3 -> 66, 99.4 -> 99.
        {rows({0.333f, 0.333f, 0.334f}), 99, {{32, 0}, {33, 1}, {65, 1}, {66, 2}, {99, 2}}},
        // Rows after the last positive one are never drawn, even for r at the very end.
        {rows({0.2f, 0.8f, 0.0f}), 100, {{19, 0}, {20, 1}, {100, 1}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScratchModalLayer::totalWeight(c.table), c.sum);
        for (const auto& [r, drawn] : c.drawOf)
            EXPECT_EQ(ScratchModalLayer::drawIndex(c.table, r), drawn) << "r = " << r;
    }
    EXPECT_EQ(ScratchModalLayer::drawIndex({}, 0), -1);
}

TEST(ScratchDrawTest, WithNoPositiveRateAnyRowIsTakenAlike) {
    engine::Random::seed(5);
    const auto table = rows({0.0f, 0.0f, -1.0f});
    std::array<int, 3> counts{};
    for (int i = 0; i < 3000; ++i) ++counts.at(ScratchModalLayer::drawIndex(table, 0));
    for (const int count : counts) EXPECT_GT(count, 850) << "each of three rows near 1000";
    engine::Random::unseed();
}

class ScratchDialogTest : public OnlineTest {
protected:
    // Kind 1: 100 coins always; kind 2 (the continue's): the weighted table of the draw test;
    // kind 5 has no prizes at all.
    void SetUp() override {
        OnlineTest::SetUp();
        writeTable("sc", R"({"data":[
          {"type_id":1,"item_id":1,"item_key":"coin","rate":1.0,"count":100,"ga_name":"coin100"},
          {"type_id":1,"item_id":5,"item_key":"heart_one_hour","rate":0,"count":1,"ga_name":"heart"},
          {"type_id":1,"item_id":6,"item_key":"fork","rate":0,"count":2,"ga_name":"fork"},
          {"type_id":2,"item_id":2,"item_key":"continue_step","rate":0.5,"count":1,"ga_name":"a"},
          {"type_id":2,"item_id":3,"item_key":"continue_time","rate":0.3,"count":1,"ga_name":"b"},
          {"type_id":2,"item_id":4,"item_key":"continue_bakudan","rate":0.15,"count":1,"ga_name":"c"},
          {"type_id":2,"item_id":1,"item_key":"coin","rate":0.05,"count":10,"ga_name":"d"}]})");
    }
};

// Pearson's chi-square test of the drawn rows against the table's weights. The draw takes r from
// 0 to the sum (100) inclusive, so of the 101 values the rows get 50, 30, 15 and 5 + 1. With
// three degrees of freedom the statistic stays below 16.27 in 999 of 1000 fair runs.
TEST_F(ScratchDialogTest, ManySeededDrawsFollowTheTablesWeights) {
    ScratchModalLayer* dialog = ScratchModalLayer::create(kScratch::Continue0);
    ASSERT_NE(dialog, nullptr);
    constexpr int kDraws = 20000;
    const std::array<double, 4> expected = {50 / 101.0, 30 / 101.0, 15 / 101.0, 6 / 101.0};
    std::array<int, 4> counts{};
    for (int i = 0; i < kDraws; ++i) {
        dialog->hitItem();
        ++counts.at(static_cast<std::size_t>(dialog->getHitIndex()));
    }
    double chiSquare = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const double e = expected[i] * kDraws;
        chiSquare += (counts[i] - e) * (counts[i] - e) / e;
    }
    RecordProperty("chi_square", std::to_string(chiSquare));
    EXPECT_LT(chiSquare, 16.27) << counts[0] << " " << counts[1] << " " << counts[2] << " "
                                << counts[3];
}

TEST_F(ScratchDialogTest, OneTouchGrantsThePrizeOnceAndTheOtherCardsShowTheMissedPrizes) {
    ScratchModalLayer* dialog = ScratchModalLayer::create(kScratch::LoginBonus);
    ASSERT_NE(dialog, nullptr);
    engine::RefPtr<ScratchModalLayer> keep(dialog);
    int got = 0, closed = 0;
    kPresentItem::Type closedWith = kPresentItem::None2;
    dialog->setDidGet([&got] { ++got; });
    dialog->setDidClose([&](kPresentItem::Type prize) {
        ++closed;
        closedWith = prize;
    });
    scene_->addChild(dialog, 999);
    dialog->show(nullptr);
    frames(40);
    ASSERT_EQ(dialog->getCards().size(), 9u);
    ASSERT_EQ(dialog->getHitIndex(), 0);
    EXPECT_FALSE(dialog->closeButton()->isVisible()) << "no way out before the prize";
    for (ScratchNode* card : dialog->getCards()) EXPECT_EQ(card->drawnItem(), kPresentItem::Coin);

    ScratchNode* touched = dialog->getCards()[4];
    tapNode(touched->findDescendant("btn"));
    tapNode(dialog->getCards()[2]->findDescendant("btn"));  // a second touch does nothing
    EXPECT_EQ(got, 1);
    EXPECT_EQ(Zeno::ZenoUserData::getInstance()->getTotalPoint(), 100);
    std::map<int, int> shown;
    for (ScratchNode* card : dialog->getCards()) ++shown[card->drawnItem()];
    EXPECT_EQ(shown, (std::map<int, int>{{kPresentItem::Coin, 7},
                                         {kPresentItem::FreeHeart, 1},
                                         {kPresentItem::Item1, 1}}));
    EXPECT_EQ(touched->drawnItem(), kPresentItem::Coin);
    EXPECT_TRUE(touched->isOpen());

    // The card opens, and 0.2 s after its "DidOpen" the result panel names the prize.
    ScratchResultLayer* result = nullptr;
    ASSERT_TRUE(stepUntil([&] {
        for (engine::Node* child : dialog->children())
            if (auto* found = dynamic_cast<ScratchResultLayer*>(child)) result = found;
        return result && result->getButton()->isVisible();
    }));
    auto* name = result->findDescendant<engine::Text>("text");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->string(), "100 coins");
    tapNode(result->getButton());
    ASSERT_TRUE(stepUntil([&] { return dialog->closeButton()->isVisible(); }));
    for (ScratchNode* card : dialog->getCards()) EXPECT_TRUE(card->isOpen());
    EXPECT_EQ(Zeno::ZenoUserData::getInstance()->getTotalPoint(), 100) << "granted once";

    tapNode(dialog->closeButton());
    ASSERT_TRUE(stepUntil([&] { return closed > 0; }));
    frames(10);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(closedWith, kPresentItem::Coin);
    EXPECT_EQ(dialog->parent(), nullptr);
    EXPECT_EQ(got, 1);
}

TEST_F(ScratchDialogTest, PrizeNamesAndAKindWithoutPrizes) {
    ScratchData coins;
    coins.item_key = "coin";
    coins.count = 100;
    EXPECT_EQ(coins.getName(), "100 coins");
    ScratchData heart;
    heart.item_key = "heart_one_hour";
    EXPECT_EQ(heart.getName(),
              "Unlimited lives for " + RemoteConfigManager::stringHourFreeHeart() + " hr");
    ScratchData fork;
    fork.item_key = "fork";
    fork.count = 2;
    EXPECT_EQ(fork.getName(), "Fork");

    EXPECT_FALSE(ScratchModalLayer::hasPrizes(kScratch::Map));
    EXPECT_EQ(ScratchModalLayer::create(kScratch::Map), nullptr);
    EXPECT_TRUE(ScratchModalLayer::hasPrizes(kScratch::LoginBonus));
}

}  // namespace
}  // namespace onlinetest
