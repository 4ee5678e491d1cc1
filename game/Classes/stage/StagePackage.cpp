/*
 * Reads and builds zip packages wholly in memory and checks what a package holds before it is
 * unpacked. The callbacks at the top stand in for minizip's file access: the opaque pointer is
 * itself the stream, either a fixed span of bytes for reading or a growing string for writing. A
 * Reader keeps one current entry, moved by first and next; list and checkLimits walk the whole
 * archive with them, and read unpacks whichever entry is current. Failures leave a text in error_,
 * which also tells a damaged archive from the normal end of the entries. Names and links are
 * checked by separate functions that need no archive.
 */
#include "stage/StagePackage.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

// Both the reader and the writer go through minizip's file functions, pointed at a buffer in
// memory: packages are never stored as a temporary zip file.
struct StagePackageMemory {
    // Borrowed from the caller, who must keep the bytes alive as long as the Reader.
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    // Stays within 0 to size: seekIn refuses to go beyond, and readMemory advances by no more than
    // is left.
    std::size_t position = 0;
};

namespace {

// `position` can lie before the end of `bytes`, since minizip goes back to fill in an entry's
// header once its sizes and CRC are known.
struct WriteBuffer {
    std::string bytes;
    std::size_t position = 0;
};

// Returns 0 on success and -1 on failure, leaving the position as it was. With size 100 and
// position 40, a seek of 30 from the current position lands on 70; from the end, just offset 0 is
// accepted.
template <class Stream>
long seekIn(Stream& stream, std::size_t size, ZPOS64_T offset, int origin) {
    std::uint64_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            base = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = stream.position;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = size;
            break;
        default:
            return -1;
    }
    // `offset` is tested alone first, so that a huge value can't wrap the sum around and pass. It
    // is unsigned, so a negative distance arrives as a huge one and is refused.
    if (offset > size || base + offset > size) return -1;
    stream.position = static_cast<std::size_t>(base + offset);
    return 0;
}

// The path is ignored, and what minizip gets back as its stream handle is the opaque pointer set
// up by the Reader or makeZip.
voidpf ZCALLBACK openMemory(voidpf opaque, const void*, int) {
    return opaque;
}
// Nothing to release: the stream belongs to whoever set the opaque pointer.
int ZCALLBACK closeMemory(voidpf, voidpf) {
    return 0;
}
int ZCALLBACK errorMemory(voidpf, voidpf) {
    return 0;
}

// Near the end it hands over what is left, and 0 at the end. A count smaller than asked for is how
// minizip notices that the data ran out.
uLong ZCALLBACK readMemory(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* memory = static_cast<StagePackageMemory*>(stream);
    const std::size_t available = memory->size - memory->position;
    const std::size_t count = std::min<std::size_t>(size, available);
    if (count) std::memcpy(buffer, memory->data + memory->position, count);
    memory->position += count;
    return static_cast<uLong>(count);
}
uLong ZCALLBACK writeNothing(voidpf, voidpf, const void*, uLong) {
    return 0;
}
ZPOS64_T ZCALLBACK tellMemory(voidpf, voidpf stream) {
    return static_cast<StagePackageMemory*>(stream)->position;
}
long ZCALLBACK seekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* memory = static_cast<StagePackageMemory*>(stream);
    return seekIn(*memory, memory->size, offset, origin);
}

uLong ZCALLBACK readBuffer(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* out = static_cast<WriteBuffer*>(stream);
    const std::size_t count = std::min<std::size_t>(size, out->bytes.size() - out->position);
    if (count) std::memcpy(buffer, out->bytes.data() + out->position, count);
    out->position += count;
    return static_cast<uLong>(count);
}
// Overwrites in place and grows the string just for what passes its end: with 100 bytes held and
// position 96, writing 10 overwrites 4 and extends it to 106.
uLong ZCALLBACK writeBuffer(voidpf, voidpf stream, const void* data, uLong size) {
    auto* out = static_cast<WriteBuffer*>(stream);
    if (out->position + size > out->bytes.size()) out->bytes.resize(out->position + size);
    std::memcpy(out->bytes.data() + out->position, data, size);
    out->position += size;
    return size;
}
ZPOS64_T ZCALLBACK tellBuffer(voidpf, voidpf stream) {
    return static_cast<WriteBuffer*>(stream)->position;
}
long ZCALLBACK seekBuffer(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* out = static_cast<WriteBuffer*>(stream);
    return seekIn(*out, out->bytes.size(), offset, origin);
}

