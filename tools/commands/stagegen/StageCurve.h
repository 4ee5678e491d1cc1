#pragma once

// The picture of the balancing table: the clear rate wanted of each stage and the rates the two
// simulated players reached, across all areas, with the areas and boss stages marked.

#include <string>
#include <vector>

struct StageCurveRow {
    int stageNo = 0;
    double target = 0.0;  // below 0: the stage is in no plan
    double lookAheadRate = 0.0;
    double autoRate = 0.0;
    double itemRate = -1.0;  // the look-ahead player with items; below 0: not measured
};

class StageCurve {
public:
    // A PNG; false when it cannot be written.
    static bool write(const std::vector<StageCurveRow>& rows,
                      const std::vector<std::string>& areaNames, const std::string& path);
};
