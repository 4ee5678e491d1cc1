// The stage file format: rules, layers, warps, outline corners and the refusal of broken files.
#include <gtest/gtest.h>

#include <type_traits>

#include "StageFileBuilder.h"
#include "stage/StageReader.h"

using stagetest::StageFileBuilder;

namespace {

// Parses and checks the builder's file; fails the test when it is refused.
rapidjson::Document parsed(const StageFileBuilder& builder) {
    // This helper returns a value, so it cannot use ASSERT. A refused file marks the test as
    // failed, and the caller still gets the document.
    rapidjson::Document document;
    StageFault fault = StageReader::parse(builder.json(), "stage_1.json", document);
    EXPECT_FALSE(fault) << fault.message();
    // parse covers the JSON text, check covers the contents. The readers below are called on
    // documents that have been through both.
    fault = StageReader::check(document, "stage_1.json");
    EXPECT_FALSE(fault) << fault.message();
    return document;
}

// The jelly count is handed in as a function, so tests of the rules can choose it freely without
// placing jelly tiles.
StageData rules(const StageFileBuilder& builder, int jellyCount = 0) {
    return StageReader::readStageData(parsed(builder), 7, [&] { return jellyCount; });
}

StageFault refusal(const std::string& text) {
    rapidjson::Document document;
    StageFault fault = StageReader::parse(text, "stage_3.json", document);
    // check runs only on a document that parsed, so the first fault is the one returned. A fault
    // that tests false means that the file was accepted.
    if (!fault) fault = StageReader::check(document, "stage_3.json");
    return fault;
}

}  // namespace

// Goes through a table of raw JSON values. Absent and empty properties give the field's default,
// while text without a leading number counts as 0, which is a different result.
TEST(StageReaderTest, PropertiesReadAsIntegersOrLeadingIntegersOfStrings) {
    struct Case {
        const char* key;
        // This is raw JSON, so "" leaves the key out, while "\"\"" writes the key with an empty
        // string as its value.
        const char* raw;  // "" = the key is absent
        // A pointer to member lets one table check different fields of the record.
        int StageData::*field;
        int expected;
    };
    // The colour count is raised to at least 3: 2 becomes 3, and so does "four", which reads as 0.
    // Absent or empty it is 6. The limits have no such floor: they default to -1 and accept 0 and
    // -5. A number too large for an int stops at 2147483647.
    const Case cases[] = {
        {"ball_type_count", "\"2\"", &StageData::ballTypeCount, 3},
        {"ball_type_count", "2", &StageData::ballTypeCount, 3},
        {"ball_type_count", "", &StageData::ballTypeCount, 6},
        {"ball_type_count", "\"\"", &StageData::ballTypeCount, 6},
        {"ball_type_count", "\"5\"", &StageData::ballTypeCount, 5},
        {"ball_type_count", "\"four\"", &StageData::ballTypeCount, 3},
        {"step_limit", "30", &StageData::stepLimit, 30},
        {"step_limit", "\"30\"", &StageData::stepLimit, 30},
        {"step_limit", "\" 30 moves\"", &StageData::stepLimit, 30},
        {"step_limit", "\"\"", &StageData::stepLimit, -1},
        {"step_limit", "\"x30\"", &StageData::stepLimit, 0},
        {"step_limit", "\"99999999999\"", &StageData::stepLimit, 2147483647},
        {"time_limit", "\"-5\"", &StageData::timeLimit, -5},
        {"time_limit", "", &StageData::timeLimit, -1},
        {"bakudan_count", "\"3\"", &StageData::bakudanCount, 3},
        {"span_add_wall_choco", "\"4\"", &StageData::spanAddWallChoco, 4},
    };
    for (const Case& c : cases) {
        StageFileBuilder builder;
        // Removes the builder's own step limit, so that the cases for an absent or empty value do
        // not see it.
        builder.removeProperty("step_limit");
        if (*c.raw) builder.property(c.key, c.raw);
        EXPECT_EQ(rules(builder).*c.field, c.expected) << c.key << " = " << c.raw;
    }
}