std::string describe(const char* what, int code) {
    return std::string(what) + " (minizip error " + std::to_string(code) + ")";
}

}  // namespace

StagePackage::Reader::Reader(const void* data, std::size_t size)
    : memory_(std::make_unique<StagePackageMemory>()) {
    memory_->data = static_cast<const unsigned char*>(data);
    memory_->size = size;
    zlib_filefunc64_def functions{};
    functions.zopen64_file = openMemory;
    functions.zread_file = readMemory;
    functions.zwrite_file = writeNothing;
    functions.ztell64_file = tellMemory;
    functions.zseek64_file = seekMemory;
    functions.zclose_file = closeMemory;
    functions.zerror_file = errorMemory;
    // The stream lives on the heap behind memory_, so its address doesn't depend on where the
    // Reader object lies. minizip copies the function table, so that one may be a local.
    functions.opaque = memory_.get();
    archive_ = unzOpen2_64("package", &functions);
    // The Reader still exists after this, but without an archive: first, next, list and
    // checkLimits return false.
    if (!archive_) error_ = "not a zip archive";
}

StagePackage::Reader::~Reader() {
    // The destructor body runs before the members are destroyed, so memory_ still exists while
    // minizip closes its stream.
    if (archive_) unzClose(archive_);
}

// Needs an open archive positioned on an entry. It asks minizip twice: first for the length of the
// name, then for the name itself into a buffer of that length plus a terminating NUL.
bool StagePackage::Reader::current(Entry& entry) {
    unz_file_info64 info{};
    int result = unzGetCurrentFileInfo64(archive_, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    if (result != UNZ_OK) {
        error_ = describe("damaged entry", result);
        return false;
    }
    std::vector<char> name(info.size_filename + 1, '\0');
    result =
        unzGetCurrentFileInfo64(archive_, &info, name.data(), name.size(), nullptr, 0, nullptr, 0);
    if (result != UNZ_OK) {
        error_ = describe("damaged entry", result);
        return false;
    }
    // The stored length is kept, so that a NUL byte inside the name stays visible to the check.
    entry.name.assign(name.data(), info.size_filename);
    // A zip archive marks a directory by a trailing slash in its name.
    entry.isDirectory = !entry.name.empty() && entry.name.back() == '/';
    entry.method = static_cast<int>(info.compression_method);
    entry.crc = static_cast<std::uint32_t>(info.crc);
    entry.packedSize = info.compressed_size;
    entry.size = info.uncompressed_size;
    return true;
}

// False means either no entries or a fault; just the fault sets error_, so callers that must tell
// them apart look there.
bool StagePackage::Reader::first(Entry& entry) {
    if (!archive_) return false;
    const int result = unzGoToFirstFile(archive_);
    if (result == UNZ_END_OF_LIST_OF_FILE) return false;
    if (result != UNZ_OK) {
        error_ = describe("damaged archive directory", result);
        return false;
    }
    return current(entry);
}

bool StagePackage::Reader::next(Entry& entry) {
    if (!archive_) return false;
    const int result = unzGoToNextFile(archive_);
    if (result == UNZ_END_OF_LIST_OF_FILE) return false;
    if (result != UNZ_OK) {
        error_ = describe("damaged archive directory", result);
        return false;
    }
    return current(entry);
}

bool StagePackage::Reader::list(std::vector<Entry>& entries) {
    entries.clear();
    Entry entry;
    for (bool more = first(entry); more; more = next(entry)) {
        // Tested before adding, so exactly kMaxEntries entries are accepted and one more is
        // refused.
        if (entries.size() == kMaxEntries) {
            error_ = "more than " + std::to_string(kMaxEntries) + " entries";
            return false;
        }
        entries.push_back(entry);
    }
    // The loop ends the same way at the last entry and at a fault, so error_ decides. It isn't
    // cleared here: a Reader that failed earlier fails here too.
    return error_.empty() && archive_;
}

namespace {

// Replaces control characters by '?', so a name out of the archive can't break up or garble the
// message it is quoted in.
std::string quoted(const std::string& name) {
    std::string out = "entry \"";
    for (unsigned char c : name) out += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
    return out + "\"";
}

// Empty when the entry can be unpacked, that is when it is stored as is (0) or deflated.
std::string methodFault(const StagePackage::Entry& entry) {
    if (entry.method == 0 || entry.method == Z_DEFLATED) return {};
    return quoted(entry.name) + " is packed with method " + std::to_string(entry.method) +
           (entry.method == 12 ? " (bzip2)" : "") + ", which cannot be unpacked";
}

}  // namespace

// `entries` must be what list returned for this archive, in the same order, because the second
// walk matches them by index. It moves the current entry, so the caller has to go back to first
// before reading.
bool StagePackage::Reader::checkLimits(const std::vector<Entry>& entries) {
    if (!archive_) return false;
    if (entries.size() > kMaxEntries) {
        error_ = "more than " + std::to_string(kMaxEntries) + " entries";
        return false;
    }
    std::uint64_t total = 0;
    for (const Entry& entry : entries) {
        if (std::string fault = methodFault(entry); !fault.empty()) {
            error_ = fault;
            return false;
        }
        if (entry.size > kMaxEntryBytes) {
            error_ = quoted(entry.name) + " unpacks to " + std::to_string(entry.size) +
                     " bytes, more than " + std::to_string(kMaxEntryBytes);
            return false;
        }
        total += entry.size;
        // Tested after each addition, and each size is already limited, so the sum can't grow far
        // enough to wrap.
        if (total > kMaxTotalBytes) {
            error_ = "the entries unpack to more than " + std::to_string(kMaxTotalBytes) + " bytes";
            return false;
        }
        // Dividing avoids the overflow a multiplication could bring. If kMaxRatio were 100, an
        // entry of 1,000,000 bytes would give 10,000 and be refused when packed into fewer bytes
        // than that. Entries up to kRatioCheckBytes are exempt, since short repetitive data can
        // pack very tightly.
        if (entry.size > kRatioCheckBytes && entry.size / kMaxRatio > entry.packedSize) {
            error_ = quoted(entry.name) + " unpacks to more than " + std::to_string(kMaxRatio) +
                     " times its packed size";
            return false;
        }
    }
    // Where each entry's packed data lies in the archive; no two may share a byte.
    struct Span {
        // `end` is one past the last packed byte, so entries that merely touch don't overlap.
        std::uint64_t start, end;
        std::size_t index;
    };
    std::vector<Span> spans;
    spans.reserve(entries.size());
    Entry ignored;
    std::size_t index = 0;
    for (bool more = first(ignored); more; more = next(ignored), ++index) {
        // The entry is opened just to learn where its packed data starts: the local header before
        // the data varies in length, and minizip reads it on opening.
        if (unzOpenCurrentFile(archive_) != UNZ_OK) {
            error_ = quoted(entries[index].name) + " cannot be opened";
            return false;
        }
        const std::uint64_t start = unzGetCurrentFileZStreamPos64(archive_);
        unzCloseCurrentFile(archive_);
        spans.push_back({start, start + entries[index].packedSize, index});
    }
    // A fault in first or next ends the walk early, and the spans would then be incomplete.
    if (!error_.empty()) return false;
    // Once sorted by start, comparing neighbours is enough: if each span begins at or after the
    // end of the one before, no two further apart can meet.
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < spans.size(); ++i) {
        // Spans 100 to 150 and 140 to 200 are refused because 140 < 150; a second span starting at
        // 150 passes.
        if (spans[i].start < spans[i - 1].end) {
            error_ = quoted(entries[spans[i].index].name) + " overlaps " +
                     quoted(entries[spans[i - 1].index].name) + " in the archive";
            return false;
        }
    }
    return true;
}

