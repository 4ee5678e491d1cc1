// Where a wrapped text may break. SDL_ttf breaks at spaces and, in a text without spaces (Japanese,
// Chinese), at any character, which cuts words such as "ログイン" or "Facebook" in two. Breaking
// the lines here, at the places a reader expects, and the rasteriser draws them one by one.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

struct BrokenLines {
    std::vector<std::string> lines;
    // A word wider than the whole width had to be cut between two of its characters.
    bool brokeInsideWord = false;
};

class LineBreaker {
public:
    // The width in pixels of a piece of text on one line.
    using Measure = std::function<int(const std::string&)>;

    // Breaks the text into lines no wider than width: at spaces (which are dropped at a break), at
    // line feeds, between two ideographs or kana, and between such a character and a Latin word.
    // A run of Latin letters and digits, of Hangul or of katakana is a word and stays whole; no
    // line starts with closing punctuation or ends with opening punctuation. Width 0 breaks only
    // at line feeds.
    static BrokenLines breakLines(const std::string& utf8, int width, const Measure& measure);
    static std::string joined(const BrokenLines& broken);
    static std::u32string codePoints(const std::string& utf8);
};

}  // namespace engine
