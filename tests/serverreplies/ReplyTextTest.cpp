// The replies written directly as text are, byte for byte, the ones picojson wrote from objects:
// the game and the tools parse them, and support compares them by eye.
#include <picojson.h>

#include <cmath>

#include "ReplyJson.h"
#include "ServerFixture.h"

namespace servertest {
namespace {

// The envelope as it was built before: picojson objects, serialised whole.
std::string envelopeByPicojson(const std::string& code, const std::string& date,
                               const picojson::object* result, const std::string& message) {
    // A picojson object is a sorted map, so the text has data, date, err_code and message in that
    // order, whatever the order of the assignments here.
    picojson::object reply;
    reply["err_code"] = picojson::value(code);
    reply["date"] = picojson::value(date);
    picojson::object data;
    // Without a result "data" is still written, as an empty object.
    if (result) data["result"] = picojson::value(*result);
    reply["data"] = picojson::value(data);
    // An empty message leaves the key out altogether rather than writing an empty string.
    if (!message.empty()) reply["message"] = picojson::value(message);
    return picojson::value(reply).serialize();
}

// The server stamps each reply with its own date, so the expected text borrows it from the reply
// under test. The comparison therefore proves where and how the date is written, not that its
// value is right.
std::string dateOf(const std::string& body) {
    picojson::value json;
    EXPECT_EQ(picojson::parse(json, body), "") << body;
    return json.get("date").to_str();
}

TEST(ReplyJsonTest, StringsAndNumbersAreWrittenAsPicojsonWritesThem) {
    std::string everyByte;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int c = 0; c < 256; ++c) everyByte.push_back(static_cast<char>(c));
    // The text with a NUL is built with its length of 6; from the bare literal the string would
    // stop after "nul".
    const std::vector<std::string> texts = {"",
                                            "plain",
                                            "a/b",
                                            "quote \" and \\ backslash",
                                            "\b\f\n\r\t",
                                            std::string("nul\0in", 6),
                                            "\x7f",
                                            "Ann Lee \xc3\xa9",
                                            "\xff\xfe broken UTF-8",
                                            everyByte};
    for (const auto& text : texts) {
        std::string written;
        server::replyjson::appendString(written, text);
        EXPECT_EQ(written, picojson::value(text).serialize()) << "for the text " << text;
    }
    // Up to 2^53 a double holds every integer exactly. Beyond it the expected text is that of the
    // rounded double: kExact + 3 is 9007199254740995, which becomes 9007199254740996, so digits
    // taken straight from the integer would differ.
    constexpr std::int64_t kExact = std::int64_t{1} << 53;
    for (const std::int64_t number :
         {std::int64_t{0}, std::int64_t{7}, std::int64_t{-42}, std::int64_t{999999999999},
          kExact - 1, kExact, -kExact, kExact + 3, std::int64_t{INT64_MAX},
          std::int64_t{INT64_MIN}}) {
        std::string written;
        server::replyjson::appendNumber(written, number);
        EXPECT_EQ(written, picojson::value(static_cast<double>(number)).serialize())
            << "for the number " << number;
    }
}

// The fixture's get() parses the reply and so loses key order, spacing and escapes; these tests
// need the raw bytes.
class ReplyTextTest : public ServerFixture {
protected:
    std::string body(const std::string& target) {
        auto result = client->Get(target.c_str());
        EXPECT_TRUE(result);
        // EXPECT_TRUE lets the function go on after a failed request, so the result is checked
        // again before it is dereferenced.
        return result ? result->body : std::string();
    }
};

TEST_F(ReplyTextTest, TheLoginReplyIsThePicojsonObjectOfTheAccount) {
    const std::string user = newUser("3010");
    // A name with every kind of character the writer treats on its own.
    const std::string name = "Ann \"A/B\" Lee\\\n\t\x01\x7f \xc3\xa9";
    // The name goes through percentEncode and the signature on its way in, so control characters
    // and UTF-8 bytes have to survive the request before the reply can match.
    setName(user, name, "3010");
    ASSERT_EQ(initPoints(user, 1234567, 89).errCode(), "0");

    const std::string written = body("/api/v1/app/user/login?l=US&user_id=" + user);
    picojson::object result;
    // The points are JSON numbers while both ids are strings, even when they are all digits:
    // "3010" must come out in quotes and 1234567 without.
    result["free_point"] = picojson::value(89.0);
    result["point"] = picojson::value(1234567.0);
    result["id"] = picojson::value(user);
    result["facebook_id"] = picojson::value(std::string("3010"));
    result["user_name"] = picojson::value(name);
    EXPECT_EQ(written, envelopeByPicojson("0", dateOf(written), &result, ""));
}

TEST_F(ReplyTextTest, RefusalsAndOtherRepliesKeepTheirText) {
    const std::string user = newUser("3001");
    // A refusal has hasResult false and is expected to carry an empty data object; a success has
    // the code "0" and no message.
    struct Case {
        std::string target;
        std::string code;
        std::string message;
        bool hasResult;
    };
    const std::vector<Case> cases = {
        {"/api/v1/app/user/login?l=US&user_id=nobody", "0004", "no such user", false},
        {"/api/v1/app/user/login?l=US", "0001", "missing parameter user_id", false},
        {"/api/v1/app/no/such/thing", "0001", "unknown endpoint", false},
        {"/api/v1/ranking/13/list", "0001", "unknown application number", false},
        {"/api/v1/ranking/register", "0001", "use POST", false},
        {"/api/v1/app/present/list?l=US&user_id=" + user, "0", "", true},
    };
    for (const auto& testCase : cases) {
        const std::string written = body(testCase.target);
        picojson::value json;
        ASSERT_EQ(picojson::parse(json, written), "") << written;
        const picojson::object* result = nullptr;
        picojson::object expectedResult;
        if (testCase.hasResult) {
            // The expected result is read from the reply itself, so this case checks the envelope
            // and that the result is spelled as picojson would spell it, not which presents are
            // listed.
            expectedResult = json.get("data").get("result").get<picojson::object>();
            // The pointer refers to expectedResult, which is declared outside this block so that
            // it still exists at the comparison.
            result = &expectedResult;
        }
        EXPECT_EQ(written,
                  envelopeByPicojson(testCase.code, dateOf(written), result, testCase.message))
            << testCase.target;
    }
}

}  // namespace
}  // namespace servertest
