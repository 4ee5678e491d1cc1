/*
 * Finds, reads, writes and removes files for one shared FileUtils instance. Reads turn the name
 * into a path with fullPathFor() and load the whole file in readWhole(); content writes end in
 * atomicWrite(), which value lists reach through writeText(). The mutex guards the writable path,
 * its ready flag and the search paths, and is not held while file contents are read or written.
 * readValueList() joins the two sides: it reads and parses, and moves a file that fails to parse
 * aside when it lies below the writable path.
 */
#include "engine/io/FileUtils.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "engine/core/Clock.h"
#include "engine/io/Log.h"
#include "engine/io/ValueList.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// An empty path stays empty, because "/" would turn "not set" into the root directory. "/data"
// becomes "/data/", and "/data/" is left alone.
std::string withTrailingSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

std::string defaultWritablePath() {
    // Relative values of XDG_DATA_HOME are to be ignored, as the base-directory rules say.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && dataHome[0] == '/') {
        return withTrailingSlash(dataHome) + "bonbon/";
    }
    const char* home = std::getenv("HOME");
    // An unset and an empty HOME are treated alike. getpwuid() returns null for a user without an
    // entry, so home may still be unusable here and is tested once more before /tmp is taken.
    if (!home || !home[0]) {
        if (const passwd* user = getpwuid(getuid())) home = user->pw_dir;
    }
    if (!home || !home[0]) home = "/tmp";
    return withTrailingSlash(home) + ".local/share/bonbon/";
}

// Follows symbolic links, so a link that leads nowhere counts as missing. Code that must see the
// link itself calls lstat() instead.
bool statPath(const std::string& path, struct stat& info) {
    return ::stat(path.c_str(), &info) == 0;
}

bool isRegular(const std::string& path) {
    struct stat info;
    return statPath(path, info) && S_ISREG(info.st_mode);
}

bool isDirectory(const std::string& path) {
    struct stat info;
    return statPath(path, info) && S_ISDIR(info.st_mode);
}

std::string errorText(int error) {
    return std::strerror(error);
}

// Splits "dir/name" into the directory to create the temporary file in and the file's name.
std::pair<std::string, std::string> splitPath(const std::string& path) {
    auto slash = path.rfind('/');
    // "save" gives {".", "save"}, so the temporary file has a directory to go to even when the
    // path has none.
    if (slash == std::string::npos) return {".", path};
    // For "/save" the general case below would give an empty directory name instead of the root.
    if (slash == 0) return {"/", path.substr(1)};
    // A path ending in "/" gives an empty name, which atomicWrite() refuses.
    return {path.substr(0, slash), path.substr(slash + 1)};
}

// A rename is an entry in the directory, so it survives a power cut for certain only after the
// directory itself is flushed.
bool syncDirectory(const std::string& directory) {
    int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    bool ok = ::fsync(descriptor) == 0 || errno == EINVAL;  // some file systems cannot
    ::close(descriptor);
    return ok;
}

// Together with the process id this keeps temporary names apart between threads and between
// processes.
std::atomic<unsigned> temporaryCounter{0};

