// bonbon-server's log: one line per request (time, request id, client address, method, path,
// status, err_code, duration) and one line per fault at its own level, as text or as JSON lines.
// Every field is escaped, so nothing a client sends (a path with "%0a" decoded to a line break)
// can start a line of its own. The log goes to stderr or to a file that is opened again on
// reopen(), which is what log rotation signals after moving the old file away.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace server {

struct RequestRecord {
    std::string requestId;
    std::string client;  // the peer's address (or the proxy's forwarded one)
    std::string method;
    std::string path;  // never the query or the body: they may hold a password or a user id
    int status = 0;
    std::string errCode;  // the API's reply code, empty for other paths
    std::string detail;   // why the request was refused, if it was
    double milliseconds = 0;
};

class RequestLog {
public:
    enum class Level { Info, Warning, Error };
    enum class Format { Text, Json };

    struct Settings {
        std::string file;  // empty: stderr
        Format format = Format::Text;
        bool requests = true;  // off (--quiet): faults only
    };

    RequestLog() = default;
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    // Opens the file (appending); false and a message when it cannot.
    bool open(const Settings& settings, std::string* error);
    // Opens the file again under its name; the old one stays in use when that fails.
    bool reopen(std::string* error);

    bool logsRequests() const { return settings_.requests; }
    void request(const RequestRecord& record);
    // A fault or a notice: always written, quiet or not.
    void message(Level level, std::string_view text);

    // The text with every control byte, backslash and (for JSON) quote escaped.
    static std::string escape(std::string_view text);

private:
    void write(const std::string& line);

    Settings settings_;
    std::mutex mutex_;
    std::FILE* file_ = nullptr;  // null: stderr
};

}  // namespace server