// The span is 5 in every file, but it reaches the record only if bakudan_count is above zero. Zero
// as a number, zero as text and an absent count all give 0.
TEST(StageReaderTest, SpanAddBakudanIsReadOnlyWithCountdownBombs) {
    struct Case {
        const char* bakudanCount;  // "" = absent
        int expectedSpan;
    };
    for (const Case& c :
         {Case{"", 0}, Case{"0", 0}, Case{"\"0\"", 0}, Case{"2", 5}, Case{"\"1\"", 5}}) {
        StageFileBuilder builder;
        builder.property("span_add_bakudan", "5");
        if (*c.bakudanCount) builder.property("bakudan_count", c.bakudanCount);
        EXPECT_EQ(rules(builder).spanAddBakudan, c.expectedSpan) << c.bakudanCount;
    }
}

// Builds the same rules twice, once with numbers and once with strings, and compares the whole
// records.
TEST(StageReaderTest, StringAndIntegerPropertiesGiveTheSameRecord) {
    StageFileBuilder numbers, strings;
    const std::pair<const char*, int> values[] = {
        {"ball_type_count", 4},     {"bakudan_count", 2}, {"span_add_bakudan", 6},
        {"span_add_wall_choco", 3}, {"step_limit", 25},   {"score_0", 500},
        {"score_1", 900},           {"score_2", 1500},    {"clear_value_0", 40},
    };
    for (const auto& [key, value] : values) {
        numbers.property(key, std::to_string(value));
        strings.property(key, "\"" + std::to_string(value) + "\"");
    }
    // With a score condition the target would come from the thresholds. A ball condition makes
    // clear_value_0 count, so its 40 is compared too.
    numbers.property("clear_type_0", "\"ball_3\"");
    strings.property("clear_type_0", "\"ball_3\"");
    const StageData a = rules(numbers), b = rules(strings);
    EXPECT_EQ(a, b);
    // Equality alone would also hold if both forms were misread alike, so some fields are checked
    // against the values in the table.
    EXPECT_EQ(a.ballTypeCount, 4);
    EXPECT_EQ(a.spanAddBakudan, 6);
    EXPECT_EQ(a.scores, (std::vector<int>{500, 900, 1500}));
    EXPECT_EQ(a.conditions, (std::vector<ClearCondition>{{kClear::Ball3, 40}}));
}

// The list closes up over missing thresholds: with score_1 alone it has one element, and 777
// stands at index 0.
TEST(StageReaderTest, ScoreThresholdsKeepOnlyThosePresent) {
    StageFileBuilder builder;
    builder.removeProperty("score_0").removeProperty("score_2").property("score_1", "\"777\"");
    const StageData data = rules(builder);
    EXPECT_EQ(data.scores, std::vector<int>{777});
    // The score condition takes the first present threshold.
    EXPECT_EQ(data.conditions, (std::vector<ClearCondition>{{kClear::Score, 777}}));
}

// Covers the order of the conditions, what ends the list, where each target comes from and which
// conditions count as drops.
TEST(StageReaderTest, ConditionLists) {
    using List = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* what;
        List file;
        std::vector<ClearCondition> expected;
        // Counted while the list is read, so it can be 1 even when a later score condition has
        // replaced the drop.
        int dropConditionCount;
    };
    // A score condition discards what came before it and ignores its own value: targets of 0 and 5
    // both become 1000, the first threshold. A jelly target is ignored as well, so 99 becomes the
    // 12 that the test passes in. For a ball condition an empty string counts as 0.
    const Case cases[] = {
        {"score replaces the list", {{"jelly", "0"}, {"score", "0"}}, {{kClear::Score, 1000}}, 0},
        {"score ends the list", {{"score", "5"}, {"ball_1", "10"}}, {{kClear::Score, 1000}}, 0},
        {"two in file order",
         {{"ball_2", "30"}, {"bomb_line", "\"4\""}},
         {{kClear::Ball2, 30}, {kClear::BombLine, 4}},
         0},
        {"unknown name ends the list",
         {{"ball_2", "30"}, {"ball_9", "1"}, {"bomb_line", "2"}},
         {{kClear::Ball2, 30}},
         0},
        {"empty name ends the list", {{"drop_1", "3"}, {"", "1"}}, {{kClear::Drop1, 3}}, 1},
        {"drops are counted",
         {{"drop_1", "3"}, {"drop_2", "2"}, {"mix_miracle_miracle", "1"}},
         {{kClear::Drop1, 3}, {kClear::Drop2, 2}, {kClear::MixMiracleMiracle, 1}},
         2},
        {"drops before a score are still counted",
         {{"drop_2", "3"}, {"score", "0"}},
         {{kClear::Score, 1000}},
         1},
        {"jelly target comes from the tiles",
         {{"jelly", "99"}, {"ball_6", "\"\""}},
         {{kClear::Jelly, 12}, {kClear::Ball6, 0}},
         0},
    };
    for (const Case& c : cases) {
        StageFileBuilder builder;
        builder.conditions(c.file);
        const StageData data = rules(builder, 12);
        EXPECT_EQ(data.conditions, c.expected) << c.what;
        EXPECT_EQ(data.dropConditionCount, c.dropConditionCount) << c.what;
    }
}

