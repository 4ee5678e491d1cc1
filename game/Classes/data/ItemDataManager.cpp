/*
 * Passes the item table to the shared loader and picks single rows out of it by type. getData
 * reads the rows afresh through the CacheName that load hands over and keeps no parsed copy, so
 * the two must go on using the same name.
 */
#include "data/ItemDataManager.h"

void ItemDataManager::load(Callback onSuccess, Callback onFailure) {
    _load("data", FileName, CacheName, std::move(onSuccess), std::move(onFailure));
}

ItemData ItemDataManager::getData(int type) {
    rapidjson::Document document;
    if (!readRows(CacheName, document)) return {};
    using namespace MasterDataField;
    for (const auto& row : document["data"].GetArray()) {
        if (!hasInt(row, "id") || getInt(row, "id") != type) continue;
        ItemData item;
        item.id = type;
        item.key = getString(row, "key");
        item.ga_name = getString(row, "ga_name");
        item.fa_name = getString(row, "fa_name");
        // The offers end at the first one that is incomplete or zero.
        for (int i = 0; i < 3; ++i) {
            const std::string count = "count_" + std::to_string(i);
            const std::string price = "price_" + std::to_string(i);
            if (!hasInt(row, count.c_str()) || !hasInt(row, price.c_str())) break;
            const ItemData::Offer offer{getInt(row, count.c_str()), getInt(row, price.c_str())};
            // Stopping here instead of skipping keeps an offer's index equal to its column number:
            // with count_0 = 1, price_0 = 100 and count_1 = 0, the result is one offer, even if
            // count_2 and price_2 are filled.
            if (offer.count == 0 || offer.price == 0) break;
            item.offers.push_back(offer);
        }
        return item;
    }
    return {};
}
