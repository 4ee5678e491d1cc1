/*
 * Draws a progress line on stderr by returning to the start of the line and writing over it. The
 * constructor registers the object in a file-wide pointer, through which clearShown() erases the
 * line without knowing its owner; the destructor erases the line and withdraws the registration.
 */
#include "cli/Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

bool Progress::plainTerminal() {
    const char* term = std::getenv("TERM");
    return !term || !*term || std::strcmp(term, "dumb") == 0;
}

Progress::Progress(std::string what, long total)
    : what_(std::move(what)),
      total_(total),
      shown_(onTerminal() && total > 1),
      plain_(plainTerminal()) {
    running = this;
}

Progress::~Progress() {
    clear();
    // A Progress constructed later may have taken over the pointer, which must then stay.
    if (running == this) running = nullptr;
}

void Progress::clear() {
    if (!drawn_) return;
    // A terminal that knows no escape codes gets the line overwritten with blanks.
    if (plain_)
        std::fprintf(stderr, "\r%*s\r", drawnWidth_, "");
    else
        std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}

void Progress::update(long done) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // An update that reaches the total skips the time limit, so the final count is shown.
    if (done < total_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    draw(done);
}

void Progress::draw(long done) {
    const long percent = total_ > 0 ? done * 100 / total_ : 100;
    char line[256];
    const int width = std::snprintf(line, sizeof line, "%s: %ld/%ld (%ld%%)", what_.c_str(), done,
                                    total_, percent);
    // Without escape codes, padding to the widest line so far covers what a longer text left
    // behind.
    if (plain_)
        std::fprintf(stderr, "\r%-*s", drawnWidth_, line);
    else
        std::fprintf(stderr, "\r\033[K%s", line);
    // snprintf returns the untruncated length, so it is capped at the 255 characters the buffer
    // can hold.
    drawnWidth_ = std::max(drawnWidth_, std::min(width, static_cast<int>(sizeof line) - 1));
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace cli
