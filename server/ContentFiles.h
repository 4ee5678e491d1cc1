// The content server's side: maps a request path to a file below the content folder (the stage
// manifest and area packages, the master-data files, the remote settings file, the help pages)
// and refuses every path that would leave the folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

struct ContentLookup {
    enum class Result { Found, NotFound, Refused } result = Result::NotFound;
    std::filesystem::path file;
    std::string contentType;
};

// The ranges of a Range header as parsed: (first, last), where first -1 asks for the last
// `last` bytes and last -1 for everything from first on.
using ByteRanges = std::vector<std::pair<long long, long long>>;

// One run of bytes of a file, both ends included.
struct ByteRange {
    std::size_t first = 0;
    std::size_t last = 0;
};

enum class RangeAnswer { Whole, Partial, Unsatisfiable };

class ContentFiles {
public:
    // A missing or unreadable root serves nothing (every lookup is NotFound).
    explicit ContentFiles(std::filesystem::path root);

    // `urlPath` is the decoded request path without its query. Doubled slashes are accepted
    // (the game joins a base address ending in "/" with paths beginning with "/"); a folder
    // gives its "index.html".
    ContentLookup find(std::string_view urlPath) const;

    static std::string contentTypeOf(const std::filesystem::path& file);

    // How to answer a Range header on a file of `size` bytes. Overlapping and adjacent ranges
    // are joined; when one run is left it is the Partial answer (206), when no range lies within
    // the file the request is Unsatisfiable (416), and several separate runs are answered with
    // the Whole file (200), as HTTP lets a server ignore a Range header; so a reply is never
    // longer than the file.
    static RangeAnswer pickRange(const ByteRanges& ranges, std::size_t size, ByteRange* range);

private:
    std::filesystem::path root_;  // canonical; empty when the folder does not exist
};

}  // namespace server