// The order of steps matters: fill the temporary file, flush it, close it, rename it, flush the
// directory. Renaming before the flush could leave the final name on incomplete content after a
// power cut. Until the rename the target's content is untouched.
bool atomicWrite(const std::string& requestedPath, const void* data, std::size_t size) {
    if (requestedPath.empty()) {
        Log::error("write: empty path");
        return false;
    }
    std::string path = requestedPath;
    // Write through a link rather than replacing the link with a plain file.
    struct stat linkInfo;
    if (::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
        // realpath() allocates its result, which has to be freed here. It returns null when the
        // link's target does not exist, and path then keeps the link's own name.
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            path = resolved;
            std::free(resolved);
        }
    }
    // Split after the link is resolved, so the temporary file lies beside the real target:
    // rename() cannot move a file from one file system to another.
    auto [directory, name] = splitPath(path);
    if (name.empty()) {
        Log::error("write %s: the path names a directory", requestedPath.c_str());
        return false;
    }
    struct stat targetInfo;
    bool hadTarget = statPath(path, targetInfo);
    // Renaming over a device, pipe or socket would put a plain file in its place. The mode read
    // here is used again for the temporary file.
    if (hadTarget && !S_ISREG(targetInfo.st_mode)) {
        Log::error("write %s: the target exists and is not a regular file", requestedPath.c_str());
        return false;
    }

    std::string temporary;
    int descriptor = -1;
    // O_EXCL makes open() fail on a name that is already there, and the next attempt takes a new
    // number. Other errors end the loop, as another name would not cure them.
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = directory + "/." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
                    std::to_string(temporaryCounter.fetch_add(1));
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) break;
    }
    if (descriptor < 0) {
        Log::error("write %s: cannot create a temporary file in %s: %s", requestedPath.c_str(),
                   directory.c_str(), errorText(errno).c_str());
        return false;
    }

    // A descriptor of -1 means it is already closed. The error comes in as a value because close()
    // and unlink() may change errno before the message is built.
    auto fail = [&](const char* step, int error) {
        if (descriptor >= 0) ::close(descriptor);
        ::unlink(temporary.c_str());
        Log::error("write %s: %s failed: %s", requestedPath.c_str(), step,
                   errorText(error).c_str());
        return false;
    };

    // A new file gets 0666 less the umask; an existing one passes its mode on. The mask drops the
    // file-type bits: 0100600 becomes 0600.
    if (hadTarget) ::fchmod(descriptor, targetInfo.st_mode & 07777);
    const auto* bytes = static_cast<const char*>(data);
    std::size_t written = 0;
    // write() may take less than it is offered. With 10 bytes and a first write of 4, the next
    // call starts at byte 4 and offers 6. An interrupted call is simply repeated.
    while (written < size) {
        ssize_t count = ::write(descriptor, bytes + written, size - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            return fail("writing", errno);
        }
        written += static_cast<std::size_t>(count);
    }
    if (::fsync(descriptor) != 0) return fail("flushing", errno);
    int closed = ::close(descriptor);
    // Cleared before the result is looked at, so fail() cannot close the number a second time;
    // another thread may already have been given it.
    descriptor = -1;
    if (closed != 0) return fail("closing", errno);
    // The rename swaps the files in one step: whoever opens the path gets the whole old content or
    // the whole new one.
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail("renaming", errno);
    if (!syncDirectory(directory)) {
        // The new content is in place; only its durability across a power cut is in doubt.
        Log::warning("write %s: cannot flush the directory %s: %s", requestedPath.c_str(),
                     directory.c_str(), errorText(errno).c_str());
    }
    return true;
}

}  // namespace

FileUtils& FileUtils::shared() {
    // Never destroyed: queued file tasks and settings stores still use it while the process
    // tears down its static objects.
    static auto* instance = new FileUtils;
    return *instance;
}

FileUtils::FileUtils() = default;

std::string FileUtils::writablePath() {
    std::lock_guard lock(mutex_);
    // The default is worked out at the first call, so the environment is read then and not when
    // the instance is built.
    if (writablePath_.empty()) writablePath_ = defaultWritablePath();
    if (!writableReady_) {
        std::error_code error;
        fs::create_directories(writablePath_, error);
        // What exists afterwards decides, not the error code. On failure the flag stays false, so
        // the next call tries again, and the path is returned all the same.
        if (isDirectory(writablePath_)) {
            writableReady_ = true;
        } else {
            Log::error("writable directory %s cannot be created: %s", writablePath_.c_str(),
                       error ? error.message().c_str() : "it is no directory");
        }
    }
    return writablePath_;
}

void FileUtils::setWritablePath(std::string path) {
    std::lock_guard lock(mutex_);
    writablePath_ = withTrailingSlash(std::move(path));
    // Makes the next writablePath() call create the new directory.
    writableReady_ = false;
}

void FileUtils::setSearchPaths(std::vector<std::string> paths) {
    std::lock_guard lock(mutex_);
    searchPaths_.clear();
    for (auto& path : paths) {
        // An empty entry is dropped, since it would make names resolve against the current
        // directory.
        if (!path.empty()) searchPaths_.push_back(withTrailingSlash(std::move(path)));
    }
}

void FileUtils::addSearchPath(std::string path, bool front) {
    if (path.empty()) return;
    path = withTrailingSlash(std::move(path));
    std::lock_guard lock(mutex_);
    // A path already listed is moved, not listed twice; the comparison works because both sides
    // end in "/". With {"a/", "b/"}, adding "b" at the front gives {"b/", "a/"}.
    searchPaths_.erase(std::remove(searchPaths_.begin(), searchPaths_.end(), path),
                       searchPaths_.end());
    searchPaths_.insert(front ? searchPaths_.begin() : searchPaths_.end(), std::move(path));
}