// Condition 1 has a type but no value, so reading stops there. Condition 2 is complete and is
// still not reached.
TEST(StageReaderTest, AGapEndsTheConditionList) {
    StageFileBuilder builder;
    builder.conditions({{"ball_1", "5"}})
        .property("clear_type_2", "\"ball_2\"")
        .property("clear_value_2", "6")
        .property("clear_type_1", "\"ball_3\"");  // no clear_value_1
    EXPECT_EQ(rules(builder).conditions, (std::vector<ClearCondition>{{kClear::Ball1, 5}}));
}

TEST(StageReaderTest, JellyCountCountsCellsOfBothJellyKindsInTheFirstBackLayer) {
    StageFileBuilder builder(3, 3);
    // Kinds 1 and 2 are jelly and count once per cell, a double jelly included. Kind 3 is
    // something else, so four placed tiles give 3.
    builder.back(0, 0, 1).back(1, 1, 2).back(2, 2, 2).back(2, 0, 3);
    EXPECT_EQ(StageReader::loadStageJellyCount(parsed(builder)), 3);

    // A second "gim_back" layer is the one the tiles use, but the first is the one counted.
    StageFileBuilder twice(3, 3);
    // Element 8 is the last cell of the bottom file row, which is board cell (0, 2). Gid 102 is
    // the second tile of the set that starts at 101, the double jelly.
    twice.back(0, 0, 1).extraLayer("{\"name\":\"gim_back\",\"data\":[0,0,0,0,0,0,0,0,102]}");
    const rapidjson::Document document = parsed(twice);
    EXPECT_EQ(StageReader::loadStageJellyCount(document), 1);
    const StageTileBackGrid back = StageReader::loadStageTileBackData(document);
    // The first layer's jelly at (0, 0) is counted but does not appear in the grid, since the
    // later layer replaces the earlier one as a whole.
    EXPECT_EQ(back[0][0].gimmickBack, kGimmickBack::None);
    EXPECT_EQ(back[0][2].gimmickBack, kGimmickBack::DoubleJelly);
}

// The file lists rows from the top, the board counts them from the bottom. In a 9 x 9 stage
// element i lands in row 8 - i / 9 and column i % 9.
TEST(StageReaderTest, LayersAreDecodedBottomRowFirst) {
    // The records carry the board's own enumerations, so the board takes them without casts.
    static_assert(std::is_same_v<decltype(StageTileBack::gimmickBack), kGimmickBack::Type>);
    static_assert(std::is_same_v<decltype(StageTileFront::gimmickFront), kGimmickFront::Type>);
    static_assert(std::is_same_v<StageBallGrid::value_type::value_type, kGimmickBall::Type>);

    StageFileBuilder builder;
    // File element 0 is board cell (8, 0); element 80 is board cell (0, 8).
    builder.data("gim_ball")[0] = StageFileBuilder::kFirstBall + 4;
    // A ball's value is its gid minus the first gid plus 1, so an offset of 6 reads as 7. This
    // keeps 0 free for an empty cell.
    builder.data("gim_ball")[80] = StageFileBuilder::kFirstBall + 6;
    builder.data("gim_front")[80] = StageFileBuilder::kFirstFront;     // Net
    builder.data("gim_front")[1] = StageFileBuilder::kFirstFront - 1;  // below the range: none
    // The background number is taken as it stands, without subtracting a first gid: 0 stays 0 and
    // 17 stays 17.
    builder.data("bg")[0] = 0;
    builder.data("bg")[80] = 17;
    const rapidjson::Document document = parsed(builder);

    const StageBallGrid balls = StageReader::loadStageBallType(document);
    ASSERT_EQ(balls.size(), 9u);
    ASSERT_EQ(balls[0].size(), 9u);
    EXPECT_EQ(balls[8][0], 5);
    EXPECT_EQ(balls[0][8], 7);
    // A cell the test did not touch stays empty, so the values set at the corners have not spread.
    EXPECT_EQ(balls[4][4], 0);

    const StageTileFrontGrid front = StageReader::loadStageTileFrontData(document);
    EXPECT_EQ(front[0][8].gimmickFront, kGimmickFront::Net);
    EXPECT_EQ(front[8][1].gimmickFront, kGimmickFront::None);

    const StageTileBackGrid back = StageReader::loadStageTileBackData(document);
    EXPECT_EQ(back[8][0].bg, 0);
    EXPECT_EQ(back[0][8].bg, 17);
    // The builder's default background, which shows that the changed values stayed in their own
    // cells.
    EXPECT_EQ(back[3][3].bg, 1);

    const StageTileData tiles = StageReader::getTileData(document);
    // The board size is followed by the first gids of the tilesets, which the layer readers
    // subtract from the cells.
    EXPECT_EQ(tiles, (StageTileData{9, 9, 1, 101, 201, 301, 401, 501}));
}

