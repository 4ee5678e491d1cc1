// Where wrapped texts break: at spaces and between ideographs, never inside a Latin, Hangul or
// katakana word unless the word alone is wider than the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/LineBreaker.h"

namespace {

using engine::LineBreaker;

// Every character is 10 wide, so a width of 60 holds six.
int tenEach(const std::string& text) {
    return 10 * static_cast<int>(LineBreaker::codePoints(text).size());
}

TEST(LineBreaker, BreaksWhereAReaderExpectsInEveryScript) {
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> lines;
        bool brokeInsideWord;
    };
    const Case cases[] = {
        {"Log in to Facebook", 100, {"Log in to", "Facebook"}, false},
        // A Latin word and a katakana word stay whole; the break falls between them.
        {"Facebookログイン", 100, {"Facebook", "ログイン"}, false},
        // Kana and ideographs break anywhere, but "スイーツ" is one word.
        {"となりのスイーツを入れかえて", 60, {"となりの", "スイーツを入", "れかえて"}, false},
        // No line starts with closing punctuation: the kana before it goes down with it.
        {"まってね。", 40, {"まって", "ね。"}, false},
        {"카드를 한 장 긁어 보세요!", 70, {"카드를 한 장", "긁어 보세요!"}, false},
        {"first\nsecond line", 200, {"first", "second line"}, false},
        {"no width, no wrap", 0, {"no width, no wrap"}, false},
        // Only a word wider than the whole line is cut, and that is reported.
        {"CONGRATULATIONS!", 60, {"CONGRA", "TULATI", "ONS!"}, true},
    };
    for (const Case& c : cases) {
        const engine::BrokenLines broken = LineBreaker::breakLines(c.text, c.width, tenEach);
        EXPECT_EQ(broken.lines, c.lines) << c.text;
        EXPECT_EQ(broken.brokeInsideWord, c.brokeInsideWord) << c.text;
        for (const std::string& line : broken.lines)
            if (c.width > 0 && !c.brokeInsideWord) EXPECT_LE(tenEach(line), c.width) << line;
    }
}

TEST(LineBreaker, JoinedLinesAreTheTextWithLineFeedsWhereItBroke) {
    const engine::BrokenLines broken = LineBreaker::breakLines("one two three", 70, tenEach);
    EXPECT_EQ(LineBreaker::joined(broken), "one two\nthree");
}

}  // namespace
