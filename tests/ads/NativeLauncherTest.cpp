// The desktop AppActivity: pages open only for http(s) addresses and never through a shell; the
// install identifier stays; purchases and reminders are recorded where they can be read back.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AdsTestSupport.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/ui/Label.h"
#include "online/NativeLauncher.h"
#include "platform/AnalyticsDelivery.h"
#include "platform/DesktopLauncher.h"
#include "platform/DesktopReminders.h"
#include "platform/DesktopSheets.h"

namespace {

// Connects NativeLauncher to the desktop implementation and swaps the program starter for one that
// only notes what it was asked to run, so no browser opens during a test. All of this is static
// state, hence the matching clean-up in the destructor.
class NativeLauncherTest : public ::testing::Test {
protected:
    NativeLauncherTest() {
        DesktopLauncher::registerJavaMethods();
        // Returning true stands for a program that started. The closure holds this, so the
        // destructor has to replace it before the fixture is gone.
        DesktopLauncher::setProgramStarter([this](const std::vector<std::string>& argv) {
            started.push_back(argv);
            return true;
        });
        // Reminders left by an earlier test would be counted by pending().
        DesktopReminders::cancelAll();
    }
    ~NativeLauncherTest() override {
        DesktopLauncher::unregisterJavaMethods();
        // A null starter selects the real one, which some tests below also do on purpose.
        DesktopLauncher::setProgramStarter(nullptr);
        // Puts back the program name the first test expects.
        DesktopLauncher::setBrowserProgram("xdg-open");
        DesktopReminders::cancelAll();
        DesktopReminders::stop();
    }

