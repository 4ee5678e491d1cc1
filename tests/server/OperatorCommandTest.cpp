// The operator commands of the bonbon-server program, run as a support person would.
#include <cstdio>

#include "ServerFixture.h"

namespace servertest {
namespace {

struct CommandResult {
    int exitCode = -1;
    std::string output;
};

CommandResult runServerCommand(const std::string& arguments) {
    const std::string command =
        std::string(BONBON_BINARY_DIR) + "/server/bonbon-server " + arguments + " 2>&1";
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    while (std::size_t count = fread(buffer, 1, sizeof(buffer), pipe))
        result.output.append(buffer, count);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class OperatorCommandTest : public ServerFixture {};

TEST_F(OperatorCommandTest, GrantedPresentReachesTheRunningServerAndShowsInThePlayersRecord) {
    const std::string user = newUser("3010");
    const std::string data = (root / "data").string();
    const CommandResult granted =
        runServerCommand("grant-present --data " + data + " --user " + user +
                         " --free-point 50 --message 'Happy holidays'");
    ASSERT_EQ(granted.exitCode, 0) << granted.output;
    picojson::value grant;
    ASSERT_TRUE(picojson::parse(grant, granted.output).empty()) << granted.output;

    const Reply list = get("app/present/list", {{"user_id", user}});
    const auto& presents = list.result().get("present").get<picojson::array>();
    ASSERT_EQ(presents.size(), 1u);
    EXPECT_EQ(presents[0].get("message").to_str(), "Happy holidays");
    EXPECT_EQ(presents[0].get("present_id").get<double>(), grant.get("present_id").get<double>());

    const CommandResult shown = runServerCommand("show-player --data " + data + " " + user);
    ASSERT_EQ(shown.exitCode, 0) << shown.output;
    picojson::value record;
    ASSERT_TRUE(picojson::parse(record, shown.output).empty()) << shown.output;
    EXPECT_EQ(record.get("facebook_id").to_str(), "3010");
    EXPECT_EQ(record.get("presents").get<picojson::array>().size(), 1u);
}

TEST_F(OperatorCommandTest, BadInputIsRefusedWithExitCodeTwo) {
    const std::string data = (root / "data").string();
    for (const std::string& arguments :
         {"grant-present --data " + data + " --user nobody --free-point 5",
          "grant-present --data " + data + " --user x --free-point lots",
          "show-player --data " + data + " nobody", "show-player --data " + data,
          std::string("frobnicate"), "--port 99999 --data " + data + " --content " + data}) {
        const CommandResult result = runServerCommand(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments << ": " << result.output;
        EXPECT_NE(result.output.find("bonbon-server: "), std::string::npos) << arguments;
    }
}

}  // namespace
}  // namespace servertest
