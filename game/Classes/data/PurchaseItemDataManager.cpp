/*
 * Turns the product table into the list the player can still buy, built anew on each call so that
 * it follows the purchases recorded in the user data. The lookup by store product id searches that
 * same filtered list, so a one-time product stops being found there once it is marked as bought.
 */
#include "data/PurchaseItemDataManager.h"

#include "data/UserDataManager.h"

void PurchaseItemDataManager::load(Callback onSuccess, Callback onFailure) {
    _load("data", FileName, CacheName, std::move(onSuccess), std::move(onFailure));
}

std::vector<PurchaseItemData> PurchaseItemDataManager::getDatas() {
    std::vector<PurchaseItemData> products;
    rapidjson::Document document;
    if (!readRows(CacheName, document)) return products;
    using namespace MasterDataField;
    for (const auto& row : document["data"].GetArray()) {
        PurchaseItemData product;
        // A row without an id is still listed, but carries the -1 that also stands for not found.
        product.id = getInt(row, "id", -1);
        product.product_id = getString(row, "product_id");
        product.title = getString(row, "title");
        product.only_once = getInt(row, "only_once");
        product.node_name = getString(row, "node_name");
        product.image = getString(row, "image");
        product.count_item_set = getInt(row, "count_item_set");
        product.ga_name = getString(row, "ga_name");
        product.ga_value = getInt(row, "ga_value");
        product.fa_name = getString(row, "fa_name");
        // The purchase mark is looked up by row id, not by store product id, so renumbering a row
        // in the table detaches it from purchases already recorded.
        if (product.only_once == 1 && UserDataManager::getInstance()->already(
                                          UserDataManagerAlreadyKey::getBuyItem(product.id)))
            continue;
        products.push_back(std::move(product));
    }
    return products;
}

PurchaseItemData PurchaseItemDataManager::getDataFromProductId(std::string productId) {
    for (auto& product : getDatas())
        if (product.product_id == productId) return product;
    return {};
}
