#pragma once

// The player's data folder, one for the installed game and scripts/play alike:
//   DIR/game      the game's own files (the encrypted "pmud" document, caches, stages)
//   DIR/server    the database and log of the game's own bonbon-server
//   DIR/content   what that server serves (master data, the packed stages)
// DIR is --data, else BONBON_DATA_DIR, else $XDG_DATA_HOME/bonbon (~/.local/share/bonbon).

#include <string>

namespace PlayerFolder {

// The folder for `given` (the --data value, "" when none was given), with a trailing '/'.
std::string resolve(const std::string& given);

// Earlier installed games kept their files in DIR itself: they move to DIR/game, unless DIR/game
// already holds a profile, which is then the one kept (the older files stay where they are).
// Returns a note for the log when anything was moved or left, else "".
std::string migrate(const std::string& folder);

}  // namespace PlayerFolder
