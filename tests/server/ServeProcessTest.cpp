// bonbon-server started as a program, the way a supervisor runs it: signals, the files it
// makes, the settings it refuses, the database it waits for and the folder it holds.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "ServerFixture.h"
#include "ServerVersion.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;

// Starts bonbon-server as a child process and judges it from outside, by its stderr, log, files,
// HTTP answers and exit code. launch() forks the program and notes its pid in `running`, portOf()
// polls the stderr file for the port the system chose, statusOf() sends a request there, and
// exitCodeOf() waits for the end. A pid leaves `running` as soon as it has been reaped; TearDown()
// kills and reaps those still in it. Files are read whole on each poll, and one that does not
// exist yet reads as empty text.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

// Each test has its own temporary folder and may start several servers, which then share the data
// folder inside it.
class ServeProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() writes the final name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/bonbon-serve-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        std::filesystem::create_directories(root / "content");
    }
    void TearDown() override {
        // SIGKILL cannot be caught, so the blocking wait ends even for a server that hangs. It
        // must finish before the folder is removed, or a live server could still be writing there.
        for (const pid_t pid : running) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        // With an error code remove_all() reports a failure here instead of throwing out of the
        // teardown.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // Starts `bonbon-server serve` with the arguments after the content and data folders; its
    // stderr goes to `stderrFile`.
    pid_t launch(const std::vector<std::string>& extra, const std::string& stderrFile,
                 const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        const std::string program = std::string(BONBON_BINARY_DIR) + "/server/bonbon-server";
        // Port 0 lets the system pick a free port, so tests can run side by side; portOf() finds
        // out which one it was.
        std::vector<std::string> words = {program,
                                          "--port",
                                          "0",
                                          "--data",
                                          (root / "data").string(),
                                          "--content",
                                          (root / "content").string()};
        words.insert(words.end(), extra.begin(), extra.end());
        const pid_t pid = fork();
        if (pid == 0) {
            // Settings inherited from the shell or the test run would change which cases are
            // refused. They are cleared before `environment` is applied, because the other order
            // would erase a secret passed by the test.
            unsetenv("BONBON_DATABASE");
            unsetenv("BONBON_APP_SECRET");
            for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
            // Redirected before execv(), since the open file carries over into the new program.
            // Codes 126 and 127 tell a failed redirection from a failed start.
            if (!freopen(stderrFile.c_str(), "w", stderr)) _exit(126);
            // The pointers refer to the strings in `words`, which must stay unchanged until
            // execv(); the list has to end with a null pointer.
            std::vector<char*> argv;
            for (auto& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached only if execv() failed. _exit() skips the exit handlers and buffered output
            // the child copied from the test program.
            _exit(127);
        }
        running.push_back(pid);
        return pid;
    }

    // The port of the start line, once it is written whole; 0 when the server ended first.
    int portOf(pid_t pid, const std::string& stderrFile) {
        const std::string marker = "serving http://";
        for (int wait = 0; wait < 500; ++wait) {
            const std::string text = fileText(stderrFile);
            const auto at = text.find(marker);
            const auto colon = at == std::string::npos ? at : text.find(':', at + marker.size());
            const auto end = colon == std::string::npos ? colon : text.find('/', colon);
            if (end != std::string::npos) return std::stoi(text.substr(colon + 1, end - colon - 1));
            // waitpid() gives 0 while the server runs and its pid once it has ended. That call
            // also reaps it, hence the forget().
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                forget(pid);
                return 0;
            }
            std::this_thread::sleep_for(20ms);
        }
        // After about 10 seconds without a start line the server may still be running; it stays in
        // `running` for TearDown().
        return 0;
    }

    // The exit code once the process ends by itself (within 20 s), or -1.
    int exitCodeOf(pid_t pid) {
        for (int wait = 0; wait < 2000; ++wait) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                forget(pid);
                // A server ended by a signal gives -1, the same as one that did not end in time.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    // Call this after a successful waitpid(): the system may give the number to another process,
    // which TearDown() would then kill.
    void forget(pid_t pid) { std::erase(running, pid); }

    // Returns 0 when no answer came, which is no HTTP status.
    static int statusOf(int port, const std::string& path) {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(5);
        auto result = client.Get(path.c_str());
        return result ? result->status : 0;
    }

    std::filesystem::path root;
    std::vector<pid_t> running;
};

TEST_F(ServeProcessTest, HangupAndUsr1ReopenTheLogAndOnlyTermStopsTheServer) {
    const std::string err = (root / "stderr").string();
    const std::string log = (root / "server.log").string();
    // A key an older release left readable by everyone.
    std::filesystem::create_directories(root / "data");
    std::ofstream(root / "data" / "store.key") << "a-key-left-by-an-old-release\n";
    ::chmod((root / "data" / "store.key").c_str(), 0644);
    const pid_t pid = launch({"--log-file", log}, err);
    const int port = portOf(pid, err);
    ASSERT_GT(port, 0) << fileText(err);
    EXPECT_NE(fileText(err).find("bonbon-server " + server::serverVersion() + " (build "),
              std::string::npos)
        << fileText(err);
    EXPECT_NE(fileText(err).find("tables of version " + std::to_string(server::kSchemaVersion)),
              std::string::npos);
    // Leaves a line in the log before it is moved, to be looked for in the old file below.
    ASSERT_EQ(statusOf(port, "/healthz"), 200);

    // What logrotate does: move the file away, then signal.
    std::filesystem::rename(log, root / "server.log.1");
    // A rename does not affect an open file, so the server goes on writing to server.log.1 until
    // the signal makes it open server.log again.
    ASSERT_EQ(::kill(pid, SIGHUP), 0);
    // A signal gives no reply, so the pause allows the server time to act on it before the next
    // step.
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(::kill(pid, SIGUSR1), 0);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(statusOf(port, "/readyz"), 200) << "the signals did not end the server";
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(exitCodeOf(pid), 0);
    // The two requests tell the files apart: /healthz came before the move and belongs in the old
    // one, /readyz came after the signals and belongs in the new one.
    EXPECT_NE(fileText(root / "server.log.1").find("GET /healthz 200"), std::string::npos);
    const std::string reopened = fileText(log);
    EXPECT_NE(reopened.find("log reopened"), std::string::npos) << reopened;
    EXPECT_NE(reopened.find("GET /readyz 200"), std::string::npos) << reopened;
    EXPECT_EQ(reopened.find("GET /healthz"), std::string::npos) << reopened;

    // Everything the server made is its owner's only.
    for (const char* name :
         {"data/bonbon.sqlite3", "data/services.sqlite3", "data/store.key", "server.log"}) {
        struct stat info {};
        ASSERT_EQ(::stat((root / name).c_str(), &info), 0) << name;
        // The mask drops the file type bits. For store.key, set to 0644 above, 0600 means that the
        // server narrowed the rights of a file it found.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
}

TEST_F(ServeProcessTest, ASecondServerOnTheDataFolderIsRefused) {
    const std::string first = (root / "first").string();
    const pid_t pid = launch({}, first);
    // The first server must be serving before the second starts, or either of them could get the
    // folder.
    ASSERT_GT(portOf(pid, first), 0) << fileText(first);
    const std::string second = (root / "second").string();
    EXPECT_EQ(exitCodeOf(launch({}, second)), 1);
    // The pid in the message must be that of the first server, the one holding the folder.
    EXPECT_NE(fileText(second).find("another bonbon-server (process " + std::to_string(pid)),
              std::string::npos)
        << fileText(second);
}

TEST_F(ServeProcessTest, ThePublicBuiltInSecretServesLoopbackOnly) {
    const std::string refused = (root / "refused").string();
    EXPECT_EQ(exitCodeOf(launch({"--host", "0.0.0.0"}, refused)), 2);
    EXPECT_NE(fileText(refused).find("public built-in"), std::string::npos) << fileText(refused);

    const std::string own = (root / "own").string();
    // The same address with a secret of its own is accepted, so the secret decides and not the
    // host alone.
    const pid_t pid = launch({"--host", "0.0.0.0"}, own, {{"BONBON_APP_SECRET", "our-own-1"}});
    const int port = portOf(pid, own);
    ASSERT_GT(port, 0) << fileText(own);
    EXPECT_NE(fileText(own).find("serving http://0.0.0.0:"), std::string::npos);
    EXPECT_EQ(statusOf(port, "/healthz"), 200);
}

TEST_F(ServeProcessTest, ADatabaseNotUpYetIsTriedAgainUntilTheWaitIsOver) {
    // A port that refuses connections: bound, never listening.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port makes bind() choose a free one, which getsockname() then reads back. Keeping
    // the socket open until the server has exited stops another process from listening there.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string url =
        "postgresql://bonbon@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/bonbon";
    const std::string err = (root / "stderr").string();
    // Taken before the launch, so the measured time includes the whole wait.
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = launch({"--database", url, "--database-wait", "2"}, err);
    EXPECT_EQ(exitCodeOf(pid), 1);
    ::close(holder);
    // The wait is set to 2 seconds; 1.5 leaves some slack while still ruling out a server that
    // gave up at once.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1500ms);
    const std::string text = fileText(err);
    std::size_t tries = 0;
    // Starting one past the last match moves the search on to the next; two or more show repeated
    // attempts rather than one long wait.
    for (auto at = text.find("trying again"); at != std::string::npos;
         at = text.find("trying again", at + 1))
        ++tries;
    EXPECT_GE(tries, 2u) << text;
}

}  // namespace
}  // namespace servertest
