// bonbon-tool save: reads and edits the encrypted player document of a writable directory, for
// support staff and tests.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <iostream>
#include <set>

#include "ToolCommand.h"
#include "data/ExtensionUserDefault.h"
#include "engine/core/JsonReader.h"
#include "engine/io/FileUtils.h"
#include "platform/DeploymentSettings.h"

namespace {

using namespace tool;

std::string jsonString(const std::string& text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return std::string(buffer.GetString(), buffer.GetSize());
}

int run(const std::vector<std::string>& args) {
    const ToolOptions options(args, {"dir", "cipher-key"});
    if (!options.error().empty()) return fail(kExitBadInput, "save", options.error());
    for (const std::string& word : args) {
        if (word.rfind("--", 0) == 0 && word != "--dir" && word != "--cipher-key")
            return fail(kExitBadInput, "save", "unknown option " + word);
    }
    const auto& words = options.positional();
    if (words.empty()) return fail(kExitBadInput, "save", "missing operation (dump, get or set)");
    const std::string& operation = words[0];
    const std::size_t expected = operation == "dump"  ? 1
                                 : operation == "get" ? 2
                                 : operation == "set" ? 3
                                                      : 0;
    if (expected == 0) return fail(kExitBadInput, "save", "unknown operation " + operation);
    if (words.size() != expected) {
        return fail(kExitBadInput, "save " + operation,
                    operation == "dump"  ? "takes no KEY"
                    : operation == "get" ? "needs KEY"
                                         : "needs KEY and VALUE");
    }

    const std::string directory = options.get("dir");
    if (directory.empty()) return fail(kExitBadInput, "save", "--dir DIR is required");
    auto& files = engine::FileUtils::shared();
    if (!files.isDirectoryExist(directory))
        return fail(kExitBadInput, directory, "no such directory");
    files.setWritablePath(directory);
    if (options.has("cipher-key")) {
        const std::string key = options.get("cipher-key");
        if (key.empty()) return fail(kExitBadInput, "save", "--cipher-key must not be empty");
        DeploymentSettings::set(DeploymentSettingsKey::UserDataCipherKey, key);
    }

    auto& store = *ExtensionUserDefault::getInstance();
    const std::string path = store.getFilePath();
    const bool exists = files.exists(path);
    const std::optional<std::string> plain = store.readPlainText();
    // A document that exists but does not decipher is most likely read with the wrong key: the
    // tool never replaces it (the game itself would keep it aside and start afresh).
    if (exists && !plain && files.fileSize(path) != 0)
        return fail(kExitBadInput, path, "cannot be deciphered (wrong cipher key, or damaged)");
    rapidjson::Document document;
    if (plain) {
        if (!engine::json::parse(document, *plain) || !document.IsObject())
            return fail(kExitBadInput, path, "deciphers, but is not a JSON object");
    }

    if (operation == "dump") {
        if (!plain) return fail(kExitBadInput, path, "no player document");
        std::cout << *plain << std::endl;
        return kExitOk;
    }
    const std::string& key = words[1];
    if (operation == "get") {
        if (!plain) return fail(kExitBadInput, path, "no player document");
        const auto member = document.FindMember(key);
        if (member == document.MemberEnd()) {
            std::cout << "null" << std::endl;
        } else if (member->value.IsString()) {
            std::cout << jsonString(std::string(member->value.GetString(),
                                                member->value.GetStringLength()))
                      << std::endl;
        } else {
            return fail(kExitBadInput, path, "member " + jsonString(key) + " is not a string");
        }
        return kExitOk;
    }
    const std::string& value = words[2];
    if (!store.setStringForKey(key, value)) return fail(kExitFailure, path, "could not be written");
    std::cout << "{\"key\":" << jsonString(key) << ",\"value\":" << jsonString(value) << "}"
              << std::endl;
    return kExitOk;
}

const ToolRegistration registration({
    "save",
    "save dump|get|set --dir DIR [--cipher-key KEY] [KEY [VALUE]]   the encrypted player document",
    run,
});

}  // namespace
