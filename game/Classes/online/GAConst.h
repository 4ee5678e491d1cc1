// The Google Analytics vocabulary: screen names, event categories, actions, labels, custom
// dimensions and their values, exactly as the reports carry them.
#pragma once

#include <string>

// Screen names, partly Japanese and partly Latin: the shop screen is "Shop", while the event
// category for the shop is "ショップ". Use the constant of the matching class, not a similar text from
// another.
class GAScreen {
public:
    static inline const std::string Top = "トップ";
    static inline const std::string Menu = "メニュー";
    static inline const std::string Setting = "設定";
    static inline const std::string Shop = "Shop";
    static inline const std::string ResultClear = "クリアリザルト";
    static inline const std::string ResultRetry = "リトライリザルト";
    static inline const std::string Continue = "コンティニュー";
    static inline const std::string InviteFacebook = "facebook許諾";
    static inline const std::string Rule = "利用規約同意";
    static inline const std::string FirstLaunch = "初回DL画面";
    static inline const std::string ScratchLoginBonus = "ログインボーナススクラッチ";
    static inline const std::string ScratchMap = "マップスクラッチ";
    // The text speaks of the scratch card on the result screen, although the constant is named
    // after continuing. The action and the label of the same name carry the same text.
    static inline const std::string ScratchContinue = "リザルトスクラッチ";

    // "ステージ<n>"
    static std::string Stage(int stageNo);
    // "マップLv<k(m-1)+1>〜<mk>": the stage range of map m with k stages a map.
    static std::string Map(int mapNo, int stagesPerMap);
};

// The top level of an event, above action and label. The texts for Birthday and UseCoin are
// repeated as actions, so such an event can carry the same words on both levels.
class GAEventCategory {
public:
    static inline const std::string UseItem = "アイテム消費";
    static inline const std::string PlayCount = "プレイ回数";
    static inline const std::string Scratch = "スクラッチ";
    static inline const std::string Shop = "ショップ";
    static inline const std::string Birthday = "年齢確認";
    static inline const std::string UseCoin = "コイン消費";
    static inline const std::string Facebook = "facebook連携";
    static inline const std::string Review = "レビュー依頼";
    static inline const std::string Movie = "動画";
    static inline const std::string FirstLaunch = "初回起動";
};

// What happened within a category. Yes and No are Japanese here, unlike the "Yes" and "No" of
// GACDValue, so the two pairs are not interchangeable.
class GAEventAction {
public:
    static inline const std::string Clear = "クリア";
    static inline const std::string GameOver = "失敗";
    static inline const std::string EarnFromScratch = "スクラッチ獲得";
    static inline const std::string Birthday = "年齢確認";
    static inline const std::string UseCoin = "コイン消費";
    static inline const std::string On = "on";
    static inline const std::string Off = "off";
    static inline const std::string Yes = "はい";
    static inline const std::string No = "いいえ";
    static inline const std::string ScratchMap = "マップスクラッチ";
    static inline const std::string ScratchContinue = "リザルトスクラッチ";
    static inline const std::string ReachStage = "到達ステージ";
    // The number of lives used up.
    static inline const std::string UseHeart = "消費ライフ数";
};

// The most detailed level of an event. Stage gives the same text as GAScreen::Stage, so a stage
// reads alike in screen and event reports.
class GAEventLabel {
public:
    // A dash, for events that have no label to give.
    static inline const std::string None = "-";
    static inline const std::string Purchase = "購入";
    static inline const std::string Continue = "コンティニュー";
    static inline const std::string ScratchContinue = "リザルトスクラッチ";
    static inline const std::string Heart = "ハート";

    // "ステージ<n>"
    static std::string Stage(int stageNo);
    // "<userId>&<birthday>"
    static std::string UserId_Birthday(const std::string& userId, const std::string& birthday);
};

// The custom-dimension slots.
namespace GACDIndex {
// The numbers are the slots themselves, and Google Analytics counts custom dimensions from 1. They
// are written out so that a new entry cannot shift the others; reusing or renumbering one would
// mix two meanings in one slot. The enum is unscoped, so a value converts to int by itself.
enum Type {
    Facebook = 1,
    ReachStage = 2,
    LaunchCount = 3,
    UseItem = 4,
    Scratch = 5,
    UseCoin = 6,
    StarAvarage = 7,
    Movie = 8,
};
}  // namespace GACDIndex

// Texts to put into the slots above. Stage places the number after the word, as in "ステージ12",
// whereas FAPropertyValue::Stage gives "12ステージ"; the count, coin and average forms are the same in
// both classes.
class GACDValue {
public:
    static inline const std::string On = "on";
    static inline const std::string Off = "off";
    static inline const std::string Yes = "Yes";
    static inline const std::string No = "No";

    // "ステージ<n>"
    static std::string Stage(int stageNo);
    // "<n>回"
    static std::string Count(int count);
    // "<n>コイン"
    static std::string Coin(int coins);
    // "%.2f"
    static std::string StarAvarage(float average);
};