// A missing tileset is no fault; its first gid counts as 0. Front kinds are gid - first + 1, so
// even gid 0, normally an empty cell, becomes kind 1 here, and gid 2 becomes 3.
TEST(StageReaderTest, MissingTilesetsStartAtGidZero) {
    // Two cells in a single row, so the flip between file rows and board rows plays no part.
    StageFileBuilder builder(2, 1);
    builder.removeTileset("gim_front").removeTileset("frame_line");
    builder.gid("gim_front", 0, 0, 0).gid("gim_front", 0, 1, 2);
    builder.gid("frame_line_tate", 0, 0, 0).gid("frame_line_yoko", 0, 1, 4);
    const rapidjson::Document document = parsed(builder);
    const StageTileFrontGrid front = StageReader::loadStageTileFrontData(document);
    EXPECT_EQ(front[0][0].gimmickFront, 1);
    EXPECT_EQ(front[0][1].gimmickFront, 3);
    const StageTileData tiles = StageReader::getTileData(document);
    EXPECT_EQ(tiles.firstGidFront, 0);
    EXPECT_EQ(tiles.firstGidFrameLine, 0);
    const StageFrameGrid frames =
        StageReader::loadStageFrameData(document, StageReader::loadStageTileBackData(document));
    // Frame lines are gid - first without the added 1, so gids 0 and 4 stay 0 and 4.
    EXPECT_EQ(frames[0][0].tate, 0);
    EXPECT_EQ(frames[0][1].yoko, 4);
}

// Plain kinds read as the tile number plus 1. From 6 on the tiles alternate between entrance and
// exit: 6 and 7 form pair 7, 8 is the entrance of pair 9, and 11 is the exit of pair 11. In the
// record every entrance has type 7 and every exit type 8, and warpId tells the pairs apart.
TEST(StageReaderTest, FallKindsAndWarpPairs) {
    StageFileBuilder builder;
    builder.fall(0, 0, 0).fall(0, 1, 1).fall(0, 2, 2).fall(0, 3, 5);
    builder.fall(5, 2, 6).fall(1, 7, 7);  // pair 7
    builder.fall(6, 6, 8);                // entrance 9 without an exit
    builder.fall(3, 3, 11);               // exit 11 without an entrance
    const StageTileBackGrid back = StageReader::loadStageTileBackData(parsed(builder));

    EXPECT_EQ(back[0][0].fallType, 1);  // DropExit
    EXPECT_EQ(back[0][1].fallType, 2);  // Spawner
    EXPECT_EQ(back[0][2].fallType, 3);  // FallStop
    EXPECT_EQ(back[0][3].fallType, 6);  // FallMark6
    EXPECT_EQ(back[0][3].warpId, 0);
    EXPECT_EQ(back[4][4].fallType, 0);

    const StageTileBack& enter = back[5][2];
    EXPECT_EQ(enter.fallType, 7);
    EXPECT_EQ(enter.warpId, 7);
    // Each end stores the cell of the other end. The fields for its own side stay at -1, so code
    // must pick the pair of fields that fits the type.
    EXPECT_EQ(std::pair(enter.warpExitRow, enter.warpExitLine), std::pair(1, 7));
    EXPECT_EQ(std::pair(enter.warpEnterRow, enter.warpEnterLine), std::pair(-1, -1));
    const StageTileBack& exit = back[1][7];
    EXPECT_EQ(exit.fallType, 8);
    EXPECT_EQ(exit.warpId, 7);
    EXPECT_EQ(std::pair(exit.warpEnterRow, exit.warpEnterLine), std::pair(5, 2));
    EXPECT_EQ(std::pair(exit.warpExitRow, exit.warpExitLine), std::pair(-1, -1));

    // The two halves are treated differently: an entrance without an exit is cleared to type 0,
    // while a lone exit keeps its type and its id.
    EXPECT_EQ(back[6][6].fallType, 0);  // an entrance that leads nowhere
    EXPECT_EQ(back[6][6].warpExitRow, -1);
    EXPECT_EQ(back[3][3].fallType, 8);  // an exit nobody enters stays an exit
    EXPECT_EQ(back[3][3].warpId, 11);
    EXPECT_EQ(back[3][3].warpEnterRow, -1);
}

