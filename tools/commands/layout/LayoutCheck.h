// The check of what a player reads on a screen: every text fits its box without a word cut in two,
// its font has its glyphs, it sits on no picture with words of its own, overlaps no other text and
// stands out from what is behind it (WCAG's 3:1 at least). It looks at a node tree as the game
// built it, so the same check serves the layout files and live screens.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace engine {
class Node;
}

namespace layoutcheck {

struct Fault {
    std::string node;  // the path of names from the root
    std::string kind;  // "overflow", "word-broken", "missing-glyphs", "outside-picture",
                       // "on-picture-words", "overlap", "contrast"
    std::string detail;
};

struct Pictures {
    // The pictures (by file name as layouts name them) that carry words painted into them.
    std::set<std::string> withWords;
};

// The root must be in place (its world positions final) before the check.
std::vector<Fault> checkTree(engine::Node* root, const Pictures& pictures);

}  // namespace layoutcheck
