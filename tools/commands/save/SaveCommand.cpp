// bonbon-tool save: reads and edits the encrypted player document of a writable directory, for
// support staff and tests.
#include <rapidjson/document.h>

#include <iostream>
#include <optional>

#include "SaveKeys.h"
#include "ToolCommand.h"
#include "data/ExtensionUserDefault.h"
#include "deployment/DeploymentSettings.h"
#include "engine/core/JsonReader.h"
#include "engine/io/FileUtils.h"

namespace {

using namespace tool;

// The options every operation takes: the writable directory and the cipher key.
struct DocumentOptions {
    std::string directory;
    std::string cipherKey;

    // Binds the options to this object's own members, which the later parse fills in, so the
    // object must stay in place until parsing is done.
    void addTo(CommandLine& line) {
        line.app.add_option("--dir", directory, "The writable directory holding the document")
            ->required();
        line.app.add_option("--cipher-key", cipherKey,
                            "The document's cipher key, instead of the deployment setting");
    }
};

// The document of the directory, read as the game reads it.
struct OpenDocument {
    std::string path;
    std::optional<std::string> plain;  // none when there is no document yet
    // Stays a JSON null while plain is empty, so members may be looked up only after plain has
    // been checked.
    rapidjson::Document json;
};

// Opens the document; an exit code when it cannot be used.
std::optional<int> open(const CommandLine& line, const DocumentOptions& options,
                        OpenDocument& out) {
    auto& files = engine::FileUtils::shared();
    if (!files.isDirectoryExist(options.directory))
        return fail(kExitBadInput, options.directory, "no such directory");
    // The directory and the key are set before the store is asked for its path and text, so that
    // this read uses both. The writable path belongs to the shared FileUtils object and stays
    // changed after this function returns.
    files.setWritablePath(options.directory);
    // Asks whether the option was given, not whether its text is empty: when it is left out the
    // deployment setting stands, while an explicit "" is refused rather than taken as left out.
    if (line.given("--cipher-key")) {
        if (options.cipherKey.empty()) return line.refuse("--cipher-key must not be empty");
        DeploymentSettings::set(DeploymentSettingsKey::UserDataCipherKey, options.cipherKey);
    }
    auto& store = *ExtensionUserDefault::getInstance();
    out.path = store.getFilePath();
    const bool exists = files.exists(out.path);
    // No text can mean a missing file, an empty file or a failed decipher; the check below tells
    // them apart by existence and size. A file of 0 bytes counts as no document, so opening
    // succeeds with plain unset.
    out.plain = store.readPlainText();
    // A document that exists but does not decipher is most likely read with the wrong key: the
    // tool never replaces it (the game itself would keep it aside and start afresh).
    if (exists && !out.plain && files.fileSize(out.path) != 0)
        return fail(kExitBadInput, out.path, "cannot be deciphered (wrong cipher key, or damaged)");
    if (out.plain) {
        // FindMember needs an object, so valid JSON of another kind, such as [1], is refused here
        // and callers need not check the type again.
        if (!engine::json::parse(out.json, *out.plain) || !out.json.IsObject())
            return fail(kExitBadInput, out.path, "deciphers, but is not a JSON object");
    }
    return std::nullopt;
}

// Like get and set, parses first because open reads the option values, and hands back any exit
// code from either step at once; an empty optional means go on.
int dump(const std::vector<std::string>& words) {
    CommandLine line("save dump", "Prints the player document's plain JSON text.");
    DocumentOptions options;
    options.addTo(line);
    if (const auto exit = line.parse(words)) return *exit;
    OpenDocument document;
    if (const auto exit = open(line, options, document)) return *exit;
    if (!document.plain) return fail(kExitBadInput, document.path, "no player document");
    // The deciphered text goes out as it was read, not written anew from the parsed JSON, so its
    // spacing and member order are kept.
    std::cout << *document.plain << std::endl;
    return kExitOk;
}

int get(const std::vector<std::string>& words) {
    CommandLine line("save get",
                     "Prints one value of the player document as JSON (null when unset).");
    DocumentOptions options;
    std::string key;
    options.addTo(line);
    line.app.add_option("KEY", key, "The key")->required();
    if (const auto exit = line.parse(words)) return *exit;
    OpenDocument document;
    if (const auto exit = open(line, options, document)) return *exit;
    if (!document.plain) return fail(kExitBadInput, document.path, "no player document");
    const auto member = document.json.FindMember(key);
    // An unset key is an answer and not an error: it prints null and exits with success. A stored
    // text of null prints with its quotes, so a script can tell the two apart.
    if (member == document.json.MemberEnd()) {
        std::cout << "null" << std::endl;
    } else if (member->value.IsString()) {
        // The length is passed along because a JSON string may hold a zero character, at which a
        // plain C string would end.
        std::cout << jsonString(
                         std::string(member->value.GetString(), member->value.GetStringLength()))
                  << std::endl;
    } else {
        return fail(kExitBadInput, document.path, "member " + jsonString(key) + " is not a string");
    }
    return kExitOk;
}

int set(const std::vector<std::string>& words) {
    CommandLine line("save set",
                     "Stores one value in the player document. A key the game never uses is "
                     "warned about; a value the game would misread is refused unless --force.");
    DocumentOptions options;
    std::string key, value;
    bool force = false;
    options.addTo(line);
    line.app.add_option("KEY", key, "The key")->required();
    line.app.add_option("VALUE", value, "The value, stored as a string as the game stores it")
        ->required();
    line.app.add_flag("--force", force, "Store the value even when the game would misread it");
    if (const auto exit = line.parse(words)) return *exit;

    const save::ValueForm form = save::formOfKey(key);
    // Checked before the document is opened, so a refused value leaves everything untouched:
    // "stage_star_3" with "abc" stops here. An unknown key fits any value and passes without
    // --force.
    if (!save::valueFits(form, value) && !force) {
        return fail(kExitBadInput, "save set",
                    "the game reads " + jsonString(key) + " as " + save::formName(form) + ", not " +
                        jsonString(value) + " (--force stores it anyway)");
    }
    OpenDocument document;
    if (const auto exit = open(line, options, document)) return *exit;
    // fail is called only for its message; its result is dropped and the value is still stored.
    // Unlike dump and get, nothing here requires plain to be set, so a directory without a
    // document is not refused.
    if (form == save::ValueForm::Unknown)
        fail(kExitOk, "save set", "warning: the game never uses the key " + jsonString(key));
    if (!ExtensionUserDefault::getInstance()->setStringForKey(key, value))
        return fail(kExitFailure, document.path, "could not be written");
    std::cout << "{\"key\":" << jsonString(key) << ",\"value\":" << jsonString(value) << "}"
              << std::endl;
    return kExitOk;
}

int run(const std::vector<std::string>& words) {
    return dispatch("save", "The encrypted player document \"pmud\" of a writable directory.",
                    words,
                    {
                        {"dump", "Print the document's plain JSON text", dump},
                        {"get", "Print one value", get},
                        {"set", "Store one value", set},
                    });
}

// Nothing else here refers to this object: constructing it during static initialisation is what
// hands the command's name, help and run function to the tool.
const ToolRegistration registration({"save", "Read and edit the encrypted player document", run});

}  // namespace