// Fixes what happens with duplicate exits. Rows are taken in rising order and a later find
// overwrites the entrance's target, so (2, 3) is found first and (6, 1) remains.
TEST(StageReaderTest, AnEntranceTakesTheFirstExitOfEachRowAndTheLastRowWins) {
    StageFileBuilder builder;
    builder.fall(8, 0, 8);                              // entrance 9
    builder.fall(2, 3, 9).fall(2, 5, 9).fall(6, 1, 9);  // three exits 9
    const StageTileBackGrid back = StageReader::loadStageTileBackData(parsed(builder));
    EXPECT_EQ(std::pair(back[8][0].warpExitRow, back[8][0].warpExitLine), std::pair(6, 1));
    // The exit in row 2 keeps its link back to the entrance although the entrance now leads to (6,
    // 1). Links between the two ends are therefore not always mutual.
    EXPECT_EQ(std::pair(back[2][3].warpEnterRow, back[2][3].warpEnterLine), std::pair(8, 0));
    EXPECT_EQ(back[2][5].warpEnterRow, -1);  // not the first of its row
    EXPECT_EQ(std::pair(back[6][1].warpEnterRow, back[6][1].warpEnterLine), std::pair(8, 0));
}

namespace {

using Corners = std::array<int, 4>;
// The slots stand for top left, top right, bottom right and bottom left. An outer corner stores
// its slot number, 0 to 3, an inner corner the slot number plus 4, and -1 means no corner.
constexpr Corners kNone = {-1, -1, -1, -1};

// Every cell's corners, with the cells that have any listed.
std::map<std::pair<int, int>, Corners> cornersOf(const StageFileBuilder& builder) {
    const rapidjson::Document document = parsed(builder);
    // The frame reader takes the back grid as well as the document, so the back layer has to be
    // decoded first.
    const StageFrameGrid frames =
        StageReader::loadStageFrameData(document, StageReader::loadStageTileBackData(document));
    // Cells without corners are left out. A comparison with the expected map thus fails for a
    // missing corner and for an unexpected one alike.
    std::map<std::pair<int, int>, Corners> found;
    for (size_t row = 0; row < frames.size(); ++row)
        for (size_t column = 0; column < frames[row].size(); ++column)
            if (frames[row][column].corners != kNone)
                found[{int(row), int(column)}] = frames[row][column].corners;
    return found;
}

}  // namespace

