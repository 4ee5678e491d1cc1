// The hold of one serving process on a data folder of SQLite records: a lock on DIR/bonbon.lock
// (which also names the holder's process id), let go when the process ends, however it ends.
// Operator commands do not take it: they write through SQLite's own locking beside the server.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace server {

class DataFolderLock {
public:
    // Null and a message naming the holder when another process holds the folder.
    static std::unique_ptr<DataFolderLock> take(const std::filesystem::path& dataDir,
                                                std::string* error);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

private:
    explicit DataFolderLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace server
