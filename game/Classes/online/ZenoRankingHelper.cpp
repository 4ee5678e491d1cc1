#include "online/ZenoRankingHelper.h"

#include <string>

#include "data/UserDataManagerKey.h"
#include "online/ZenoManager.h"

int ZenoRankingHelper::getRankingId(int stageNo) {
    // The whole name is compared, so stage 5 never takes the board of stage 50.
    const std::string name = UserDataManagerKey::ProgressStageName + std::to_string(stageNo);
    for (const auto& ranking : Zeno::ZenoManager::getInstance()->getRankingList())
        if (ranking.name == name) return ranking.id;
    return -1;
}
