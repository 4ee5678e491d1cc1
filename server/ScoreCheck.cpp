#include "ScoreCheck.h"

#include <filesystem>
#include <mutex>

#include "board/PlayReplay.h"
#include "model/PlayRecord.h"

namespace {

// The board's headless play runs on the process's one director and play counts: one replay at
// a time.
std::mutex replayMutex;

constexpr const char* kRankingPrefix = "stage_normal";
// The window's dialogs and banners only add frames to a play, but never a day of them.
constexpr std::uint64_t kMostFrames = 24ull * 3600 * 60;

int stageOfRanking(const std::string& name) {
    const std::string prefix = kRankingPrefix;
    if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size() ||
        name.size() > prefix.size() + 6)
        return 0;
    int stage = 0;
    for (std::size_t index = prefix.size(); index < name.size(); ++index) {
        if (name[index] < '0' || name[index] > '9') return 0;
        stage = stage * 10 + (name[index] - '0');
    }
    return stage;
}

}  // namespace

std::string ScoreCheck::check(const std::string& rankingName, std::int64_t score,
                              const std::string* record) const {
    if (!record) return settings_.requireRecord ? "the play's record is required" : "";
    if (settings_.stageFiles.empty()) {
        return settings_.requireRecord ? "this server has no stage files to replay records on" : "";
    }
    if (record->size() > kMaxRecordBytes) return "the record is too long";
    PlayRecord play;
    std::string error;
    if (!PlayRecord::fromJson(*record, &play, &error)) return "not a play record: " + error;
    const int stage = stageOfRanking(rankingName);
    if (stage < 1) return "the ranking board is of no stage";
    if (play.stage != stage)
        return "the record is of stage " + std::to_string(play.stage) + ", the board of " +
               std::to_string(stage);
    if (!play.end.known || play.end.result != "cleared") return "the record is of no cleared play";
    if (play.end.score != score)
        return "the record's score is " + std::to_string(play.end.score) + ", not " +
               std::to_string(score);
    if (play.end.frames > kMostFrames) return "the record's play time is not believable";
    // Nor does an input come after the play's end: the replay never runs past that much time.
    if (!play.inputs.empty() && play.inputs.back().frame > play.end.frames)
        return "an input comes after the play's end";
    const std::string stagePath =
        (std::filesystem::path(settings_.stageFiles) / ("stage_" + std::to_string(stage) + ".json"))
            .string();
    if (!std::filesystem::is_regular_file(stagePath)) return "the stage is not on this server";
    PlayRecord::End end;
    {
        std::lock_guard lock(replayMutex);
        if (!PlayReplay::run(play, stagePath, &end, &error))
            return "the record does not replay: " + error;
    }
    const std::string mismatch = PlayReplay::compare(play.end, end);
    if (!mismatch.empty()) return "the record does not replay to its end: " + mismatch;
    // A play in the window takes at least the frames of its replay: the dialogs and banners
    // only add to them.
    if (play.end.frames < end.frames)
        return "the play took " + std::to_string(play.end.frames) + " frames, less than the " +
               std::to_string(end.frames) + " its moves need";
    return "";
}
