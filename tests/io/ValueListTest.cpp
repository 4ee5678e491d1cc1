// engine::Value and value-list (property list) files.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "IoTestSupport.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "engine/io/ValueList.h"

using engine::FileUtils;
using engine::Value;
using engine::ValueMap;
using engine::ValueVector;

namespace {

TEST(ValueTest, ScalarsConvertTheWayGameCodeAsksForThem) {
    // One value with the result expected from each of the four conversions when no fallback is
    // given.
    struct Case {
        Value value;
        bool asBool;
        int asInt;
        double asDouble;
        std::string asString;
    };
    // Reals lose their fraction towards zero, so -2.5 gives -2. Text gives its leading number, so
    // "12abc" is 12 and "yes" is 0, yet "yes" is still true. Integers beyond the int range stop at
    // its limit: 1 << 40 gives the largest int but keeps its full value as a double and as text.
    const Case cases[] = {
        {Value(), false, 0, 0, ""},
        {Value(true), true, 1, 1, "true"},
        {Value(false), false, 0, 0, "false"},
        {Value(42), true, 42, 42, "42"},
        {Value(-7), true, -7, -7, "-7"},
        {Value(2.5), true, 2, 2.5, "2.5"},
        {Value(-2.5), true, -2, -2.5, "-2.5"},
        {Value(3.0), true, 3, 3, "3.0"},
        {Value("30"), true, 30, 30, "30"},
        {Value("12abc"), true, 12, 12, "12abc"},
        {Value("yes"), true, 0, 0, "yes"},
        {Value("0"), false, 0, 0, "0"},
        {Value(""), false, 0, 0, ""},
        {Value(std::int64_t{1} << 40), true, std::numeric_limits<int>::max(), 1099511627776.0,
         "1099511627776"},
        {Value(1e300), true, std::numeric_limits<int>::max(), 1e300, "1e+300"},
    };
    for (const auto& testCase : cases) {
        // Names the failing case by its value, as the table has no other labels.
        SCOPED_TRACE(testCase.value.describe());
        EXPECT_EQ(testCase.value.asBool(), testCase.asBool);
        EXPECT_EQ(testCase.value.asInt(), testCase.asInt);
        EXPECT_DOUBLE_EQ(testCase.value.asDouble(), testCase.asDouble);
        EXPECT_EQ(testCase.value.asString(), testCase.asString);
    }
    // Fallbacks apply where there is nothing to convert.
    EXPECT_EQ(Value().asInt(5), 5);
    // A container has no scalar reading, so it takes the fallback just as a null value does.
    EXPECT_EQ(Value(ValueVector{1}).asInt(5), 5);
    EXPECT_TRUE(Value(ValueMap{}).asBool(true));
    EXPECT_EQ(Value(0).asInt(5), 0) << "a stored zero is no missing value";
    // Integers and reals stay distinct values.
    EXPECT_NE(Value(1), Value(1.0));
    // A float is stored as a real, and a std::uint8_t as an integer rather than as a character or
    // a bool.
    EXPECT_TRUE(Value(1.0f).isReal());
    EXPECT_TRUE(Value(std::uint8_t{1}).isInteger());
}

TEST(ValueTest, ContainersAreBuiltAndReadWithoutCeremony) {
    Value root;
    // The value starts as null and turns into a map at the first use of a key. In the same way
    // push() turns a null entry into a vector.
    root["name"] = "bonbon";
    root["scores"].push(100);
    root["scores"].push(250);
    // Each missing level is created along the way, which only the non-const operator does.
    root["nested"]["deeper"]["flag"] = true;
    EXPECT_TRUE(root.isMap());
    EXPECT_EQ(root["scores"].size(), 2u);
    EXPECT_EQ(root["scores"].at(1).asInt(), 250);
    // The list has two entries. An index past the end gives null instead of failing.
    EXPECT_TRUE(root["scores"].at(9).isNull());
    EXPECT_TRUE(root["nested"]["deeper"]["flag"].asBool());

    // The const reference selects the lookup that only reads. A missing key gives null, and so
    // does a key asked of a text, so lookups can be chained without checks.
    const Value& view = root;
    EXPECT_TRUE(view["missing"].isNull());
    EXPECT_FALSE(view.contains("missing")) << "a const lookup inserts nothing";
    EXPECT_TRUE(view["name"]["not a map"].isNull());
    EXPECT_TRUE(view["name"].asVector().empty());
    // The keys come out sorted and not in the order of insertion: "nested" stands before "scores",
    // though it was added after it.
    EXPECT_EQ(view.describe(),
              R"({"name":"bonbon","nested":{"deeper":{"flag":true}},"scores":[100,250]})");
}

// A map with the cases that are easy to lose in a file: integers wider than 32 bits, reals without
// a fraction, empty containers, text that looks like markup, and containers nested in each other.
Value richValue() {
    ValueMap map;
    map["int"] = 42;
    map["negative"] = -123456789;
    // 2 to the power of 53 needs more than 32 bits, so an int on the way would lose it.
    map["large"] = std::int64_t{1} << 53;
    map["real"] = 0.1;
    map["whole real"] = 2.0;
    map["float"] = 1.5f;
    map["true"] = true;
    map["false"] = false;
    map["empty string"] = "";
    map["unicode"] = "スイーツ ✓ 🍬 é";
    // The text holds a literal "&amp;". It must be escaped when written, or it would come back as
    // a bare "&".
    map["markup"] = "<key>&amp;</key> \"quoted\" 'single'";
    map["empty vector"] = ValueVector{};
    map["empty map"] = ValueMap{};
    map["キー"] = "unicode key";
    map["nested"] = ValueVector{ValueVector{1, 2.5, "three"},
                                ValueMap{{"inner", ValueVector{ValueMap{{"deep", -1}}}}}};
    return Value(map);
}

// Goes through text in memory first and then through files, comparing with the same original, so a
// failure shows which of the two ways broke a value.
TEST(ValueListTest, RoundTripsKeepTypesNestingAndText) {
    const Value original = richValue();
    auto text = engine::formatValueList(original);
    ASSERT_TRUE(text.has_value());
    auto parsed = engine::parseValueList(*text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, original) << parsed->describe();
    // Equality tells 2 from 2.0, so the file must mark a real as such even when it has no
    // fraction.
    EXPECT_TRUE((*parsed)["whole real"].isReal()) << "2.0 stays a real";
    EXPECT_TRUE((*parsed)["int"].isInteger());

    iotest::ScratchDirectory scratch;
    auto& files = FileUtils::shared();
    ASSERT_TRUE(files.writeValueList(scratch / "rich.plist", original));
    EXPECT_EQ(files.readValueList(scratch / "rich.plist"), original);
    EXPECT_EQ(Value(files.readValueMap(scratch / "rich.plist")), original);

    const Value history(ValueVector{5, -3, 120, -1});
    ASSERT_TRUE(files.writeValueList(scratch / "ph", history));
    EXPECT_EQ(files.readValueVector(scratch / "ph"), history.asVector());
    // Asking for the wrong kind of root gives an empty map and does not try to convert the list.
    EXPECT_TRUE(files.readValueMap(scratch / "ph").empty()) << "the root is of the other kind";
}

TEST(ValueListTest, ReadsPropertyListsWrittenByOtherTools) {
    const char* text = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>history</key>
    <array><integer>10</integer><integer>-20</integer></array>
    <key>rate</key><real>0.25</real>
    <key>on</key><true/>
    <key>blob</key><data>aGk=</data>
    <key>label</key><string>caf&#233;</string>
</dict>
</plist>)";
    auto parsed = engine::parseValueList(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ((*parsed)["history"], Value(ValueVector{10, -20}));
    EXPECT_EQ((*parsed)["rate"], Value(0.25));
    EXPECT_EQ((*parsed)["on"], Value(true));
    // Data elements are base64, and their decoded bytes arrive as an ordinary text value: "aGk="
    // becomes "hi".
    EXPECT_EQ((*parsed)["blob"], Value("hi"));
    EXPECT_EQ((*parsed)["label"].asString(), "café");
}

TEST(ValueListTest, DamagedOrUnwritableValuesAreRefusedWithoutLosingTheOldFile) {
    iotest::ScratchDirectory scratch;
    auto& files = FileUtils::shared();
    std::string path = scratch / "list.plist";
    ASSERT_TRUE(files.writeValueList(path, Value(ValueVector{1, 2})));

    engine::LogCapture log;
    // Four values that cannot be written: a root that is no container, a null in a list, a null
    // two maps deep, and text with a zero byte, which XML cannot hold. The nested ones show that
    // the whole tree is checked.
    for (const Value& unwritable : {Value(7), Value(ValueVector{1, Value()}),
                                    Value(ValueMap{{"a", ValueMap{{"b", Value()}}}}),
                                    Value(ValueVector{std::string("zero\0byte", 9)})}) {
        SCOPED_TRACE(unwritable.describe());
        EXPECT_FALSE(engine::formatValueList(unwritable).has_value());
        EXPECT_FALSE(files.writeValueList(path, unwritable));
    }
    // The list from the start is still there, so a refused write leaves the existing file as it
    // was.
    EXPECT_EQ(files.readValueVector(path), (ValueVector{1, 2}));

    // Nothing at all, text that is not XML, elements left open, and a key without its value.
    for (const char* damaged : {"", "not a plist", "<plist><array><integer>1</integer>",
                                "<?xml version=\"1.0\"?><plist><dict><key>a</key></plist>"}) {
        SCOPED_TRACE(damaged);
        EXPECT_FALSE(engine::parseValueList(damaged).has_value());
    }
    ASSERT_TRUE(files.writeText(path, "garbage"));
    // The refused writes above may have logged the path too, so the capture is emptied to make the
    // check count for the read alone.
    log.clear();
    EXPECT_FALSE(files.readValueList(path).has_value());
    EXPECT_TRUE(log.contains(path));
    // The typed reader has no way to report failure: a damaged file and a missing one both give an
    // empty list. Callers that must tell the difference need readValueList().
    EXPECT_TRUE(files.readValueVector(path).empty());
    EXPECT_TRUE(files.readValueVector(scratch / "missing").empty());
}

// The 5000 arrays are opened and closed correctly, so it is the depth that gets refused and not a
// broken document. A parser that calls itself for each level without a limit could run out of
// stack here.
TEST(ValueListTest, HostileNestingIsRefusedRatherThanCrashing) {
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<array>";
    for (int i = 0; i < 5000; ++i) deep += "</array>";
    std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\">" + deep + "</plist>";
    EXPECT_FALSE(engine::parseValueList(text).has_value());
}

}  // namespace
