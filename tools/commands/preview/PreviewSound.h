// The board's sounds go to the game's sound manager while the preview runs.
#pragma once

namespace preview {

// Installs the sound manager as the board's sound player (its switches apply).
void useSoundManagerForBoard();
// The board plays in silence again.
void silenceBoard();

}  // namespace preview