std::vector<std::string> FileUtils::searchPaths() const {
    std::lock_guard lock(mutex_);
    return searchPaths_;
}

std::string FileUtils::fullPathFor(std::string_view name) const {
    std::string given(name);
    if (given.empty() || given.front() == '/') return given;
    // Works on a copy, so the mutex is free during the file-system calls below.
    std::vector<std::string> paths = searchPaths();
    for (const auto& path : paths) {
        std::string candidate = path + given;
        struct stat info;
        // Either kind of entry ends the search, so a directory in an earlier path hides a file of
        // the same name in a later one.
        if (statPath(candidate, info)) return candidate;
    }
    return given;
}

bool FileUtils::isFileExist(std::string_view name) const {
    return isRegular(fullPathFor(name));
}

bool FileUtils::isDirectoryExist(std::string_view name) const {
    return isDirectory(fullPathFor(name));
}

bool FileUtils::exists(std::string_view name) const {
    struct stat info;
    return !name.empty() && statPath(fullPathFor(name), info);
}

std::int64_t FileUtils::fileSize(std::string_view name) const {
    struct stat info;
    if (!statPath(fullPathFor(name), info) || !S_ISREG(info.st_mode)) return -1;
    return static_cast<std::int64_t>(info.st_size);
}

std::vector<std::string> FileUtils::listDirectory(std::string_view path) const {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code forms report a failure without throwing. An error on the way ends the loop
    // and keeps the names found so far.
    fs::directory_iterator iterator(fullPathFor(path), error);
    for (; !error && iterator != fs::directory_iterator(); iterator.increment(error)) {
        names.push_back(iterator->path().filename().string());
    }
    // The iterator gives entries in no particular order.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// An empty file gives an engaged but empty container; a missing, unreadable or non-regular one
// gives no container.
template <typename Container>
std::optional<Container> readWhole(const std::string& path) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return {};
    struct stat info;
    // Asks the open descriptor, not the path, so the check and the size belong to the very file
    // that is read.
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return {};
    }
    Container content;
    content.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    // The size is a hint only: the file may grow or shrink while it is read.
    while (true) {
        // Keeps room in the buffer, so a count of 0 can only mean the end of the file. A 10-byte
        // file fills 10 bytes, the buffer grows to 4106, the next read returns 0 and the content
        // is cut back to 10.
        if (filled == content.size()) content.resize(content.size() + 4096);
        ssize_t count = ::read(descriptor, content.data() + filled, content.size() - filled);
        if (count < 0) {
            if (errno == EINTR) continue;
            Log::error("read %s: %s", path.c_str(), errorText(errno).c_str());
            ::close(descriptor);
            return {};
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    ::close(descriptor);
    content.resize(filled);
    return content;
}

}  // namespace

std::optional<std::string> FileUtils::tryReadText(std::string_view name) const {
    if (name.empty()) return {};
    return readWhole<std::string>(fullPathFor(name));
}

std::optional<std::vector<std::uint8_t>> FileUtils::tryReadBytes(std::string_view name) const {
    if (name.empty()) return {};
    return readWhole<std::vector<std::uint8_t>>(fullPathFor(name));
}

std::string FileUtils::readText(std::string_view name) const {
    // A missing file and an empty one look the same here; tryReadText() tells them apart.
    return tryReadText(name).value_or(std::string());
}

std::vector<std::uint8_t> FileUtils::readBytes(std::string_view name) const {
    return tryReadBytes(name).value_or(std::vector<std::uint8_t>());
}

bool FileUtils::writeText(const std::string& path, std::string_view text) {
    return atomicWrite(path, text.data(), text.size());
}

bool FileUtils::writeBytes(const std::string& path, const void* data, std::size_t size) {
    // Null with size 0 is accepted and writes an empty file, as the write loop then never touches
    // the pointer.
    if (!data && size > 0) return false;
    return atomicWrite(path, data, size);
}

bool FileUtils::writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    return atomicWrite(path, bytes.data(), bytes.size());
}

