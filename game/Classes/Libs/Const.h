#pragma once

#include <string>

// Constants shared across the game. Addresses come from the deployment settings, so a build can
// be pointed at another server without a rebuild.
class Const {
public:
    static constexpr const char* FontNameNumberNormal = "fonts/CNUM298.ttf";
    static constexpr const char* FontNameNumberBold = "fonts/LuckiestGuy.ttf";
    // A bold face with Kana, Hangul and Han as well as Latin letters.
    static constexpr const char* FontNameWideBold = "fonts/mgenplus-1c-bold.ttf";

    // Score multiplier step per chain: a ball scores its base value times 1 + (combo - 1) x rate.
    static constexpr float ScoreComoboRate = 1.0f;
    // Coins per newly earned star.
    static constexpr int EarnCoinFromStar = 30;

    // What a continue gives back and what it costs.
    static constexpr int ContinueAddStep = 5;
    static constexpr int ContinueAddTime = 15;
    static constexpr int ContinueAddBakudan = 5;
    static constexpr int ContinuePrice = 500;
    static constexpr int ContinueScratchPrice = 450;
    // A full set of lives bought with coins.
    static constexpr int HeartPrice = 500;

    // Pictures "images/user_icons/%d.png" for stand-in friends.
    static constexpr int DummyUserIconCount = 9;

    // The app's store page.
    static std::string ReviewUrl();
    // The terms of use on the maker's web host: "rule/" for Japanese, "rule/en.php" otherwise.
    static std::string getRuleUrl(bool japanese);
    // The help page on the content server for a language code ("en" when the code is empty).
    static std::string getHelpUrl(const std::string& languageCode);
};
