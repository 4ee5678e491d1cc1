// The programs print numbers in their shortest form that reads back the same, and otherwise the
// JSON text picojson writes.
#include <gtest/gtest.h>

#include "cli/JsonText.h"

namespace {

// A parse error marks the running test as failed and shows the text, but does not stop it: the
// caller still gets a value back. picojson reports success as an empty error string.
picojson::value parsed(const std::string& text) {
    picojson::value value;
    const std::string error = picojson::parse(value, text);
    EXPECT_EQ(error, "") << text;
    return value;
}

TEST(JsonText, NumbersAreShortAndReadBackTheSame) {
    const struct {
        double number;
        const char* text;
    } cases[] = {{0.975, "0.975"},
                 {0.1 + 0.2, "0.30000000000000004"},
                 {97.5, "97.5"},
                 {-3, "-3"},
                 {1e21, "1e+21"},
                 {0, "0"},
                 {1.0 / 3, "0.3333333333333333"}};
    for (const auto& c : cases) {
        const std::string text = cli::jsonText(picojson::value(c.number));
        EXPECT_EQ(text, c.text);
        // The comparison is exact, with no tolerance, so the digits have to suffice: 0.1 + 0.2
        // needs all of 0.30000000000000004, because 0.3 reads back as another double.
        EXPECT_EQ(parsed(text).get<double>(), c.number) << text;
    }
}

TEST(JsonText, EverythingElseIsPicojsonsOwnText) {
    for (const char* text : {R"({"a":[1,2.5,"x\"y"],"b":{"c":true,"d":null},"e":[]})", "[]", "{}",
                             R"(["\u00e9\n",false])"}) {
        const picojson::value value = parsed(text);
        // The expected text comes from picojson itself, first compact and then, with true, in its
        // indented form.
        EXPECT_EQ(cli::jsonText(value), value.serialize()) << text;
        EXPECT_EQ(cli::jsonText(value, true), value.serialize(true)) << text;
    }
}

}  // namespace
