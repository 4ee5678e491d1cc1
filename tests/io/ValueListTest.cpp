// engine::Value and value-list (property list) files.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "engine/io/ValueList.h"

using engine::FileUtils;
using engine::Value;
using engine::ValueMap;
using engine::ValueVector;

namespace {

// Each row of the table is one stored value with the answer expected from each of the four
// accessors, so a new conversion rule needs only a new row. The loop checks all four on every row,
// including accessors that do not match the stored type.
TEST(ValueTest, ScalarsConvertTheWayGameCodeAsksForThem) {
    struct Case {
        Value value;
        bool asBool;
        int asInt;
        double asDouble;
        std::string asString;
    };
    // Reals lose their fraction toward zero, so -2.5 gives -2, not -3. Text gives its leading
    // number: "12abc" is 12 and "yes" is 0, although "yes" still counts as true. An integer or
    // real too big for int is held at the largest int instead of wrapping: 1 << 40 is
    // 1099511627776, which asDouble and asString still report in full.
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
        // Names the row in a failure message, since the expectations below are the same lines for
        // every row.
        SCOPED_TRACE(testCase.value.describe());
        EXPECT_EQ(testCase.value.asBool(), testCase.asBool);
        EXPECT_EQ(testCase.value.asInt(), testCase.asInt);
        EXPECT_DOUBLE_EQ(testCase.value.asDouble(), testCase.asDouble);
        EXPECT_EQ(testCase.value.asString(), testCase.asString);
    }
    // Fallbacks apply where there is nothing to convert.
    EXPECT_EQ(Value().asInt(5), 5);
    // A list or a map has no scalar form, so even one that holds an element yields the fallback.
    EXPECT_EQ(Value(ValueVector{1}).asInt(5), 5);
    EXPECT_TRUE(Value(ValueMap{}).asBool(true));
    EXPECT_EQ(Value(0).asInt(5), 0) << "a stored zero is no missing value";
    // Integers and reals stay distinct values.
    EXPECT_NE(Value(1), Value(1.0));
    // The narrow C++ types must land in the real and integer kinds; a std::uint8_t in particular
    // must not be taken for a character or a bool.
    EXPECT_TRUE(Value(1.0f).isReal());
    EXPECT_TRUE(Value(std::uint8_t{1}).isInteger());
}

// A default Value is null and becomes whatever its first use asks for: a map when indexed by a
// key, a list when pushed to. That is how the nested path below comes into being in one statement.
TEST(ValueTest, ContainersAreBuiltAndReadWithoutCeremony) {
    Value root;
    root["name"] = "bonbon";
    root["scores"].push(100);
    root["scores"].push(250);
    root["nested"]["deeper"]["flag"] = true;
    EXPECT_TRUE(root.isMap());
    EXPECT_EQ(root["scores"].size(), 2u);
    EXPECT_EQ(root["scores"].at(1).asInt(), 250);
    // The list has two elements, so index 9 is past its end and reads as null.
    EXPECT_TRUE(root["scores"].at(9).isNull());
    EXPECT_TRUE(root["nested"]["deeper"]["flag"].asBool());

    // The const reference selects the read-only lookup. Indexing root itself would go through the
    // lookup that creates entries, and the check for "missing" would then prove nothing.
    const Value& view = root;
    EXPECT_TRUE(view["missing"].isNull());
    EXPECT_FALSE(view.contains("missing")) << "a const lookup inserts nothing";
    EXPECT_TRUE(view["name"]["not a map"].isNull());
    EXPECT_TRUE(view["name"].asVector().empty());
    // Keys come out in sorted order, not in the order of insertion: "nested" was added after
    // "scores" but is listed before it.
    EXPECT_EQ(view.describe(),
              R"({"name":"bonbon","nested":{"deeper":{"flag":true}},"scores":[100,250]})");
}

// One map with the kinds of value a list file can hold, for the round trip below. Null is left out
// because formatValueList refuses it.
Value richValue() {
    ValueMap map;
    map["int"] = 42;
    map["negative"] = -123456789;
    // 2^53 does not fit 32 bits, so a reader that goes through int would change it.
    map["large"] = std::int64_t{1} << 53;
    map["real"] = 0.1;
    // A whole real is the case most easily lost: written as a bare 2 it could come back as an
    // integer, which is a different value.
    map["whole real"] = 2.0;
    map["float"] = 1.5f;
    map["true"] = true;
    map["false"] = false;
    map["empty string"] = "";
    map["unicode"] = "スイーツ ✓ 🍬 é";
    // This text already contains an escaped ampersand, so the writer has to escape it once more
    // and the reader undo exactly one level. Otherwise "&amp;" would come back as "&".
    map["markup"] = "<key>&amp;</key> \"quoted\" 'single'";
    map["empty vector"] = ValueVector{};
    map["empty map"] = ValueMap{};
    map["キー"] = "unicode key";
    map["nested"] = ValueVector{ValueVector{1, 2.5, "three"},
                                ValueMap{{"inner", ValueVector{ValueMap{{"deep", -1}}}}}};
    return Value(map);
}

