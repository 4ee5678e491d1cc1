// bonbon-tool zeno against a live bonbon-server: one device's record carried across calls.
#include <sys/wait.h>

#include <cstdio>

#include "ZenoTestSupport.h"

namespace zenotest {
namespace {

// The tool runs as a separate process with its own "device" folder under root_, so user() and
// zeno() in this process do not show its state; tests read it from the printed JSON or from the
// store. The folder goes away with root_ at teardown.
class ZenoToolCommandTest : public LiveServerFixture {
protected:
    struct Run {
        // Stays -1 when the pipe cannot be opened, and is set to -1 when the tool ends by a
        // signal, so neither can pass for a real exit code.
        int exitCode = -1;
        picojson::value json;
        std::string output;
    };

    // The arguments are pasted into a shell command unquoted, so callers quote for themselves: ''
    // passes an empty argument. The app id is written out as 12 and must match kAppId.
    Run tool(const std::string& arguments) {
        const std::string command = std::string(BONBON_BINARY_DIR) + "/tools/bonbon-tool zeno " +
                                    arguments + " --base-url " + zeno().getBaseUrl() + " --dir " +
                                    root_ + "device" + " --app-id 12 --app-secret " + kSecret +
                                    " 2>/dev/null";
        Run run;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return run;
        char buffer[4096];
        // Reads until the pipe closes, so a long output cannot leave the tool blocked on a full
        // pipe while pclose waits for it.
        while (std::size_t count = fread(buffer, 1, sizeof(buffer), pipe))
            run.output.append(buffer, count);
        // pclose returns a wait status, not the exit code: an exit with 2 typically arrives as
        // 512, and WEXITSTATUS turns it back into 2.
        const int status = pclose(pipe);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        picojson::parse(run.json, run.output);
        return run;
    }
};

TEST_F(ZenoToolCommandTest, CallsTheBackendAsTheGameDoesAndKeepsTheDeviceRecord) {
    // The Facebook sign-in's token comes from the environment, as support would give it.
    signInToFacebook("4300");
    const Run refused = tool("login 4300 Tess");
    EXPECT_EQ(refused.json.get("notification").to_str(), "Zeno_REQUEST_FAILED_LOGIN")
        << "no token: " << refused.output;
    ::setenv("BONBON_FACEBOOK_TOKEN", facebookToken.c_str(), 1);
    // The child inherits the environment as it is when popen runs, so the token must be set before
    // this call. It is removed right after, and the later calls rely on the device record alone.
    const Run login = tool("login 4300 Tess");
    ::unsetenv("BONBON_FACEBOOK_TOKEN");
    ASSERT_EQ(login.exitCode, 0) << login.output;
    EXPECT_EQ(login.json.get("notification").to_str(), "Zeno_REQUEST_SUCCESS_LOGIN");
    const std::string id = login.json.get("user").get("id").to_str();
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(store().findAccount(id)->userName, "Tess");

    store().grantPresent(id, 40, 2, "For support's test");
    const Run presents = tool("presents");
    ASSERT_EQ(presents.exitCode, 0) << presents.output;
    // A reference into presents, which therefore has to outlive it.
    const auto& list = presents.json.get("data").get<picojson::array>();
    ASSERT_EQ(list.size(), 1u);
    const std::string presentId = list[0].get("presentId").to_str();

    const Run received = tool("get-present " + presentId);
    ASSERT_EQ(received.exitCode, 0) << received.output;
    EXPECT_EQ(received.json.get("user").get("id").to_str(), id)
        << "the same device, call after call";
    EXPECT_EQ(received.json.get("user").get("freePoint").get<double>(), 40);
    EXPECT_EQ(received.json.get("user").get("paidPoint").get<double>(), 2);

    const Run again = tool("get-present " + presentId);
    // Exit code 1 means the operation ran and failed; the 2 further down stands for a command line
    // that was not accepted.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.json.get("notification").to_str(), "Zeno_REQUEST_FAILED_GET_PRESENT");

    ASSERT_EQ(tool("update-score 1003 700").exitCode, 0);
    const Run ranking = tool("score-ranking 1003 1 100 100 '' true");
    ASSERT_EQ(ranking.exitCode, 0) << ranking.output;
    EXPECT_EQ(ranking.json.get("data").get("myRank").get("score").get<double>(), 700);
    store().registerScore(1003, id, 900);
    // The store now holds 900, but the repeated call still prints 700. Each call is a new process,
    // so the cache must have been read from the device folder.
    EXPECT_EQ(tool("score-ranking 1003 1 100 100 '' true")
                  .json.get("data")
                  .get("myRank")
                  .get("score")
                  .get<double>(),
              700)
        << "the cache lasts between the tool's calls";

    // Three kinds of bad command line: a value that is not a number, an unknown operation and a
    // missing argument.
    EXPECT_EQ(tool("point-init lots 3").exitCode, 2);
    EXPECT_EQ(tool("no-such-operation").exitCode, 2);
    EXPECT_EQ(tool("update only-one").exitCode, 2);
}

TEST_F(ZenoToolCommandTest, ARefusedOperationShowsTheBackendsCodeAndTheBalanceItHolds) {
    const Run login = tool("login");
    ASSERT_EQ(login.exitCode, 0) << login.output;
    const std::string id = login.json.get("user").get("id").to_str();
    // The arguments are paid, then free: 7 paid and 30 free. They are set behind the tool's back,
    // so its device record cannot know them.
    ASSERT_TRUE(store().initPoints(id, 7, 30).has_value());

    // The refusal carries no balance; what is shown is the server's, not the device's zero.
    const Run refused = tool("purchase no-such-product receipt-1");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.json.get("notification").to_str(), "Zeno_REQUEST_FAILED_PURCHASE");
    EXPECT_EQ(refused.json.get("failure").get("code").to_str(), "0003");
    // An unsigned receipt is refused before its product is looked at.
    EXPECT_EQ(refused.json.get("failure").get("message").to_str(),
              "the receipt is not a signed receipt");
    EXPECT_EQ(refused.json.get("user").get("freePoint").get<double>(), 30);
    EXPECT_EQ(refused.json.get("user").get("paidPoint").get<double>(), 7);

    // A success whose reply has no balance (a present list) shows it too.
    const Run presents = tool("presents");
    ASSERT_EQ(presents.exitCode, 0) << presents.output;
    EXPECT_EQ(presents.json.get("user").get("freePoint").get<double>(), 30);
    // The failure entry belongs to refused operations only, so its absence can be relied on after
    // a success.
    EXPECT_FALSE(presents.json.contains("failure"));
}

}  // namespace
}  // namespace zenotest
