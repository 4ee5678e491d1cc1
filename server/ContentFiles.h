// The content server's side: maps a request path to a file below the content folder (the stage
// manifest and area packages, the master-data files, the remote settings file, the help pages)
// and refuses every path that would leave the folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace server {

struct ContentLookup {
    enum class Result { Found, NotFound, Refused } result = Result::NotFound;
    std::filesystem::path file;
    std::string contentType;
};

class ContentFiles {
public:
    // A missing or unreadable root serves nothing (every lookup is NotFound).
    explicit ContentFiles(std::filesystem::path root);

    // `urlPath` is the decoded request path without its query. Doubled slashes are accepted
    // (the game joins a base address ending in "/" with paths beginning with "/"); a folder
    // gives its "index.html".
    ContentLookup find(std::string_view urlPath) const;

    static std::string contentTypeOf(const std::filesystem::path& file);

private:
    std::filesystem::path root_;  // canonical; empty when the folder does not exist
};

}  // namespace server
