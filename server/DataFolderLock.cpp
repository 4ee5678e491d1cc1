/*
 * Takes an exclusive flock on a file in the data folder without waiting, and keeps the descriptor
 * open in the returned object, whose destructor closes it and so lets the lock go. The lock alone
 * decides who serves; the process id in the file just feeds the refusal message.
 */
#include "DataFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace server {

std::unique_ptr<DataFolderLock> DataFolderLock::take(const std::filesystem::path& dataDir,
                                                     std::string* error) {
    std::error_code code;
    std::filesystem::create_directories(dataDir, code);
    const std::filesystem::path path = dataDir / "bonbon.lock";
    // Without O_CLOEXEC a program started by the server would inherit the open file, and with it
    // the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = path.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    // flock belongs to the open file, so a second server in the same process is refused too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char holder[32] = {};
        const ssize_t count = ::pread(fd, holder, sizeof(holder) - 1, 0);
        std::string pid(holder, count > 0 ? static_cast<std::size_t>(count) : 0);
        while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
        if (error)
            *error = "another bonbon-server" + (pid.empty() ? "" : " (process " + pid + ")") +
                     " serves this data folder; one folder of SQLite records has one server";
        ::close(fd);
        return nullptr;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Emptied first, since writing "87" over "12345" would leave "45" on a second line.
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    return std::unique_ptr<DataFolderLock>(new DataFolderLock(fd));
}

DataFolderLock::~DataFolderLock() {
    ::close(fd_);
}

}  // namespace server
