#pragma once

// The stage file's own enumerations: clear conditions and outline corners. Their numbers are
// shown to the play scene and written by `bonbon-tool stage decode`, so they are fixed.

#include <optional>
#include <string_view>

namespace kClear {
enum Type : int {
    Score = 0,
    Jelly = 1,
    Drop1 = 2,
    Drop2 = 3,
    Ball1 = 4,
    Ball2 = 5,
    Ball3 = 6,
    Ball4 = 7,
    Ball5 = 8,
    Ball6 = 9,
    BombLine = 10,
    BombCircle = 11,
    BombMiracle = 12,
    MixLineLine = 13,
    MixLineCircle = 14,
    MixCircleCircle = 15,
    MixMiracleLine = 16,
    MixMiracleCircle = 17,
    MixMiracleMiracle = 18,
};

constexpr int Count = 19;

// "score", "jelly", "drop_1" ... as written in a stage file's "clear_type_%d".
std::string_view getName(Type type);
// The condition a stage file's name stands for; nothing for a name not in the table.
std::optional<Type> fromName(std::string_view name);
// The ball kind (as the board numbers it) that a condition counts: 21 and 22 for the drops,
// 0 to 5 for the colours; -1 for conditions that count no ball.
int getBallType(Type type);
}  // namespace kClear

// A corner of the board's outline. The slot of StageFrame::corners it goes into is the value
// modulo 4; outer corners are convex corners of the board, inner ones concave corners at holes.
namespace kFrameCorner {
enum Type : int {
    OuterTopLeft = 0,
    OuterTopRight = 1,
    OuterBottomRight = 2,
    OuterBottomLeft = 3,
    InnerTopLeft = 4,
    InnerTopRight = 5,
    InnerBottomRight = 6,
    InnerBottomLeft = 7,
};
}  // namespace kFrameCorner
