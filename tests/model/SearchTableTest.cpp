// The rules for moves on their own: the bit sets' searches against a walk of every entry and
// side with movePriority, on small boards drawn by hand and on many random ones.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "model/SearchTable.h"

namespace {

using Entry = SearchTable::Entry;
using Move = std::tuple<int, int, int>;  // entry, side, priority

// One character per cell, the top row first: a-e a colour, A-E the colour under a lock (it
// matches but never joins a run), * a bomb of colour a, m a miracle, g a gimmick, . an empty
// cell, # a cell that takes no swap. A colour followed by j stands on jelly.
SearchTable tableOf(const std::vector<std::string>& rows) {
    SearchTable table;
    const int height = static_cast<int>(rows.size());
    int width = 0;
    for (char c : rows.front()) width += c != 'j';
    table.reset(height, width);
    std::uint32_t order = 0;
    for (int r = 0; r < height; ++r) {
        int column = 0;
        const std::string& text = rows[static_cast<std::size_t>(r)];
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == 'j') continue;
            Entry cell;
            cell.kind = Entry::Swappable;
            if (i + 1 < text.size() && text[i + 1] == 'j') cell.flags |= Entry::Jelly;
            if (c == '#') {
                cell.kind = 0;
            } else if (c != '.') {
                cell.kind |= Entry::HasBall;
                if (c >= 'a' && c <= 'e')
                    cell.key = cell.runKey = static_cast<signed char>(c - 'a');
                if (c >= 'A' && c <= 'E') cell.key = static_cast<signed char>(c - 'A');
                if (c == '*') {
                    cell.key = cell.runKey = 0;
                    cell.kind |= Entry::IsBomb;
                    cell.flags |= Entry::Bomb;
                }
                if (c == 'm') cell.kind |= Entry::Miracle;
                if (c == 'g') cell.kind |= Entry::Gimmick;
            }
            // Rows are given top first; the table's row 0 is the bottom one.
            table.set(table.index(height - 1 - r, column), cell, order++);
            ++column;
        }
    }
    return table;
}

std::vector<Move> byBits(const SearchTable& table) {
    std::vector<Move> moves;
    table.countMoves();
    table.forEachMove(
        [&](int entry, int side, int priority) { moves.emplace_back(entry, side, priority); });
    return moves;
}

// Every entry in ball order, every side, as the search without bit sets goes.
std::vector<Move> byWalk(const SearchTable& table) {
    std::vector<std::pair<std::uint32_t, int>> balls;
    for (int row = 0; row < table.rows(); ++row) {
        for (int column = 0; column < table.columns(); ++column) {
            const int entry = table.index(row, column);
            if (table.at(entry).kind & Entry::HasBall)
                balls.emplace_back(table.order(entry), entry);
        }
    }
    std::sort(balls.begin(), balls.end());
    std::vector<Move> moves;
    for (const auto& [order, entry] : balls) {
        const Entry cell = table.at(entry);
        if (!(cell.kind & Entry::Swappable)) continue;
        unsigned jelly = cell.flags & Entry::Jelly;
        for (int side = 0; side < SearchTable::kSides; ++side) {
            const int priority =
                table.movePriority(entry, entry + table.step(side), cell.key,
                                   cell.kind & Entry::Miracle, cell.kind & Entry::IsBomb, jelly);
            if (priority > 0) moves.emplace_back(entry, side, priority);
        }
    }
    return moves;
}

struct Case {
    const char* name;
    std::vector<std::string> rows;
    // The moves as (row, column, side, priority), row 0 at the bottom.
    std::vector<std::tuple<int, int, int, int>> moves;
    bool run;
};

TEST(SearchTableTest, FindsTheMovesOfSmallBoards) {
    const std::vector<Case> cases = {
        {"three in a row", {"aaba"}, {{0, 3, 3, 1}}, false},
        {"four in a row", {"aaba", "cdad"}, {{1, 3, 3, 1}, {0, 2, 0, 2}}, false},
        {"no move", {"abab", "cdcd"}, {}, false},
        {"a run already", {"aaab"}, {}, true},
        {"a locked ball never joins a run", {"aAba"}, {}, false},
        {"a wall takes no swap", {"aa#a"}, {}, false},
        {"two bombs", {"**", "bc"}, {{1, 0, 1, 8}, {1, 1, 3, 8}}, false},
        {"a miracle beside a gimmick", {"mg", "bc"}, {{1, 0, 2, 5}}, false},
        {"jelly raises a run", {"aajba"}, {{0, 3, 3, 4}}, false},
    };
    for (const Case& c : cases) {
        const SearchTable table = tableOf(c.rows);
        std::vector<Move> expected;
        for (const auto& [row, column, side, priority] : c.moves)
            expected.emplace_back(table.index(row, column), side, priority);
        std::sort(expected.begin(), expected.end(), [&](const Move& a, const Move& b) {
            return std::pair(table.order(std::get<0>(a)), std::get<1>(a)) <
                   std::pair(table.order(std::get<0>(b)), std::get<1>(b));
        });
        EXPECT_EQ(byBits(table), expected) << c.name;
        EXPECT_EQ(byWalk(table), expected) << c.name;
        EXPECT_EQ(table.anyMove(), !expected.empty()) << c.name;
        EXPECT_EQ(table.showsRun(), c.run) << c.name;
    }
}

// Random 9 x 9 boards, changed one entry at a time as a board changes between searches: the
// bit sets always agree with the walk, and what is kept from one search is never stale.
TEST(SearchTableTest, BitSetsAgreeWithTheWalkAsTheBoardChanges) {
    std::mt19937 random(7);
    const char alphabet[] = "abcdeabcdeabcdeAB*mg.#";
    // Every other board is mostly walls, with a move or two at most, so that a kept move that
    // went stale would be the wrong answer.
    bool sparse = false;
    auto randomCell = [&] {
        if (sparse && random() % 4 != 0) return std::string("#");
        std::string cell(1, alphabet[random() % (sizeof alphabet - 1)]);
        if (random() % 5 == 0 && cell[0] >= 'a' && cell[0] <= 'e') cell += 'j';
        return cell;
    };
    for (int board = 0; board < 500; ++board) {
        sparse = board % 2 == 1;
        std::vector<std::string> rows(9);
        for (std::string& row : rows) {
            for (int column = 0; column < 9; ++column) row += randomCell();
        }
        SearchTable table = tableOf(rows);
        for (int change = 0; change < 60; ++change) {
            // Asked first, whether there is a move may be answered by a move kept from before
            // the change; the whole list, asked now and then, must not be stale either.
            ASSERT_EQ(table.anyMove(), !byWalk(table).empty())
                << "board " << board << " change " << change;
            if (change % 3 == 0)
                ASSERT_EQ(byBits(table), byWalk(table))
                    << "board " << board << " change " << change;
            const int entry =
                table.index(static_cast<int>(random() % 9), static_cast<int>(random() % 9));
            Entry cell = table.at(entry);
            // A new colour, a lock, or a cell that takes no swap: each may end a known move.
            cell.key = cell.runKey = static_cast<signed char>(random() % 5);
            cell.kind |= Entry::HasBall | Entry::Swappable;
            if (random() % 4 == 0) cell.runKey = -2;
            if (random() % (sparse ? 2 : 6) == 0) cell.kind = 0;
            table.set(entry, cell, table.order(entry));
        }
    }
}

}  // namespace
