#pragma once

// The records of the last plays, beside the player data: one file a play in the folder "plays"
// of the writable folder, named in the order the plays began, the newest few kept.

#include <string>
#include <vector>

#include "model/PlayRecord.h"

class PlayRecordFiles {
public:
    static constexpr std::size_t kKept = 5;

    static std::string folder();
    // Writes the play's record to `*path`, or to a new file when `*path` is empty (and sets it):
    // a play writes again to its own file when it goes on after a continue. The oldest files
    // beyond kKept are removed. False when it cannot be written; the play goes on all the same.
    static bool write(const PlayRecord& record, std::string* path);
    // The files there, oldest first.
    static std::vector<std::string> list();
};