TEST(StageReaderTest, OutlineCorners) {
    struct Case {
        const char* what;
        int width, height;
        // Row and column in board terms, so in a board three high, row 2 is the top row.
        std::vector<std::pair<int, int>> holes;
        std::map<std::pair<int, int>, Corners> expected;
    };
    // A cell of the board gets an outer corner where both sides next to that corner are open. A
    // hole gets an inner corner where both neighbours there are board cells: the missing top-left
    // cell (2, 0) has neighbours on the right and below, so it gets 2 + 4 = 6 in the third slot.
    const Case cases[] = {
        {"full board: one corner at each corner cell",
         9,
         9,
         {},
         {{{8, 0}, {0, -1, -1, -1}},
          {{8, 8}, {-1, 1, -1, -1}},
          {{0, 8}, {-1, -1, 2, -1}},
          {{0, 0}, {-1, -1, -1, 3}}}},
        {"ring: the hole gets four inner corners",
         3,
         3,
         {{1, 1}},
         {{{2, 0}, {0, -1, -1, -1}},
          {{2, 2}, {-1, 1, -1, -1}},
          {{0, 2}, {-1, -1, 2, -1}},
          {{0, 0}, {-1, -1, -1, 3}},
          {{1, 1}, {4, 5, 6, 7}}}},
        {"notch in the top edge",
         3,
         2,
         {{1, 1}},
         {{{1, 0}, {0, 1, -1, -1}},
          {{1, 2}, {0, 1, -1, -1}},
          {{0, 2}, {-1, -1, 2, -1}},
          {{0, 0}, {-1, -1, -1, 3}},
          {{1, 1}, {-1, -1, 6, 7}}}},
        {"missing top-left cell",
         3,
         3,
         {{2, 0}},
         {{{2, 1}, {0, -1, -1, -1}},
          {{1, 0}, {0, -1, -1, -1}},
          {{2, 0}, {-1, -1, 6, -1}},
          {{2, 2}, {-1, 1, -1, -1}},
          {{0, 2}, {-1, -1, 2, -1}},
          {{0, 0}, {-1, -1, -1, 3}}}},
        {"notch in the bottom edge",
         3,
         2,
         {{0, 1}},
         {{{1, 0}, {0, -1, -1, -1}},
          {{1, 2}, {-1, 1, -1, -1}},
          {{0, 0}, {-1, -1, 2, 3}},
          {{0, 2}, {-1, -1, 2, 3}},
          {{0, 1}, {4, 5, -1, -1}}}},
    };
    for (const Case& c : cases) {
        StageFileBuilder builder(c.width, c.height);
        for (auto [row, column] : c.holes) builder.hole(row, column);
        // Called after the holes are cut, so that the frame lines follow the finished shape.
        builder.outline();
        EXPECT_EQ(cornersOf(builder), c.expected) << c.what;
    }
}

TEST(StageReaderTest, CornersNeedTheirLinesToMeet) {
    // Without any frame lines nothing is drawn, even at the board's own corners.
    StageFileBuilder builder(3, 3);
    // The same ring as in the test above, where five cells have corners; the missing call to
    // outline() is the whole difference.
    builder.hole(1, 1);
    EXPECT_TRUE(cornersOf(builder).empty());
}

