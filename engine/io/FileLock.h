#pragma once

// An advisory lock on a lock file (flock), held while the object lives: processes that take the
// same lock wait for each other, so that two read-modify-write cycles of one document (the game
// and a support tool beside it) cannot interleave and lose an update. Readers that take no lock
// are never held up; the documents themselves are replaced atomically.

#include <chrono>
#include <string>
#include <utility>

namespace engine {

class FileLock {
public:
    // Takes the lock on `path`, creating the file when it is missing, and waits for it at most
    // `patience` (a holder that hangs must not freeze the game for good).
    explicit FileLock(const std::string& path,
                      std::chrono::milliseconds patience = std::chrono::seconds(5));
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    FileLock& operator=(FileLock&&) = delete;

    // False when the lock file could not be opened or the lock was not had in time.
    bool locked() const { return locked_; }

private:
    int descriptor_ = -1;
    bool locked_ = false;
};

}  // namespace engine
