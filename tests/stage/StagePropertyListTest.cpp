// A stage saved by the Tiled editor carries its properties as a list of {"name", "type",
// "value"}; the game reads it exactly as the plain object the stage writer makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "StageFileBuilder.h"
#include "StageTestSupport.h"
#include "stage/StageJson.h"
#include "stage/StageLint.h"

namespace {

using stagetest::ScratchDirectory;
using stagetest::StageFileBuilder;

// Mixes the ways a value can be written: numbers as text, plain numbers and an empty string. This
// makes the comparison of the two forms cover each of them. The jelly condition has a matching
// jelly tile at (4, 4).
StageFileBuilder jellyStage() {
    StageFileBuilder builder;
    builder.property("time_limit", "\"90\"").removeProperty("step_limit");
    builder.property("ball_type_count", "5").property("span_add_wall_choco", "\"\"");
    builder.conditions({{"jelly", "0"}, {"ball_2", "\"25\""}, {"bomb_line", "4"}});
    builder.back(4, 4, 1).fall(8, 4, 1);
    return builder;
}

// Turns the result into one string, either the decoded stage as JSON or "refused: " and the fault,
// so that a test can compare two files or search for a fragment.
std::string decoded(const std::string& path) {
    StageDecoding decoding;
    StageFault fault;
    if (!StageJson::decode(path, 3, decoding, &fault)) return "refused: " + fault.fault;
    return StageJson::write(decoding);
}

// Writes the same stage in both forms and compares the decoded text, so a property that is lost or
// read differently in the list form shows up.
TEST(StagePropertyList, ListAndObjectFormsDecodeAndLintAlike) {
    ScratchDirectory scratch;
    std::filesystem::create_directories(scratch.stages());
    const std::string plain = scratch.path() + "plain.json",
                      listed = scratch.path() + "listed.json";
    jellyStage().write(plain);
    jellyStage().propertiesAsList().write(listed);
    // Without this check two identical refusals would count as agreement. rfind with position 0
    // matches at the very start of the text only.
    ASSERT_NE(decoded(plain).rfind("refused", 0), 0u) << decoded(plain);
    EXPECT_EQ(decoded(listed), decoded(plain));
    // A fixed value guards against both forms ignoring the property in the same way: the string
    // "90" must arrive as the number 90.
    EXPECT_NE(decoded(listed).find("\"timeLimit\":90"), std::string::npos) << decoded(listed);
    // Compares the number of findings, not their wording.
    EXPECT_EQ(StageLint::lintFile(listed, 3).size(), StageLint::lintFile(plain, 3).size());
}

TEST(StagePropertyList, ListEntriesAreReadLikeObjectMembers) {
    ScratchDirectory scratch;
    const std::string path = scratch.path() + "stage_3.json";
    struct Case {
        const char* what;
        const char* properties;
        // A fragment is enough, so a case need not spell out the whole decoding or fault text.
        const char* expect;  // in the decoding, or in the refusal
    };
    // In the first case 12 must win over the later 99, and entries without a "type" are read as
    // well. In the second the declared type agrees with the value, yet a boolean is refused for a
    // step limit.
    const Case cases[] = {
        {"a name given twice keeps its first value",
         R"([{"name":"step_limit","type":"int","value":12},{"name":"step_limit","value":99},
             {"name":"score_0","value":10},{"name":"clear_type_0","type":"string","value":"score"},
             {"name":"clear_value_0","value":0}])",
         "\"stepLimit\":12"},
        {"a value of the wrong type is named",
         R"([{"name":"step_limit","type":"bool","value":true},{"name":"score_0","value":10},
             {"name":"clear_type_0","value":"score"},{"name":"clear_value_0","value":0}])",
         "refused: property \"step_limit\" is true, a boolean"},
        {"an empty list has no condition", "[]", "refused: no clear condition"},
    };
    for (const Case& c : cases) {
        StageFileBuilder builder;
        // Replaces the builder's whole property block with the raw list, so no default property
        // can fill a gap.
        builder.member("properties", c.properties).write(path);
        EXPECT_NE(decoded(path).find(c.expect), std::string::npos)
            << c.what << ": " << decoded(path);
    }
}

}  // namespace