    // As a member it is created before the constructor body and removed after the destructor body,
    // so the directory exists as long as the launcher is registered.
    adstest::WritableDirectory directory;
    // One entry for each start: the program name, then its arguments.
    std::vector<std::vector<std::string>> started;
};

// Gives an empty string when the file cannot be opened, so a missing file fails a comparison
// instead of throwing.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

// The accepted rows show that the scheme may be in capitals and that shell characters are allowed,
// as the address travels as one argument. The refused rows cover other schemes, a missing scheme
// or host, spaces and line breaks, and text such as "--help" that a program would read as an
// option.
TEST_F(NativeLauncherTest, OpensOnlyHttpAddressesAsOneArgument) {
    const struct {
        std::string url;
        bool opens;
    } cases[] = {
        {"http://127.0.0.1:8080/help/ja/index.html", true},
        {"https://example.com/rule?lang=ja#top", true},
        {"HTTPS://example.com/a;b&c=$(id)`x`|y", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"mailto:someone@example.com", false},
        {"example.com", false},
        {"--help", false},
        {"", false},
        {"http://", false},
        {"https:///path", false},
        {"http://example.com/a b", false},
        {"http://example.com/\n--version", false},
        {" http://example.com/", false},
    };
    for (const auto& c : cases) {
        started.clear();
        EXPECT_EQ(DesktopLauncher::openUrl(c.url), c.opens) << c.url;
        // The same address goes in a second time through the Java call, so both ways in must apply
        // the same rule.
        NativeLauncher::launchBrowser(c.url);
        const std::vector<std::string> expected = {"xdg-open", c.url};
        if (c.opens) {
            // Two equal entries, one from openUrl and one from launchBrowser. The parentheses
            // matter: they choose the constructor taking a count and a value.
            EXPECT_EQ(started, (std::vector<std::vector<std::string>>(2, expected))) << c.url;
        } else {
            EXPECT_TRUE(started.empty()) << c.url;
        }
    }
}

// Starts a real process and compares what it received with what was sent. The address carries
// commands in three shell notations, which would create the marker file if a shell ever read them.
TEST_F(NativeLauncherTest, TheRealStarterPassesTheAddressWithoutAShell) {
    // A stand-in for xdg-open that writes down the arguments it was given.
    const std::string program = directory.path() + "fake-open";
    // Appears only when the script has finished writing, so its existence is the signal to read
    // it.
    const std::string record = directory.path() + "arguments";
    {
        std::ofstream script(program);
        // The script prints the number of arguments, then each argument, every one followed by
        // "|". It writes to a temporary name and renames it, so the waiting loop below never reads
        // half a record.
        script << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << record << ".tmp'\nmv '" << record
               << ".tmp' '" << record << "'\n";
    }
    // A newly written file is not executable, and the starter could not run it.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    DesktopLauncher::setProgramStarter(nullptr);
    DesktopLauncher::setBrowserProgram(program);

    // ${IFS} expands to white space in a shell. It is used because an address with a real space
    // would be refused before reaching the starter.
    const std::string marker = directory.path() + "shell-ran";
    const std::string url = "http://127.0.0.1/x;touch${IFS}" + marker + "&y=$(touch${IFS}" +
                            marker + ")`touch${IFS}" + marker + "`";
    ASSERT_TRUE(DesktopLauncher::openUrl(url));
    // The program runs on its own, so its record may appear after openUrl has returned. Three
    // seconds is the limit, not the usual wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // One argument gives "1|address|". An address split in two would begin with "2|".
    EXPECT_EQ(readFile(record), "1|" + url + "|");
    EXPECT_FALSE(std::filesystem::exists(marker));

    // A program that does not exist is reported by the return value, not just by silence.
    DesktopLauncher::setBrowserProgram(directory.path() + "no-such-program");
    EXPECT_FALSE(DesktopLauncher::openUrl("http://127.0.0.1/"));
}

// Covers two ways of failing: the opener cannot be started at all, or it starts and then exits
// with an error. Both must end in the same notice.
TEST_F(NativeLauncherTest, ThePlayerIsToldWhenNoBrowserCanOpenThePage) {
    engine::Director::shared().reset();
    engine::Director::shared().runWithScene(engine::Scene::create());
    engine::Director::shared().step(1.0f / 60.0f);
    // The fixture's starter reports success every time, so the real one is needed to see a
    // failure.
    DesktopLauncher::setProgramStarter(nullptr);
    // Looks the notice up afresh on each call, because a kept pointer would be stale once the
    // notice has closed.
    auto notice = [] { return DesktopSheets::findSheet(DesktopSheets::kNoticeName); };
    // Frames until the notice shows, for at most three seconds.
    auto noticeShows = [&] {
        // Each round steps the engine and also sleeps: the frames let the notice appear, while the
        // sleep gives the started program real time to exit.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!notice() && std::chrono::steady_clock::now() < deadline) {
            engine::Director::shared().step(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return notice() != nullptr;
    };
    const struct {
        std::string program;
        bool starts;
    } cases[] = {
        {directory.path() + "no-such-opener", false},
        // Found, but it finds no browser: xdg-open's own answer then.
        {"false", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        DesktopLauncher::setBrowserProgram(c.program);
        // "false" does start, so openUrl answers true, and its failure becomes known only when it
        // exits. The notice is then the only sign of trouble.
        EXPECT_EQ(DesktopLauncher::openUrl("http://127.0.0.1/rule/"), c.starts);
        // Fatal on failure, since the notice is used directly on the next line.
        ASSERT_TRUE(noticeShows());
        auto* text = notice()->findDescendant<engine::Label>("text");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->string(), DesktopLauncher::kCannotOpenText);
        // It goes away by itself and keeps no touch from the game.
        for (int frame = 0; frame < 5 * 60 && notice(); ++frame)
            engine::Director::shared().step(1.0f / 60.0f);
        // The loop allows 300 frames of 1/60 s, five seconds of stepped time without sleeping. The
        // notice must also be gone before the next case, which would otherwise find the old one.
        EXPECT_EQ(notice(), nullptr);
    }
    // A page that opens says nothing.
    DesktopLauncher::setBrowserProgram("true");
    EXPECT_TRUE(DesktopLauncher::openUrl("http://127.0.0.1/rule/"));
    // Gives the program time to exit before the frames run. Without the wait, a missing notice
    // would prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int frame = 0; frame < 10; ++frame) engine::Director::shared().step(1.0f / 60.0f);
    EXPECT_EQ(notice(), nullptr);
    engine::Director::shared().reset();
}

// The identifier is kept in a file in the writable directory, so the cases are told apart by what
// that file holds: nothing yet, a valid identifier, damaged text, or a different directory
// altogether.
TEST_F(NativeLauncherTest, InstallIdStaysForTheInstall) {
    const std::string first = NativeLauncher::createUUID();
    // 32 hexadecimal digits and 4 hyphens. Position 14 comes after 8 digits, a hyphen, 4 digits
    // and another hyphen, and holds the UUID version.
    ASSERT_EQ(first.size(), 36u);
    EXPECT_EQ(first[14], '4');
    EXPECT_EQ(NativeLauncher::createUUID(), first);
    EXPECT_EQ(readFile(directory.path() + DesktopLauncher::kInstallIdFileName), first);

    // A damaged file is replaced by a new identifier, which then stays.
    std::ofstream(directory.path() + DesktopLauncher::kInstallIdFileName) << "garbage";
    // The stream above is a temporary, closed at the end of its statement, so the damaged text is
    // on disk before this call reads it.
    const std::string second = NativeLauncher::createUUID();
    EXPECT_EQ(second.size(), 36u);
    EXPECT_NE(second, first);
    EXPECT_EQ(NativeLauncher::createUUID(), second);

    // Another install, another identifier.
    adstest::WritableDirectory other;
    // The second directory is in use while it lives and goes away before the fixture's own.
    EXPECT_NE(NativeLauncher::createUUID(), second);
}

TEST_F(NativeLauncherTest, PurchasesAndRemindersAreRecorded) {
    NativeLauncher::sendAdBrixPurchase("GPA.1234", "coin_100", "100 Coins", 0.0, 120.0, 1, "coin");
    const auto lines = AnalyticsDelivery::readLines();
    ASSERT_EQ(lines.size(), 1u);
    // Searches for a part of the line, so other fields may stand around it. The number forms
    // matter: doubles keep their decimal point, as in 120.0, and the int is a bare 1.
    EXPECT_NE(lines[0].find(R"("service":"AdBrix","call":"sendAdBrixPurchase",)"
                            R"("args":["GPA.1234","coin_100","100 Coins",0.0,120.0,1,"coin"])"),
              std::string::npos)
        << lines[0];

    // The second argument is a delay in seconds: 86400 is one day and 259200 is three.
    NativeLauncher::addPushData(1, 86400, "push_text_0");
    NativeLauncher::addPushData(2, 259200, "push_text_1");
    // This call and changeIcon must leave the list of pending reminders as it is.
    NativeLauncher::registPushNotification();
    NativeLauncher::changeIcon();
    // A second hand-over of the same id replaces the first; none is shown before it is due.
    NativeLauncher::addPushData(2, 259200, "push_text_1");
    const auto pushes = DesktopReminders::pending();
    // Three reminders were handed over under two ids, so two remain.
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(pushes[0].id, 1);
    // The clock runs on between the hand-over and this check, hence the tolerance of one second.
    EXPECT_NEAR(pushes[0].dueAt - engine::Clock::seconds(), 86400, 1);
    EXPECT_EQ(pushes[0].text, "push_text_0");
    EXPECT_EQ(pushes[1].id, 2);
    EXPECT_NEAR(pushes[1].dueAt - engine::Clock::seconds(), 259200, 1);
    EXPECT_EQ(pushes[1].text, "push_text_1");
}
