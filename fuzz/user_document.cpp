// Fuzzes the reader of the player document through all its layers: Base64, the XXTEA length
// check, the JSON object, and the store's get/set/delete on a real file.
//
// The first byte picks the layer the rest of the input is fed to, so that every layer sees
// arbitrary bytes rather than only what survives the layers above it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <rapidjson/document.h>

#include "data/Base64.h"
#include "data/ExtensionUserDefault.h"
#include "data/Xxtea.h"
#include "engine/core/JsonReader.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"

namespace {

const Xxtea::Key& key() {
    static const Xxtea::Key value = ExtensionUserDefault::cipherKey();
    return value;
}

void check(bool condition) {
    if (!condition) std::abort();
}

// The store on a file in memory-backed storage, so that every input can go through the real file.
ExtensionUserDefault& store() {
    static ExtensionUserDefault* instance = [] {
        engine::Log::setMinimumLevel(engine::LogLevel::Error);
        char pattern[] = "/dev/shm/bonbon-fuzz-XXXXXX";
        const char* directory = ::mkdtemp(pattern);
        engine::FileUtils::shared().setWritablePath(directory ? directory : "/tmp/bonbon-fuzz");
        return ExtensionUserDefault::getInstance();
    }();
    return *instance;
}

bool isObject(const std::string& plain) {
    rapidjson::Document document;
    return engine::json::parse(document, plain) && document.IsObject();
}

void throughTheStore(const std::string& fileText, bool decipherable, const std::string& plain) {
    auto& files = engine::FileUtils::shared();
    auto& extension = store();
    check(files.writeText(extension.getFilePath(), fileText));
    const bool object = decipherable && !plain.empty() && isObject(plain);
    const std::string value = extension.getStringForKey("k",
                                                        "\x01"
                                                        "default");
    if (!object)
        check(value ==
              "\x01"
              "default");
    extension.getIntegerForKey("user _heart", 5);
    extension.getDoubleForKey("last_use_heart_time", 0);
    extension.getAllStrings();
    extension.deleteValueForKey("k");
    const bool written = extension.setStringForKey("k", "v");
    // A readable document that is no object is never written; everything else takes the value.
    check(written == (object || !decipherable || plain.empty()));
    if (written) check(extension.getStringForKey("k", "") == "v");
    for (const std::string& name : files.listDirectory(files.writablePath()))
        if (name != ExtensionUserDefault::kFileName) files.removeFile(files.writablePath() + name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0: {  // the file text as found on the device
            const std::string plain = ExtensionUserDefault::decrypteData(input, key());
            if (!plain.empty())
                check(ExtensionUserDefault::decrypteData(
                          ExtensionUserDefault::encrypteData(plain, key()), key()) == plain);
            break;
        }
        case 1: {  // arbitrary cipher bytes: the length word check
            const auto decoded = Base64::decode(Base64::encode(input));
            check(decoded && *decoded == input);
            const auto plain = Xxtea::decrypt(input, key());
            if (plain)
                check(plain->size() + 4 >= (input.size() + 3) / 4 * 4 - 3 &&
                      plain->size() <= input.size());
            break;
        }
        case 2: {  // arbitrary plain text through a real file
            const std::string fileText = ExtensionUserDefault::encrypteData(input, key());
            check(ExtensionUserDefault::decrypteData(fileText, key()) == input);
            throughTheStore(fileText, true, input);
            break;
        }
        case 3: {  // arbitrary file text through a real file
            const std::string plain = ExtensionUserDefault::decrypteData(input, key());
            const bool decipherable =
                Base64::decode(input) && Xxtea::decrypt(*Base64::decode(input), key());
            throughTheStore(input, decipherable || input.empty(), plain);
            break;
        }
    }
    return 0;
}
