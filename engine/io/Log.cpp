/*
 * Filters messages by level and hands those that pass, one at a time, to a replaceable sink or to
 * stderr. The printf-style forms go through printv(), which formats the text and passes it to
 * write(), where the lock is taken. The minimum level is atomic and read outside that lock, so a
 * dropped message costs neither formatting nor waiting. LogCapture builds on setSink(): it
 * installs a sink that stores lines and puts the old one back when it ends.
 */
#include "engine/io/Log.h"

#include <atomic>
#include <cstdio>

namespace engine {

namespace {

struct LogState {
    std::mutex mutex;
    Log::Sink sink;
    std::atomic<int> minimumLevel{static_cast<int>(LogLevel::Debug)};
};

// Never destroyed: workers may still log while static objects are being torn down at exit.
LogState& state() {
    static auto* instance = new LogState;
    return *instance;
}

void writeToStderr(LogLevel level, std::string_view line) {
    std::fprintf(stderr, "[%s] %.*s\n", logLevelName(level), static_cast<int>(line.size()),
                 line.data());
}

// Tries a stack buffer first and goes to the heap only for long text. vsnprintf returns the full
// length without the terminator, so 511 characters still fit in the buffer and 512 take the second
// pass.
std::string formatv(const char* format, va_list arguments) {
    if (!format) return {};
    va_list copy;
    // Formatting uses up a va_list, so the first pass gets a copy and the second can still read
    // the original.
    va_copy(copy, arguments);
    char small[512];
    int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) return format;
    if (static_cast<std::size_t>(length) < sizeof small) return std::string(small, length);
    // The extra byte holds the terminator that vsnprintf writes; the resize below drops it again.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "?";
}

void Log::write(LogLevel level, std::string_view line) {
    auto& log = state();
    if (static_cast<int>(level) < log.minimumLevel.load()) return;
    std::lock_guard lock(log.mutex);
    if (log.sink) {
        log.sink(level, line);
    } else {
        writeToStderr(level, line);
    }
}

void Log::printv(LogLevel level, const char* format, va_list arguments) {
    // write() tests the level too, but testing here avoids formatting a line that would be
    // dropped.
    if (static_cast<int>(level) < state().minimumLevel.load()) return;
    write(level, formatv(format, arguments));
}

void Log::print(LogLevel level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    printv(level, format, arguments);
    va_end(arguments);
}

#define BONBON_LOG_FORM(name, level)          \
    void Log::name(const char* format, ...) { \
        va_list arguments;                    \
        va_start(arguments, format);          \
        printv(level, format, arguments);     \
        va_end(arguments);                    \
    }
BONBON_LOG_FORM(debug, LogLevel::Debug)
BONBON_LOG_FORM(info, LogLevel::Info)
BONBON_LOG_FORM(warning, LogLevel::Warning)
BONBON_LOG_FORM(error, LogLevel::Error)
#undef BONBON_LOG_FORM

Log::Sink Log::setSink(Sink sink) {
    auto& log = state();
    std::lock_guard lock(log.mutex);
    // After the swap the parameter holds the old sink. Since write() calls the sink under this
    // same lock, no thread is still inside the old sink once setSink() returns.
    std::swap(log.sink, sink);
    return sink;
}

void Log::setMinimumLevel(LogLevel level) {
    state().minimumLevel = static_cast<int>(level);
}

LogLevel Log::minimumLevel() {
    return static_cast<LogLevel>(state().minimumLevel.load());
}

LogCapture::LogCapture() {
    previous_ = Log::setSink([this](LogLevel level, std::string_view line) {
        // Readers such as lines() do not hold the log's lock, so the captured lines need their
        // own.
        std::lock_guard lock(mutex_);
        lines_.push_back({level, std::string(line)});
    });
}

LogCapture::~LogCapture() {
    // Nested captures must end in reverse order, as each puts back the sink it found.
    Log::setSink(std::move(previous_));
}

std::vector<LogCapture::Line> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool LogCapture::contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_) {
        if (line.text.find(text) != std::string::npos) return true;
    }
    return false;
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace engine
