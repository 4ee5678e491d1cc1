/*
 * Takes an exclusive flock by polling without blocking, so that the wait can end at a deadline,
 * and gives it up by closing the descriptor.
 */
#include "engine/io/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace engine {

FileLock::FileLock(const std::string& path, std::chrono::milliseconds patience) {
    descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor_ < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0) {
            locked_ = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        // Checked after an attempt, so even a patience of zero tries the lock once.
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(pause);
        // The pause doubles from 200 microseconds up to 10 ms: 200, 400, and so on to 6400, then
        // 10000.
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
    }
}

// The source is left with descriptor -1, so its destructor closes nothing.
FileLock::FileLock(FileLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      locked_(std::exchange(other.locked_, false)) {}

FileLock::~FileLock() {
    // Closing the descriptor releases the lock.
    if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace engine
