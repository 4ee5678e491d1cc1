#include "platform/LocalServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "deployment/DeploymentSettings.h"
#include "engine/io/DataFolders.h"
#include "engine/io/Log.h"

namespace fs = std::filesystem;

namespace {

struct Run {
    int exitCode = -1;
    std::string out;
};

std::vector<char*> argvOf(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

// Runs a program to its end with stdout captured and stderr dropped, or the other way round.
Run runProgram(std::vector<std::string> words, bool keepStderr = false) {
    Run run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return run;
    std::vector<char*> argv = argvOf(words);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], keepStderr ? STDERR_FILENO : STDOUT_FILENO);
        const int nothing = open("/dev/null", O_RDWR);
        if (nothing >= 0) {
            dup2(nothing, STDIN_FILENO);
            dup2(nothing, keepStderr ? STDOUT_FILENO : STDERR_FILENO);
        }
        close(pipeEnds[0]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    if (pid < 0) {
        close(pipeEnds[0]);
        return run;
    }
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, got);
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string readFile(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The port from the server's "serving http://127.0.0.1:PORT/" line, 0 while there is none.
int servingPort(const std::string& log) {
    constexpr std::string_view kServing = "serving http://127.0.0.1:";
    const auto at = log.find(kServing);
    if (at == std::string::npos) return 0;
    const auto from = at + kServing.size();
    const auto slash = log.find('/', from);
    if (slash == std::string::npos) return 0;  // the line is not written whole yet
    return std::atoi(log.substr(from, slash - from).c_str());
}

std::string lastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    const auto newline = trimmed.rfind('\n');
    return newline == std::string::npos ? trimmed : trimmed.substr(newline + 1);
}

}  // namespace

LocalServer::~LocalServer() {
    stop();
}

LocalServer::Programs LocalServer::findPrograms() {
    Programs found;
    const fs::path folder = engine::DataFolders::programFolder();
    if (folder.empty()) return found;
    std::error_code failed;
    // Installed, the game is in PREFIX/games and the others in PREFIX/bin.
    for (const fs::path& beside :
         {folder, folder / ".." / "bin", folder / ".." / "server", folder / ".." / "tools"}) {
        if (found.server.empty() && fs::is_regular_file(beside / "bonbon-server", failed))
            found.server = fs::weakly_canonical(beside / "bonbon-server", failed).string();
        if (found.tool.empty() && fs::is_regular_file(beside / "bonbon-tool", failed))
            found.tool = fs::weakly_canonical(beside / "bonbon-tool", failed).string();
    }
    return found;
}

std::string LocalServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

bool LocalServer::start(const std::string& dataFolder, const std::string& content,
                        const std::string& assets, const Programs& programs, std::string* error) {
    programs_ = programs;
    if (programs_.server.empty() || programs_.tool.empty()) {
        *error = "bonbon-server or bonbon-tool is not installed beside the game";
        return false;
    }
    serverFolder_ = (fs::path(dataFolder) / "server").string();
    stagesFolder_ = fs::absolute(fs::path(content) / "stages").string();
    if (!fs::is_directory(stagesFolder_)) {
        *error = stagesFolder_ + ": no stage files to serve";
        return false;
    }
    servedFolder_ = (fs::path(dataFolder) / "content").string();
    std::error_code failed;
    fs::create_directories(serverFolder_, failed);
    fs::create_directories(servedFolder_, failed);
    if (!fs::is_directory(serverFolder_) || !fs::is_directory(servedFolder_)) {
        *error = dataFolder + ": cannot make the server's folders";
        return false;
    }

    // The last session's port while it is free, so the packed stages keep their addresses.
    const fs::path portFile = fs::path(serverFolder_) / "port";
    const int lastPort = std::atoi(readFile(portFile).c_str());
    if (!(lastPort > 0 && lastPort < 65536 && spawn(lastPort, error)) && !spawn(0, error))
        return false;
    std::ofstream(portFile) << port_ << "\n";

    // The master data, settings and help pages; only what changed is copied again.
    fs::copy(fs::path(content) / "served", servedFolder_,
             fs::copy_options::recursive | fs::copy_options::update_existing, failed);
    if (failed) {
        *error = servedFolder_ + ": cannot copy the served content: " + failed.message();
        stop();
        return false;
    }
    if (!packStages((fs::path(content) / "stages").string(), error)) {
        stop();
        return false;
    }
    addFirstTestAccounts(assets);
    return true;
}

