/*
 * Stores play records as numbered files in one folder, where the number in a file's name is the
 * only record of its age. Writing lists the folder first, picks the next number if the play has no
 * file yet, fills a partial file, renames it into place and only then deletes old records, so a
 * failed write costs no earlier play.
 */
#include "stage/PlayRecordFiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kPrefix = "play_";
constexpr const char* kSuffix = ".json";

// The number in "play_000042.json", or -1 for any other name.
long numberOf(const fs::path& path) {
    const std::string name = path.filename().string();
    const std::string prefix = kPrefix, suffix = kSuffix;
    // The length test comes first, so the subtraction and the six-digit cut below stay in range;
    // "play_000042.json" has 5 + 6 + 5 = 16 characters, while a leftover ".part" file is longer
    // and gives -1.
    if (name.size() != prefix.size() + 6 + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return -1;
    const std::string digits = name.substr(prefix.size(), 6);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stol(digits);
}
}  // namespace

std::string PlayRecordFiles::folder() {
    return engine::FileUtils::shared().writablePath() + "plays";
}

std::vector<std::string> PlayRecordFiles::list() {
    std::vector<std::pair<long, std::string>> found;
    std::error_code ignored;
    // With the error code passed, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(folder(), ignored)) {
        const long number = numberOf(entry.path());
        if (number >= 0) found.emplace_back(number, entry.path().string());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& [number, path] : found) paths.push_back(std::move(path));
    return paths;
}

bool PlayRecordFiles::write(const PlayRecord& record, std::string* path) {
    std::error_code error;
    fs::create_directories(folder(), error);
    if (error) {
        engine::Log::error("play record: cannot make %s: %s", folder().c_str(),
                           error.message().c_str());
        return false;
    }
    std::vector<std::string> files = list();
    if (path->empty()) {
        const long next = files.empty() ? 1 : numberOf(files.back()) % 999999 + 1;
        char name[32];
        std::snprintf(name, sizeof name, "%s%06ld%s", kPrefix, next, kSuffix);
        *path = (fs::path(folder()) / name).string();
        // The list was read before this file exists, so it is added by hand to count among the
        // kept ones.
        files.push_back(*path);
    }
    // Written beside and moved over, so a play cut short never leaves half a record.
    const std::string partial = *path + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << record.toJson();
        // Flushing brings out a write error, such as a full disk, before the rename can replace a
        // good record.
        if (!out.flush()) {
            engine::Log::error("play record: cannot write %s", partial.c_str());
            fs::remove(partial, error);
            return false;
        }
    }
    fs::rename(partial, *path, error);
    if (error) {
        engine::Log::error("play record: cannot write %s: %s", path->c_str(),
                           error.message().c_str());
        return false;
    }
    // Adding kKept on the left avoids unsigned wrap-around with fewer than five files; with 7
    // files, indexes 0 and 1 go.
    for (std::size_t index = 0; index + kKept < files.size(); ++index) {
        if (files[index] != *path) fs::remove(files[index], error);
    }
    return true;
}
