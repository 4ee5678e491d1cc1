/*
 * Loads one stage record by record into a StageDecoding and turns such a decoding, or a bare
 * StageData, into JSON text. Both loading routes run the same sequence: the rules first, then
 * back, front, balls, frames and the jelly count, stopping at the first fault. The writing half
 * shares a single rapidjson Writer, passed by reference through the helpers, so the order of calls
 * is the order of the output. Loading and writing don't depend on each other: write takes the
 * records as they are and checks nothing.
 */
#include "stage/StageJson.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "stage/StageDataManager.h"
#include "stage/StageReader.h"
#include "stage/StageTileManager.h"

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Must be called while an object is open in the writer, since rapidjson expects a key there and
// then exactly one value.
void field(Writer& writer, const char* name, int value) {
    writer.Key(name);
    writer.Int(value);
}

// Opens and closes its own object, so the same code serves as the value of the "stage" key and as
// a whole document.
void writeStage(Writer& writer, const StageData& stage) {
    writer.StartObject();
    field(writer, "stageNo", stage.stageNo);
    field(writer, "width", stage.width);
    field(writer, "height", stage.height);
    field(writer, "ballTypeCount", stage.ballTypeCount);
    field(writer, "bakudanCount", stage.bakudanCount);
    field(writer, "spanAddBakudan", stage.spanAddBakudan);
    field(writer, "spanAddWallChoco", stage.spanAddWallChoco);
    writer.Key("scores");
    writer.StartArray();
    for (int score : stage.scores) writer.Int(score);
    writer.EndArray();
    writer.Key("conditions");
    writer.StartArray();
    for (const ClearCondition& condition : stage.conditions) {
        writer.StartObject();
        field(writer, "type", condition.type);
        field(writer, "value", condition.value);
        writer.EndObject();
    }
    writer.EndArray();
    field(writer, "stepLimit", stage.stepLimit);
    field(writer, "timeLimit", stage.timeLimit);
    field(writer, "dropConditionCount", stage.dropConditionCount);
    writer.EndObject();
}

// Writes a key and a list of lists, so an object must be open. writeCell has to emit exactly one
// complete JSON value per cell: a grid {{1, 2}, {3, 4}} comes out as [[1,2],[3,4]], and a grid
// with no rows as [].
template <class Cell, class WriteCell>
void writeGrid(Writer& writer, const char* name, const std::vector<std::vector<Cell>>& grid,
               WriteCell writeCell) {
    writer.Key(name);
    writer.StartArray();
    for (const auto& row : grid) {
        writer.StartArray();
        for (const Cell& cell : row) writeCell(cell);
        writer.EndArray();
    }
    writer.EndArray();
}

}  // namespace

bool StageJson::decode(const std::string& path, int stageNo, StageDecoding& out,
                       StageFault* fault) {
    // Clears whatever an earlier call left in `out`, so a refused file can't show old grids beside
    // new rules.
    out = {};
    out.stage = StageReader::readStageData(path, stageNo);
    if (!out.stage.isValid()) {
        if (fault) *fault = out.stage.fault;
        return false;
    }
    // Each loader runs just while `problem` is still unset, so the fault handed back is the first
    // one met. The grids loaded before it stay in `out`.
    StageFault problem;
    out.back = StageReader::loadStageTileBackData(path, &problem);
    if (!problem) out.front = StageReader::loadStageTileFrontData(path, &problem);
    if (!problem) out.balls = StageReader::loadStageBallType(path, &problem);
    if (!problem) out.frames = StageReader::loadStageFrameData(path, &problem);
    if (!problem) out.jellyCount = StageReader::loadStageJellyCount(path, &problem);
    // Assigned on success too, which wipes a fault the caller's variable held before.
    if (fault) *fault = problem;
    return !problem;
}

// Keeps the same order and the same stop at the first fault as decode; a record added to one has
// to be added to the other.
bool StageJson::decodeInstalled(int stageNo, StageDecoding& out, StageFault* fault) {
    out = {};
    out.stage = StageDataManager::readStageData(stageNo);
    if (!out.stage.isValid()) {
        if (fault) *fault = out.stage.fault;
        return false;
    }
    StageFault problem;
    out.back = StageTileManager::loadStageTileBackData(stageNo, &problem);
    if (!problem) out.front = StageTileManager::loadStageTileFrontData(stageNo, &problem);
    if (!problem) out.balls = StageTileManager::loadStageBallType(stageNo, &problem);
    if (!problem) out.frames = StageTileManager::loadStageFrameData(stageNo, &problem);
    if (!problem) out.jellyCount = StageTileManager::loadStageJellyCount(stageNo, &problem);
    if (fault) *fault = problem;
    return !problem;
}

std::string StageJson::write(const StageDecoding& decoding) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.StartObject();
    writer.Key("stage");
    writeStage(writer, decoding.stage);
    writeGrid(writer, "back", decoding.back, [&](const StageTileBack& back) {
        writer.StartObject();
        field(writer, "bg", back.bg);
        field(writer, "gimmickBack", back.gimmickBack);
        field(writer, "fallType", back.fallType);
        field(writer, "warpId", back.warpId);
        field(writer, "warpEnterRow", back.warpEnterRow);
        field(writer, "warpEnterLine", back.warpEnterLine);
        field(writer, "warpExitRow", back.warpExitRow);
        field(writer, "warpExitLine", back.warpExitLine);
        writer.EndObject();
    });
    writeGrid(writer, "front", decoding.front,
              [&](const StageTileFront& front) { writer.Int(front.gimmickFront); });
    writeGrid(writer, "balls", decoding.balls, [&](int code) { writer.Int(code); });
    writeGrid(writer, "frames", decoding.frames, [&](const StageFrame& frame) {
        writer.StartObject();
        field(writer, "yoko", frame.yoko);
        field(writer, "tate", frame.tate);
        writer.Key("corners");
        writer.StartArray();
        for (int corner : frame.corners) writer.Int(corner);
        writer.EndArray();
        writer.EndObject();
    });
    field(writer, "jellyCount", decoding.jellyCount);
    writer.EndObject();
    // The returned string is a copy, made before the buffer goes out of scope.
    return buffer.GetString();
}

std::string StageJson::write(const StageData& stage) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writeStage(writer, stage);
    return buffer.GetString();
}
