// Deeply nested JSON: the shared reader refuses it as a syntax error, and the server, the backend
// client, the stage installer and the save tool all survive it.
#include <gtest/gtest.h>

#include <fstream>

#include "../server/ServerFixture.h"
#include "HostileSupport.h"
#include "data/ExtensionUserDefault.h"
#include "engine/core/JsonReader.h"

namespace {

using engine::json::kMaxDepth;
using hostiletest::nestedArrays;
using hostiletest::nestedObjects;

// Each text goes through three readers: picojson, rapidjson on a constant text, and rapidjson in
// place. All three must agree with the accepted flag, so a bound that holds in one parser but not
// in another fails here.
TEST(JsonReader, RefusesInputNestedDeeperThanTheBoundWithBothParsers) {
    struct Case {
        std::string text;
        bool accepted;
    };
    // Arrays at even levels and objects at odd ones, so the bound has to count both kinds
    // together. With a bound of 2 this would build [{"k":[]}], which is three levels deep.
    const std::string mixedDeep = [] {
        std::string text;
        for (unsigned i = 0; i < kMaxDepth; ++i) text += i % 2 ? "{\"k\":" : "[";
        text += "[]";
        // The closers run from the innermost level outwards and pick by the same parity as the
        // openers. The test in i-- > 0 happens before the decrement, so the body sees kMaxDepth -
        // 1 down to 0 and the unsigned counter is not used after it wraps.
        for (unsigned i = kMaxDepth; i-- > 0;) text += i % 2 ? "}" : "]";
        return text;
    }();
    // The pairs at kMaxDepth and kMaxDepth + 1 pin the bound to the exact level. An empty
    // innermost array counts as a level of its own.
    const Case cases[] = {
        {nestedObjects(kMaxDepth), true},
        {nestedObjects(kMaxDepth + 1), false},
        {nestedArrays(kMaxDepth), true},
        {nestedArrays(kMaxDepth + 1), false},
        {mixedDeep, false},  // kMaxDepth levels around one more array
        {nestedObjects(60000), false},
        {std::string(300000, '['), false},  // never closed
        // Many levels one after another are no depth at all.
        {"[" +
             [] {
                 // This list opens 10,001 containers (the outer array and two for each of 5,000
                 // elements) yet is three levels deep at most. It passes only if the reader's
                 // count goes down again when a container closes.
                 std::string siblings;
                 for (int i = 0; i < 5000; ++i) siblings += (i ? ",{\"a\":[1]}" : "{\"a\":[1]}");
                 return siblings;
             }() +
             "]",
         true},
    };
    for (const Case& c : cases) {
        picojson::value value;
        const std::string picoError = engine::json::parse(value, c.text);
        EXPECT_EQ(picoError.empty(), c.accepted) << c.text.substr(0, 40) << ": " << picoError;
        if (!c.accepted) {
            // rfind with position 0 looks at the start of the string alone, so 0 means the message
            // begins with these words; anything else gives npos.
            EXPECT_EQ(picoError.rfind("syntax error", 0), 0u) << picoError;
            EXPECT_LE(picoError.size(), 200u) << "the message quotes only the start of the rest";
        }

        rapidjson::Document document;
        const rapidjson::ParseResult result = engine::json::parse(document, c.text);
        EXPECT_EQ(!result.IsError(), c.accepted) << c.text.substr(0, 40);
        // In-place parsing writes into its buffer, so it works on a copy and leaves the case's
        // text intact. The copy is declared before the document that may point into it and so
        // outlives it.
        std::string copy = c.text;
        rapidjson::Document inPlace;
        EXPECT_EQ(!engine::json::parseInsitu(inPlace, copy.data()).IsError(), c.accepted);
    }
}

TEST(JsonReader, ReportsDepthAndOtherFaultsAsSyntaxErrorsAndReadsGoodInput) {
    rapidjson::Document document;
    // The offset expected below is one past the bracket that went too deep: that bracket has index
    // kMaxDepth, and kMaxDepth + 1 characters have been read by then.
    const rapidjson::ParseResult deep = engine::json::parse(document, nestedArrays(kMaxDepth + 1));
    EXPECT_EQ(engine::json::describe(deep), "nested deeper than " + std::to_string(kMaxDepth) +
                                                " levels at offset " +
                                                std::to_string(kMaxDepth + 1));
    EXPECT_TRUE(document.IsNull()) << "a refused document is left as it was";

    // Offset 5 is the closing brace, found where the value should begin: the characters before it
    // take offsets 0 to 4.
    EXPECT_EQ(engine::json::describe(engine::json::parse(document, "{\"a\":}")),
              "Invalid value. at offset 5");
    // An ASSERT, because the lines after it index into the document and need the members to be
    // there.
    ASSERT_FALSE(engine::json::parse(document, R"({"a":[1,{"b":"c"}],"d":2.5})").IsError());
    EXPECT_STREQ(document["a"][1]["b"].GetString(), "c");
    EXPECT_EQ(document["d"].GetDouble(), 2.5);

    // A whole byte order mark is passed over, a stray byte of one is not, in place or not.
    for (const auto& [text, accepted] : std::vector<std::pair<std::string, bool>>{
             {"\xEF\xBB\xBF{\"a\":1}", true}, {"\xBB{\"a\":1}", false}, {"\xEF{}", false}}) {
        // The document may refer into this copy after the in-place parse, so its contents are not
        // read once the iteration ends.
        std::string copy = text;
        EXPECT_EQ(!engine::json::parse(document, text).IsError(), accepted) << text;
        EXPECT_EQ(!engine::json::parseInsitu(document, copy.data()).IsError(), accepted) << text;
        picojson::value value;
        EXPECT_EQ(engine::json::parse(value, text).empty(), accepted) << text;
    }

    picojson::value value;
    EXPECT_EQ(engine::json::parse(value, "[1e999]").rfind("syntax error", 0), 0u)
        << "a number beyond a double is refused, not thrown";
    EXPECT_EQ(engine::json::parse(value, R"({"a":[1,{"b":"c"}]})"), "");
    EXPECT_EQ(value.get("a").get(1).get("b").to_str(), "c");
}

// A signed purchase registration whose body nests 60,000 objects deep: refused as malformed,
// and the server goes on answering.
class DeepBodyServerTest : public servertest::ServerFixture {};

TEST_F(DeepBodyServerTest, RefusesADeepPurchaseBodyAndKeepsServing) {
    std::string body;
    // The objects are opened but not closed, which makes 300,000 bytes of pure descent for the
    // parser.
    for (int i = 0; i < 60000; ++i) body += "{\"a\":";
    const std::string query = "user_id=someone&content_id=bonbon.coin.100&hash_key=" +
                              sign({"someone", "bonbon.coin.100"});
    const servertest::Reply reply = read(
        client->Post(("/api/v1/app/purchase/complete?" + query).c_str(), body, "application/json"));
    // The refusal travels in the reply's error code; the HTTP status stays 200.
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.errCode(), "0001");
    EXPECT_FALSE(newUser().empty()) << "the server still answers";
}

