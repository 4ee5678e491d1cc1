/*
 * Writes one line per request or message, as JSON or as plain text, to a file or, when none is
 * open, to standard error. Request and message build the whole line first and pass it to write,
 * which holds the mutex only for the output. Reopen swaps the file under the same mutex, so a line
 * goes entirely to the old file or the new one. The settings are read without that lock, so open
 * must finish before other threads start logging.
 */
#include "RequestLog.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <iostream>

namespace server {
namespace {

// UTC with milliseconds, so lines of several processes and machines sort together.
std::string timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const int millis = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &utc);
    // Continues at the end of the strftime text. The padding to three digits keeps text order
    // equal to time order: 7 ms gives .007Z, which sorts before .012Z.
    std::snprintf(text + length, sizeof(text) - length, ".%03dZ", millis);
    return text;
}

const char* levelName(RequestLog::Level level) {
    switch (level) {
        case RequestLog::Level::Info:
            return "info";
        case RequestLog::Level::Warning:
            return "warning";
        case RequestLog::Level::Error:
            return "error";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "info";
}

std::string quoted(std::string_view text) {
    return "\"" + RequestLog::escape(text) + "\"";
}

// A dash holds the place of an empty field in the plain text line, so the fields after it keep
// their positions.
std::string orDash(std::string_view text) {
    return text.empty() ? std::string("-") : RequestLog::escape(text);
}

}  // namespace

RequestLog::~RequestLog() {
    if (file_) std::fclose(file_);
}

std::string RequestLog::escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const unsigned char c : text) {
        if (c == '\\' || c == '"') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

bool RequestLog::open(const Settings& settings, std::string* error) {
    settings_ = settings;
    return reopen(error);
}

// Opens the configured path again, so that after the file has been renamed, new lines go to a
// fresh one under the old name. With no path set it succeeds and changes nothing.
bool RequestLog::reopen(std::string* error) {
    if (settings_.file.empty()) return true;
    // The new file is opened before the old one is closed, so on failure logging goes on where it
    // was. Append mode keeps the existing content, and "e" closes the descriptor on exec.
    std::FILE* file = std::fopen(settings_.file.c_str(), "ae");
    if (!file) {
        if (error) *error = settings_.file + ": " + std::strerror(errno);
        return false;
    }
    std::lock_guard lock(mutex_);
    if (file_) std::fclose(file_);
    file_ = file;
    return true;
}

void RequestLog::request(const RequestRecord& record) {
    // This setting silences request lines only; message still writes.
    if (!settings_.requests) return;
    // A refused or throttled request is worth a look; a fault of ours is an error.
    const Level level = record.status >= 500    ? Level::Error
                        : record.detail.empty() ? Level::Info
                                                : Level::Warning;
    char duration[32];
    std::snprintf(duration, sizeof(duration), "%.1f", record.milliseconds);
    std::string line;
    // JSON always carries err_code, even when empty, and omits only an empty detail. The plain
    // line leaves out both when they are empty.
    if (settings_.format == Format::Json) {
        line = "{\"time\":" + quoted(timestamp()) + ",\"level\":" + quoted(levelName(level)) +
               ",\"request_id\":" + quoted(record.requestId) +
               ",\"client\":" + quoted(record.client) + ",\"method\":" + quoted(record.method) +
               ",\"path\":" + quoted(record.path) + ",\"status\":" + std::to_string(record.status) +
               ",\"err_code\":" + quoted(record.errCode) + ",\"duration_ms\":" + duration;
        if (!record.detail.empty()) line += ",\"detail\":" + quoted(record.detail);
        line += "}";
    } else {
        line = timestamp() + " " + levelName(level) + " " + orDash(record.requestId) + " " +
               orDash(record.client) + " " + orDash(record.method) + " " + orDash(record.path) +
               " " + std::to_string(record.status);
        if (!record.errCode.empty()) line += " err_code=" + escape(record.errCode);
        if (!record.detail.empty()) line += " " + escape(record.detail);
        line += " " + std::string(duration) + "ms";
    }
    write(line);
}

void RequestLog::message(Level level, std::string_view text) {
    std::string line;
    if (settings_.format == Format::Json) {
        line = "{\"time\":" + quoted(timestamp()) + ",\"level\":" + quoted(levelName(level)) +
               ",\"message\":" + quoted(text) + "}";
    } else {
        line = timestamp() + " " + levelName(level) + " " + escape(text);
    }
    write(line);
}

// The lock covers the text and its newline, so lines of different threads never mix. Flushing
// after each line hands it to the system at once, so it is not lost in the stdio buffer if the
// process dies.
void RequestLog::write(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (!file_) {
        std::cerr << line << '\n' << std::flush;
        return;
    }
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

}  // namespace server
