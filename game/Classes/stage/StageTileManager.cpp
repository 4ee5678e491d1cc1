/*
 * Turns a stage number into a file path and leaves all reading, checking and decoding to
 * StageReader, keeping nothing between calls. The loaders share one shape: choose where the fault
 * goes, decode, log the fault if one was set, then return the result even when the file was
 * refused. getJson stands apart, since it passes the caller's pointer straight on and logs
 * nothing.
 */
#include "stage/StageTileManager.h"

#include "engine/io/Log.h"
#include "stage/StageDataManager.h"
#include "stage/StageReader.h"

namespace {

// Every loader logs a refusal, and hands the fault on when the caller asked for it.
StageFault* faultOut(StageFault* fault, StageFault& local) {
    // With a null `fault` the reader still gets a place to write, so the refusal can be logged.
    // Both calls in a loader must pass the same pair, or the report would look at another object
    // than the one filled.
    return fault ? fault : &local;
}

void report(const StageFault& fault) {
    if (fault) engine::Log::error("stage refused: %s", fault.message().c_str());
}

}  // namespace

std::string StageTileManager::getFileName(int stageNo) {
    return StageDataManager::getFileName(stageNo);
}

std::string StageTileManager::getFileFullPath(int stageNo) {
    return StageDataManager::getFileFullPath(stageNo);
}

rapidjson::Document StageTileManager::getJson(int stageNo, StageFault* fault) {
    return StageReader::getJson(getFileFullPath(stageNo), fault);
}

StageTileData StageTileManager::getTileData(int stageNo, StageFault* fault) {
    StageFault local;
    StageTileData data = StageReader::getTileData(getFileFullPath(stageNo), faultOut(fault, local));
    // Must follow the reader's call, which is what fills the fault.
    report(*faultOut(fault, local));
    return data;
}

StageTileBackGrid StageTileManager::loadStageTileBackData(int stageNo, StageFault* fault) {
    StageFault local;
    StageTileBackGrid grid =
        StageReader::loadStageTileBackData(getFileFullPath(stageNo), faultOut(fault, local));
    report(*faultOut(fault, local));
    return grid;
}

StageTileFrontGrid StageTileManager::loadStageTileFrontData(int stageNo, StageFault* fault) {
    StageFault local;
    StageTileFrontGrid grid =
        StageReader::loadStageTileFrontData(getFileFullPath(stageNo), faultOut(fault, local));
    report(*faultOut(fault, local));
    return grid;
}

StageBallGrid StageTileManager::loadStageBallType(int stageNo, StageFault* fault) {
    StageFault local;
    StageBallGrid grid =
        StageReader::loadStageBallType(getFileFullPath(stageNo), faultOut(fault, local));
    report(*faultOut(fault, local));
    return grid;
}

StageFrameGrid StageTileManager::loadStageFrameData(int stageNo, StageFault* fault) {
    StageFault local;
    StageFrameGrid grid =
        StageReader::loadStageFrameData(getFileFullPath(stageNo), faultOut(fault, local));
    report(*faultOut(fault, local));
    return grid;
}

int StageTileManager::loadStageJellyCount(int stageNo, StageFault* fault) {
    StageFault local;
    const int count =
        StageReader::loadStageJellyCount(getFileFullPath(stageNo), faultOut(fault, local));
    report(*faultOut(fault, local));
    return count;
}
