// The plain settings store: typed values that survive a restart, damaged files set aside.

#include <gtest/gtest.h>

#include "IoTestSupport.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "engine/io/UserSettings.h"

using engine::FileUtils;
using engine::UserSettings;

namespace {

class UserSettingsTest : public ::testing::Test {
protected:
    iotest::ScratchDirectory scratch;
    // Built from scratch, which therefore has to be declared before it.
    std::string path = scratch / "settings.plist";
};

// Writes through one instance, lets it close, and reads through another, so each value must come
// from the file and not from memory.
TEST_F(UserSettingsTest, ValuesSurviveAFreshInstance) {
    {
        UserSettings settings(path);
        EXPECT_EQ(settings.getInt("missing", 5), 5);
        EXPECT_FALSE(FileUtils::shared().exists(path)) << "reading creates no file";
        settings.setBool("bgm", false);
        settings.setBool("se", true);
        settings.setInt("count", -42);
        settings.setFloat("volume", 0.1f);
        settings.setDouble("last_update_stage_1", 1513752000.0);
        settings.setDouble("fraction", 0.3);
        settings.setString("language", "日本語");
        settings.setString("empty", "");
        ASSERT_TRUE(settings.flush());
    }
    UserSettings reread(path);
    EXPECT_FALSE(reread.getBool("bgm", true));
    EXPECT_TRUE(reread.getBool("se", false));
    EXPECT_EQ(reread.getInt("count", 0), -42);
    // Compared exactly, not nearly: the text in the file must carry enough digits to give back the
    // same float. The same holds for 0.3 below.
    EXPECT_EQ(reread.getFloat("volume", 0), 0.1f);
    EXPECT_EQ(reread.getDouble("last_update_stage_1", 0), 1513752000.0);
    // The value is below the int limit of 2147483647, so the cast keeps it whole.
    EXPECT_EQ(static_cast<int>(reread.getDouble("last_update_stage_1", 0)), 1513752000);
    EXPECT_EQ(reread.getDouble("fraction", 0), 0.3);
    EXPECT_EQ(reread.getString("language", "?"), "日本語");
    EXPECT_TRUE(reread.has("empty"));
    EXPECT_EQ(reread.getString("empty", "fallback"), "") << "a stored empty text is a value";
    EXPECT_EQ(reread.getString("missing", "fallback"), "fallback");
}

TEST_F(UserSettingsTest, UnflushedValuesAreWrittenWhenTheStoreCloses) {
    {
        UserSettings settings(path);
        // There is no flush here. The value reaches the file when the instance is destroyed at the
        // end of the block.
        settings.setInt("level", 3);
    }
    UserSettings reread(path);
    EXPECT_EQ(reread.getInt("level", 0), 3);
    reread.remove("level");
    ASSERT_TRUE(reread.flush());
    // A separate instance reads the file, which shows that the removal was written and not just
    // remembered by the open store.
    EXPECT_FALSE(UserSettings(path).has("level"));
}

// The getter decides the type of the result, not the setter: the integer 7 reads as 7.0f or "7",
// the text "30" as 30, and true as 1.
TEST_F(UserSettingsTest, GettersConvertValuesStoredAsAnotherType) {
    UserSettings settings(path);
    settings.setInt("number", 7);
    settings.setString("text number", "30");
    settings.setBool("flag", true);
    EXPECT_EQ(settings.getFloat("number", 0), 7.0f);
    EXPECT_EQ(settings.getString("number", ""), "7");
    EXPECT_EQ(settings.getInt("text number", 0), 30);
    EXPECT_EQ(settings.getInt("flag", 0), 1);
    settings.setInt("number", 8);
    EXPECT_EQ(settings.getInt("number", 0), 8) << "a set replaces the value";
}

// Two kinds of damage are tried: text that is no property list, and a well-formed list whose root
// is an array where the store needs a map.
TEST_F(UserSettingsTest, ADamagedFileIsSetAsideAndLogged) {
    auto& files = FileUtils::shared();
    for (const char* damage : {"not a property list",
                               "<?xml version=\"1.0\"?><plist "
                               "version=\"1.0\"><array/></plist>"}) {
        SCOPED_TRACE(damage);
        // Clears the copy of the previous round. Otherwise the second round would find the name
        // taken and use a numbered one.
        files.removeFile(path + ".damaged");
        ASSERT_TRUE(files.writeText(path, damage));
        engine::LogCapture log;
        UserSettings settings(path);
        // A damaged file does not stop the store: it behaves as if empty and returns the fallback.
        EXPECT_EQ(settings.getInt("anything", 9), 9);
        EXPECT_EQ(files.readText(path + ".damaged"), damage) << "the damaged data is kept";
        EXPECT_FALSE(files.exists(path));
        EXPECT_TRUE(log.contains("damaged"));
        // The store stays usable after the damage, and its next flush writes a good file at the
        // original path.
        settings.setInt("fresh", 1);
        ASSERT_TRUE(settings.flush());
        EXPECT_EQ(UserSettings(path).getInt("fresh", 0), 1);
    }
    // A second damage does not overwrite the first one set aside.
    ASSERT_TRUE(files.writeText(path, "second damage"));
    // The loop has left a ".damaged" file behind, so this one goes to ".damaged-2" and both
    // remain.
    UserSettings(path).getInt("x", 0);
    EXPECT_EQ(files.readText(path + ".damaged-2"), "second damage");
    EXPECT_TRUE(files.exists(path + ".damaged"));
}

TEST_F(UserSettingsTest, AFailedFlushKeepsTheValuesForTheNextFlush) {
    // The directory "later" does not exist yet, which makes the first flush fail.
    std::string inMissingDirectory = scratch / "later/settings.plist";
    UserSettings settings(inMissingDirectory);
    settings.setString("key", "value");
    engine::LogCapture log;
    EXPECT_FALSE(settings.flush());
    ASSERT_TRUE(FileUtils::shared().createDirectory(scratch / "later"));
    // Nothing is set again in between, so this succeeds with the right content only if the failed
    // flush kept its values pending.
    EXPECT_TRUE(settings.flush());
    EXPECT_EQ(UserSettings(inMissingDirectory).getString("key"), "value");
}

TEST_F(UserSettingsTest, TheSharedStoreFollowsTheWritableDirectory) {
    auto& files = FileUtils::shared();
    // Given without a trailing slash. The expected path below contains "one/", so the slash is
    // added on the way.
    files.setWritablePath(scratch / "one");
    // The reference is used again after the switch to the second directory, so the first store
    // must stay alive until then.
    UserSettings& first = UserSettings::shared();
    EXPECT_EQ(first.path(), scratch / "one/" + UserSettings::kFileName);
    first.setInt("sound", 1);

    files.setWritablePath(scratch / "two");
    UserSettings& second = UserSettings::shared();
    EXPECT_EQ(second.path(), scratch / "two/" + UserSettings::kFileName);
    EXPECT_FALSE(second.has("sound"));
    // Switching flushed the store of the first directory.
    EXPECT_EQ(UserSettings(first.path()).getInt("sound", 0), 1);
    // While the directory stays the same, shared() keeps returning the same object.
    EXPECT_EQ(&UserSettings::shared(), &second);
}

}  // namespace