// Takes the same value through text first and then through a file. Value equality tells integers
// from reals, so comparing with the original also catches a changed type at any depth.
TEST(ValueListTest, RoundTripsKeepTypesNestingAndText) {
    const Value original = richValue();
    auto text = engine::formatValueList(original);
    ASSERT_TRUE(text.has_value());
    auto parsed = engine::parseValueList(*text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, original) << parsed->describe();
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
    EXPECT_TRUE(files.readValueMap(scratch / "ph").empty()) << "the root is of the other kind";
}

// Covers forms this program's own writer need not produce: a DOCTYPE, a data element and a numeric
// character reference. The data element arrives as a string of its decoded bytes, and &#233;
// arrives as UTF-8.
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
    EXPECT_EQ((*parsed)["blob"], Value("hi"));
    EXPECT_EQ((*parsed)["label"].asString(), "café");
}

TEST(ValueListTest, DamagedOrUnwritableValuesAreRefusedWithoutLosingTheOldFile) {
    iotest::ScratchDirectory scratch;
    auto& files = FileUtils::shared();
    std::string path = scratch / "list.plist";
    ASSERT_TRUE(files.writeValueList(path, Value(ValueVector{1, 2})));

    engine::LogCapture log;
    // The four refusals are a scalar as the root, a null inside a list, a null two maps down, and
    // text with a zero byte, which XML cannot carry. The explicit length 9 keeps the bytes after
    // the zero; without it the string would end at "zero" and be writable.
    for (const Value& unwritable : {Value(7), Value(ValueVector{1, Value()}),
                                    Value(ValueMap{{"a", ValueMap{{"b", Value()}}}}),
                                    Value(ValueVector{std::string("zero\0byte", 9)})}) {
        SCOPED_TRACE(unwritable.describe());
        EXPECT_FALSE(engine::formatValueList(unwritable).has_value());
        EXPECT_FALSE(files.writeValueList(path, unwritable));
    }
    // The list from the start of the test must have survived all four failed writes.
    EXPECT_EQ(files.readValueVector(path), (ValueVector{1, 2}));

    for (const char* damaged : {"", "not a plist", "<plist><array><integer>1</integer>",
                                "<?xml version=\"1.0\"?><plist><dict><key>a</key></plist>"}) {
        SCOPED_TRACE(damaged);
        EXPECT_FALSE(engine::parseValueList(damaged).has_value());
    }
    ASSERT_TRUE(files.writeText(path, "garbage"));
    // Drops what the refused writes and parses above may have logged, so that the path found below
    // comes from reading the garbage file.
    log.clear();
    EXPECT_FALSE(files.readValueList(path).has_value());
    EXPECT_TRUE(log.contains(path));
    EXPECT_TRUE(files.readValueVector(path).empty());
    EXPECT_TRUE(files.readValueVector(scratch / "missing").empty());
}

// A binary property list from its objects (each one marker and body, references one byte
// wide), the offset table and trailer built around them.
std::string binaryList(const std::vector<std::string>& objects, std::uint64_t top = 0) {
    // The signature takes 8 bytes, so the first object is at offset 8. Offsets count from the
    // start of the file, signature included.
    std::string bytes = "bplist00";
    std::vector<std::size_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(bytes.size());
        bytes += object;
    }
    const std::size_t table = bytes.size();
    for (std::size_t offset : offsets) {
        // High byte first, as the format requires. Two bytes limit the offsets to 65535, so the
        // objects given here must start below that.
        bytes += static_cast<char>(offset >> 8);
        bytes += static_cast<char>(offset & 0xFF);
    }
    // The trailer is 32 bytes: six zeros, the two width bytes, then three eight-byte numbers in
    // the fixed order of object count, top object and table offset.
    std::string trailer(6, '\0');
    trailer += '\x02';  // offsets two bytes wide
    trailer += '\x01';  // references one byte wide
    auto number = [&](std::uint64_t value) {
        // Appends eight bytes from the highest to the lowest; the cast keeps the low eight bits of
        // each shifted value. The shift has to be signed for the loop to end after 0.
        for (int shift = 56; shift >= 0; shift -= 8) trailer += static_cast<char>(value >> shift);
    };
    number(objects.size());
    number(top);
    number(table);
    return bytes + trailer;
}

