// The pages the game opens in the system browser (terms, store page, help) as a player's browser
// shows them: headless Chromium loads each from a running bonbon-server, and the test reads the
// page it rendered and looks at its screenshot.
#include <SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/SpawnedProgram.h"
#include "BonbonServer.h"
#include "Libs/Const.h"
#include "deployment/DeploymentSettings.h"

namespace {

namespace fs = std::filesystem;

// Runs the program with its output in `outputFile`; the exit status, or -1 when it could not be
// started or did not end within the time.
int run(const std::vector<std::string>& argv, const fs::path& outputFile, int timeoutSeconds) {
    const pid_t pid = testsupport::spawnProgram(argv, outputFile.string());
    if (pid < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class PagesInBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("bonbon-pages-" + std::to_string(getpid()));
        fs::create_directories(root_ / "data");
        server::ServerOptions options;
        options.port = 0;
        options.dataDir = root_ / "data";
        options.contentDir = fs::path(BONBON_SOURCE_DIR) / "content" / "served";
        options.stageCount = 1;
        options.threads = 4;
        options.log = false;
        options.keepAlive = false;
        std::string error;
        server_ = server::BonbonServer::create(options, &error);
        ASSERT_TRUE(server_) << error;
        ASSERT_GT(server_->start(), 0);
        const std::string base = "http://127.0.0.1:" + std::to_string(server_->port()) + "/";
        // The game's own addresses, below this server, as the local game's settings give them.
        DeploymentSettings::set(DeploymentSettingsKey::WebBaseUrl, base);
        DeploymentSettings::set(DeploymentSettingsKey::ContentBaseUrl, base);
        DeploymentSettings::set(DeploymentSettingsKey::StoreUrl, base + "store");
    }
    void TearDown() override {
        if (server_) server_->stop();
        server_.reset();
        DeploymentSettings::reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Chromium with a fresh profile that talks to nothing but the page's server.
    std::vector<std::string> chromium(const std::string& what) {
        std::vector<std::string> argv = {
            "chromium",
            "--headless",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--hide-scrollbars",
            "--window-size=640,900",
            "--user-data-dir=" + (root_ / ("profile-" + what)).string()};
        // Its sandbox refuses to start as root, and is wanted everywhere else.
        if (geteuid() == 0) argv.push_back("--no-sandbox");
        return argv;
    }

    fs::path root_;
    std::unique_ptr<server::BonbonServer> server_;
};

struct Page {
    const char* name;
    std::string url;
    const char* heading;
};

TEST_F(PagesInBrowserTest, EveryPageTheGameOpensRendersItsHeading) {
    const Page pages[] = {
        {"rule_ja", Const::getRuleUrl(true), "<h1>Bonbon 利用規約</h1>"},
        {"rule_en", Const::getRuleUrl(false), "<h1>Bonbon Terms of Use</h1>"},
        {"store", Const::ReviewUrl(), "<h1>Bonbon in the store</h1>"},
        {"help_en", Const::getHelpUrl("en"), "<h1>Bonbon Help</h1>"},
        {"help_jp", Const::getHelpUrl("jp"), "<h1>"},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.url);
        // What the browser made of the page, scripts and all.
        std::vector<std::string> dump = chromium(std::string(page.name) + "-dom");
        dump.push_back("--dump-dom");
        dump.push_back(page.url);
        const fs::path domFile = root_ / (std::string(page.name) + ".html");
        ASSERT_EQ(run(dump, domFile, 60), 0) << "chromium could not be run (is it installed?)";
        const std::string dom = readFile(domFile);
        EXPECT_NE(dom.find(page.heading), std::string::npos) << dom.substr(0, 400);
        EXPECT_EQ(dom.find("not found"), std::string::npos);

        // And what the player sees: the pink title bar across the top of the page.
        std::vector<std::string> shot = chromium(std::string(page.name) + "-shot");
        const fs::path picture = root_ / (std::string(page.name) + ".png");
        shot.push_back("--screenshot=" + picture.string());
        shot.push_back(page.url);
        ASSERT_EQ(run(shot, root_ / "shot.log", 60), 0);
        std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> image(IMG_Load(picture.c_str()),
                                                                   SDL_FreeSurface);
        ASSERT_TRUE(image) << IMG_GetError();
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(image.get(), SDL_PIXELFORMAT_RGBA32, 0);
        ASSERT_NE(rgba, nullptr);
        const int width = rgba->w;
        int pink = 0;
        const int y = 8;
        for (int x = 0; x < rgba->w; ++x) {
            const auto* pixel = static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch + x * 4;
            if (pixel[0] > 220 && pixel[1] > 90 && pixel[1] < 130 && pixel[2] > 130 &&
                pixel[2] < 170)
                ++pink;
        }
        SDL_FreeSurface(rgba);
        EXPECT_EQ(width, 640);
        EXPECT_GT(pink, width * 9 / 10) << "no title bar in " << picture;
    }
}

}  // namespace