// Unpacks the entry first or next stopped at, so the archive must be open and one of them must
// have succeeded. On false, `bytes` may hold the part unpacked so far.
bool StagePackage::Reader::read(std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    Entry entry;
    if (!current(entry)) return false;
    // minizip hands bzip2 entries (and others it cannot inflate) over raw and unchecked.
    if (std::string fault = methodFault(entry); !fault.empty()) {
        error_ = fault;
        return false;
    }
    if (entry.size > kMaxEntryBytes) {
        error_ = "entry unpacks to more than " + std::to_string(kMaxEntryBytes) + " bytes";
        return false;
    }
    int result = unzOpenCurrentFile(archive_);
    if (result != UNZ_OK) {
        error_ = describe("entry cannot be opened", result);
        return false;
    }
    // The size in the header is not trusted: the bytes are read until the entry ends.
    unsigned char chunk[64 * 1024];
    for (;;) {
        result = unzReadCurrentFile(archive_, chunk, sizeof chunk);
        if (result < 0) {
            error_ = describe("entry cannot be unpacked", result);
            unzCloseCurrentFile(archive_);
            return false;
        }
        if (result == 0) break;
        // Tested before the chunk is added, so `bytes` doesn't grow past the announced size,
        // itself limited above.
        if (bytes.size() + static_cast<std::size_t>(result) > entry.size) {
            error_ = "entry unpacks to more than its directory says";
            unzCloseCurrentFile(archive_);
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + result);
    }
    result = unzCloseCurrentFile(archive_);
    if (result != UNZ_OK) {
        error_ = result == UNZ_CRCERROR ? "entry fails its CRC check"
                                        : describe("entry cannot be unpacked", result);
        return false;
    }
    // minizip checks the CRC only of an entry read to its announced end; both are checked here.
    if (bytes.size() != entry.size) {
        error_ = "entry unpacks to less than its directory says";
        return false;
    }
    // For an empty entry this gives 0, the CRC a zip archive records for no data.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size()));
    if (static_cast<std::uint32_t>(crc) != entry.crc) {
        error_ = "entry fails its CRC check";
        return false;
    }
    return true;
}

