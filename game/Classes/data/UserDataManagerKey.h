// Key names of the player profile in the encrypted document, and the names of its notifications.
#pragma once

#include <string>

// Prizes of the scratch lottery that UserDataManager::addPresent grants.
namespace kPresentItem {
enum Type {
    Coin = 1,
    None2 = 2,
    None3 = 3,
    None4 = 4,
    FreeHeart = 5,
    Item1 = 6,
    Item2 = 7,
    Item3 = 8,
    Item5 = 9,
    Item6 = 10,
    Item7 = 11,
    Item8 = 12,
};
}  // namespace kPresentItem

class UserDataManagerKey {
public:
    static inline const std::string Heart = "user _heart";  // the space is part of the name
    static inline const std::string LastUseHeartTime = "last_use_heart_time";
    static inline const std::string LastMapScratchTime = "last_map_scratch_time";
    static inline const std::string LastSaveNeighborhoodsTime = "last_save_neighborhoods_time";
    static inline const std::string LastGivenLoginBonusTime = "last_given_login_bonus_time";
    static inline const std::string LastUseFreeContinueTime = "last_use_free_continue_time";
    static inline const std::string StartFreeHeartTime = "start_free_heart_time";
    static inline const std::string FreeHeartSecond = "free_heart_second";
    static inline const std::string LaunchOrder = "launch_order";
    static inline const std::string UseCoinForAnalytics = "use_coin_ana";
    static inline const std::string NeedUseHeartAtLaunch = "need_use_heart_at_launch";
    // The one stage series in use.
    static inline const std::string ProgressStageName = "stage_normal";

    // "%s_progress"
    static std::string getProgress(const std::string& name);
    // "%s_best_score_%d"
    static std::string getBestScore(const std::string& name, int stageNo);
    // "stage_star_%d"
    static std::string getStageStar(int stageNo);
    // "has_item_%d" with the kItem::Type value
    static std::string getHasItem(int type);
};

class UserDataManagerCountKey {
public:
    static inline const std::string Play = "play_count";
    static inline const std::string Clear = "clear_count";
    static inline const std::string GameOver = "gameover_count";
    static inline const std::string ContinuingGameOver = "continuing_count_gameover";
    static inline const std::string Launch = "launch_count";
    static inline const std::string UseItem = "use_item_count";
    static inline const std::string ViewMovie = "view_movie_count";

    // "use_item_%d_count" with the kItem::Type value
    static std::string UseItemType(int type);
};

class UserDataManagerAlreadyKey {
public:
    static inline const std::string FirstLaunch = "first_launch";
    static inline const std::string GivenFirstLoginBonus = "already_given_first_login_bonus";
    static inline const std::string AgreeRule = "already_agree_rule";
    static inline const std::string InviteFacebookLogin = "already_invite_facebook_login";
    static inline const std::string ConfirmBirthday = "already_confirm_birthday";
    static inline const std::string ShowPromotePushModal = "already_show_promote_push_modal";
    static inline const std::string ShowOsPushModal = "already_show_os_push_modal";
    static inline const std::string Review = "already_review";

    // "already_buy_item_%d" with the store product's row id
    static std::string getBuyItem(int id);
};

// Custom events of the engine's event dispatcher.
class UserDataManagerNotificationKey {
public:
    static inline const std::string DidChangeHasHeart = "did_change_has_heart";
    // Carries an engine::Value holding the text: "MAX" or "%02d:%02d".
    static inline const std::string DidChangeHeartTime = "did_change_heart_time";
    static inline const std::string DidChangeCoin = "did_change_coin";
    static inline const std::string DidStartFreeHeartTime = "did_start_free_heart_time";
    static inline const std::string DidEndFreeHeartTime = "did_end_free_heart_time";

    // "did_change_item_count_%d" with the kItem::Type value
    static std::string DidChengeItemCount(int type);
};
