#include "data/ExtensionUserDefault.h"

#include <rapidjson/document.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "data/Base64.h"
#include "data/DocumentEncoder.h"
#include "data/DocumentText.h"
#include "deployment/DeploymentSettings.h"
#include "engine/core/JsonReader.h"
#include "engine/io/FileLock.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"

namespace {

enum class FileState { Missing, Empty, Unreadable, NotBase64, CipherRejected, Deciphered };

struct FileContent {
    FileState state = FileState::Missing;
    std::string plain;
};

// The last file text seen or written and its plain text. The file is still read by every
// operation; only deciphering the very same text again is skipped, which halves the cost of a
// set that follows another get or set.
struct DecipheredText {
    std::mutex mutex;
    std::string fileText;
    std::string plain;
    Xxtea::Key key{};
};

DecipheredText& lastDeciphered() {
    static auto* last = new DecipheredText();
    return *last;
}

void rememberDeciphered(const std::string& fileText, const std::string& plain,
                        const Xxtea::Key& key) {
    auto& last = lastDeciphered();
    std::lock_guard lock(last.mutex);
    last.fileText = fileText;
    last.plain = plain;
    last.key = key;
}

// Reads and deciphers the file, telling apart the ways it can fail: only a file with content we
// could not use is worth keeping aside before it is replaced.
FileContent readFile(const std::string& path) {
    FileContent content;
    auto& files = engine::FileUtils::shared();
    std::optional<std::string> text = files.tryReadText(path);
    if (!text) {
        content.state = files.exists(path) ? FileState::Unreadable : FileState::Missing;
        return content;
    }
    if (text->empty()) {
        content.state = FileState::Empty;
        return content;
    }
    const Xxtea::Key key = ExtensionUserDefault::cipherKey();
    {
        auto& last = lastDeciphered();
        std::lock_guard lock(last.mutex);
        if (!last.plain.empty() && last.key == key && last.fileText == *text) {
            content.state = FileState::Deciphered;
            content.plain = last.plain;
            return content;
        }
    }
    std::optional<std::string> cipher = Base64::decode(*text);
    if (!cipher) {
        content.state = FileState::NotBase64;
        return content;
    }
    std::optional<std::string> plain = Xxtea::decrypt(*cipher, key);
    if (!plain || plain->empty()) {
        content.state = FileState::CipherRejected;
        return content;
    }
    rememberDeciphered(*text, *plain, key);
    content.state = FileState::Deciphered;
    content.plain = std::move(*plain);
    return content;
}

const char* describe(FileState state) {
    switch (state) {
        case FileState::Unreadable:
            return "the file cannot be read";
        case FileState::NotBase64:
            return "the text is not Base64";
        case FileState::CipherRejected:
            return "the cipher check failed";
        default:
            return "unknown";
    }
}

// Parses the plain layer in place (its strings stay in the buffer, which must outlive the
// document); false when it is not a JSON object.
bool parseObject(std::string& plain, rapidjson::Document& document) {
    return engine::json::parseInsitu(document, plain.data()) && document.IsObject();
}

// Moves a damaged document out of the way under a name that says when; true when it is gone.
bool keepAside(const std::string& path, FileState state) {
    const std::optional<std::string> aside = engine::FileUtils::shared().keepAside(path);
    if (!aside) {
        engine::Log::error("user data: %s: %s, and it could not be kept aside; nothing written",
                           path.c_str(), describe(state));
        return false;
    }
    engine::Log::warning("user data: %s: %s; kept as %s, starting a fresh document", path.c_str(),
                         describe(state), aside->c_str());
    return true;
}

// A writer killed between creating its temporary copy and renaming it leaves that copy behind
// (".pmud.tmp-<pid>-<n>", the engine's atomic-write naming). Once per directory and process,
// copies of writers that are no longer running are removed, so kills do not pile up files.
void removeStaleTemporaryCopies(const std::string& path) {
    static std::set<std::string> cleaned;
    const auto slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (!cleaned.insert(directory).second) return;
    const std::string prefix = std::string(".") + ExtensionUserDefault::kFileName + ".tmp-";
    auto& files = engine::FileUtils::shared();
    for (const std::string& name : files.listDirectory(directory)) {
        if (name.rfind(prefix, 0) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (pid <= 0 || *end != '-' || pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // still running
        files.removeFile(directory + name);
    }
}

// A read-modify-write holds the lock file beside the document ("pmud.lock"): the game is one
// process, but `bonbon-tool save set` may run beside it, and two cycles that interleave would
// each write back the document without the other's change. When the lock cannot be had in time
// the change is still written, as it was before there was a lock.
engine::FileLock lockDocument(const std::string& path) {
    engine::FileLock lock(path + ".lock");
    if (!lock.locked())
        engine::Log::warning("user data: %s.lock could not be taken; writing without it",
                             path.c_str());
    return lock;
}

// What tells one state of the file from another without reading it: which file the name points
// at, its size and when it was last written.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    FileIdentity identity;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    identity.modified = status.st_mtim;
    return identity;
}

// The parsed document of the file as it was last read or written. While the file keeps the
// identity it had then, a get is answered from it and a set changes it and writes it out, with
// no reading, deciphering or parsing; any other writer (a tool, another process) changes the
// identity, and the file is then read again.
struct ParsedDocument {
    std::mutex mutex;
    bool valid = false;
    std::string path;
    Xxtea::Key key{};
    FileIdentity identity;
    std::string buffer;  // the plain text the document's strings point into
    rapidjson::Document document;
    // What a set writes: the document's text, changed in place with it, and the buffers of the
    // cipher and text layers, kept from one set to the next.
    DocumentText text;
    DocumentEncoder encoder;

    void forget() {
        valid = false;
        rapidjson::Document fresh;
        fresh.SetObject();
        document.Swap(fresh);
        buffer.clear();
        text.forget();
    }
    // Takes a plain text as the document; false when it is no JSON object.
    bool adopt(std::string plain) {
        valid = false;
        text.forget();
        buffer = std::move(plain);
        rapidjson::Document parsed;
        if (!parseObject(buffer, parsed)) return false;
        document.Swap(parsed);
        return true;
    }
};

ParsedDocument& parsedDocument() {
    static auto* cached = new ParsedDocument();
    return *cached;
}

// The document of the file at `path` in `cached`: the one held when the file is unchanged, else
// the file read again. Null when the file gives no document; `state` then says why.
rapidjson::Document* loadDocument(ParsedDocument& cached, const std::string& path,
                                  FileState* state) {
    const Xxtea::Key key = ExtensionUserDefault::cipherKey();
    // The identity is taken before the read: should the file change in between, the next call
    // sees a new identity and reads it again.
    const std::optional<FileIdentity> identity = identityOf(path);
    if (cached.valid && identity && cached.identity == *identity && cached.path == path &&
        cached.key == key) {
        *state = FileState::Deciphered;
        return &cached.document;
    }
    cached.valid = false;
    FileContent content = readFile(path);
    *state = content.state;
    if (content.state != FileState::Deciphered || !cached.adopt(std::move(content.plain)))
        return nullptr;
    if (identity) {
        cached.valid = true;
        cached.path = path;
        cached.key = key;
        cached.identity = *identity;
    }
    return &cached.document;
}

// Writes the cached document (already changed) and keeps the cache in step with the new file.
bool writeDocument(ParsedDocument& cached, const std::string& path) {
    removeStaleTemporaryCopies(path);
    const Xxtea::Key key = ExtensionUserDefault::cipherKey();
    const std::string_view plain = cached.text.of(cached.document);
    const std::string_view fileText = cached.encoder.encode(plain, key);
    if (!engine::FileUtils::shared().writeText(path, fileText)) {
        // The held document has the change the file lacks.
        cached.forget();
        return false;
    }
    // Every changed string takes new room in the document's pool; once the pool has grown well
    // past the text, the document is parsed afresh from what was just written.
    if (cached.document.GetAllocator().Size() > 2 * cached.buffer.size() + 65536 &&
        !cached.adopt(std::string(plain))) {
        cached.forget();
        return true;
    }
    const std::optional<FileIdentity> identity = identityOf(path);
    cached.valid = identity.has_value();
    if (identity) {
        cached.path = path;
        cached.key = key;
        cached.identity = *identity;
    }
    return true;
}

}  // namespace

ExtensionUserDefault* ExtensionUserDefault::getInstance() {
    static ExtensionUserDefault* instance = new ExtensionUserDefault();
    return instance;
}

std::string ExtensionUserDefault::getFilePath() const {
    return engine::FileUtils::shared().writablePath() + kFileName;
}

Xxtea::Key ExtensionUserDefault::cipherKey() {
    return Xxtea::makeKey(DeploymentSettings::get(DeploymentSettingsKey::UserDataCipherKey));
}

std::optional<std::string> ExtensionUserDefault::readPlainText() {
    FileContent content = readFile(getFilePath());
    if (content.state != FileState::Deciphered) return std::nullopt;
    return std::move(content.plain);
}

std::string ExtensionUserDefault::getStringForKey(std::string key, std::string defaultValue) {
    auto& cached = parsedDocument();
    std::lock_guard lock(cached.mutex);
    FileState state;
    const rapidjson::Document* document = loadDocument(cached, getFilePath(), &state);
    if (!document) return defaultValue;
    const rapidjson::Value name(rapidjson::StringRef(key.data(), key.size()));
    const auto member = document->FindMember(name);
    if (member == document->MemberEnd() || !member->value.IsString()) return defaultValue;
    return std::string(member->value.GetString(), member->value.GetStringLength());
}

std::map<std::string, std::string> ExtensionUserDefault::getAllStrings() {
    std::map<std::string, std::string> values;
    auto& cached = parsedDocument();
    std::lock_guard lock(cached.mutex);
    FileState state;
    const rapidjson::Document* document = loadDocument(cached, getFilePath(), &state);
    if (!document) return values;
    // The first of two members with one name is the one getStringForKey finds, string or not.
    std::set<std::string> seen;
    for (auto member = document->MemberBegin(); member != document->MemberEnd(); ++member) {
        std::string name(member->name.GetString(), member->name.GetStringLength());
        if (!seen.insert(name).second || !member->value.IsString()) continue;
        values.emplace(std::move(name),
                       std::string(member->value.GetString(), member->value.GetStringLength()));
    }
    return values;
}

bool ExtensionUserDefault::setStringForKey(std::string key, std::string value) {
    const std::string path = getFilePath();
    const engine::FileLock fileLock = lockDocument(path);
    auto& cached = parsedDocument();
    std::lock_guard lock(cached.mutex);
    FileState state;
    rapidjson::Document* loaded = loadDocument(cached, path, &state);
    if (!loaded) {
        // A document that deciphers but is no object is left exactly as it is.
        if (state == FileState::Deciphered) return false;
        if ((state == FileState::Unreadable || state == FileState::NotBase64 ||
             state == FileState::CipherRejected) &&
            !keepAside(path, state)) {
            return false;
        }
        cached.forget();
        loaded = &cached.document;
    }

    rapidjson::Document& document = *loaded;
    auto& allocator = document.GetAllocator();
    const auto member =
        document.FindMember(rapidjson::Value(rapidjson::StringRef(key.data(), key.size())));
    if (member != document.MemberEnd()) {
        member->value.SetString(value.data(), static_cast<rapidjson::SizeType>(value.size()),
                                allocator);
        cached.text.valueChanged(document,
                                 static_cast<std::size_t>(member - document.MemberBegin()));
    } else {
        document.AddMember(
            rapidjson::Value(key.data(), static_cast<rapidjson::SizeType>(key.size()), allocator),
            rapidjson::Value(value.data(), static_cast<rapidjson::SizeType>(value.size()),
                             allocator),
            allocator);
        cached.text.memberAdded(document);
    }
    return writeDocument(cached, path);
}

bool ExtensionUserDefault::deleteValueForKey(std::string key) {
    const std::string path = getFilePath();
    const engine::FileLock fileLock = lockDocument(path);
    auto& cached = parsedDocument();
    std::lock_guard lock(cached.mutex);
    FileState state;
    rapidjson::Document* document = loadDocument(cached, path, &state);
    if (!document) return false;
    const auto member =
        document->FindMember(rapidjson::Value(rapidjson::StringRef(key.data(), key.size())));
    if (member == document->MemberEnd()) return false;
    // RemoveMember moves the last member into the freed place, which is the stored order we keep.
    document->RemoveMember(member);
    cached.text.forget();
    return writeDocument(cached, path);
}

int ExtensionUserDefault::getIntegerForKey(std::string key, int defaultValue) {
    return parseInteger(getStringForKey(std::move(key), formatInteger(defaultValue)));
}

bool ExtensionUserDefault::getBoolForKey(std::string key, bool defaultValue) {
    return parseBool(getStringForKey(std::move(key), formatBool(defaultValue)));
}

float ExtensionUserDefault::getFloatForKey(std::string key, float defaultValue) {
    return parseFloat(getStringForKey(std::move(key), formatFloat(defaultValue)));
}

double ExtensionUserDefault::getDoubleForKey(std::string key, double defaultValue) {
    return parseDouble(getStringForKey(std::move(key), formatDouble(defaultValue)));
}

bool ExtensionUserDefault::setIntegerForKey(std::string key, int value) {
    return setStringForKey(std::move(key), formatInteger(value));
}

bool ExtensionUserDefault::setBoolForKey(std::string key, bool value) {
    return setStringForKey(std::move(key), formatBool(value));
}

bool ExtensionUserDefault::setFloatForKey(std::string key, float value) {
    return setStringForKey(std::move(key), formatFloat(value));
}

bool ExtensionUserDefault::setDoubleForKey(std::string key, double value) {
    return setStringForKey(std::move(key), formatDouble(value));
}

std::string ExtensionUserDefault::encrypteData(std::string text) {
    return encrypteData(text, cipherKey());
}

std::string ExtensionUserDefault::decrypteData(std::string text) {
    return decrypteData(text, cipherKey());
}

std::string ExtensionUserDefault::encrypteData(std::string_view text, const Xxtea::Key& key) {
    return Base64::encode(Xxtea::encrypt(text, key));
}

std::string ExtensionUserDefault::decrypteData(std::string_view text, const Xxtea::Key& key) {
    std::optional<std::string> cipher = Base64::decode(text);
    if (!cipher) return {};
    std::optional<std::string> plain = Xxtea::decrypt(*cipher, key);
    return plain ? std::move(*plain) : std::string();
}

bool ExtensionUserDefault::to_bool(std::string text) {
    return text != "0";
}

std::string ExtensionUserDefault::formatInteger(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%i", value);
    return text;
}

std::string ExtensionUserDefault::formatBool(bool value) {
    return value ? "1" : "0";
}

std::string ExtensionUserDefault::formatFloat(float value) {
    return formatDouble(static_cast<double>(value));
}

std::string ExtensionUserDefault::formatDouble(double value) {
    const int length = std::snprintf(nullptr, 0, "%f", value);
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, "%f", value);
    return text;
}

int ExtensionUserDefault::parseInteger(const std::string& text) {
    // atoi's reading, without its undefined behaviour on values out of range: those wrap, as the
    // C library's own atoi does on this platform.
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

bool ExtensionUserDefault::parseBool(const std::string& text) {
    return !text.empty() && text != "0";
}

float ExtensionUserDefault::parseFloat(const std::string& text) {
    return static_cast<float>(std::atof(text.c_str()));
}

double ExtensionUserDefault::parseDouble(const std::string& text) {
    return std::atof(text.c_str());
}
