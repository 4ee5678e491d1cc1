#pragma once

// One line that says what a stage file holds, for the balancing table: its shape, its goal and
// its gimmicks, counted from the layers and rules of the file itself (so a stage a designer
// replaced is described as it now is, and a stage in no plan is described at all):
//   "12 holes, 3 warps | jelly+ball_1:20 | jelly:14 lock:4 choco:4 chocospan:5"

#include <rapidjson/document.h>

#include <string>

std::string describeStage(const rapidjson::Value& document, int stageNo);
