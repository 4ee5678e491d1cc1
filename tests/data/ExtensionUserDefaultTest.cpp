// The encrypted player document: text forms, member order, deletion and damaged files.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "DataTestSupport.h"
#include "data/Base64.h"
#include "data/ExtensionUserDefault.h"
#include "engine/core/Clock.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"

namespace {

// Runs the key-value store against a real file, whose text is Base64 around XXTEA around one JSON
// object with string members. A test sets values by key and then looks at the deciphered document,
// the raw file text or the typed getters. To see how the store treats damaged or foreign content,
// tests put it into the file directly, past the setters. The store object is shared by the tests,
// so the new directory made for each one is what gives it a clean start; this relies on the store
// following the writable path when it changes.
class ExtensionUserDefaultTest : public ::testing::Test {
protected:
    ExtensionUserDefault& store = *ExtensionUserDefault::getInstance();
    datatest::WritableDirectory directory;

    // The marker makes an unreadable document show up as a plain mismatch in EXPECT_EQ.
    std::string plain() { return store.readPlainText().value_or("<none>"); }
    std::string fileText() { return engine::FileUtils::shared().readText(store.getFilePath()); }
    // ASSERT_TRUE leaves only this helper, which must return void for it; after a failed write the
    // calling test still goes on.
    void writeFile(const std::string& text) {
        ASSERT_TRUE(engine::FileUtils::shared().writeText(store.getFilePath(), text));
    }
    // A cipher text whose length word is out of range for its data.
    std::string badLengthWord() {
        // With D = 8 the accepted lengths are 5 to 8. Base64 and cipher key are both right here,
        // so the length word alone causes the refusal.
        std::uint32_t words[3] = {0x7b227b22u, 0x7d7d7d7du, 3u};  // D = 8, L = 3 < D - 3
        Xxtea::encipherWords(words, 3, ExtensionUserDefault::cipherKey());
        return Base64::encode(std::string(reinterpret_cast<const char*>(words), sizeof words));
    }
};

TEST_F(ExtensionUserDefaultTest, FreshInstallReadsDefaultsAndFirstSetCreatesOneMember) {
    EXPECT_EQ(store.getIntegerForKey("user _heart", 5), 5);
    // Reading a default must not create the file.
    EXPECT_FALSE(engine::FileUtils::shared().exists(store.getFilePath()));
    EXPECT_TRUE(store.setIntegerForKey("user _heart", 7));
    EXPECT_EQ(plain(), R"({"user _heart":"7"})");
    // The file is one line of Base64 and nothing else.
    const std::string text = fileText();
    EXPECT_EQ(
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
        std::string::npos);
    EXPECT_EQ(store.decrypteData(text), R"({"user _heart":"7"})");
}

TEST_F(ExtensionUserDefaultTest, TypedValuesUseTheirTextForms) {
    store.setIntegerForKey("i", -42);
    store.setBoolForKey("t", true);
    store.setBoolForKey("f", false);
    store.setFloatForKey("x", 0.5f);
    store.setDoubleForKey("time", 1513752000.0);
    EXPECT_EQ(plain(), R"({"i":"-42","t":"1","f":"0","x":"0.500000","time":"1513752000.000000"})");
    EXPECT_EQ(store.getIntegerForKey("i", 0), -42);
    EXPECT_TRUE(store.getBoolForKey("t", false));
    EXPECT_FALSE(store.getBoolForKey("f", true));
    // 0.5 and 1513752000 are exact in binary and survive six decimals, so exact comparison is
    // sound.
    EXPECT_EQ(store.getFloatForKey("x", 0), 0.5f);
    EXPECT_EQ(store.getDoubleForKey("time", 0), 1513752000.0);
}

TEST_F(ExtensionUserDefaultTest, StoredTextsReadBackAsTheirTypes) {
    struct Case {
        const char* text;
        int integer;   // read with default 99
        bool boolean;  // read with default true
        double real;
    };
    // Numbers are read from the front of the text as far as they go: "12abc" gives 12, and "1e3"
    // gives 1 as an integer but 1000 as a double. A stored text without a number gives 0, not the
    // default. As a boolean, "false" counts as true, while "" and "0" count as false.
    const Case cases[] = {
        {"", 0, false, 0},       {"yes", 0, true, 0},    {"0", 0, false, 0},
        {"12abc", 12, true, 12}, {"  -3", -3, true, -3}, {"2.75", 2, true, 2.75},
        {"false", 0, true, 0},   {"1e3", 1, true, 1000},
    };
    for (const Case& c : cases) {
        store.setStringForKey("k", c.text);
        EXPECT_EQ(store.getIntegerForKey("k", 99), c.integer) << '"' << c.text << '"';
        EXPECT_EQ(store.getBoolForKey("k", true), c.boolean) << '"' << c.text << '"';
        EXPECT_EQ(store.getDoubleForKey("k", -1), c.real) << '"' << c.text << '"';
    }
    // Defaults pass through their text form, so a float default comes back rounded to six places.
    EXPECT_EQ(store.getFloatForKey("missing", 0.1234567f), 0.123457f);
    // The static to_bool differs from the getter on the empty text: it gives true, where
    // getBoolForKey gave false above.
    EXPECT_FALSE(ExtensionUserDefault::to_bool("0"));
    EXPECT_TRUE(ExtensionUserDefault::to_bool(""));
}

TEST_F(ExtensionUserDefaultTest, MembersKeepInsertionOrderAndDeleteMovesTheLastMember) {
    store.setStringForKey("first", "1");
    store.setStringForKey("second", "2");
    store.setStringForKey("third", "3");
    store.setStringForKey("first", "one");  // an existing key keeps its place
    EXPECT_EQ(plain(), R"({"first":"one","second":"2","third":"3"})");
    // The last member fills the gap, so "third" moves to the front and "second" stays where it
    // was. Code that depends on member order must allow for this after a delete.
    EXPECT_TRUE(store.deleteValueForKey("first"));
    EXPECT_EQ(plain(), R"({"third":"3","second":"2"})");
    store.setStringForKey("fourth", "4");
    EXPECT_EQ(plain(), R"({"third":"3","second":"2","fourth":"4"})");
    EXPECT_FALSE(store.deleteValueForKey("nobody"));
    EXPECT_EQ(store.getStringForKey("first", "gone"), "gone");
}

TEST_F(ExtensionUserDefaultTest, KeysAndValuesMayHoldAnyBytes) {
    // The explicit lengths matter: built from the bare literal, both strings would end before
    // their zero byte.
    const std::string key("caf\xc3\xa9 \"q\"\\\n\0end", 16);
    const std::string value("\x01\x7f\xff\0z", 5);
    store.setStringForKey(key, value);
    store.setStringForKey("plain", "x");
    EXPECT_EQ(store.getStringForKey(key, ""), value);
    // The same key cut off before its zero byte is a different key, so lookups must compare the
    // full length.
    EXPECT_EQ(store.getStringForKey("caf\xc3\xa9 \"q\"\\\n", "short key"), "short key");
}

TEST_F(ExtensionUserDefaultTest, UndecipherableFileReadsAsMissingAndIsKeptAsideBeforeAFreshWrite) {
    engine::Clock::fix(1513752000.0);
    // Three ways to fail: text that is no Base64, a length word out of range, and five bytes,
    // which do not make whole cipher words.
    for (const std::string& damaged :
         {std::string("not base64!"), badLengthWord(), Base64::encode("short")}) {
        writeFile(damaged);
        EXPECT_EQ(store.getStringForKey("k", "default"), "default");
        EXPECT_FALSE(store.deleteValueForKey("k"));
        EXPECT_EQ(fileText(), damaged);  // reads and deletes leave it alone

        // Capture starts after the reads and the delete, so the message looked for must come from
        // the set.
        engine::LogCapture log;
        EXPECT_TRUE(store.setStringForKey("k", "v"));
        EXPECT_EQ(plain(), R"({"k":"v"})");
        EXPECT_TRUE(log.contains("kept as"));

        // The damaged text is still there, under a name that says when it was put aside.
        std::string kept;
        for (const std::string& name : engine::FileUtils::shared().listDirectory(directory.path()))
            if (name.rfind("pmud.damaged-", 0) == 0) kept = name;
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(engine::FileUtils::shared().readText(directory.file(kept)), damaged);
        // The next round runs at the same fixed clock time and searches by prefix, so this copy
        // must be gone for it to find its own.
        engine::FileUtils::shared().removeFile(directory.file(kept));
    }
    engine::Clock::release();
}

TEST_F(ExtensionUserDefaultTest, DocumentThatIsNoJsonObjectIsNeverWritten) {
    for (const char* text : {"[\"a\"]", "{\"a\":", "\"text\"", "{} {}"}) {
        // These texts are encrypted with the right key and decipher well; only the JSON is unfit.
        // Unlike an undecipherable file, such a document is not put aside and replaced: set and
        // delete both refuse, and the file keeps its exact text.
        const std::string file = store.encrypteData(text);
        writeFile(file);
        EXPECT_EQ(store.getStringForKey("a", "default"), "default") << text;
        EXPECT_FALSE(store.setStringForKey("a", "b")) << text;
        EXPECT_FALSE(store.deleteValueForKey("a")) << text;
        EXPECT_EQ(fileText(), file) << text;
    }
}

TEST_F(ExtensionUserDefaultTest, NonStringMembersReadAsTheDefaultAndCanBeReplaced) {
    writeFile(store.encrypteData(R"({"n":5,"s":"x"})"));
    // The member n holds the number 5, not a string, so the getter returns the default 9. The set
    // then replaces it in place with the string "6".
    EXPECT_EQ(store.getIntegerForKey("n", 9), 9);
    EXPECT_TRUE(store.setIntegerForKey("n", 6));
    EXPECT_EQ(plain(), R"({"n":"6","s":"x"})");
}

TEST_F(ExtensionUserDefaultTest, TemporaryCopiesOfKilledWritersAreRemovedOnTheFirstWrite) {
    const pid_t dead = ::fork();
    // The child ends at once, and waiting for it clears its process entry, so its id belongs to a
    // process that is gone. _exit skips the exit handlers and stream flushing inherited from the
    // test program.
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    auto& files = engine::FileUtils::shared();
    const std::string stale = directory.file(".pmud.tmp-" + std::to_string(dead) + "-3");
    // The parent process is still running while the test does, so its id stands for a writer that
    // is alive.
    const std::string live = directory.file(".pmud.tmp-" + std::to_string(::getppid()) + "-0");
    const std::string other = directory.file(".figcon.tmp-" + std::to_string(dead) + "-0");
    for (const auto& path : {stale, live, other}) ASSERT_TRUE(files.writeText(path, "half"));
    store.setStringForKey("k", "v");
    EXPECT_FALSE(files.exists(stale));
    EXPECT_TRUE(files.exists(live));   // its writer may still finish
    EXPECT_TRUE(files.exists(other));  // not ours
}

TEST_F(ExtensionUserDefaultTest, AnotherCipherKeyCannotReadTheDocument) {
    store.setStringForKey("k", "v");
    const std::string text = fileText();
    // The nine-byte document takes three data words, so its length word must decipher to 9 to 12;
    // under the other key it does not. The failure comes back as an empty string, since
    // decrypteData has no separate error result.
    EXPECT_EQ(ExtensionUserDefault::decrypteData(text, Xxtea::makeKey("otherkey")), "");
    EXPECT_EQ(ExtensionUserDefault::decrypteData(text, ExtensionUserDefault::cipherKey()),
              R"({"k":"v"})");
}

}  // namespace
