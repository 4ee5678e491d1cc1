// The prize table of the scratch lottery (scratch.json).
#pragma once

#include <string>
#include <vector>

#include "data/BaseLoadDataManager.h"
#include "engine/core/Singleton.h"

struct ScratchData {
    int type_id = 0;  // the card kind (kScratch::Type) the row belongs to
    int item_id = 0;  // the prize, a kPresentItem::Type
    std::string item_key;
    float rate = 0.0f;  // weight in the draw
    int count = 0;
    std::string ga_name;

    // The prize's display text: the localised "item_<item_key>", with the count filled in for
    // coins and the unlimited-lives length for "heart_one_hour".
    std::string getName() const;
};

class ScratchDataManager : public Singleton<ScratchDataManager>, public BaseLoadDataManager {
public:
    static inline const std::string FileName = "scratch.json";
    static inline const std::string CacheName = "sc";

    void load(Callback onSuccess, Callback onFailure) override;

    // The rows of that card kind, in table order.
    std::vector<ScratchData> getDatas(int type);

private:
    friend class Singleton<ScratchDataManager>;
    ScratchDataManager() = default;
};
