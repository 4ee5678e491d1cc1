// Reports from the board that only the developers read: a ball left without a kind on a board
// that waits for the player is a fault of the turn cycle, so each one is sent to analytics to be
// found in the field.
#pragma once

class PlayStageNode;

namespace BoardDebugReport {

inline constexpr const char* kCategory = "DEBUG_KTT";
inline constexpr const char* kAction = "DEBUG_KTT";

// One event per ball of type None without a bomb, labelled "<row>, <column> is BallType::None".
void reportBallsWithoutKind(const PlayStageNode& board);

}  // namespace BoardDebugReport
