/*
 * Scans the grid row by row through the board's own lookup and only reads it.
 */
#include "board/BoardDebugReport.h"

#include <cstdio>

#include "board/BallNode.h"
#include "board/PlayStageNode.h"
#include "online/GoogleAnalytics.h"

namespace BoardDebugReport {

void reportBallsWithoutKind(const PlayStageNode& board) {
    for (int row = 0; row < board.rows(); ++row) {
        for (int column = 0; column < board.columns(); ++column) {
            const BallNode* ball = board.getBallFromColumn(row, column);
            // Cells without a ball are passed over.
            if (!ball || ball->getBallType() != kBall::None || ball->getBombType() != kBomb::None)
                continue;
            // Two 32-bit numbers of up to 11 characters plus the fixed text need at most 43 bytes
            // with the terminator.
            char label[64];
            std::snprintf(label, sizeof label, "%d, %d is BallType::None", row, column);
            GoogleAnalytics::trackEvent(kCategory, kAction, label, 0);
        }
    }
}

}  // namespace BoardDebugReport
