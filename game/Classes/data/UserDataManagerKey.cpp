/*
 * Builds the store keys and event names that contain a number or series name. Saved values are
 * found by these exact strings, so changing a format would leave existing entries unread.
 */
#include "data/UserDataManagerKey.h"

std::string UserDataManagerKey::getProgress(const std::string& name) {
    return name + "_progress";
}

// "stage_normal" and 7 give "stage_normal_best_score_7".
std::string UserDataManagerKey::getBestScore(const std::string& name, int stageNo) {
    return name + "_best_score_" + std::to_string(stageNo);
}

std::string UserDataManagerKey::getStageStar(int stageNo) {
    return "stage_star_" + std::to_string(stageNo);
}

std::string UserDataManagerKey::getHasItem(int type) {
    return "has_item_" + std::to_string(type);
}

// The number sits inside the name, which keeps it apart from the overall "use_item_count".
std::string UserDataManagerCountKey::UseItemType(int type) {
    return "use_item_" + std::to_string(type) + "_count";
}

std::string UserDataManagerAlreadyKey::getBuyItem(int id) {
    return "already_buy_item_" + std::to_string(id);
}

std::string UserDataManagerNotificationKey::DidChengeItemCount(int type) {
    return "did_change_item_count_" + std::to_string(type);
}
