// bonbon-tool layout check: every layout of the game passes in all five languages, and each kind of
// fault is found in a small layout made to show it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "ProgramRun.h"

namespace {

using toolstest::linesOf;
using toolstest::runProgram;

const std::string kTool = BONBON_BINARY_DIR "/tools/bonbon-tool";
const std::string kFixtures = BONBON_FIXTURES "/layoutcheck";

TEST(LayoutCheck, EveryLayoutOfTheGameReadsWellInEveryLanguage) {
    const auto run = runProgram(kTool, {"layout", "check"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "") << "one line per fault:\n" << run.out;
}

// The value of a "name": "value" member of a JSON line (the fault lines hold no nested quotes in
// the members read here).
std::string member(const std::string& line, const std::string& name) {
    const std::string head = "\"" + name + "\":";
    const auto at = line.find(head);
    if (at == std::string::npos) return "";
    auto from = at + head.size();
    if (line[from] == '"') {
        const auto end = line.find('"', from + 1);
        return line.substr(from + 1, end - from - 1);
    }
    const auto end = line.find_first_of(",}", from);
    return line.substr(from, end - from);
}

TEST(LayoutCheck, EachKindOfFaultIsFoundWhereItIsAndNowhereElse) {
    struct Case {
        std::string layout;
        std::set<std::pair<std::string, std::string>> faults;  // language, kind
    };
    const Case cases[] = {
        {"clean", {}},
        {"overflow", {{"0", "overflow"}, {"1", "overflow"}}},
        // "おめでとう！" may break between its kana; "CONGRATULATIONS!" cannot break at all.
        {"word_broken", {{"0", "word-broken"}}},
        {"overlap", {{"0", "overlap"}, {"1", "overlap"}}},
        {"contrast", {{"0", "contrast"}, {"1", "contrast"}}},
        {"on_words", {{"0", "on-picture-words"}, {"1", "on-picture-words"}}},
        {"outside", {{"0", "outside-picture"}, {"1", "outside-picture"}}},
        // A Latin-only face is fine for English and shows boxes for Japanese.
        {"glyphs", {{"1", "missing-glyphs"}}},
        {"not_localised", {{"0", "not-localised"}, {"1", "not-localised"}}},
    };
    for (const Case& c : cases) {
        const auto run = runProgram(kTool, {"layout", "check", c.layout, "--content", kFixtures,
                                            "--language", "0", "--language", "1"});
        EXPECT_EQ(run.exitCode, c.faults.empty() ? 0 : 2) << c.layout << "\n" << run.err;
        std::set<std::pair<std::string, std::string>> found;
        for (const std::string& line : linesOf(run.out)) {
            EXPECT_EQ(member(line, "layout"), c.layout) << line;
            found.insert({member(line, "language"), member(line, "kind")});
        }
        EXPECT_EQ(found, c.faults) << c.layout << ":\n" << run.out;
    }
}

TEST(LayoutCheck, AnUnknownLayoutIsBadInput) {
    const auto run = runProgram(kTool, {"layout", "check", "nodes/NoSuchNode"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("no such layout"), std::string::npos) << run.err;
}

}  // namespace
