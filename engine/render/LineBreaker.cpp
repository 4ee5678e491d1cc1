/*
 * Wraps UTF-8 text in three passes over each paragraph between line feeds: decode into glyphs,
 * gather glyphs into units that should not be split, then fill lines greedily with units as long
 * as the caller's measure says they fit. Glyphs carry both the code point, which the character
 * tests need, and the original bytes, from which the output is rebuilt. No state is kept between
 * calls.
 */
#include "engine/render/LineBreaker.h"

namespace engine {

namespace {

struct Glyph {
    char32_t code;
    std::string bytes;
};

std::vector<Glyph> decode(const std::string& text) {
    std::vector<Glyph> glyphs;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length, and the mask keeps its payload bits: ロ is E3 83 AD, so
        // length 3, mask 0x0F, and 3, then 0xC3, then 0x30ED.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        // The bound on i + k matters for a sequence cut off by the end of the text; substr clamps
        // likewise, so the glyph holds just the bytes present.
        for (int k = 1; k < length && i + k < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        glyphs.push_back({code, text.substr(i, static_cast<std::size_t>(length))});
        i += static_cast<std::size_t>(length);
    }
    return glyphs;
}

bool isKatakana(char32_t c) {
    return (c >= 0x30A0 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) ||
           (c >= 0xFF66 && c <= 0xFF9F);
}

// Characters a line may break before and after on their own: ideographs, hiragana, full-width
// forms.
bool isIdeographic(char32_t c) {
    return (c >= 0x3040 && c <= 0x309F) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF65);
}

bool isClosing(char32_t c) {
    static const std::u32string closing =
        U"、。，．・：；？！ー」』）】〉》〕ゝゞ々ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ!?,.:"
        U";)]}%";
    return closing.find(c) != std::u32string::npos;
}

bool isOpening(char32_t c) {
    static const std::u32string opening = U"「『（【〈《〔([{";
    return opening.find(c) != std::u32string::npos;
}

// A break is allowed between glyph a and the glyph b after it.
bool mayBreakBetween(char32_t a, char32_t b) {
    // Punctuation is tested first because the ideographic range also contains marks such as 、
    // (0x3001), which would otherwise be allowed to start a line.
    if (isClosing(b) || isOpening(a)) return false;
    if (isKatakana(a) && isKatakana(b)) return false;
    return isIdeographic(a) || isIdeographic(b) || isKatakana(a) || isKatakana(b);
}

}  // namespace

BrokenLines LineBreaker::breakLines(const std::string& utf8, int width, const Measure& measure) {
    BrokenLines out;
    std::size_t paragraphStart = 0;
    while (true) {
        const std::size_t feed = utf8.find('\n', paragraphStart);
        const std::string paragraph = utf8.substr(
            paragraphStart, feed == std::string::npos ? std::string::npos : feed - paragraphStart);
        if (width <= 0) {
            out.lines.push_back(paragraph);
        } else {
            // Units: pieces between break opportunities. A unit carries whether a space came
            // before it, so the space is kept inside a line and dropped at a break.
            struct Unit {
                std::string text;
                bool spaceBefore = false;
            };
            std::vector<Unit> units;
            const std::vector<Glyph> glyphs = decode(paragraph);
            bool pendingSpace = false;
            for (std::size_t i = 0; i < glyphs.size(); ++i) {
                const char32_t c = glyphs[i].code;
                if (c == U' ') {
                    pendingSpace = true;
                    continue;
                }
                // A space starts a unit whatever stands on either side, even before closing
                // punctuation. Runs of spaces count as one, and leading or trailing ones vanish.
                const bool startsUnit = units.empty() || pendingSpace ||
                                        (i > 0 && mayBreakBetween(glyphs[i - 1].code, c));
                if (startsUnit) units.push_back({"", pendingSpace && !units.empty()});
                units.back().text += glyphs[i].bytes;
                pendingSpace = false;
            }
            std::string line;
            auto flush = [&] {
                out.lines.push_back(line);
                line.clear();
            };
            for (const Unit& unit : units) {
                const std::string joinedLine =
                    line.empty() ? unit.text : line + (unit.spaceBefore ? " " : "") + unit.text;
                // An empty line takes the unit unmeasured, so an overwide unit never leaves a
                // blank line before it; the check below then cuts it.
                if (line.empty() || measure(joinedLine) <= width) {
                    line = joinedLine;
                } else {
                    flush();
                    line = unit.text;
                }
                if (measure(line) <= width) continue;
                // One word wider than the whole line: nothing else can be done but cut it.
                out.brokeInsideWord = true;
                std::string piece;
                for (const Glyph& glyph : decode(line)) {
                    // A piece takes at least one glyph, so a glyph wider than the width still gets
                    // a line of its own.
                    if (!piece.empty() && measure(piece + glyph.bytes) > width) {
                        out.lines.push_back(piece);
                        piece.clear();
                    }
                    piece += glyph.bytes;
                }
                // The remainder stays open for the next unit: at 10 pixels a character and width
                // 30, "abcdefg h" gives "abc", "def", "g h".
                line = piece;
            }
            // Runs for an empty paragraph too, so blank lines survive and a trailing line feed
            // yields a last empty line.
            flush();
        }
        if (feed == std::string::npos) break;
        paragraphStart = feed + 1;
    }
    return out;
}

std::u32string LineBreaker::codePoints(const std::string& utf8) {
    std::u32string codes;
    for (const Glyph& glyph : decode(utf8)) codes.push_back(glyph.code);
    return codes;
}

std::string LineBreaker::joined(const BrokenLines& broken) {
    std::string text;
    for (std::size_t i = 0; i < broken.lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += broken.lines[i];
    }
    return text;
}

}  // namespace engine
