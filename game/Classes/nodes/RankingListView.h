// The friends' ranking of one stage, shown in the stage and clear dialogs: the player's own row
// at once, then the backend's ranking of the player and the saved friends when it arrives.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/core/RefPtr.h"
#include "engine/ui/ScrollView.h"
#include "online/FBUser.h"
#include "online/ZenoRecords.h"

// Rows come from the layout "nodes/RankingCellNode": "contents" (children "rank", "name",
// "score", "icon" with its "dummy_icon" frame) and "contents_spacer" above and below the rows.
class RankingListView : public engine::ListView {
public:
    static constexpr const char* LayoutFile = "nodes/RankingCellNode";

    static RankingListView* create(engine::Size size, int stageNo);
    bool init(engine::Size size, int stageNo);

    // Replaces the rows; then scrolls (on the next frame, over 1 s) to the player's row.
    void drawScoreRanking(const std::vector<Zeno::ZenoScore>& scores);

    void onEnter() override;
    void onExit() override;

    int getRankingId() const { return rankingId_; }
    // The list index the view scrolls to: the player's row (one past the top spacer), 1 when the
    // rows have no player's row.
    static long ownRowIndex(const std::vector<Zeno::ZenoScore>& scores);

private:
    engine::Node* createCell(const Zeno::ZenoScore& score);
    engine::Node* createTemplateCopy(const std::string& name);
    void scrollToItemIndex(long index, float seconds);
    void removeRankingListeners();

    std::map<std::string, FBUser> friends_;
    int stageNo_ = 0;
    int rankingId_ = -1;
    engine::RefPtr<engine::Node> contents_;
    engine::RefPtr<engine::Node> contentsSpacer_;
    engine::ListenerId successListener_ = 0;
    engine::ListenerId failureListener_ = 0;
};
