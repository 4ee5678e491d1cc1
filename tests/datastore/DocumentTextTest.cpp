// The document text a set changes in place stays what the Writer makes of the whole document, and
// the files the store writes are the files the plain encoder would write: today's readers and
// tools read them, and the store reads theirs.
#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../data/DataTestSupport.h"
#include "data/DocumentText.h"
#include "data/ExtensionUserDefault.h"
#include "engine/io/FileUtils.h"

namespace {

std::string writerText(const rapidjson::Value& document) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Values with every kind of byte the escapes treat apart, and plain ones of many lengths.
std::string someValue(std::mt19937& random) {
    static const std::vector<std::string> odd = {"",
                                                 "\"",
                                                 "\\",
                                                 "a/b",
                                                 "\b\f\n\r\t",
                                                 std::string("\0x\x01\x1f", 4),
                                                 "\x7f",
                                                 "caf\xc3\xa9",
                                                 "\xff\xfe",
                                                 "1513752000.000000",
                                                 "a very long value that no short string holds"};
    if (random() % 3 == 0) return odd[random() % odd.size()];
    return std::to_string(random() % 100000000);
}

TEST(DocumentTextTest, ChangesInPlaceGiveTheWritersTextOfTheWholeDocument) {
    std::mt19937 random(7);
    rapidjson::Document document;
    document.SetObject();
    auto& allocator = document.GetAllocator();
    DocumentText text;
    EXPECT_EQ(text.of(document), "{}");
    for (int step = 0; step < 3000; ++step) {
        const unsigned what = random() % 10;
        if (what < 6 && document.MemberCount() > 0) {
            const std::size_t index = random() % document.MemberCount();
            const std::string value = someValue(random);
            (document.MemberBegin() + index)
                ->value.SetString(value.data(), static_cast<rapidjson::SizeType>(value.size()),
                                  allocator);
            text.valueChanged(document, index);
        } else if (what < 9) {
            const std::string name = "key_" + someValue(random) + std::to_string(step);
            const std::string value = someValue(random);
            document.AddMember(
                rapidjson::Value(name.c_str(), allocator),
                rapidjson::Value(value.data(), static_cast<rapidjson::SizeType>(value.size()),
                                 allocator),
                allocator);
            text.memberAdded(document);
        } else if (document.MemberCount() > 0) {
            document.RemoveMember(document.MemberBegin() + random() % document.MemberCount());
            text.forget();
        }
        ASSERT_EQ(std::string(text.of(document)), writerText(document)) << "after step " << step;
    }
}

TEST(DocumentTextTest, ADocumentWithOtherThanStringsIsWrittenWholeByTheWriter) {
    // Written by another tool: numbers, an array, a nested object, escapes read from the file.
    rapidjson::Document document;
    document.Parse(R"({"a":1,"b":"x\/y\u00e9","c":[1,{"d":null}],"e":true,"f":2.5})");
    ASSERT_TRUE(document.IsObject());
    DocumentText text;
    EXPECT_EQ(std::string(text.of(document)), writerText(document));
    document["b"].SetString("new \"value\"", document.GetAllocator());
    text.valueChanged(document, 1);
    EXPECT_EQ(std::string(text.of(document)), writerText(document));
    document.AddMember("g", "7", document.GetAllocator());
    text.memberAdded(document);
    EXPECT_EQ(std::string(text.of(document)), writerText(document));
}

class DocumentFileTest : public ::testing::Test {
protected:
    ExtensionUserDefault& store = *ExtensionUserDefault::getInstance();
    datatest::WritableDirectory directory;

    std::string fileText() { return engine::FileUtils::shared().readText(store.getFilePath()); }

    // What the store wrote before its text was kept in place: the document as the plain encoder
    // writes it, from a model of the members in their stored order.
    static std::string plainEncoderFile(
        const std::vector<std::pair<std::string, std::string>>& members) {
        rapidjson::Document document;
        document.SetObject();
        for (const auto& [name, value] : members)
            document.AddMember(
                rapidjson::Value(name.c_str(), document.GetAllocator()),
                rapidjson::Value(value.data(), static_cast<rapidjson::SizeType>(value.size()),
                                 document.GetAllocator()),
                document.GetAllocator());
        return ExtensionUserDefault::encrypteData(writerText(document),
                                                  ExtensionUserDefault::cipherKey());
    }
};

TEST_F(DocumentFileTest, EverySetWritesTheFileThePlainEncoderWrites) {
    std::mt19937 random(1300);
    std::vector<std::pair<std::string, std::string>> model;
    for (int step = 0; step < 400; ++step) {
        const std::string value = someValue(random);
        if (model.empty() || random() % 4 == 0) {
            const std::string name = "stage_star_" + std::to_string(step);
            model.emplace_back(name, value);
            ASSERT_TRUE(store.setStringForKey(name, value));
        } else if (random() % 10 == 0) {
            const std::size_t index = random() % model.size();
            ASSERT_TRUE(store.deleteValueForKey(model[index].first));
            model[index] = model.back();
            model.pop_back();
        } else {
            auto& member = model[random() % model.size()];
            member.second = value;
            ASSERT_TRUE(store.setStringForKey(member.first, value));
        }
        const std::string written = fileText();
        ASSERT_EQ(written, plainEncoderFile(model)) << "after step " << step;
    }
    // And the plain decoder reads it back.
    EXPECT_FALSE(
        ExtensionUserDefault::decrypteData(fileText(), ExtensionUserDefault::cipherKey()).empty());
}

TEST_F(DocumentFileTest, AFileOfThePlainEncoderIsReadAndChangedInPlace) {
    // As an older build or the save tool left it, with values that are no strings.
    const std::string plain = R"({"heart":"3","name":"a \"quoted\" name","old":5,"list":[1,2]})";
    ASSERT_TRUE(engine::FileUtils::shared().writeText(
        store.getFilePath(),
        ExtensionUserDefault::encrypteData(plain, ExtensionUserDefault::cipherKey())));
    EXPECT_EQ(store.getStringForKey("name", ""), "a \"quoted\" name");
    ASSERT_TRUE(store.setStringForKey("heart", "4"));
    ASSERT_TRUE(store.setStringForKey("new", "x"));
    EXPECT_EQ(ExtensionUserDefault::decrypteData(fileText(), ExtensionUserDefault::cipherKey()),
              R"({"heart":"4","name":"a \"quoted\" name","old":5,"list":[1,2],"new":"x"})");
}

}  // namespace
