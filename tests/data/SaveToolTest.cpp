// bonbon-tool save: reads and edits a player document as the game would, and refuses to replace
// one it cannot decipher.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "DataTestSupport.h"
#include "data/ExtensionUserDefault.h"
#include "engine/io/FileUtils.h"

namespace {

struct ToolRun {
    int exitCode;
    std::string output;  // stdout and stderr
};

// Runs the tool as a separate process through the shell. Arguments are pasted in as they are, so
// callers have to quote whatever contains spaces, as in 'user _heart'.
ToolRun tool(const std::string& arguments) {
    const std::string command =
        std::string(BONBON_BINARY_DIR) + "/tools/bonbon-tool save " + arguments + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    // A longer line comes in several pieces, which the loop joins again.
    std::array<char, 256> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
    const int status = ::pclose(pipe);
    // pclose() gives a wait status, not the exit code itself; a tool ended by a signal has no exit
    // code and shows as -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(SaveTool, SetGetAndDumpTheDocumentTheGameReads) {
    datatest::WritableDirectory directory;
    const std::string dir = "--dir '" + directory.path() + "'";
    EXPECT_EQ(tool("dump " + dir).exitCode, 2);  // no document yet

    ToolRun run = tool("set " + dir + " 'user _heart' 7");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "{\"key\":\"user _heart\",\"value\":\"7\"}\n");
    // The value written by the other process is seen through the store of this one. The default of
    // 5 differs from 7, so a missing key could not pass for success.
    EXPECT_EQ(ExtensionUserDefault::getInstance()->getIntegerForKey("user _heart", 5), 7);

    ExtensionUserDefault::getInstance()->setStringForKey("name", "a \"quoted\" name");
    EXPECT_EQ(tool("get " + dir + " name").output, "\"a \\\"quoted\\\" name\"\n");
    // A missing key is answered with null and not with an empty text, so the two can be told
    // apart.
    EXPECT_EQ(tool("get " + dir + " missing").output, "null\n");
    EXPECT_EQ(tool("dump " + dir).output,
              "{\"user _heart\":\"7\",\"name\":\"a \\\"quoted\\\" name\"}\n");
}

TEST(SaveTool, WrongCipherKeyNeverReplacesTheDocument) {
    datatest::WritableDirectory directory;
    const std::string dir = "--dir '" + directory.path() + "'";
    ExtensionUserDefault::getInstance()->setStringForKey("k", "v");
    // The enciphered file as it lies on disk, so that the later comparison would notice even a
    // rewrite with the same content.
    const std::string before = engine::FileUtils::shared().readText(directory.file("pmud"));
    // Reading and writing are both tried: the set must find out that it cannot decipher the
    // document before it writes anything.
    for (const std::string& arguments :
         {"dump " + dir + " --cipher-key otherkey", "set " + dir + " --cipher-key otherkey k w"}) {
        const ToolRun run = tool(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_NE(run.output.find("cannot be deciphered"), std::string::npos) << run.output;
    }
    EXPECT_EQ(engine::FileUtils::shared().readText(directory.file("pmud")), before);
    // Nothing kept aside and no stray copy: only the document and the lock file of its writers.
    EXPECT_EQ(engine::FileUtils::shared().listDirectory(directory.path()),
              (std::vector<std::string>{"pmud", "pmud.lock"}));

    // With the key the document was written with, it is read as usual.
    EXPECT_EQ(tool("get " + dir + " --cipher-key bonbon00 k").output, "\"v\"\n");
}

TEST(SaveTool, BadArgumentsAreRefused) {
    datatest::WritableDirectory directory;
    const std::string dir = "--dir '" + directory.path() + "'";
    // In order: no command, no directory, an unknown command, get without a key, set without a
    // value, one argument too many, a directory that does not exist, an unknown option, and an
    // option without its value.
    for (const std::string& arguments :
         std::vector<std::string>{"", "dump", "frob " + dir, "get " + dir, "set " + dir + " k",
                                  "dump " + dir + " extra", "dump --dir /nonexistent/bonbon",
                                  "dump " + dir + " --verbose", "dump " + dir + " --cipher-key"}) {
        const ToolRun run = tool(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        // rfind() with position 0 looks at the start only, so the output has to begin with the
        // name of the tool.
        EXPECT_EQ(run.output.rfind("bonbon-tool: ", 0), 0u) << arguments << ": " << run.output;
    }
}

}  // namespace
