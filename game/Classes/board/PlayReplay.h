#pragma once

// A play record played again headless, input by input at the frames they came in, to the end
// it comes to. The tool's replay and the score check use it.

#include <string>

#include "model/PlayRecord.h"

class PlayReplay {
public:
    // Plays the record on the stage file (the record's stage by number). False with the reason
    // when it cannot be played: the stage is refused or is not the record's, an input is not
    // taken when it comes, or the play does not end. Otherwise `end` is where it ended.
    static bool run(const PlayRecord& record, const std::string& stagePath, PlayRecord::End* end,
                    std::string* error);
    // "" when the replayed end is the recorded one, else what differs first. The frame counts
    // are not compared: the dialogs and banners of a window take frames a replay does not.
    static std::string compare(const PlayRecord::End& recorded, const PlayRecord::End& replayed);
};
