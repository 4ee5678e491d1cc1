#pragma once

// The stage file format: checking a parsed stage file once at the boundary, then decoding its
// rules and tile layers. StageDataManager and StageTileManager are thin wrappers over the
// file-level functions here (which read and parse the file on every call); the tool, the lint,
// the tests and the fuzzer use the same functions.
//
// A stage file is refused, with a fault naming the file, when it is missing or unreadable, is
// not JSON or not a JSON object, lacks a positive integer "width" or "height", lacks one of the
// seven layers ("bg", "gim_back", "gim_front", "gim_ball", "gim_fall", "frame_line_tate",
// "frame_line_yoko"), has a layer of one of those names whose "data" is not exactly
// height x width 32-bit integers, has a property or tileset value of the wrong type, has a
// "score" condition but no score threshold, or has no clear condition at all. Once check() has
// passed, no decoder can fail or read outside the document.

#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "stage/StageData.h"
#include "stage/StageFault.h"
#include "stage/StageTileData.h"

class StageReader {
public:
    // --- Document level: pure, no files. ---

    // Parses the text; on failure the fault says why ("not JSON: ... at offset n").
    static StageFault parse(std::string_view text, const std::string& file,
                            rapidjson::Document& document);
    // What makes a stage file unfit to be played: the first fault found, or every fault.
    static StageFault check(const rapidjson::Value& document, const std::string& file);
    static std::vector<StageFault> checkAll(const rapidjson::Value& document,
                                            const std::string& file);

    // The decoders below expect a document that passed check().
    static StageTileData getTileData(const rapidjson::Value& document);
    // `jellyCount` is asked for only when a "jelly" condition is read.
    static StageData readStageData(const rapidjson::Value& document, int stageNo,
                                   const std::function<int()>& jellyCount);
    static StageTileBackGrid loadStageTileBackData(const rapidjson::Value& document);
    static StageTileFrontGrid loadStageTileFrontData(const rapidjson::Value& document);
    static StageBallGrid loadStageBallType(const rapidjson::Value& document);
    static StageFrameGrid loadStageFrameData(const rapidjson::Value& document,
                                             const StageTileBackGrid& back);
    static int loadStageJellyCount(const rapidjson::Value& document);

    // --- File level: each call reads, parses and checks the file again. ---

    // Reads and parses (but does not check) the file; a null document on failure.
    static rapidjson::Document getJson(const std::string& path, StageFault* fault = nullptr);
    // Reads, parses and checks; false (with the fault) when the file is refused.
    static bool load(const std::string& path, rapidjson::Document& document, StageFault* fault);

    static StageTileData getTileData(const std::string& path, StageFault* fault = nullptr);
    static StageData readStageData(const std::string& path, int stageNo);
    static StageTileBackGrid loadStageTileBackData(const std::string& path,
                                                   StageFault* fault = nullptr);
    static StageTileFrontGrid loadStageTileFrontData(const std::string& path,
                                                     StageFault* fault = nullptr);
    static StageBallGrid loadStageBallType(const std::string& path, StageFault* fault = nullptr);
    static StageFrameGrid loadStageFrameData(const std::string& path, StageFault* fault = nullptr);
    static int loadStageJellyCount(const std::string& path, StageFault* fault = nullptr);

    // The leading decimal integer of a property string, as atoi reads it ("30" and " 30x" give
    // 30, "x" gives 0), clamped to the int range instead of overflowing.
    static int parseLeadingInt(std::string_view text);

    // The stage's properties as one object: the plain object of the file, or the object built
    // in `scratch` from the list form the Tiled editor saves ([{"name", "type", "value"}]).
    // Null when there are none, or (with `fault` set) when they are neither form.
    static const rapidjson::Value* propertyObject(const rapidjson::Value& document,
                                                  rapidjson::Document& scratch,
                                                  std::string* fault = nullptr);
};
