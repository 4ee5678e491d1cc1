/*
 * Turns a request path into a file below one root folder, and a parsed Range header into at most
 * one run of bytes. The constructor fixes the root in canonical form; find() vets the path segment
 * by segment, resolves it on disk and compares the outcome with that root, then asks
 * contentTypeOf() for the type. pickRange() stands apart and works on numbers alone. The root
 * changes only in the constructor, so lookups share no changing state.
 */
#include "ContentFiles.h"

#include <algorithm>
#include <map>

namespace server {

ContentFiles::ContentFiles(std::filesystem::path root) {
    std::error_code error;
    // find() compares resolved paths with this one, so it must be canonical too: a root left with
    // a symbolic link in it would match none of them.
    root_ = std::filesystem::canonical(root, error);
    if (error || !std::filesystem::is_directory(root_, error)) root_.clear();
}

ContentLookup ContentFiles::find(std::string_view urlPath) const {
    ContentLookup lookup;
    if (root_.empty()) return lookup;
    std::filesystem::path relative;
    std::size_t start = 0;
    // With <= the last segment is handled as well: its end is the path's size, so start passes the
    // size and the loop ends. "/a//b" gives "", "a", "", "b" and becomes a/b; an empty path ends
    // up at the root folder.
    while (start <= urlPath.size()) {
        std::size_t end = urlPath.find('/', start);
        if (end == std::string_view::npos) end = urlPath.size();
        const std::string_view segment = urlPath.substr(start, end - start);
        start = end + 1;
        // This has to come before the test for a leading dot, which would refuse a plain "." too.
        if (segment.empty() || segment == ".") continue;
        // "..", hidden files (".git", ".env") and bytes no file name of ours holds are refused
        // outright, before the file system is asked anything.
        if (segment.front() == '.' || segment.find('\0') != std::string_view::npos ||
            segment.find('\\') != std::string_view::npos) {
            lookup.result = ContentLookup::Result::Refused;
            return lookup;
        }
        relative /= std::string(segment);
    }
    std::filesystem::path candidate = root_ / relative;
    std::error_code error;
    if (std::filesystem::is_directory(candidate, error)) candidate /= "index.html";
    // canonical() fails on a path that does not exist, so a missing file leaves here with the
    // default NotFound.
    const std::filesystem::path resolved = std::filesystem::canonical(candidate, error);
    if (error) return lookup;
    // A symbolic link inside the folder may still point outside it.
    const auto [rootEnd, fileIt] =
        std::mismatch(root_.begin(), root_.end(), resolved.begin(), resolved.end());
    // The comparison goes by whole path components: for a root /srv/content, a file in
    // /srv/content2 is refused although the text begins alike.
    if (rootEnd != root_.end()) {
        lookup.result = ContentLookup::Result::Refused;
        return lookup;
    }
    if (!std::filesystem::is_regular_file(resolved, error)) return lookup;
    lookup.result = ContentLookup::Result::Found;
    lookup.file = resolved;
    // The resolved name counts, so a link takes the type of the file it points to.
    lookup.contentType = contentTypeOf(resolved);
    return lookup;
}

std::string ContentFiles::contentTypeOf(const std::filesystem::path& file) {
    static const std::map<std::string, std::string> types = {
        {".json", "application/json"},
        {".zip", "application/zip"},
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        // The English terms page keeps the address the game has always opened.
        {".php", "text/html; charset=utf-8"},
        {".css", "text/css"},
        {".js", "text/javascript"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".txt", "text/plain; charset=utf-8"},
        {".plist", "application/xml"},
        {".svg", "image/svg+xml"},
    };
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto it = types.find(extension);
    return it == types.end() ? "application/octet-stream" : it->second;
}

RangeAnswer ContentFiles::pickRange(const ByteRanges& ranges, std::size_t size, ByteRange* range) {
    if (size == 0) return RangeAnswer::Unsatisfiable;
    std::vector<ByteRange> runs;
    for (const auto& [first, last] : ranges) {
        const auto length = static_cast<long long>(size);
        ByteRange run;
        if (first < 0) {
            if (last <= 0) continue;  // "-0" asks for nothing
            // For 1000 bytes, (-1, 200) gives 800 to 999; (-1, 5000) is cut to the whole file, 0
            // to 999.
            run.first = static_cast<std::size_t>(std::max(0LL, length - last));
            run.last = size - 1;
        } else {
            if (first >= length || (last >= 0 && last < first)) continue;
            run.first = static_cast<std::size_t>(first);
            run.last = last < 0 || last >= length ? size - 1 : static_cast<std::size_t>(last);
        }
        runs.push_back(run);
    }
    if (runs.empty()) return RangeAnswer::Unsatisfiable;
    std::sort(runs.begin(), runs.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
    ByteRange joined = runs.front();
    for (std::size_t i = 1; i < runs.size(); ++i) {
        // Runs are sorted by first byte, so one gap settles it: 0-99 and 100-199 join to 0-199,
        // while 0-99 and 200-299 give Whole.
        if (runs[i].first > joined.last + 1) return RangeAnswer::Whole;
        // A later run may lie inside the joined one, as 100-200 does in 0-500, so the end must not
        // move back.
        joined.last = std::max(joined.last, runs[i].last);
    }
    *range = joined;
    return RangeAnswer::Partial;
}

}  // namespace server
