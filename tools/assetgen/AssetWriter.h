#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Paint.h"

namespace assetgen {

// Writes the generated files below one root folder, each atomically (temporary file, then
// rename), and remembers every one of them for the manifest.
class AssetWriter {
public:
    struct Entry {
        std::string name;  // relative to the root, with '/'
        std::string kind;  // "image", "sound" or "particle"
        int width = 0;     // pictures
        int height = 0;
        long bytes = 0;
        double seconds = 0;  // sounds
        bool words = false;  // pictures with words painted in
    };

    explicit AssetWriter(std::filesystem::path root);

    // Each returns false (after printing the fault) when the file could not be written.
    bool writePicture(const std::string& name, const Canvas& canvas);
    bool writeBytes(const std::string& name, const std::string& kind, const std::string& bytes,
                    double seconds = 0);
    bool writeManifest(const std::string& name = "manifest.json");

    const std::vector<Entry>& entries() const { return entries_; }
    const std::filesystem::path& root() const { return root_; }
    bool failed() const { return failed_; }

private:
    bool prepare(const std::filesystem::path& target);
    bool commit(const std::filesystem::path& temporary, const std::filesystem::path& target);
    // prepare(), the bytes into a temporary file, commit().
    bool writeFile(const std::filesystem::path& target, const std::string& bytes);
    void record(Entry entry);

    std::filesystem::path root_;
    std::vector<Entry> entries_;
    std::mutex mutex_;
    std::atomic<bool> failed_ = false;
};

}  // namespace assetgen