// The backend client reading a deep reply: the login fails as an unreadable reply would.
TEST(DeepReply, TheBackendClientFailsTheLoginInsteadOfCrashing) {
    hostiletest::ScriptedServer backend;
    const std::string deep = nestedObjects(60000);
    // The pattern matches whichever path the client asks for. The handler holds the text by
    // reference, so it must live until the last request; runTool returns after the tool has ended.
    backend.routes().Get(".*", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(deep, "application/json");
    });
    backend.start();
    hostiletest::ScratchDirectory device;
    // The tool runs as a process of its own, so a stack overflow there shows up as run.signal
    // instead of ending the tests. A shell status of 139, for example, is read as signal 11.
    const hostiletest::ToolRun run = hostiletest::runTool(
        "zeno login --base-url " + backend.baseUrl() + " --dir '" + device.path() + "'");
    EXPECT_EQ(run.signal, 0) << run.output;
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Zeno_REQUEST_FAILED_LOGIN"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ERROR:syntax error"), std::string::npos) << run.output;
}

TEST(DeepManifest, StageInstallRefusesItAsASyntaxError) {
    hostiletest::ScriptedServer content;
    const std::string deep = "[" + nestedObjects(60000) + "]";
    // No other route is set, so a tool asking elsewhere would get a 404 and not the syntax error
    // expected below.
    content.routes().Get("/pomvale/map/manifest.json",
                         [&](const httplib::Request&, httplib::Response& response) {
                             response.set_content(deep, "application/json");
                         });
    content.start();
    hostiletest::ScratchDirectory device;
    const hostiletest::ToolRun run = hostiletest::runTool("stage install " + content.baseUrl() +
                                                          " --dir '" + device.path() + "'");
    EXPECT_EQ(run.signal, 0) << run.output;
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("ERROR:syntax error"), std::string::npos) << run.output;
}

TEST(DeepPlayerDocument, SaveGetRefusesItWithoutCrashing) {
    hostiletest::ScratchDirectory device;
    // The brackets balance, so the text is valid JSON and its depth is what strains the parser.
    const std::string plain = std::string(1000000, '[') + std::string(1000000, ']');
    {
        // The inner block closes the file, which flushes it before the tool opens it. The text is
        // encrypted with the class's own key so that the tool can decrypt it and reach the JSON
        // parser.
        std::ofstream file(device.path() + "pmud", std::ios::binary);
        file << ExtensionUserDefault::encrypteData(plain, ExtensionUserDefault::cipherKey());
    }
    // Each format takes the directory once. set belongs here too, as it has to read the existing
    // document before it can change a value.
    for (const char* operation : {"get --dir '%s' k", "set --dir '%s' k v", "dump --dir '%s'"}) {
        char arguments[512];
        std::snprintf(arguments, sizeof arguments, operation, device.path().c_str());
        const hostiletest::ToolRun run = hostiletest::runTool(std::string("save ") + arguments);
        EXPECT_EQ(run.signal, 0) << operation << ": " << run.output;
        EXPECT_EQ(run.exitCode, 2) << operation << ": " << run.output;
        EXPECT_NE(run.output.find("not a JSON object"), std::string::npos) << run.output;
    }
}

}  // namespace
