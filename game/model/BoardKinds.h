#pragma once

// The board's enumerations. Their numbers are stored in stage files and passed to the play scene,
// so none of them may ever be renumbered.

namespace kBall {
enum Type : int {
    Red = 0,
    Blue = 1,
    Yellow = 2,
    Green = 3,
    Pink = 4,
    Purple = 5,
    BakudanRed = 7,
    BakudanBlue = 8,
    BakudanYellow = 9,
    BakudanGreen = 10,
    BakudanPink = 11,
    BakudanPurple = 12,
    CircleWait = 14,
    None = 15,
    Block1 = 17,
    Block2 = 18,
    Block3 = 19,
    Block4 = 20,
    DropA = 21,
    DropB = 22,
    WallChoco = 23,
    Waffle = 24,
};

constexpr int ColorCount = 6;

namespace Util {
// A countdown bomb matches and counts as the colour it carries.
constexpr Type convertNormalBallIfBakudan(Type type) {
    return (type >= BakudanRed && type <= BakudanPurple) ? static_cast<Type>(type - BakudanRed)
                                                         : type;
}
constexpr bool isColor(Type type) {
    return type >= Red && type <= Purple;
}
constexpr bool isBakudan(Type type) {
    return type >= BakudanRed && type <= BakudanPurple;
}
constexpr bool isGimmick(Type type) {
    return type > 16;
}
constexpr bool isDrop(Type type) {
    return type == DropA || type == DropB;
}
}  // namespace Util
}  // namespace kBall

namespace kBomb {
enum Type : int {
    None = 0,
    LineHorizontal = 1,
    LineVertical = 2,
    Circle = 3,
    Stick = 4,
    Miracle = 5,
    Wheel = 6,
};
constexpr bool isLine(Type type) {
    return type == LineHorizontal || type == LineVertical;
}
}  // namespace kBomb

namespace kItem {
enum Type : int {
    None = 0,
    Fork = 1,
    Decoration = 2,
    Fairy = 3,
    Extend = 4,
    StartBomb = 5,
    StartMiracle = 6,
    StartStick = 7,
    StartWheel = 8,
};
}  // namespace kItem

// Clockwise from up; up is towards higher rows.
namespace kDirection {
enum Type : int {
    None = 0,
    Up = 1,
    UpRight = 2,
    Right = 3,
    DownRight = 4,
    Down = 5,
    DownLeft = 6,
    Left = 7,
    UpLeft = 8,
};
// Row and column steps of a direction.
constexpr int rowStep(Type d) {
    return (d == Up || d == UpRight || d == UpLeft)         ? 1
           : (d == Down || d == DownRight || d == DownLeft) ? -1
                                                            : 0;
}
constexpr int columnStep(Type d) {
    return (d == Right || d == UpRight || d == DownRight) ? 1
           : (d == Left || d == UpLeft || d == DownLeft)  ? -1
                                                          : 0;
}
}  // namespace kDirection

namespace kAlign {
enum Type : int {
    Horizontal = 0,
    Vertical = 1,
};
}  // namespace kAlign

namespace kGimmickBack {
enum Type : int {
    None = 0,
    Jelly = 1,
    DoubleJelly = 2,
};
}  // namespace kGimmickBack

namespace kGimmickFront {
enum Type : int {
    None = 0,
    Net = 1,
    Lock = 2,
    WaffleMaker = 3,
    Decoration4 = 4,
    Decoration5 = 5,
    Decoration6 = 6,
    Decoration7 = 7,
    BlockTile1 = 9,
    BlockTile2 = 10,
    BlockTile3 = 11,
    BlockTile4 = 12,
    WaffleTile = 13,
};
}  // namespace kGimmickFront

// The fall layer of a cell: how balls move through it.
namespace kGimmickFall {
enum Type : int {
    Normal = 0,
    DropExit = 1,
    Spawner = 2,
    FallStop = 3,
    FallMark4 = 4,
    FallMark5 = 5,
    FallMark6 = 6,
    WarpEnter = 7,
    WarpExit = 8,
};
}  // namespace kGimmickFall

// The initial-ball code of a cell in a stage file. 1..36 are fixed colours in groups of six
// (plain, vertical line, horizontal line, circle, stick, countdown bomb) per colour; 37 and above
// are random colours, some of them carrying something once the board has been cleaned of runs.
namespace kGimmickBall {
enum Type : int {
    None = 0,
    Random = 37,
    RandomLineVertical = 38,
    RandomLineHorizontal = 39,
    RandomCircle = 40,
    RandomStick = 41,
    RandomBakudan = 42,
    RandomMiracle = 43,
    RandomWheel = 44,
    RandomDropA = 45,
    RandomDropB = 46,
    RandomWallChoco = 47,
};
}  // namespace kGimmickBall
