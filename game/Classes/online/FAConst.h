// The vocabulary of the Facebook analytics façade: user properties, their values, event names and
// event parameters, exactly as the reports carry them.
#pragma once

#include <string>

// Keys of the user properties. The texts are the identity of a property in the reports, so editing
// one starts a new property instead of renaming the old. Being inline, each constant is a single
// object however many sources include this header.
class FAPropertyName {
public:
    static inline const std::string Facebook = "facebook連携";
    static inline const std::string ReachStage = "最高到達ステージ";
    static inline const std::string LaunchCount = "起動回数";
    static inline const std::string UseItem = "アイテム利用";
    static inline const std::string Scratch = "スクラッチ";
    // The number of coins spent, whereas the Purchase text below speaks of having paid.
    static inline const std::string UseCoin = "コイン消費数";
    static inline const std::string StarCount = "星平均数";
    static inline const std::string Movie = "動画視聴経験";
    static inline const std::string Purchase = "課金経験";
    // The order of things after the app's launch.
    static inline const std::string TestTypeLaunchOrder = "アプリ起動後の順序";
    // The chance of winning on a scratch card.
    static inline const std::string TestTypeRateScratch = "スクラッチの当たる確率";
    // How long lives stay unlimited; the next two are the recovery times of a life and of a
    // scratch card.
    static inline const std::string SecondFreeHeart = "ライフ無制限時間";
    static inline const std::string SecondRecoveryHeart = "ライフ回復時間";
    static inline const std::string SecondScratch = "スクラッチ回復時間";
    // The creative used in the push permission test; the one below belongs to the review prompt
    // test.
    static inline const std::string TestTypeDesignPushAlert = "Pushの許諾テスト クリエイティブ";
    static inline const std::string TestTypeDesignReviewAlert = "Review促進テスト クリエイティブ";
};

// Values that go with the property names. Case matters when matching them: the on/off pair is
// lower case, the yes/no pair is capitalised.
class FAPropertyValue {
public:
    static inline const std::string On = "on";
    static inline const std::string Off = "off";
    static inline const std::string Yes = "Yes";
    static inline const std::string No = "No";

    // "%dステージ"
    static std::string Stage(int stageNo);
    // "%d回"
    static std::string Count(int count);
    // "%dコイン"
    static std::string Coin(int coins);
    // "%.2f"
    static std::string StarAvarage(float average);
};

// Names of whole events. ReachStage puts the number into the name itself, so stage 5 is reported
// as the separate event "reach_stage_5" and not as a parameter of a shared one.
class FAEventName {
public:
    static inline const std::string FirstLaunch = "newuser_activity";
    static inline const std::string UseItemStage = "item_use_stage";
    static inline const std::string PurchaseCoin = "purchase_coin";
    static inline const std::string UseItem = "item_use";
    static inline const std::string UseCoin = "coin_use";

    // "reach_stage_%d"
    static std::string ReachStage(int stageNo);
};

// Names of the parameters inside an event. "coin_use" and "item_use" also occur as event names, so
// take the constant from the class that fits the position.
class FAEventParamName {
public:
    static inline const std::string ViewMovie = "movie_view";
    static inline const std::string UseCoin = "coin_use";
    static inline const std::string UseItem = "item_use";
    static inline const std::string PlayStart = "play_start";
    static inline const std::string CountMiss = "miss_count";
    static inline const std::string Heart = "life";
    static inline const std::string Continue = "continue";
    static inline const std::string Scratch = "scratch";

    // "stage_%d"
    static std::string Stage(int stageNo);
};
