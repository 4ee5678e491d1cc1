/*
 * Maps clear conditions to their stage file names and back through one table indexed by the enum's
 * value, and to the board's ball numbers by arithmetic on that value.
 */
#include "stage/StageTypes.h"

#include <array>

namespace kClear {
namespace {
// The order must follow kClear::Type, because the position is the value: "ball_1" sits at index 4,
// which is Ball1.
constexpr std::array<std::string_view, Count> kNames = {
    "score",
    "jelly",
    "drop_1",
    "drop_2",
    "ball_1",
    "ball_2",
    "ball_3",
    "ball_4",
    "ball_5",
    "ball_6",
    "bomb_line",
    "bomb_circle",
    "bomb_miracle",
    "mix_line_line",
    "mix_line_circle",
    "mix_circle_circle",
    "mix_miracle_line",
    "mix_miracle_circle",
    "mix_miracle_miracle",
};
}  // namespace

std::string_view getName(Type type) {
    const int index = static_cast<int>(type);
    return (index >= 0 && index < Count) ? kNames[index] : std::string_view();
}

std::optional<Type> fromName(std::string_view name) {
    for (int index = 0; index < Count; ++index)
        if (kNames[index] == name) return static_cast<Type>(index);
    return std::nullopt;
}

int getBallType(Type type) {
    // The board's numbers: DropA 21, DropB 22, Red 0 .. Purple 5.
    if (type == Drop1) return 21;
    if (type == Drop2) return 22;
    // Relies on Ball1 to Ball6 being consecutive: Ball3 is 6, so it gives 6 - 4 = 2.
    if (type >= Ball1 && type <= Ball6) return type - Ball1;
    return -1;
}
}  // namespace kClear
