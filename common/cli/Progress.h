#pragma once

#include <chrono>
#include <string>

namespace cli {

// A progress line on stderr while long work runs ("sim play: 120/1000"), shown only when stderr
// is a terminal: in a pipe or a log nothing is written, and stdout is never touched. The line is
// cleared when the work is done. With TERM=dumb (or no TERM) it is drawn and cleared with carriage
// returns and blanks alone, no escape codes.
class Progress {
public:
    Progress(std::string what, long total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // `done` of the total are finished; the line is redrawn at most ten times a second.
    void update(long done);

    // Erases the line, before the command prints on stdout (which may be the same terminal); the
    // next update draws it again.
    void clear();

    // Whether a progress line would be shown here.
    static bool onTerminal();
    // Whether the terminal is one that knows no escape codes (TERM unset or "dumb").
    static bool plainTerminal();
    // Erases the line of the progress running now, if any: fail() does so before its message.
    static void clearShown();

private:
    void draw(long done);

    std::string what_;
    long total_;
    bool shown_;
    bool plain_;
    bool drawn_ = false;
    int drawnWidth_ = 0;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace cli
