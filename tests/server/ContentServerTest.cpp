// The content folder served as static files, and the paths that must not leave it.
#include <fstream>

#include "ServerFixture.h"

namespace servertest {
namespace {

// Files are written under the fixture's temporary root and then requested over HTTP from the
// server running in the test process. The fixture has started that server before a test body runs,
// so the files appear while it is already up. Paths given to write are relative to root, not to
// the content folder, which lets a test plant a file just outside what is served. One test
// compares status, body and content type of served files, the other checks that escaping requests
// are refused.
class ContentServerTest : public ServerFixture {
protected:
    void write(const std::filesystem::path& relative, const std::string& text) {
        const auto path = root / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    httplib::Result fetch(const std::string& target) { return client->Get(target.c_str()); }
};

TEST_F(ContentServerTest, ServesTheGamesPathsFromTheContentFolder) {
    write("content/pomvale/map/manifest.json", R"([{"map_no":1,"url":"x","date":"2024-01-01"}])");
    write("content/pomvale/data/config.json", R"({"data":[]})");
    write("content/pomvale/map/map_1.zip", std::string("PK\x03\x04\0\x01", 6));
    write("content/remote_config.json", "{}");
    write("content/help/index.html", "<p>help</p>");
    write("content/pomvale/data/scratch.json", "");
    struct Case {
        std::string target;
        std::string body;
        std::string type;
    };
    const std::vector<Case> cases = {
        // The game joins a base address ending in "/" with a path that begins with "/".
        {"//pomvale/map/manifest.json", R"([{"map_no":1,"url":"x","date":"2024-01-01"}])",
         "application/json"},
        {"/pomvale/data/config.json?nocache=1700000000", R"({"data":[]})", "application/json"},
        {"/pomvale/map/map_1.zip", std::string("PK\x03\x04\0\x01", 6), "application/zip"},
        {"/remote_config.json", "{}", "application/json"},
        {"/help/", "<p>help</p>", "text/html; charset=utf-8"},
        {"/pomvale/data/scratch.json", "", "application/json"},
    };
    for (const auto& testCase : cases) {
        auto result = fetch(testCase.target);
        ASSERT_TRUE(result) << testCase.target;
        EXPECT_EQ(result->status, 200) << testCase.target;
        EXPECT_EQ(result->body, testCase.body) << testCase.target;
        EXPECT_EQ(result->get_header_value("Content-Type"), testCase.type) << testCase.target;
        // The file's whole size, so that the connection can carry the next request.
        EXPECT_EQ(result->get_header_value("Content-Length"), std::to_string(testCase.body.size()))
            << testCase.target;
    }
    EXPECT_EQ(fetch("/pomvale/map/missing.json")->status, 404);
}

TEST_F(ContentServerTest, RefusesPathsThatLeaveTheFolder) {
    // The secret lies in root, one level above the content folder, so a single ".." that slips
    // through is enough to reach it.
    write("secret.txt", "not for you");
    write("content/.hidden", "no");
    write("content/ok.txt", "ok");
    // Both links sit inside the content folder but resolve outside it: "/link.txt" and
    // "/up/secret.txt" reach the secret with no ".." in the request, so checking the text of the
    // path alone would miss them.
    std::filesystem::create_symlink(root / "secret.txt", root / "content" / "link.txt");
    std::filesystem::create_directory_symlink(root, root / "content" / "up");
    // The encoded forms become dangerous after decoding: "/..%2fsecret.txt" turns into
    // "/../secret.txt", %5c is a backslash, and %00 would cut a C string short at "/ok.txt", which
    // exists.
    for (const std::string target : {"/../secret.txt", "/%2e%2e/secret.txt", "/a/../../secret.txt",
                                     "/link.txt", "/up/secret.txt", "/.hidden", "/ok.txt%00.json",
                                     "/..%2fsecret.txt", "/..%5csecret.txt"}) {
        auto result = fetch(target);
        ASSERT_TRUE(result) << target;
        // The exact refusal status is left open; the body check also catches an error reply that
        // carries the secret.
        EXPECT_NE(result->status, 200) << target;
        EXPECT_EQ(result->body.find("not for you"), std::string::npos) << target;
    }
    // An ordinary file in the same folder is still served, so the refusals above do not come from
    // a folder that serves nothing.
    EXPECT_EQ(fetch("/ok.txt")->body, "ok");
}

}  // namespace
}  // namespace servertest
