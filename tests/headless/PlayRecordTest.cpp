// Every play keeps a record of its inputs and the frames they came in; played back headless it
// comes to the same end. Records that are not whole, or that were changed, are refused with a
// reason.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/HeadlessPlay.h"
#include "board/PlayReplay.h"
#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "engine/io/FileUtils.h"
#include "stage/PlayRecordFiles.h"

namespace {

std::string contentStage(int number) {
    return std::string(BONBON_SOURCE_DIR) + "/content/stages/stage_" + std::to_string(number) +
           ".json";
}

// A play of the stage by the board's own auto play, on chance from the system, with its end.
PlayRecord autoPlayed(int stage, const std::vector<kItem::Type>& items = {}) {
    engine::Random::unseed();
    engine::Clock::fix(1'700'000'000.0);
    HeadlessPlay play;
    std::string error;
    EXPECT_TRUE(play.open(contentStage(stage), items, true, &error)) << error;
    play.startPlay();
    EXPECT_TRUE(play.runUntilEnded(3600.0));
    PlayRecord record = play.board()->playRecord();
    record.end = play.board()->playEnd(HeadlessPlay::statusName(play.sceneStatus()), play.stars());
    return record;
}

// A play with every kind of input: items with their targets, one put back, swaps by the hint.
PlayRecord playedWithItems(int stage) {
    engine::Random::unseed();
    engine::Clock::fix(1'700'000'000.0);
    HeadlessPlay play;
    std::string error;
    EXPECT_TRUE(play.open(contentStage(stage), {kItem::StartBomb}, false, &error)) << error;
    play.startPlay();
    play.runUntilWaiting(60.0);
    for (int turn = 0; turn < 12 && !play.hasEnded(); ++turn) {
        if (turn == 1) {
            EXPECT_TRUE(play.useItem(kItem::Fork));
            EXPECT_TRUE(play.cancelItem());
        } else if (turn == 2) {
            EXPECT_TRUE(play.useItem(kItem::Fork));
            EXPECT_TRUE(play.tapAt(4, 4));
        } else if (turn == 4) {
            EXPECT_TRUE(play.useFairy());
        } else {
            std::vector<PlayStageNode::CanSwapBall> moves;
            play.board()->gatherCanSwapBallsWithHighPriority(moves);
            if (moves.empty()) break;
            const Cell cell = play.board()->cellOf(moves.front().ball);
            EXPECT_TRUE(play.swap(cell.row, cell.column, moves.front().direction));
        }
        // The player thinks a little between moves.
        for (int frame = 0; frame < 45; ++frame) play.step();
        play.runUntilWaiting(600.0);
    }
    PlayRecord record = play.board()->playRecord();
    record.end = play.board()->playEnd(HeadlessPlay::statusName(play.sceneStatus()), play.stars());
    return record;
}

std::string replayed(const PlayRecord& record, int stage) {
    PlayRecord::End end;
    std::string error;
    if (!PlayReplay::run(record, contentStage(stage), &end, &error)) return "refused: " + error;
    return PlayReplay::compare(record.end, end);
}

TEST(PlayRecordTest, AnAutoPlayReplaysToItsEnd) {
    for (int stage : {1, 12, 57, 140, 222, 333, 398}) {
        const PlayRecord record = autoPlayed(stage);
        ASSERT_FALSE(record.inputs.empty()) << "stage " << stage;
        // Through the file format, as the game writes it and the tool reads it.
        PlayRecord read;
        std::string error;
        ASSERT_TRUE(PlayRecord::fromJson(record.toJson(), &read, &error)) << error;
        EXPECT_EQ(read.inputs, record.inputs);
        EXPECT_EQ(read.end, record.end);
        EXPECT_EQ(replayed(read, stage), "") << "stage " << stage;
    }
}

TEST(PlayRecordTest, ItemsTapsAndCancelsReplay) {
    const PlayRecord record = playedWithItems(30);
    std::vector<PlayRecord::Input::Kind> kinds;
    for (const PlayRecord::Input& input : record.inputs) kinds.push_back(input.kind);
    using Kind = PlayRecord::Input::Kind;
    for (Kind kind : {Kind::Swap, Kind::Item, Kind::Tap, Kind::Cancel})
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << kind;
    EXPECT_EQ(record.items, std::vector<int>{kItem::StartBomb});
    EXPECT_EQ(replayed(record, 30), "");
}

TEST(PlayRecordTest, AChangedRecordDoesNotReplayToItsEnd) {
    const PlayRecord real = playedWithItems(57);
    ASSERT_EQ(replayed(real, 57), "");
    ASSERT_EQ(real.inputs.front().kind, PlayRecord::Input::Swap);
    struct Forgery {
        const char* name;
        void (*change)(PlayRecord&);
        const char* expected;  // the start of the verdict
    };
    const Forgery forgeries[] = {
        {"score raised", [](PlayRecord& r) { r.end.score += 1000; }, "the score is"},
        {"stars raised", [](PlayRecord& r) { r.end.stars = 3 - (r.end.stars == 3); },
         "the stars are"},
        {"other chance", [](PlayRecord& r) { r.randomDraws ^= 1; }, ""},
        {"a swap moved", [](PlayRecord& r) { r.inputs.front().direction = kDirection::UpLeft; },
         "refused: the board does not take input 1"},
        {"an input dropped", [](PlayRecord& r) { r.inputs.erase(r.inputs.begin()); }, ""},
        {"an item never had", [](PlayRecord& r) { r.items = {99}; }, "refused: pre-play item 99"},
    };
    for (const Forgery& forgery : forgeries) {
        PlayRecord forged = real;
        forgery.change(forged);
        const std::string verdict = replayed(forged, 57);
        EXPECT_NE(verdict, "") << forgery.name;
        EXPECT_EQ(verdict.rfind(forgery.expected, 0), 0u) << forgery.name << ": " << verdict;
    }
    // An auto play's record whose swap was changed.
    PlayRecord automatic = autoPlayed(57);
    ASSERT_EQ(replayed(automatic, 57), "");
    automatic.inputs.back().row ^= 1;
    EXPECT_EQ(replayed(automatic, 57), "refused: the auto play's swaps are not the record's");
    // A record of another stage, played on this one's file.
    EXPECT_EQ(replayed(autoPlayed(58), 57).rfind("refused: the record is of stage 58", 0), 0u);
}

TEST(PlayRecordTest, TextsThatAreNoRecordAreRefusedWithAReason) {
    const std::string good = autoPlayed(3).toJson();
    const struct {
        std::string text;
        const char* why;
    } cases[] = {
        {"", "not a JSON object"},
        {"[1,2]", "not a JSON object"},
        {"{\"version\":2}", "version 2 is not read"},
        {"{\"version\":1,\"stage\":0}", "no stage number"},
        {"{\"version\":1,\"stage\":3,\"random\":[\"12\",\"34\"]}", "no random state"},
        {good.substr(0, good.size() / 2), "not a JSON object"},
    };
    for (const auto& c : cases) {
        PlayRecord record;
        std::string error;
        EXPECT_FALSE(PlayRecord::fromJson(c.text, &record, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.why, 0), 0u) << c.text << ": " << error;
    }
    // The inputs' own text.
    const std::size_t inputs = good.find("\"inputs\":\"");
    ASSERT_NE(inputs, std::string::npos);
    const std::size_t start = inputs + 10;
    const std::size_t end = good.find('"', start);
    const struct {
        std::string inputs;
        const char* why;
    } texts[] = {
        {"s10.4.4", "input 1 lacks its cell, direction or item"},
        {"q10", "input 1 is of no known kind"},
        {"s.1.2.3", "input 1 has no frame"},
        {"c20_c10", "input 2 comes before the one ahead of it"},
        {"c20c30", "input 2 is not set apart from the one before"},
        {"i12345678901.3", "input 1 has no frame"},
    };
    for (const auto& c : texts) {
        std::string text = good;
        text.replace(start, end - start, c.inputs);
        PlayRecord record;
        std::string error;
        EXPECT_FALSE(PlayRecord::fromJson(text, &record, &error)) << c.inputs;
        EXPECT_EQ(error, c.why) << c.inputs;
    }
}

TEST(PlayRecordFilesTest, KeepsTheNewestRecordsAndRewritesAPlaysOwnFile) {
    engine::FileUtils& files = engine::FileUtils::shared();
    const std::string before = files.writablePath();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bonbon-records-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    files.setWritablePath(folder.string() + "/");
    std::vector<std::string> paths;
    for (int play = 1; play <= 7; ++play) {
        PlayRecord record;
        record.stage = play;
        std::string path;
        ASSERT_TRUE(PlayRecordFiles::write(record, &path));
        paths.push_back(path);
    }
    EXPECT_EQ(PlayRecordFiles::list(),
              std::vector<std::string>(paths.end() - PlayRecordFiles::kKept, paths.end()));
    // A play going on after a continue writes over its own file.
    PlayRecord later;
    later.stage = 7;
    later.end.known = true;
    later.end.result = "cleared";
    std::string path = paths.back();
    ASSERT_TRUE(PlayRecordFiles::write(later, &path));
    EXPECT_EQ(path, paths.back());
    EXPECT_EQ(PlayRecordFiles::list().size(), PlayRecordFiles::kKept);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PlayRecord read;
    std::string error;
    ASSERT_TRUE(PlayRecord::fromJson(text, &read, &error)) << error;
    EXPECT_EQ(read.end.result, "cleared");
    files.setWritablePath(before);
    std::filesystem::remove_all(folder);
}

}  // namespace
