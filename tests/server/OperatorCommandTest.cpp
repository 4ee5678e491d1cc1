// The operator commands of the bonbon-server program, run as a support person would.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "ServerFixture.h"

namespace servertest {
namespace {

// Runs the built bonbon-server's operator commands through the shell and checks what they print,
// how they exit and what they leave behind. runServerCommand() turns one argument string into a
// CommandResult. The tests compare its exit code, parse its output as JSON or search it as text,
// then confirm the effect through a second command, an HTTP request to the fixture's server or the
// files in the data folder. Commands share that folder with the running server, so the tests that
// restore a backup or alter the tables by hand stop the server first. The expected codes are 0 for
// done, 2 for input that is refused and 1 for a state that does not allow the command.
struct CommandResult {
    int exitCode = -1;
    std::string output;
};

// The arguments go to a shell as they stand, so callers put single quotes around values with
// spaces or a dollar sign: unquoted, '$4.99' would lose its "$4" to parameter expansion. Stderr is
// merged into the output, so a test that parses the output as JSON also requires a successful
// command to print nothing else on either stream.
CommandResult runServerCommand(const std::string& arguments) {
    const std::string command =
        std::string(BONBON_BINARY_DIR) + "/server/bonbon-server " + arguments + " 2>&1";
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    // Without a pipe the result keeps its initial -1, which matches no code a test expects.
    if (!pipe) return result;
    char buffer[4096];
    // Reads until end of file before pclose(), so a command with much to print neither blocks on a
    // full pipe nor loses its reader.
    while (std::size_t count = fread(buffer, 1, sizeof(buffer), pipe))
        result.output.append(buffer, count);
    const int status = pclose(pipe);
    // pclose() gives a wait status, not an exit code. Anything but a normal exit becomes -1; a
    // binary the shell cannot find shows as 127.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class OperatorCommandTest : public ServerFixture {};

TEST_F(OperatorCommandTest, GrantedPresentReachesTheRunningServerAndShowsInThePlayersRecord) {
    // The Facebook id given here is what show-player must report for this user at the end.
    const std::string user = newUser("3010");
    const std::string data = (root / "data").string();
    const CommandResult granted =
        runServerCommand("grant-present --data " + data + " --user " + user +
                         " --free-point 50 --message 'Happy holidays'");
    // Fatal, because the JSON read next exists only if the command succeeded; the output is shown
    // to explain a failure.
    ASSERT_EQ(granted.exitCode, 0) << granted.output;
    picojson::value grant;
    ASSERT_TRUE(picojson::parse(grant, granted.output).empty()) << granted.output;

    // Asks the server that was already running when the command wrote the present, so a list it
    // kept from before the grant would fail here.
    const Reply list = get("app/present/list", {{"user_id", user}});
    const auto& presents = list.result().get("present").get<picojson::array>();
    ASSERT_EQ(presents.size(), 1u);
    EXPECT_EQ(presents[0].get("message").to_str(), "Happy holidays");
    // The id the command printed must be the one the game sees, which ties the two answers to the
    // same present.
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
    // The elements must all be std::string for the list's type to be deduced, hence the explicit
    // constructor around the one bare word. The cases cover an unknown player, a number that is
    // not one, a missing argument, an unknown command and, with no command word, a port above
    // 65535.
    for (const std::string& arguments :
         {"grant-present --data " + data + " --user nobody --free-point 5",
          "grant-present --data " + data + " --user x --free-point lots",
          "show-player --data " + data + " nobody", "show-player --data " + data,
          std::string("frobnicate"), "--port 99999 --data " + data + " --content " + data}) {
        const CommandResult result = runServerCommand(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments << ": " << result.output;
        // The prefix shows that the program itself reported the problem, not the shell that
        // started it.
        EXPECT_NE(result.output.find("bonbon-server: "), std::string::npos) << arguments;
    }
}

// The product as list-products prints it, or null.
picojson::value listedProduct(const std::string& data, const std::string& contentId) {
    // Reads the list afresh on each call, so a caller sees the state after its latest command.
    // Withdrawn products are found too, with "listed" false.
    const CommandResult listed = runServerCommand("list-products --data " + data);
    picojson::value out;
    if (listed.exitCode != 0 || !picojson::parse(out, listed.output).empty()) return {};
    for (const auto& product : out.get("products").get<picojson::array>())
        if (product.get("content_id").to_str() == contentId) return product;
    return {};
}

TEST_F(OperatorCommandTest, PutProductChangesOnlyTheFieldsGivenAndADryRunChangesNothing) {
    const std::string data = (root / "data").string();
    // Sets all four fields, so that the later changes to the price alone have a point, free_point
    // and order to preserve.
    ASSERT_EQ(runServerCommand("put-product --data " + data +
                               " --content-id bonbon.pack --point 500 --free-point 50 "
                               "--price '$4.99' --order 3")
                  .exitCode,
              0);
    const CommandResult dry = runServerCommand("put-product --data " + data +
                                               " --content-id bonbon.pack --price '$3.99' "
                                               "--dry-run");
    ASSERT_EQ(dry.exitCode, 0) << dry.output;
    // Compared as text, so this also depends on the JSON being written without a space after the
    // colon.
    EXPECT_NE(dry.output.find("\"dry_run\":true"), std::string::npos) << dry.output;
    // Read back through a separate command: the dry run reported success, yet the stored price is
    // still the first one.
    EXPECT_EQ(listedProduct(data, "bonbon.pack").get("price").to_str(), "$4.99");

    const CommandResult priced = runServerCommand("put-product --data " + data +
                                                  " --content-id bonbon.pack --price '$3.99'");
    ASSERT_EQ(priced.exitCode, 0) << priced.output;
    const picojson::value product = listedProduct(data, "bonbon.pack");
    EXPECT_EQ(product.get("price").to_str(), "$3.99");
    EXPECT_EQ(product.get("free_point").get<double>(), 50) << "the bonus coins stay";
    EXPECT_EQ(product.get("order").get<double>(), 3) << "so does its place in the shop";
    EXPECT_EQ(product.get("point").get<double>(), 500);

    const CommandResult unknown =
        runServerCommand("put-product --data " + data + " --content-id bonbon.new --price x");
    EXPECT_EQ(unknown.exitCode, 2) << "a new product needs its coins: " << unknown.output;
}

TEST_F(OperatorCommandTest, AWithdrawnProductLeavesTheShopButItsReceiptsAreStillCredited) {
    const std::string data = (root / "data").string();
    const std::string user = newUser();
    // Made while the product is still on sale; the withdrawal below must come between this and
    // sending it in.
    const std::string receipt = storeReceipt("bonbon.coin.550");
    const CommandResult withdrawn =
        runServerCommand("delete-product --data " + data + " --content-id bonbon.coin.550");
    ASSERT_EQ(withdrawn.exitCode, 0) << withdrawn.output;
    const Reply items = get("app/purchase/items", {});
    for (const auto& item : items.result().get("items").get<picojson::array>())
        EXPECT_NE(item.get("content_id").to_str(), "bonbon.coin.550");
    // The shop no longer offers the product, but its row remains with "listed" false, and the late
    // receipt below is still credited.
    EXPECT_FALSE(listedProduct(data, "bonbon.coin.550").get("listed").get<bool>());

    // Bought before it was withdrawn, sent after.
    const Reply credited =
        read(client->Post(("/api/v1/app/purchase/complete?content_id=bonbon.coin.550&hash_key=" +
                           sign({user, "bonbon.coin.550"}) + "&l=US&user_id=" + user)
                              .c_str(),
                          "{\"receipt\":" + picojson::value(receipt).serialize() + "}",
                          "application/x-www-form-urlencoded"));
    EXPECT_EQ(credited.errCode(), "0");
    // Withdrawing an id that does not exist counts as bad input, not as a deletion with nothing to
    // do.
    EXPECT_EQ(runServerCommand("delete-product --data " + data + " --content-id nothing").exitCode,
              2);
}

TEST_F(OperatorCommandTest, ABackupTakenWhileServingHoldsTheLatestWritesAndRestoresThem) {
    if (std::getenv("BONBON_DATABASE")) GTEST_SKIP() << "PostgreSQL's records: pg_dump";
    const std::string data = (root / "data").string();
    const std::string user = newUser();
    // The 77 is the value to recognise after the restore. It is written just before the backup,
    // while the server still has its database open.
    ASSERT_EQ(initPoints(user, 77, 5).errCode(), "0");
    // The temporary stream closes at the end of this statement, so the key is on disk before the
    // backup command looks for it.
    std::ofstream(root / "data" / "store.key") << "the-folders-store-key-0123\n";
    const std::string backup = (root / "backup").string();
    const CommandResult made = runServerCommand("backup --data " + data + " --to " + backup);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    for (const char* file : {"bonbon.sqlite3", "services.sqlite3", "store.key", "backup.json"})
        EXPECT_TRUE(std::filesystem::exists(root / "backup" / file)) << file;
    EXPECT_EQ(runServerCommand("backup --data " + data + " --to " + backup).exitCode, 1)
        << "a backup never overwrites another";

    // Restoring needs the folder's server stopped.
    EXPECT_EQ(runServerCommand("restore --data " + data + " --from " + backup).exitCode, 1);
    // Replaces 77 with 1 after the backup, so a restore that did nothing would show 1 below. It
    // also shows that the refused restore left the server able to write.
    ASSERT_EQ(initPoints(user, 1, 1).errCode(), "0");
    server->stop();
    server.reset();
    // The same command that gave 1 while the server ran must now succeed.
    const CommandResult restored = runServerCommand("restore --data " + data + " --from " + backup);
    ASSERT_EQ(restored.exitCode, 0) << restored.output;
    const CommandResult shown = runServerCommand("show-player --data " + data + " " + user);
    ASSERT_EQ(shown.exitCode, 0) << shown.output;
    picojson::value record;
    ASSERT_TRUE(picojson::parse(record, shown.output).empty()) << shown.output;
    EXPECT_EQ(record.get("point").get<double>(), 77) << "the write just before the backup";
    // What the folder held is kept aside, not lost.
    bool keptAside = false;
    // rfind() with position 0 tests for a prefix. One matching folder that holds the earlier
    // database is enough; the rest of its name is left open.
    for (const auto& entry : std::filesystem::directory_iterator(root / "data"))
        keptAside |= entry.path().filename().string().rfind("before-restore-", 0) == 0 &&
                     std::filesystem::exists(entry.path() / "bonbon.sqlite3");
    EXPECT_TRUE(keptAside);
}

TEST_F(OperatorCommandTest, OperatorCommandsLeaveTablesOfAnOlderVersionToUpgrade) {
    if (std::getenv("BONBON_DATABASE")) GTEST_SKIP() << "the SQLite file is changed by hand";
    const std::string data = (root / "data").string();
    const std::string user = newUser();
    // The server must let go of the database before another program alters its tables.
    server->stop();
    server.reset();
    // The tables as the previous release left them.
    const std::string older = "sqlite3 " + data +
                              "/bonbon.sqlite3 'ALTER TABLE products DROP COLUMN listed; "
                              "UPDATE schema_version SET version = 1'";
    // Needs the sqlite3 command-line tool on the path; a missing tool or a failed statement gives
    // a nonzero status and ends the test here.
    ASSERT_EQ(std::system(older.c_str()), 0);
    // An operator command must not upgrade the tables by itself: it exits with 1 and names the
    // command that does.
    const CommandResult refused = runServerCommand("show-player --data " + data + " " + user);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("bonbon-server upgrade --data"), std::string::npos)
        << refused.output;
    const CommandResult upgraded = runServerCommand("upgrade --data " + data);
    ASSERT_EQ(upgraded.exitCode, 0) << upgraded.output;
    // Reports the version found before the upgrade, the 1 set by hand above.
    EXPECT_NE(upgraded.output.find("\"schema_version_before\":1"), std::string::npos)
        << upgraded.output;
    // The same command as the refused one, now accepted, with the user still on record.
    EXPECT_EQ(runServerCommand("show-player --data " + data + " " + user).exitCode, 0);
}

TEST_F(OperatorCommandTest, ARotatedStoreKeyKeepsTheOldOneAndRefusesASecondRotation) {
    const std::filesystem::path data = root / "data";
    const std::string old = "an-old-store-key-0123456789";
    std::ofstream(data / "store.key") << old << "\n";
    const CommandResult rotated = runServerCommand("rotate-store-key --data " + data.string());
    ASSERT_EQ(rotated.exitCode, 0) << rotated.output;
    std::string previous, current;
    // getline() drops the newline written after the old key, so the comparison is with the key
    // alone.
    std::getline(std::ifstream(data / "store.key.previous"), previous);
    std::getline(std::ifstream(data / "store.key"), current);
    EXPECT_EQ(previous, old);
    EXPECT_GE(current.size(), 32u);
    EXPECT_NE(current, old);
    // The mask leaves out the set-id and sticky bits; what remains must be exactly 0600, read and
    // write for the owner.
    EXPECT_EQ(
        std::filesystem::status(data / "store.key").permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // store.key.previous is still there from the first rotation, and a second one would have to
    // replace the old key it holds.
    EXPECT_EQ(runServerCommand("rotate-store-key --data " + data.string()).exitCode, 2);
}

}  // namespace
}  // namespace servertest
