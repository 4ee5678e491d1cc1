// Shared pieces of the hostile-input tests: running the built tool, a scratch directory, and a
// scripted HTTP server on a free loopback port.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <zlib.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace hostiletest {

struct ToolRun {
    int exitCode = -1;   // -1 when the program did not exit by itself
    int signal = 0;      // the signal that ended it, 0 when none
    std::string output;  // stdout and stderr
};

// Runs a shell command and collects what it prints on stdout and stderr.
inline ToolRun runShell(const std::string& command) {
    ToolRun run;
    std::FILE* pipe = ::popen(("( " + command + " ) 2>&1").c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    while (std::size_t count = std::fread(buffer.data(), 1, buffer.size(), pipe))
        run.output.append(buffer.data(), count);
    const int status = ::pclose(pipe);
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
        // The shell reports a child killed by a signal as 128 + the signal.
        if (run.exitCode > 128) run.signal = run.exitCode - 128;
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    return run;
}

inline std::string toolPath() {
    return std::string(BONBON_BINARY_DIR) + "/tools/bonbon-tool";
}

// Runs the built bonbon-tool with the arguments (already quoted for the shell).
inline ToolRun runTool(const std::string& arguments) {
    return runShell(toolPath() + " " + arguments);
}

// A fresh directory, removed afterwards; path() ends in "/".
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "bonbon-hostile-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "cannot create " << pattern;
        path_ = pattern + "/";
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// An HTTP server on 127.0.0.1 whose routes the test sets before start().
class ScriptedServer {
public:
    ScriptedServer() { server_.set_keep_alive_max_count(1); }
    ~ScriptedServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    httplib::Server& routes() { return server_; }
    void start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// Deflated bytes: raw with window bits -15 (as in a zip entry), gzip with 15 + 16.
inline std::string compressed(const std::string& bytes, int windowBits) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// `depth` levels of {"a": ... } around a zero, as a hostile peer would send it.
inline std::string nestedObjects(std::size_t depth) {
    std::string text;
    text.reserve(depth * 6 + 1);
    for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
    text += "0";
    text.append(depth, '}');
    return text;
}

inline std::string nestedArrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

}  // namespace hostiletest