bool FileUtils::createDirectory(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    fs::create_directories(path, error);
    if (isDirectory(path)) return true;
    Log::error("create directory %s: %s", path.c_str(),
               error ? error.message().c_str() : "a file is in the way");
    return false;
}

bool FileUtils::removeDirectory(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    fs::path target(path);
    // Compares the resolved path, so spellings such as "/tmp/.." are caught as well as "/".
    if (fs::weakly_canonical(target, error) == fs::path("/")) {
        Log::error("remove directory %s: refusing to remove the root", path.c_str());
        return false;
    }
    // Does not follow a link, so a link to a directory is refused below and its target stays.
    auto status = fs::symlink_status(target, error);
    if (status.type() == fs::file_type::not_found) return true;
    if (status.type() != fs::file_type::directory) {
        Log::error("remove directory %s: not a directory", path.c_str());
        return false;
    }
    fs::remove_all(target, error);
    if (error) {
        Log::error("remove directory %s: %s", path.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

bool FileUtils::removeFile(const std::string& path) {
    if (path.empty()) return false;
    struct stat info;
    // lstat() looks at the link itself, so a link is removed even when it leads nowhere or points
    // to a directory.
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
    if (S_ISDIR(info.st_mode)) {
        Log::error("remove file %s: it is a directory", path.c_str());
        return false;
    }
    // The file may vanish between the two calls; it is gone either way, which counts as success.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        Log::error("remove file %s: %s", path.c_str(), errorText(errno).c_str());
        return false;
    }
    return true;
}

bool FileUtils::renameFile(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty()) return false;
    if (::rename(from.c_str(), to.c_str()) != 0) {
        Log::error("rename %s to %s: %s", from.c_str(), to.c_str(), errorText(errno).c_str());
        return false;
    }
    // The result is not used: the rename has already taken place.
    syncDirectory(splitPath(to).first);
    return true;
}

std::optional<std::string> FileUtils::keepAside(const std::string& path) {
    const std::time_t now = static_cast<std::time_t>(Clock::time());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string stem = path + ".damaged-" + stamp;
    std::string aside = stem;
    // rename() would replace an existing file, so a free name is sought first. Counting starts at
    // 2 because the plain stem is the first.
    for (int attempt = 2; exists(aside); ++attempt) aside = stem + "-" + std::to_string(attempt);
    if (!renameFile(path, aside)) return {};
    return aside;
}

std::optional<Value> FileUtils::readValueList(std::string_view name) {
    // Resolved once, so the file that is read, moved aside and named in the log is the same one.
    const std::string path = fullPathFor(name);
    std::optional<std::string> text = tryReadText(path);
    if (!text) return {};
    std::string fault;
    std::optional<Value> value = parseValueList(*text, &fault);
    if (value) return value;
    bool playersOwn = false;
    {
        // The lock must end before keepAside(), which reaches searchPaths() through exists() and
        // would lock the same non-recursive mutex again. The writable path ends in "/", so the
        // prefix test does not take "/data/bonbon-old/x" for a file below "/data/bonbon/".
        std::lock_guard lock(mutex_);
        playersOwn = !writablePath_.empty() && path.rfind(writablePath_, 0) == 0;
    }
    // A damaged file of the player's own is kept for support under a dated name, so that what
    // replaces it never overwrites what it held; installed files are left where they are.
    if (playersOwn) {
        if (std::optional<std::string> aside = keepAside(path)) {
            Log::error("value list %s is damaged (%s); kept as %s", path.c_str(), fault.c_str(),
                       aside->c_str());
            return value;
        }
    }
    Log::error("value list %s is damaged: %s", path.c_str(), fault.c_str());
    return value;
}

ValueMap FileUtils::readValueMap(std::string_view name) {
    std::optional<Value> value = readValueList(name);
    if (!value || !value->isMap()) return {};
    return std::move(value->map());
}

ValueVector FileUtils::readValueVector(std::string_view name) {
    std::optional<Value> value = readValueList(name);
    if (!value || !value->isVector()) return {};
    return std::move(value->vector());
}

bool FileUtils::writeValueList(const std::string& path, const Value& value) {
    // Formatted before any file is touched, so a value that cannot be written leaves the old file
    // as it was.
    std::optional<std::string> text = formatValueList(value);
    if (!text) {
        Log::error("value list %s: not written", path.c_str());
        return false;
    }
    return writeText(path, *text);
}

}  // namespace engine
