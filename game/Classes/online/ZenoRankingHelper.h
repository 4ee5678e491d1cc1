// Which backend ranking board belongs to a stage.
#pragma once

class ZenoRankingHelper {
public:
    // The id of the board named "stage_normal<stageNo>" in the cached board list; -1 when none.
    static int getRankingId(int stageNo);
};