// Returns the reason for refusing the name, or an empty string when it is accepted.
std::string StagePackage::checkEntryName(std::string_view name) {
    if (name.empty()) return "empty name";
    if (name.find('\0') != std::string_view::npos) return "NUL byte in the name";
    if (name.find('\\') != std::string_view::npos) return "backslash in the name";
    if (name.front() == '/') return "absolute path";
    // The cast is needed because std::isalpha is undefined for negative char values, which bytes
    // above 127 can be.
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return "drive-letter path";
    size_t start = 0;
    // Compares whole path parts: "a/../b" is refused at its second part, while "a..b" passes. The
    // step to end + 1 after the last part takes `start` beyond the size and ends the loop.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return "\"..\" in the path";
        start = end + 1;
    }
    return {};
}

// Follows the name one part at a time: for "a/b.json" under "/d/" it looks at "/d/a", then at
// "/d/a/b.json". The first part is appended directly, so dirPath must end with a slash. dirPath
// itself isn't examined, and ".." is left to checkEntryName.
std::string StagePackage::checkLinks(const std::string& dirPath, std::string_view name) {
    std::string path = dirPath;
    size_t start = 0;
    while (start < name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        path += part;
        struct stat status {};
        // lstat describes the link itself, where stat would follow it and hide it from the test
        // below.
        if (lstat(path.c_str(), &status) != 0) return {};  // nothing there yet: nothing to follow
        if (S_ISLNK(status.st_mode)) return "passes through the link \"" + path + "\"";
        path += '/';
    }
    return {};
}

// An empty result means failure, since even an archive without files has an end record.
std::string StagePackage::makeZip(const std::vector<File>& files, std::string* error) {
    WriteBuffer out;
    zlib_filefunc64_def functions{};
    functions.zopen64_file = [](voidpf opaque, const void*, int) -> voidpf { return opaque; };
    functions.zread_file = readBuffer;
    functions.zwrite_file = writeBuffer;
    functions.ztell64_file = tellBuffer;
    functions.zseek64_file = seekBuffer;
    functions.zclose_file = closeMemory;
    functions.zerror_file = errorMemory;
    functions.opaque = &out;
    auto failed = [&](const std::string& what) {
        if (error) *error = what;
        return std::string();
    };
    zipFile zip = zipOpen2_64("package", APPEND_STATUS_CREATE, nullptr, &functions);
    if (!zip) return failed("cannot start the archive");
    for (const File& file : files) {
        // Left zeroed, so no clock time enters the archive.
        zip_fileinfo info{};
        int result = zipOpenNewFileInZip64(zip, file.name.c_str(), &info, nullptr, 0, nullptr, 0,
                                           nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0);
        // An empty file skips the write but still gets its entry. Each step runs just if the one
        // before succeeded, so `result` keeps the first error code.
        if (result == ZIP_OK && !file.bytes.empty())
            result = zipWriteInFileInZip(zip, file.bytes.data(),
                                         static_cast<unsigned>(file.bytes.size()));
        if (result == ZIP_OK) result = zipCloseFileInZip(zip);
        if (result != ZIP_OK) {
            // Closing also frees minizip's handle, so it is needed on this path too; the partial
            // bytes are dropped with `out`.
            zipClose(zip, nullptr);
            return failed(describe(("cannot add \"" + file.name + "\"").c_str(), result));
        }
    }
    // The directory of entries is written by this call, so the bytes make a complete archive just
    // after it succeeds.
    if (zipClose(zip, nullptr) != ZIP_OK) return failed("cannot finish the archive");
    // A member of a local isn't moved on return by itself; without std::move the whole archive
    // would be copied.
    return std::move(out.bytes);
}
