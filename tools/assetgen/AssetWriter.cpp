/*
 * Writes pictures and other generated files below the root folder and lists them in a JSON
 * manifest. Each write goes through prepare(), which makes the folder, then a temporary file, then
 * commit(), which renames it into place; only after that is the file recorded. A failure prints
 * one line, sets failed_ for good and returns false, so callers may carry on and ask failed() at
 * the end. Call writeManifest() last, since it lists what has been recorded by then.
 */
#include "AssetWriter.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace assetgen {

namespace fs = std::filesystem;

AssetWriter::AssetWriter(fs::path root) : root_(std::move(root)) {}

// A folder that already exists is no error, so this can run before every file. The error_code
// overload reports a failure instead of throwing.
bool AssetWriter::prepare(const fs::path& target) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) {
        std::fprintf(stderr, "assetgen: %s: %s\n", target.parent_path().c_str(),
                     error.message().c_str());
        failed_ = true;
        return false;
    }
    return true;
}

bool AssetWriter::commit(const fs::path& temporary, const fs::path& target) {
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) {
        std::fprintf(stderr, "assetgen: %s: %s\n", target.c_str(), error.message().c_str());
        // The message is printed first because this call overwrites the error.
        fs::remove(temporary, error);
        failed_ = true;
        return false;
    }
    return true;
}

void AssetWriter::record(Entry entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

bool AssetWriter::writePicture(const std::string& name, const Canvas& canvas) {
    const fs::path target = root_ / name;
    if (!prepare(target)) return false;
    // The temporary file sits beside its target, as a rename cannot cross file systems.
    const fs::path temporary = target.string() + ".tmp";
    // Cairo may hold back drawing, so the surface is flushed before its pixels are read.
    cairo_surface_flush(canvas.surface());
    cairo_status_t status = cairo_surface_write_to_png(canvas.surface(), temporary.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "assetgen: %s: %s\n", target.c_str(), cairo_status_to_string(status));
        failed_ = true;
        return false;
    }
    if (!commit(temporary, target)) return false;
    std::error_code error;
    record({name, "image", canvas.width(), canvas.height(), long(fs::file_size(target, error)), 0,
            paintedWords(canvas.surface())});
    return true;
}

bool AssetWriter::writeFile(const fs::path& target, const std::string& bytes) {
    if (!prepare(target)) return false;
    const fs::path temporary = target.string() + ".tmp";
    {
        // The enclosing block closes the stream before commit() renames the file.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.flush();
        // Stream errors stick, so one test after the flush covers opening, writing and flushing.
        if (!out) {
            std::fprintf(stderr, "assetgen: %s: cannot write\n", target.c_str());
            failed_ = true;
            return false;
        }
    }
    return commit(temporary, target);
}

bool AssetWriter::writeBytes(const std::string& name, const std::string& kind,
                             const std::string& bytes, double seconds) {
    if (!writeFile(root_ / name, bytes)) return false;
    record({name, kind, 0, 0, long(bytes.size()), seconds});
    return true;
}

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

bool AssetWriter::writeManifest(const std::string& name) {
    // Sorting a copy by name makes the manifest independent of the order in which files were
    // written. The manifest itself is never recorded, so it does not list itself.
    std::vector<Entry> sorted = entries_;
    std::sort(sorted.begin(), sorted.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    std::ostringstream out;
    out << "{\n  \"assets\": [\n";
    for (size_t i = 0; i < sorted.size(); ++i) {
        const Entry& e = sorted[i];
        out << "    {\"name\": " << quoted(e.name) << ", \"kind\": " << quoted(e.kind);
        if (e.kind == "image") {
            out << ", \"size\": [" << e.width << ", " << e.height << "]";
            if (e.words) out << ", \"words\": true";
        } else {
            out << ", \"size\": " << e.bytes;
        }
        if (e.kind == "sound") {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.3f", e.seconds);
            out << ", \"seconds\": " << seconds;
        }
        out << "}" << (i + 1 < sorted.size() ? "," : "") << "\n";
    }
    out << "  ]\n}\n";
    return writeFile(root_ / name, out.str());
}

}  // namespace assetgen