// Each file has one defect, and the refusal must name the place and, where there is one, the
// offending value. The order of the checks matters too, because the first fault found is the one
// reported.
TEST(StageReaderTest, BrokenFilesAreRefusedNamingTheFault) {
    struct Case {
        const char* what;
        std::string text;
        const char* fault;
    };
    // Starts from the builder's valid stage and applies one change, so the refusal can come from
    // nothing else.
    auto with = [](auto change) {
        StageFileBuilder builder;
        change(builder);
        return builder.json();
    };
    // One cell fewer than the 81 that a 9 x 9 layer needs.
    std::vector<int> shortData(80, 0);
    const Case cases[] = {
        {"not JSON", "{\"width\": 9,", "not JSON"},
        {"empty", "", "not JSON"},
        {"not an object", "[1,2,3]", "not a JSON object"},
        {"no width", with([](auto& b) { b.member("width", ""); }), "no \"width\""},
        {"width as text", with([](auto& b) { b.member("width", "\"9\""); }),
         "\"width\" is \"9\", a string; it must be a positive integer"},
        {"zero height", with([](auto& b) { b.member("height", "0"); }),
         "\"height\" is 0, an integer; it must be a positive integer"},
        {"no layers", "{\"width\":1,\"height\":1}", "no \"layers\""},
        {"layers not a list", "{\"width\":1,\"height\":1,\"layers\":{}}",
         "\"layers\" is not an array"},
        {"missing layer", with([](auto& b) { b.removeLayer("gim_fall"); }),
         "no layer \"gim_fall\""},
        {"short layer", with([&](auto& b) { b.data("frame_line_yoko") = shortData; }),
         "layer \"frame_line_yoko\" has 80 cells, expected 81 (9 x 9)"},
        {"layer too big for its size", with([](auto& b) { b.member("width", "10"); }),
         "layer \"bg\" has 81 cells, expected 90 (9 x 10)"},
        {"layer of text", with([](auto& b) {
             // The added layer has the name of one that is already there. The later one is used,
             // so its fault is reported although the first is sound.
             b.extraLayer("{\"name\":\"gim_ball\",\"data\":\"AAAAAA==\",\"encoding\":\"base64\"}");
         }),
         "layer \"gim_ball\" has no \"data\" array"},
        {"cell not an integer", with([](auto& b) {
             // 80 whole numbers and then 1.5 make exactly 81 cells, so the size check passes and
             // the fault is found at index 80.
             std::string data;
             for (int cell = 0; cell < 80; ++cell) data += "1,";
             b.extraLayer("{\"name\":\"bg\",\"data\":[" + data + "1.5]}");
         }),
         "layer \"bg\" cell 80 is 1.5, a number with a fraction; it must be a 32-bit integer"},
        {"score without threshold", with([](auto& b) {
             // The builder's default condition is a score, which has no target once all three
             // thresholds are gone.
             b.removeProperty("score_0").removeProperty("score_1").removeProperty("score_2");
         }),
         "a \"score\" condition (clear_type_0) but no score threshold"},
        {"no condition", with([](auto& b) { b.conditions({}); }), "no clear condition"},
        {"only an unknown condition", with([](auto& b) {
             // An unknown name ends the list, and here that leaves it empty. The message names the
             // unknown condition instead of reporting that there is none.
             b.conditions({{"ball_7", "3"}});
         }),
         "\"clear_type_0\" is \"ball_7\", which is no clear condition name"},
        {"no properties",
         "{\"width\":1,\"height\":1,\"layers\":["
         "{\"name\":\"bg\",\"data\":[1]},{\"name\":\"gim_back\",\"data\":[0]},"
         "{\"name\":\"gim_front\",\"data\":[0]},{\"name\":\"gim_ball\",\"data\":[0]},"
         "{\"name\":\"gim_fall\",\"data\":[0]},"
         "{\"name\":\"frame_line_tate\",\"data\":[0]},"
         "{\"name\":\"frame_line_yoko\",\"data\":[0]}]}",
         "no clear condition"},
        {"property of the wrong type", with([](auto& b) { b.property("step_limit", "2.5"); }),
         "property \"step_limit\" is 2.5, a number with a fraction; it must be a 32-bit integer "
         "or a string"},
        {"property of another type", with([](auto& b) { b.property("time_limit", "true"); }),
         "property \"time_limit\" is true, a boolean; it must be"},
        {"clear value of the wrong type", with([](auto& b) {
             b.conditions({{"ball_1", "[3]"}});
         }),
         "property \"clear_value_0\" is an array; it must be"},
        {"too many colours", with([](auto& b) { b.property("ball_type_count", "7"); }),
         "\"ball_type_count\" is 7, but only 6 colours exist"},
        {"tileset without first gid",
         with([](auto& b) { b.member("tilesets", "[{\"name\":\"gim_back\"}]"); }),
         "tileset \"gim_back\" has no \"firstgid\""},
        {"tileset with a text first gid", with([](auto& b) {
             b.member("tilesets", "[{\"name\":\"gim_back\",\"firstgid\":\"101\"}]");
         }),
         "tileset \"gim_back\" \"firstgid\" is \"101\", a string; it must be a 32-bit integer"},
        {"properties neither form", with([](auto& b) { b.member("properties", "7"); }),
         "\"properties\" is neither an object nor a list"},
        {"property list entry without a name",
         with([](auto& b) { b.member("properties", "[{\"value\":3}]"); }),
         "\"properties\" entry 0 has no string \"name\""},
    };
    for (const Case& c : cases) {
        const StageFault fault = refusal(c.text);
        EXPECT_TRUE(fault) << c.what;
        EXPECT_EQ(fault.file, "stage_3.json") << c.what;
        // Looks for a fragment, so some of the expected texts above stop in the middle of the
        // message.
        EXPECT_NE(fault.fault.find(c.fault), std::string::npos)
            << c.what << ": got \"" << fault.fault << "\"";
    }
}

// Skips leading spaces, takes an optional sign and stops at the first character that is no digit.
// No digits at all give 0, and a value out of range becomes the nearest int limit.
TEST(StageReaderTest, ParseLeadingIntFollowsAtoiWithoutOverflow) {
    // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int
    // literal. The last text has 20 digits, too many even for 64 bits, so the limit must hold
    // while the digits are being read.
    const std::pair<const char*, int> cases[] = {
        {"42", 42},
        {"  42", 42},
        {"+7", 7},
        {"-7", -7},
        {"12ab", 12},
        {"ab12", 0},
        {"", 0},
        {"-", 0},
        {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-99999999999999999999", -2147483647 - 1},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StageReader::parseLeadingInt(text), expected) << text;
}
