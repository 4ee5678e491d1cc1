#pragma once

// A ranking score checked by playing the play's record again: the score is stored only when the
// record is of the ranking's stage, was cleared, and replays to the very score, stars, steps and
// board it claims, in no less play time than the replay takes. An operator may make the record
// required; without the stage files there is nothing to replay on.
//
// A replay runs the game's headless play, which takes the process's director and play counts
// for its time: only a server process of its own (bonbon-server) should be given stage files,
// never a backend running inside the game's process (the designers' launcher).

#include <cstdint>
#include <string>

struct ScoreCheckSettings {
    // The folder of the stage files (stage_N.json); empty: records are not checked.
    std::string stageFiles;
    // A registration without a record is refused.
    bool requireRecord = false;
};

class ScoreCheck {
public:
    // The most a record may weigh: a play of several hundred moves is some tens of KiB.
    static constexpr std::size_t kMaxRecordBytes = 256 * 1024;

    explicit ScoreCheck(ScoreCheckSettings settings) : settings_(std::move(settings)) {}

    // "" when the score of the ranking board ("stage_normalN") may be stored, else why not.
    // `record` is the registration's record, or null when it carries none.
    std::string check(const std::string& rankingName, std::int64_t score,
                      const std::string* record) const;

    const ScoreCheckSettings& settings() const { return settings_; }

private:
    ScoreCheckSettings settings_;
};
