/*
 * Turns a ball or block type into the beginning of its picture path, without a file ending. The
 * strings are literals, so the caller never frees them.
 */
#include "board/BoardTypes.h"

namespace kBall::Util {

const char* getImagePrefix(Type type) {
    switch (type) {
        case Red:
            return "images/ball/red/ball";
        case Blue:
            return "images/ball/blue/ball";
        case Yellow:
            return "images/ball/yellow/ball";
        case Green:
            return "images/ball/green/ball";
        case Pink:
            return "images/ball/pink/ball";
        case Purple:
            return "images/ball/purple/ball";
        // A countdown bomb shares its colour's folder and differs only by the "_b" at the end.
        case BakudanRed:
            return "images/ball/red/ball_b";
        case BakudanBlue:
            return "images/ball/blue/ball_b";
        case BakudanYellow:
            return "images/ball/yellow/ball_b";
        case BakudanGreen:
            return "images/ball/green/ball_b";
        case BakudanPink:
            return "images/ball/pink/ball_b";
        case BakudanPurple:
            return "images/ball/purple/ball_b";
        case Block1:
            return "images/ball/block_1";
        case Block2:
            return "images/ball/block_2";
        case Block3:
            return "images/ball/block_3";
        case Block4:
            return "images/ball/block_4";
        case DropA:
            return "images/ball/block_5";
        case DropB:
            return "images/ball/block_6";
        case WallChoco:
            return "images/ball/block_7";
        case Waffle:
            return "images/ball/block_8";
        // CircleWait, None and numbers between the named ones, such as 6, end here. The result is
        // an empty string and not null, so it can be put into a std::string.
        default:
            return "";
    }
}

}  // namespace kBall::Util
