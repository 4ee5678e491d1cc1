#include "cli/Progress.h"

#include <unistd.h>

#include <cstdio>

namespace cli {

namespace {
// The progress whose line may be on the terminal now: one at a time, on the main thread.
Progress* running = nullptr;
}  // namespace

void Progress::clearShown() {
    if (running) running->clear();
}

bool Progress::onTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

Progress::Progress(std::string what, long total)
    : what_(std::move(what)), total_(total), shown_(onTerminal() && total > 1) {
    running = this;
}

Progress::~Progress() {
    clear();
    if (running == this) running = nullptr;
}

void Progress::clear() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}

void Progress::update(long done) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (done < total_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    draw(done);
}

void Progress::draw(long done) {
    const long percent = total_ > 0 ? done * 100 / total_ : 100;
    std::fprintf(stderr, "\r\033[K%s: %ld/%ld (%ld%%)", what_.c_str(), done, total_, percent);
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace cli
