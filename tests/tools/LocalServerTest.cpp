// The game's own bonbon-server: started on a free port with the player's data folder, the stages
// packed for its address once and again only when they change, the last port taken again, and
// nothing left running once it is stopped.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/LocalServer.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = BONBON_SOURCE_DIR;
const std::string kBuild = BONBON_BINARY_DIR;

// A file that is missing or cannot be opened gives an empty text, so a search in it fails as an
// ordinary expectation.
std::string contentsOf(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Tells whether anything listens on the port of this machine's loopback address. It does not tell
// which program answers, so the tests pair it with the port the server object reports.
bool accepts(int port) {
    const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        connect(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(socketFd);
    return connected;
}

// Gives each test a temporary folder of its own with a small content folder in it. The server's
// data folder lies beside that content, so ports and packages kept by one test are not seen by
// another.
class LocalServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/bonbon-local-server-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // A small content folder: the served files and three stages.
        fs::create_directories(root_ + "/content");
        fs::copy(kSource + "/content/served", root_ + "/content/served",
                 fs::copy_options::recursive);
        fs::create_directories(root_ + "/content/stages");
        // Copied in this order, so that stage_3.json is the last one written; the date check in
        // the first test relies on it. Stage 4 is left out here because that test adds it later as
        // the change.
        for (const char* stage : {"stage_1.json", "stage_2.json", "stage_3.json"})
            fs::copy_file(kSource + "/content/stages/" + stage, root_ + "/content/stages/" + stage);
        programs_ = {kBuild + "/server/bonbon-server", kBuild + "/tools/bonbon-tool"};
    }
    void TearDown() override {
        // With an error code remove_all does not throw, so a failed removal does not turn into a
        // test failure.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Uses the same data folder on each call, which is what lets a second server in a test find
    // the port and the packages of the one before it.
    bool start(LocalServer& server, std::string* error) {
        return server.start(root_ + "/data", root_ + "/content", kBuild + "/assets", programs_,
                            error);
    }
    // The text the packing leaves beside the packages. The tests look in it for the server's base
    // address and for the number of stages, such as "4 " once a fourth stage is there.
    std::string stamp() const { return contentsOf(root_ + "/data/content/pomvale/map/packed-for"); }

    std::string root_;
    LocalServer::Programs programs_;
};

TEST_F(LocalServerTest, PacksOnceKeepsItsPortAndLeavesNothingRunning) {
    std::string error;
    int port = 0;
    {
        LocalServer server;
        ASSERT_TRUE(start(server, &error)) << error;
        port = server.port();
        EXPECT_TRUE(accepts(port));
        const std::string manifest = contentsOf(root_ + "/data/content/pomvale/map/manifest.json");
        // The manifest names the server's address with its port, so packages made for one port do
        // not serve another. That is why keeping the port also saves packing again.
        EXPECT_NE(manifest.find("127.0.0.1:" + std::to_string(port)), std::string::npos)
            << manifest;
        // The packages carry the date of the newest stage file.
        const auto newest = std::chrono::file_clock::to_sys(
            fs::last_write_time(root_ + "/content/stages/stage_3.json"));
        const std::time_t newestTime = std::chrono::system_clock::to_time_t(newest);
        // Room for four digits and the closing zero. Comparing the year alone keeps the check
        // independent of how the rest of the date is written.
        char year[8];
        std::strftime(year, sizeof year, "%Y", std::localtime(&newestTime));
        EXPECT_NE(manifest.find(std::string("\"date\": \"") + year + "-"), std::string::npos)
            << manifest;
        EXPECT_TRUE(fs::exists(root_ + "/data/content/remote_config.json"));
        EXPECT_NE(stamp().find(server.baseUrl()), std::string::npos);
        server.stop();
        EXPECT_FALSE(accepts(port));
    }
    // Taken after the first server has stopped. An unchanged write time after the next start shows
    // that the packages were kept and not written again with the same content.
    const auto packedAt = fs::last_write_time(root_ + "/data/content/pomvale/map/packed-for");

    // Started again: the same port, the same packages.
    {
        // A new object that knows nothing of the first one, so the port it comes up on can be the
        // same only through what lies in the data folder.
        LocalServer server;
        ASSERT_TRUE(start(server, &error)) << error;
        EXPECT_EQ(server.port(), port);
        EXPECT_EQ(fs::last_write_time(root_ + "/data/content/pomvale/map/packed-for"), packedAt);
    }
    // The destructor stopped it.
    EXPECT_FALSE(accepts(port));

    // A changed stage set is packed again.
    fs::copy_file(kSource + "/content/stages/stage_4.json", root_ + "/content/stages/stage_4.json");
    // The stages now run from 1 to 4 without a gap, which the packer insists on, as the last test
    // shows.
    LocalServer server;
    ASSERT_TRUE(start(server, &error)) << error;
    EXPECT_NE(contentsOf(root_ + "/data/content/pomvale/map/manifest.json").find("stage_1.zip"),
              std::string::npos);
    EXPECT_NE(stamp().find("4 "), std::string::npos) << stamp();
}

TEST_F(LocalServerTest, APortTakenByAnotherProgramMovesTheServerElsewhere) {
    std::string error;
    {
        LocalServer first;
        ASSERT_TRUE(start(first, &error)) << error;
        // Another player's server holds the port now.
        LocalServer other;
        std::string otherError;
        // Started while the first server still runs and with a data folder of its own, so the two
        // hold different ports and share no packages.
        ASSERT_TRUE(other.start(root_ + "/other", root_ + "/content", kBuild + "/assets", programs_,
                                &otherError))
            << otherError;
        // The first server has to be gone before its port file is rewritten. The next start then
        // finds a remembered port that is in use, though not by a server of this data folder.
        first.stop();
        // The temporary stream is closed at the end of this statement, so the port is on disk
        // before the next server reads it.
        std::ofstream(root_ + "/data/server/port") << other.port() << "\n";
        LocalServer again;
        ASSERT_TRUE(start(again, &error)) << error;
        EXPECT_NE(again.port(), other.port());
        EXPECT_TRUE(accepts(again.port()));
        EXPECT_NE(stamp().find(again.baseUrl()), std::string::npos) << "packed for the new address";
    }
}

// Each case lacks one thing and has the rest in place, so the text looked for in the error can be
// tied to that one lack.
TEST_F(LocalServerTest, MissingProgramsOrContentAreReported) {
    const struct {
        const char* what;
        LocalServer::Programs programs;
        std::string content;
        const char* named;
    } cases[] = {
        {"no server", {"", kBuild + "/tools/bonbon-tool"}, root_ + "/content", "bonbon-server"},
        {"no stages",
         {kBuild + "/server/bonbon-server", kBuild + "/tools/bonbon-tool"},
         root_ + "/empty",
         "no stage files"},
        // The packer's own reason comes along.
        {"a gap in the stages",
         {kBuild + "/server/bonbon-server", kBuild + "/tools/bonbon-tool"},
         root_ + "/gap",
         "stage_2.json is missing"},
    };
    // This folder has no stages folder at all, while the next one has stages 1 and 3 but not 2.
    fs::create_directories(root_ + "/empty/served");
    fs::create_directories(root_ + "/gap/stages");
    fs::copy(root_ + "/content/served", root_ + "/gap/served", fs::copy_options::recursive);
    for (const char* stage : {"stage_1.json", "stage_3.json"})
        fs::copy_file(root_ + "/content/stages/" + stage, root_ + "/gap/stages/" + stage);
    for (const auto& c : cases) {
        LocalServer server;
        std::string error;
        EXPECT_FALSE(
            server.start(root_ + "/data", c.content, kBuild + "/assets", c.programs, &error))
            << c.what;
        EXPECT_NE(error.find(c.named), std::string::npos) << c.what << ": " << error;
        // The port is tried only when it is above 0. A server that never got a port passes, and
        // one that got a port must not be listening on it after the failed start.
        EXPECT_EQ(server.port() > 0 && accepts(server.port()), false) << c.what;
    }
}

}  // namespace
