#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "Utils/UtilLocalize.h"
#include "engine/io/FileUtils.h"
#include "engine/render/BuildAssets.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh writable directory (so no language is stored yet) and the fixture tables.
class UtilLocalizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        writable_ = fs::path(BONBON_BINARY_DIR) / "test-localize" / std::to_string(getpid()) /
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(writable_);
        fs::create_directories(writable_);
        engine::FileUtils::shared().setWritablePath(writable_.string());
        engine::FileUtils::shared().setSearchPaths({std::string(BONBON_FIXTURES) + "/localize"});
        UtilLocalize::setLangage(UtilLocalize::English);
    }
    fs::path writable_;
};

TEST_F(UtilLocalizeTest, LanguageIsUnsetUntilChosenAndDecidesCodeFontAndImages) {
    fs::remove(writable_ / "pmud");
    EXPECT_EQ(UtilLocalize::getLanguage(), UtilLocalize::None);
    EXPECT_EQ(UtilLocalize::getFontName(), "fonts/mgenplus-1c-bold.ttf");
    EXPECT_EQ(UtilLocalize::getImagePath("btn_start.png"), "image/btn_start.png");

    struct Case {
        int language;
        const char* code;
        const char* font;
        const char* image;
    } cases[] = {
        {UtilLocalize::English, "", "fonts/mgenplus-1c-bold.ttf", "image/a.png"},
        {UtilLocalize::Japanese, "jp", "fonts/mgenplus-1c-bold.ttf", "image_jp/a.png"},
        {UtilLocalize::Korean, "kr", "", "image_kr/a.png"},
        {UtilLocalize::TraditionalChinese, "zh-tw", "", "image_zh-tw/a.png"},
        {UtilLocalize::SimplifiedChinese, "zh-cn", "", "image_zh-cn/a.png"},
        {9, "", "fonts/mgenplus-1c-bold.ttf", "image/a.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        UtilLocalize::setLangage(c.language);
        EXPECT_EQ(UtilLocalize::getLanguage(), c.language);  // kept in the player document
        EXPECT_EQ(UtilLocalize::convertLaunageCode(c.language), c.code);
        EXPECT_EQ(UtilLocalize::getFontName(), c.font);
        EXPECT_EQ(UtilLocalize::getImagePath("a.png"), c.image);
    }
    EXPECT_TRUE(fs::exists(writable_ / "pmud"));
}

TEST_F(UtilLocalizeTest, StringFileEntriesFollowTheFormatRules) {
    struct Case {
        const char* key;
        const char* text;
    } cases[] = {
        {"hello", "Hello"},
        {"multi", "a\nb\ntwo breaks"},  // backslash-n in the file: line breaks
        {"lonely", "lonely"},           // no "=": not an entry, the key comes back
        {"dup", "first"},               // a key defined twice keeps its first text
        {"eq", "x"},                    // a further "=" cuts the text
        {"single", "quoted"},           // single quotes are trimmed too
        {"spaced key", "padded text"},  // spaces and tabs around the parts go
        {"empty", ""},                  // an empty text is still a text
        {"clear_condition_score", "Score %d!"},
        {"no_such_key", "no_such_key"},
    };
    for (const Case& c : cases) EXPECT_EQ(UtilLocalize::getString(c.key), c.text) << c.key;
}

TEST_F(UtilLocalizeTest, ChangingTheLanguageReadsTheOtherFileOnTheNextLookup) {
    EXPECT_EQ(UtilLocalize::getString("hello"), "Hello");
    UtilLocalize::setLangage(UtilLocalize::Korean);
    EXPECT_EQ(UtilLocalize::getFontName(), "");
    EXPECT_EQ(UtilLocalize::getString("hello"), "안녕하세요");
    EXPECT_EQ(UtilLocalize::getString("multi"), "multi");  // not in the Korean table

    // No Japanese file: every key comes back, and the file is looked for again on each lookup.
    UtilLocalize::setLangage(UtilLocalize::Japanese);
    EXPECT_EQ(UtilLocalize::getString("hello"), "hello");
    const fs::path late = writable_ / "late";
    fs::create_directories(late);
    std::ofstream(late / "Localizable_jp.strings") << "\"hello\" = \"こんにちは\";\n";
    engine::FileUtils::shared().addSearchPath(late.string());
    EXPECT_EQ(UtilLocalize::getString("hello"), "こんにちは");

    // An empty file counts as missing.
    std::ofstream(late / "Localizable_zh-cn.strings") << "";
    UtilLocalize::setLangage(UtilLocalize::SimplifiedChinese);
    EXPECT_EQ(UtilLocalize::getString("hello"), "hello");
}

TEST(UtilLocalizeSplitTest, KeepsNonEmptyPiecesTrimmed) {
    EXPECT_EQ(UtilLocalize::split(";;a; \"b\" ;c", ';'), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(UtilLocalize::split(" ' x ' ", ';'), (std::vector<std::string>{"x"}));
    EXPECT_EQ(UtilLocalize::split("a;  ;b", ';'), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(UtilLocalize::split("", ';').empty());
    EXPECT_EQ(UtilLocalize::trim("--x-y--", "-"), "x-y");
    EXPECT_EQ(UtilLocalize::trim("----", "-"), "");
}

// The game's own tables: every language defines every key of the English table, each text is
// well formed, and the keys the screens ask for are there.
TEST(LocalizableTablesTest, EveryLanguageHoldsEveryKey) {
    const fs::path folder = fs::path(BONBON_SOURCE_DIR) / "content/strings";
    auto read = [&](int language) {
        std::ifstream in(folder / UtilLocalize::getStringFileName(language));
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return UtilLocalize::parseStrings(text);
    };
    const auto english = read(UtilLocalize::English);
    const char* required[] = {
        "network_error_with_retry",
        "clear_condition_score",
        "confirm_retire",
        "confirm_movie_scratch",
        "confirm_skip_stage",
        "version_up",
        "version_up_force",
        "before_purchase_text",
        "thanks_facebook_login",
        "invite_facebook_login",
        "dummy_username",
        "dummy_friendname",
        "empty_heart",
        "next_recovery_heart",
        "free",
        "paid",
        "rule",
        "no_more_step",
        "no_more_time",
        "will_exploded_bakudan",
        "push_text_0",
        "push_text_1",
        "push_title_heart_max",
        "push_text_heart_max",
        "push_title_map_scratch",
        "push_text_map_scratch",
        "tutorial_modal_text_1",
        "tutorial_modal_text_20",
    };
    for (const char* key : required) EXPECT_TRUE(english.count(key)) << key;
    for (int language = UtilLocalize::Japanese; language <= UtilLocalize::SimplifiedChinese;
         ++language) {
        const auto table = read(language);
        SCOPED_TRACE(UtilLocalize::getStringFileName(language));
        for (const auto& [key, text] : english) {
            ASSERT_TRUE(table.count(key)) << key;
            EXPECT_FALSE(table.at(key).empty()) << key;
            // Format placeholders must match, or a formatted text would read garbage.
            auto placeholders = [](const std::string& s) {
                std::multiset<std::string> found;
                for (std::size_t at = s.find('%'); at != std::string::npos && at + 1 < s.size();
                     at = s.find('%', at + 2)) {
                    found.insert(s.substr(at, 2));
                }
                return found;
            };
            EXPECT_EQ(placeholders(table.at(key)), placeholders(text)) << key;
        }
        EXPECT_EQ(table.size(), english.size());
    }
}

// The build's asset folder carries the tables under "localizable", where the game looks.
TEST(LocalizableTablesTest, BuildAssetsServeTheTables) {
    EXPECT_TRUE(fs::exists(engine::buildAssetsPath() + "localizable/Localizable_kr.strings"));
}

}  // namespace