// The count must not be negative, as it is multiplied into an unsigned size.
std::string repeated(const std::string& text, int count) {
    std::string out;
    out.reserve(text.size() * count);
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// Objects are numbered from 0 in the order listed, and number 4, the integer, is named by both the
// dict and the array. Split literals such as "\x51" "a" are needed because a hex escape would
// otherwise take the letter as another digit.
TEST(ValueListTest, BinaryListsReadWithSharedObjects) {
    // {"a": [1, "hi", true], "b": 1}: the integer is listed twice and read twice.
    const std::string text = binaryList({
        std::string("\xD2\x01\x02\x03\x04", 5),  // dict of two: keys 1, 2; values 3, 4
        std::string("\x51"
                    "a"),
        std::string("\x51"
                    "b"),
        std::string("\xA3\x04\x05\x06", 4),  // array of three
        std::string("\x10\x01", 2),          // 1
        std::string("\x52"
                    "hi"),
        std::string("\x09"),  // true
    });
    auto parsed = engine::parseValueList(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, Value(ValueMap{{"a", Value(ValueVector{1, "hi", true})}, {"b", 1}}))
        << parsed->describe();
}

// Files a hostile or broken writer could leave in the player's folder: each must be refused
// quickly, with a reason, and without exhausting the stack or memory.
TEST(ValueListTest, HostileListsAreRefusedWithAReason) {
    // 40 arrays, each listing the next one twice: 2^40 values if expanded.
    std::vector<std::string> doubling;
    for (int level = 0; level < 40; ++level) {
        // Array n names object n + 1 twice, so the last one, 39, names object 40, the integer
        // pushed after the loop. The file stays tiny while its expansion doubles at each level.
        doubling.push_back(std::string("\xA2") + static_cast<char>(level + 1) +
                           static_cast<char>(level + 1));
    }
    doubling.push_back(std::string("\x10\x01", 2));
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    // Each reason is a fragment of the fault expected. The array that holds itself is object 0
    // naming object 0, stopped only by the depth limit. The overlong array claims 2^63 - 1
    // elements, so its bounds check must not overflow.
    const Case cases[] = {
        {"200,000 unclosed arrays", "<plist version=\"1.0\">" + repeated("<array>", 200000),
         "nested deeper"},
        {"5,000 closed arrays",
         "<plist>" + repeated("<array>", 5000) + repeated("</array>", 5000) + "</plist>",
         "nested deeper"},
        {"a binary list of doubling arrays", binaryList(doubling), "more than"},
        {"a binary array that holds itself", binaryList({std::string("\xA1\x00", 2)}),
         "nested deeper"},
        {"a reference past the objects", binaryList({std::string("\xA1\x07", 2)}),
         "missing object"},
        {"an array longer than the file",
         binaryList({std::string("\xAF\x13\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10)}), "run past"},
        {"a string longer than the file", binaryList({std::string("\x5F\x12\x7F\xFF\xFF\xFF", 6)}),
         "cut short"},
        {"a binary trailer pointing outside", std::string("bplist00") + std::string(40, '\xFF'),
         "bad"},
        {"one long string listed 5,000 times",
         binaryList({std::string("\xAF\x11\x13\x88", 4) + std::string(5000, '\x01'),
                     std::string("\x5F\x11\x03\xE8", 4) + std::string(1000, 's')}),
         "bytes of text"},
        {"a closing tag of another kind", "<plist><array></dict></plist>", "</array> expected"},
        {"an unknown entity", "<plist><string>&bogus;</string></plist>", "unknown entity"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::string fault;
        engine::ValueListLimits limits;
        // The shared string is 1,000 bytes listed 5,000 times, 5,000,000 bytes once expanded and
        // well over these 2,097,152. The largest input in the table, about 1.4 MB of open tags,
        // stays below it and so fails for its depth.
        limits.maxBytes = 2u << 20;
        EXPECT_FALSE(engine::parseValueList(testCase.text, &fault, limits).has_value());
        // A refusal alone is not enough: the matching reason shows that the intended check stopped
        // the input and not some other one.
        EXPECT_NE(fault.find(testCase.reason), std::string::npos) << fault;
    }
}

TEST(ValueListTest, ADamagedFileOfThePlayersIsKeptAsideAndAnInstalledOneLeft) {
    iotest::ScratchDirectory scratch;
    auto& files = FileUtils::shared();
    const std::string writable = files.writablePath();
    const std::string own = writable + "ph";
    // 300 levels are already too deep, and the arrays are left unclosed as well; the log check
    // below expects the depth to be the reason given.
    const std::string damage = "<plist>" + repeated("<array>", 300) + "</plist>";
    ASSERT_TRUE(files.writeText(own, damage));
    engine::LogCapture log;
    EXPECT_TRUE(files.readValueVector(own).empty());
    EXPECT_FALSE(files.exists(own)) << "the damaged file no longer stands in the way";
    std::string kept;
    // Only the start of the new name is fixed, so the file is looked for by its prefix.
    for (const auto& name : files.listDirectory(writable))
        if (name.rfind("ph.damaged-", 0) == 0) kept = name;
    ASSERT_FALSE(kept.empty());
    // The damaged content is kept byte for byte under the new name.
    EXPECT_EQ(files.readText(writable + kept), damage);
    EXPECT_TRUE(log.contains("nested deeper"));

    // This path is in the scratch directory but outside its "writable/" part, so the same damage
    // is refused and the file stays where it is.
    const std::string installed = scratch / "installed.plist";
    ASSERT_TRUE(files.writeText(installed, damage));
    EXPECT_FALSE(files.readValueList(installed).has_value());
    EXPECT_TRUE(files.exists(installed));
}

}  // namespace
