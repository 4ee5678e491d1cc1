// The table of store products (purchase_item.json).
#pragma once

#include <string>
#include <vector>

#include "data/BaseLoadDataManager.h"
#include "engine/core/Singleton.h"

struct PurchaseItemData {
    int id = -1;  // row id; -1: not found
    std::string product_id;
    std::string title;
    int only_once = 0;  // 1: can be bought once only
    std::string node_name;
    std::string image;
    int count_item_set = 0;
    std::string ga_name;
    int ga_value = 0;  // price in yen
    std::string fa_name;
};

class PurchaseItemDataManager : public Singleton<PurchaseItemDataManager>,
                                public BaseLoadDataManager {
public:
    static inline const std::string FileName = "purchase_item.json";
    static inline const std::string CacheName = "pi";

    void load(Callback onSuccess, Callback onFailure) override;

    // Every product in table order, but for one-time products the player has already bought.
    std::vector<PurchaseItemData> getDatas();
    // The first of getDatas() with that store product id; the id -1 record when there is none.
    PurchaseItemData getDataFromProductId(std::string productId);

private:
    friend class Singleton<PurchaseItemDataManager>;
    PurchaseItemDataManager() = default;
};
