#pragma once

// File access for the whole game: the writable directory, search paths for read-only assets,
// whole-file reads and atomic writes, directories, and value-list files.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/Value.h"

namespace engine {

// Every method is thread-safe: the stage package writer and other workers use it off the main
// thread. Paths are plain strings; a relative name passed to a read or existence check is looked
// up through the search paths, in order, and then as given. Writes, removals and directory
// operations take their path as given (callers build it from writablePath()).
//
// Every write is atomic and durable: the data goes to a temporary file in the target's
// directory, is flushed to the disk, renamed over the target, and the directory is flushed too.
// A write that fails returns false and leaves the old file as it was, with no temporary file
// left behind. Failures are logged with the path and the reason.
class FileUtils {
public:
    static FileUtils& shared();

    // --- writable directory --------------------------------------------------------------
    // Always ends in "/". Default: $XDG_DATA_HOME/bonbon/, else ~/.local/share/bonbon/. It is
    // created (with parents) the first time it is asked for after being set.
    std::string writablePath();
    // Empty restores the default. A trailing "/" is added when missing.
    void setWritablePath(std::string path);

    // --- search paths ----------------------------------------------------------------------
    // Each is kept with a trailing "/".
    void setSearchPaths(std::vector<std::string> paths);
    void addSearchPath(std::string path, bool front = false);
    std::vector<std::string> searchPaths() const;
    // The first existing file or directory that the name names through the search paths; an
    // absolute name, or one found nowhere, is returned as given.
    std::string fullPathFor(std::string_view name) const;

    // --- queries -----------------------------------------------------------------------------
    bool isFileExist(std::string_view name) const;       // a regular file (or a link to one)
    bool isDirectoryExist(std::string_view name) const;  // a directory
    bool exists(std::string_view name) const;            // either
    // Size in bytes of a regular file, or -1 when there is none.
    std::int64_t fileSize(std::string_view name) const;
    // Names of the entries of a directory (not "." or ".."), sorted; empty when it is missing.
    std::vector<std::string> listDirectory(std::string_view path) const;

    // --- whole-file reads (through the search paths) ---------------------------------------
    // Nothing when the file is missing or unreadable.
    std::optional<std::string> tryReadText(std::string_view name) const;
    std::optional<std::vector<std::uint8_t>> tryReadBytes(std::string_view name) const;
    // Empty when the file is missing or unreadable.
    std::string readText(std::string_view name) const;
    std::vector<std::uint8_t> readBytes(std::string_view name) const;

    // --- atomic writes -------------------------------------------------------------------------
    // The target's directory must exist. An existing target keeps its permissions.
    bool writeText(const std::string& path, std::string_view text);
    bool writeBytes(const std::string& path, const void* data, std::size_t size);
    bool writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

    // --- changes -------------------------------------------------------------------------------
    // Creates the directory and any missing parents; true when it exists afterwards.
    bool createDirectory(const std::string& path);
    // Removes the directory and everything below it; true when it is gone afterwards (also when
    // it never existed). Links inside are removed, never followed.
    bool removeDirectory(const std::string& path);
    // True when the file was removed or never existed.
    bool removeFile(const std::string& path);
    // Renames a file or directory, replacing a file at the target.
    bool renameFile(const std::string& from, const std::string& to);
    // Moves a damaged file out of the way as PATH.damaged-YYYYMMDD-HHMMSS (with -2, -3 ... when
    // that exists); the new name, or nothing when it could not be moved.
    std::optional<std::string> keepAside(const std::string& path);

    // --- value-list files (XML property lists) -------------------------------------------
    // Nothing when the file is missing or is no property list. A damaged file below the
    // writable path is kept aside (keepAside) and logged with the reason; others are only logged.
    std::optional<Value> readValueList(std::string_view name);
    // The root as a map/vector; empty when missing, damaged or of the other kind.
    ValueMap readValueMap(std::string_view name);
    ValueVector readValueVector(std::string_view name);
    // Atomic like every write; false when the value cannot be written (see formatValueList).
    bool writeValueList(const std::string& path, const Value& value);

private:
    FileUtils();

    mutable std::mutex mutex_;
    std::string writablePath_;
    bool writableReady_ = false;
    std::vector<std::string> searchPaths_;
};

}  // namespace engine