bool LocalServer::spawn(int port, std::string* error) {
    const fs::path logPath = fs::path(serverFolder_) / "server.log";
    // The stand-ins' friends service and store are what the desktop's Facebook and store plug-ins
    // talk to; this server is the player's own.
    // Its ranking scores are checked by replaying the plays' records on the stages it serves.
    std::vector<std::string> words = {
        programs_.server, "--port",      std::to_string(port), "--data",        serverFolder_,
        "--content",      servedFolder_, "--stand-ins",        "--stage-files", stagesFolder_};
    std::vector<char*> argv = argvOf(words);
    const std::string logText = logPath.string();
    // Emptied before the server starts, so that the last session's lines are never read as this
    // one's.
    const int log = open(logText.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0) {
        *error = logText + ": cannot write the server's log";
        return false;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The server goes when the game goes, even when the game is killed or crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int nothing = open("/dev/null", O_RDWR);
        if (nothing < 0) _exit(126);
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(log);
    if (pid < 0) {
        *error = "cannot start bonbon-server";
        return false;
    }
    pid_ = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            *error = "bonbon-server did not start: " + lastLine(readFile(logPath)) + " (log " +
                     logText + ")";
            return false;
        }
        if (const int served = servingPort(readFile(logPath)); served > 0) {
            port_ = served;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    *error = "bonbon-server did not answer within 10 seconds (log " + logText + ")";
    return false;
}

bool LocalServer::packStages(const std::string& stages, std::string* error) const {
    // What the packages were made from: the address and the stage files' number and dates.
    std::error_code failed;
    std::size_t count = 0;
    // (The file clock's zero lies in the future: a plain file_time_type{} would beat every file.)
    fs::file_time_type newest = fs::file_time_type::min();
    for (const auto& entry : fs::directory_iterator(stages, failed)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("stage_", 0) != 0 || entry.path().extension() != ".json") continue;
        ++count;
        newest = std::max(newest, entry.last_write_time(failed));
    }
    if (count == 0) {
        *error = stages + ": no stage files to serve";
        return false;
    }
    const auto newestTime =
        std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(newest));
    const std::string stageSet = fs::absolute(stages).string() + "\n" + std::to_string(count) +
                                 " " + std::to_string(newestTime) + "\n";
    const std::string made = baseUrl() + "\n" + stageSet;
    const fs::path stamp = fs::path(servedFolder_) / "pomvale" / "map" / "packed-for";
    const std::string before = readFile(stamp);
    if (before.rfind(made, 0) == 0) return true;

    // The packages carry the date of the newest stage file, so that an unchanged stage set is not
    // downloaded again only because the server moved to another port. A changed set must come
    // out later than the last pack, or players would keep the old packages: a stage copied in
    // with an old file date, or within the second of the last pack, moves the date on.
    std::time_t dateTime = newestTime;
    const std::size_t dateLine = before.rfind("date ");
    if (dateLine != std::string::npos) {
        const std::time_t lastDate = std::atoll(before.c_str() + dateLine + 5);
        const bool setChanged = before.find(stageSet) == std::string::npos;
        dateTime = std::max(dateTime, lastDate + (setChanged ? 1 : 0));
    }
    char date[32];
    std::tm local{};
    localtime_r(&dateTime, &local);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
    const Run pack = runProgram({programs_.tool, "stage", "pack", stages, "--out", servedFolder_,
                                 "--base-url", baseUrl(), "--date", date},
                                true);
    if (pack.exitCode != 0) {
        *error = "the stages could not be packed: " + lastLine(pack.out);
        return false;
    }
    std::ofstream(stamp) << made << "date " << dateTime << "\n";
    return true;
}

void LocalServer::addFirstTestAccounts(const std::string& assets) const {
    // Facebook on the desktop signs in with the server's test accounts: a first session gets three
    // friends to choose from.
    const Run listed =
        runProgram({programs_.server, "list-test-accounts", "--data", serverFolder_});
    if (listed.exitCode != 0 || listed.out.find("\"accounts\":[]") == std::string::npos) return;
    std::vector<std::string> ids;
    for (const auto& [name, icon] :
         {std::pair{"Mia Sugar", 1}, std::pair{"Leo Caramel", 4}, std::pair{"Ava Berry", 6}}) {
        const std::string picture =
            (fs::path(assets) / "images" / "user_icons" / (std::to_string(icon) + ".png")).string();
        const Run added = runProgram({programs_.server, "add-test-account", "--data", serverFolder_,
                                      "--name", name, "--picture", picture});
        const auto at = added.out.find("\"id\":\"");
        if (added.exitCode != 0 || at == std::string::npos) return;
        ids.push_back(added.out.substr(at + 6, added.out.find('"', at + 6) - at - 6));
    }
    for (std::size_t friendOf = 1; friendOf < ids.size(); ++friendOf)
        runProgram(
            {programs_.server, "add-friendship", "--data", serverFolder_, ids[0], ids[friendOf]});
}

void LocalServer::useForGame() const {
    const std::string base = baseUrl();
    DeploymentSettings::set(DeploymentSettingsKey::ContentBaseUrl, base);
    DeploymentSettings::set(DeploymentSettingsKey::BackendBaseUrl, base);
    DeploymentSettings::set(DeploymentSettingsKey::WebBaseUrl, base);
    DeploymentSettings::set(DeploymentSettingsKey::StoreUrl, base + "store");
    DeploymentSettings::set(DeploymentSettingsKey::HouseAdUrl, base + "ads/house_ad.json");
}

void LocalServer::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            engine::Log::error("bonbon-server (pid %d) did not stop; killing it", pid_);
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}
