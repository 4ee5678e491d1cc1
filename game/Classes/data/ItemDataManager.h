// The table of items for sale (item.json).
#pragma once

#include <string>
#include <vector>

#include "data/BaseLoadDataManager.h"
#include "engine/core/Singleton.h"

struct ItemData {
    struct Offer {
        int count = 0;  // items
        int price = 0;  // coins
    };

    int id = -1;                // the kItem::Type value; -1: not found
    std::string key;            // stem of the localisation keys of the name and description
    std::vector<Offer> offers;  // up to three, in table order
    std::string ga_name;
    std::string fa_name;
};

class ItemDataManager : public Singleton<ItemDataManager>, public BaseLoadDataManager {
public:
    static inline const std::string FileName = "item.json";
    static inline const std::string CacheName = "it";

    void load(Callback onSuccess, Callback onFailure) override;

    // The first row whose "id" is the type; the id -1 record when there is none.
    ItemData getData(int type);

private:
    friend class Singleton<ItemDataManager>;
    ItemDataManager() = default;
};
