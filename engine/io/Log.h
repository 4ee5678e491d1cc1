#pragma once

// The engine's log: one line per call, to stderr unless a sink has been set.

#include <cstdarg>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

const char* logLevelName(LogLevel level);

// Lines may come from any thread (workers log their failures too), so the sink is called under a
// lock and must not log itself.
class Log {
public:
    using Sink = std::function<void(LogLevel level, std::string_view line)>;

    // printf-style forms.
    static void debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void info(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void error(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void print(LogLevel level, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    static void printv(LogLevel level, const char* format, va_list arguments);

    // String form: the text is taken as it stands (no format characters are interpreted).
    static void write(LogLevel level, std::string_view line);

    // Replaces the sink; an empty function restores the default (stderr). Returns the old sink.
    static Sink setSink(Sink sink);
    // Lines below this level are dropped before they reach the sink. Default: Debug.
    static void setMinimumLevel(LogLevel level);
    static LogLevel minimumLevel();
};

// Collects every line logged during its lifetime (for tests); restores the previous sink after.
class LogCapture {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const;
    // True when some captured line contains the text.
    bool contains(std::string_view text) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    Log::Sink previous_;
};

}  // namespace engine
