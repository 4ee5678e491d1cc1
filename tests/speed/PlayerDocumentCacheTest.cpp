// The player document is answered from its parsed form while the file is unchanged; a file that
// anyone else replaced or removed is read again, and a set never loses what they wrote.
#include <gtest/gtest.h>

#include <string>

#include "../data/DataTestSupport.h"
#include "data/ExtensionUserDefault.h"
#include "engine/io/FileUtils.h"

namespace {

class PlayerDocumentCacheTest : public ::testing::Test {
protected:
    ExtensionUserDefault& store = *ExtensionUserDefault::getInstance();
    datatest::WritableDirectory directory;

    // Another writer (the save tool, a second process): the file replaced as a whole.
    void writeFromOutside(const std::string& plain) {
        ASSERT_TRUE(engine::FileUtils::shared().writeText(
            store.getFilePath(),
            ExtensionUserDefault::encrypteData(plain, ExtensionUserDefault::cipherKey())));
    }
};

TEST_F(PlayerDocumentCacheTest, AFileReplacedFromOutsideIsReadAgain) {
    ASSERT_TRUE(store.setStringForKey("stage_star_1", "1"));
    ASSERT_TRUE(store.setStringForKey("coins", "100"));
    EXPECT_EQ(store.getStringForKey("stage_star_1"), "1");

    // The same size as before, so only the file's identity and time tell it apart.
    writeFromOutside(R"({"stage_star_1":"3","coins":"900"})");
    EXPECT_EQ(store.getStringForKey("stage_star_1"), "3");
    EXPECT_EQ(store.getStringForKey("coins"), "900");

    // A set after an outside write keeps the outside values it does not change.
    writeFromOutside(R"({"stage_star_1":"2","coins":"500","heart":"4"})");
    ASSERT_TRUE(store.setStringForKey("coins", "501"));
    EXPECT_EQ(store.readPlainText().value_or(""),
              R"({"stage_star_1":"2","coins":"501","heart":"4"})");

    engine::FileUtils::shared().removeFile(store.getFilePath());
    EXPECT_EQ(store.getStringForKey("coins", "none"), "none");
    ASSERT_TRUE(store.setStringForKey("heart", "5"));
    EXPECT_EQ(store.readPlainText().value_or(""), R"({"heart":"5"})");
}

TEST_F(PlayerDocumentCacheTest, ManySetsKeepTheDocumentWhole) {
    // Enough changed text (some 90 kB) that the held document is rebuilt from the written file
    // on the way.
    const std::string padding(200, 'x');
    for (int i = 0; i < 420; ++i) {
        ASSERT_TRUE(
            store.setStringForKey("key_" + std::to_string(i % 7), padding + std::to_string(i)));
    }
    ASSERT_TRUE(store.deleteValueForKey("key_0"));
    for (int key = 1; key < 7; ++key) {
        const int last = 419 - ((419 - key) % 7);
        EXPECT_EQ(store.getStringForKey("key_" + std::to_string(key)),
                  padding + std::to_string(last));
    }
    EXPECT_EQ(store.getStringForKey("key_0", "gone"), "gone");
    // What the store answers is what the file holds.
    const auto all = store.getAllStrings();
    EXPECT_EQ(all.size(), 6u);
    const std::string plain = store.readPlainText().value_or("");
    for (const auto& [key, value] : all) {
        EXPECT_NE(plain.find("\"" + key + "\":\"" + value + "\""), std::string::npos) << key;
    }
}

}  // namespace
