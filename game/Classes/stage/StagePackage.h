#pragma once

// Area packages: zip archives of stage files, read from memory when installed and written by
// `bonbon-tool stage pack`. Entry names come from the content server, so each one is checked
// before anything of the package reaches the disk.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct StagePackageMemory;

class StagePackage {
public:
    struct Entry {
        std::string name;  // as stored, relative to the "stages" directory
        bool isDirectory = false;
        int method = 0;  // as the directory says: 0 stored, 8 deflated (the two we unpack)
        std::uint32_t crc = 0;
        std::uint64_t packedSize = 0;
        std::uint64_t size = 0;  // unpacked
    };

    // Limits far above any real area package (50 stage files of a few kilobytes, some 30 KB
    // packed), so that a hostile or broken package fails cleanly instead of filling the memory
    // or the disk.
    static constexpr std::size_t kMaxDownloadBytes = 16 * 1024 * 1024;
    static constexpr std::size_t kMaxEntries = 1000;
    static constexpr std::uint64_t kMaxEntryBytes = 4 * 1024 * 1024;
    static constexpr std::uint64_t kMaxTotalBytes = 64 * 1024 * 1024;
    // Stage files pack about 12 to 1; an entry of more than kRatioCheckBytes that unpacks to
    // more than kMaxRatio times its packed size is a bomb, not a stage.
    static constexpr std::uint64_t kMaxRatio = 100;
    static constexpr std::uint64_t kRatioCheckBytes = 64 * 1024;

    // One file to put into an archive.
    struct File {
        std::string name;
        std::string bytes;
    };

    // Reads a zip archive held in memory. The bytes must outlive the reader.
    class Reader {
    public:
        Reader(const void* data, std::size_t size);
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        // False when the bytes are no zip archive (see error()).
        bool isOpen() const { return archive_ != nullptr; }
        // Every entry in archive order; false (see error()) when the directory is damaged.
        bool list(std::vector<Entry>& entries);
        // Whether the listed entries stay within the limits above, use only the methods we can
        // unpack, and keep their data apart (entries sharing bytes unpack the same data many
        // times over); false (see error()) otherwise.
        bool checkLimits(const std::vector<Entry>& entries);
        // Walks the entries in archive order: first() then next() until either returns false;
        // read() gives the bytes of the current entry, checked against its method, its size and
        // its CRC: any entry that does not unpack to exactly what the directory says fails.
        bool first(Entry& entry);
        bool next(Entry& entry);
        bool read(std::vector<std::uint8_t>& bytes);
        const std::string& error() const { return error_; }

    private:
        bool current(Entry& entry);

        std::unique_ptr<StagePackageMemory> memory_;
        void* archive_ = nullptr;
        std::string error_;
    };

    // Why the entry name may not be unpacked, or "" when it may: an empty name, a NUL byte, a
    // backslash, an absolute path, a drive letter, or a ".." part.
    static std::string checkEntryName(std::string_view name);
    // Why dirPath + name would leave dirPath through a link that already exists below it (on any
    // part of the name, the entry itself included), or "" when it would not. dirPath ends in "/".
    static std::string checkLinks(const std::string& dirPath, std::string_view name);

    // A zip archive of the files (deflated), in memory; empty with `error` set on failure.
    static std::string makeZip(const std::vector<File>& files, std::string* error = nullptr);
};
