/*
 * Reads the prize table through the base class: load passes it the file and cache names, and
 * getDatas parses the cached rows on every call, returning an empty list when readRows fails.
 */
#include "data/ScratchDataManager.h"

void ScratchDataManager::load(Callback onSuccess, Callback onFailure) {
    _load("data", FileName, CacheName, std::move(onSuccess), std::move(onFailure));
}

std::vector<ScratchData> ScratchDataManager::getDatas(int type) {
    std::vector<ScratchData> rows;
    rapidjson::Document document;
    if (!readRows(CacheName, document)) return rows;
    using namespace MasterDataField;
    for (const auto& row : document["data"].GetArray()) {
        // A row has to pass hasInt before its type_id is compared, so one without it is skipped.
        if (!hasInt(row, "type_id") || getInt(row, "type_id") != type) continue;
        ScratchData prize;
        prize.type_id = type;
        prize.item_id = getInt(row, "item_id");
        prize.item_key = getString(row, "item_key");
        prize.rate = getFloat(row, "rate");
        prize.count = getInt(row, "count");
        prize.ga_name = getString(row, "ga_name");
        rows.push_back(std::move(prize));
    }
    return rows;
}
