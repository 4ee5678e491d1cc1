#include "online/FacebookManager.h"

#include <rapidjson/document.h>

#include <climits>
#include <cstdio>

#include "Libs/Const.h"
#include "Utils/UtilFile.h"
#include "Utils/UtilLocalize.h"
#include "data/UserDataManager.h"
#include "engine/core/Clock.h"
#include "engine/core/JsonReader.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"

namespace {

constexpr const char* kDefaultIcon = "images/user_icons/default.png";
// The saved files come from outside (Graph replies); anything larger is not read.
constexpr std::size_t kMaxSavedBytes = 4 * 1024 * 1024;

// A failed write is only logged; the caller is not told.
void writeFile(const std::string& directory, const std::string& name, const std::string& text) {
    const std::string path = UtilFile::getSaveFilePath(directory, name, true);
    if (!engine::FileUtils::shared().writeText(path, text))
        engine::Log::error("cannot save %s", path.c_str());
}

bool readDocument(const std::string& directory, const std::string& name,
                  rapidjson::Document* document) {
    const std::string path = UtilFile::getSaveFilePath(directory, name, false);
    auto& files = engine::FileUtils::shared();
    // The sign is tested before the cast to an unsigned type. A file of exactly 4194304 bytes is
    // still read, one byte more is refused.
    if (files.fileSize(path) < 0 || static_cast<std::size_t>(files.fileSize(path)) > kMaxSavedBytes)
        return false;
    const auto text = files.tryReadText(path);
    if (!text) return false;
    return !engine::json::parse(*document, *text).IsError();
}

// A missing member and one of another type both give an empty text, so a numeric id counts as no
// id. The value passed in must be an object.
std::string textMember(const rapidjson::Value& object, const char* name) {
    if (!object.HasMember(name) || !object[name].IsString()) return "";
    return object[name].GetString();
}

// The id, first name and picture of one person of a Graph reply. The picture counts only when it
// is a real one (not the silhouette) with a URL.
void readPerson(const rapidjson::Value& object, FBUser* user) {
    user->id = textMember(object, "id");
    user->name = textMember(object, "first_name");
    if (!object.HasMember("picture") || !object["picture"].IsObject()) return;
    const auto& picture = object["picture"];
    if (!picture.HasMember("data") || !picture["data"].IsObject()) return;
    const auto& data = picture["data"];
    // A missing or non-boolean flag is treated like a silhouette, leaving pictureUrl empty so that
    // the shipped image stays in use.
    if (!data.HasMember("is_silhouette") || !data["is_silhouette"].IsBool() ||
        data["is_silhouette"].GetBool())
        return;
    user->pictureUrl = textMember(data, "url");
}

// The id as a decimal number for choosing an icon; beyond the 32-bit range it counts as the
// largest 32-bit value.
int iconNumber(const std::string& id) {
    // Checking after every digit keeps the sum far inside long long, however long the id is.
    // "12ab" gives 12, and an empty or non-numeric id gives 0.
    long long value = 0;
    for (const char c : id) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

}  // namespace

void FacebookManager::savePlayer(const std::string& json) {
    writeFile(SaveDir, PlayerFile, json);
}

void FacebookManager::saveFriends(const std::string& json) {
    writeFile(SaveDir, FriendsFile, json);
}

FBUser FacebookManager::getSavedPlayer() {
    FBUser player;
    player.image = kDefaultIcon;
    rapidjson::Document document;
    if (readDocument(SaveDir, PlayerFile, &document) && document.IsObject())
        readPerson(document, &player);
    // Without an id the record is discarded whole, so no stray name or picture shows up beside the
    // placeholder. The placeholder's own id stays empty.
    if (player.id.empty()) {
        FBUser placeholder;
        placeholder.name = UtilLocalize::getString("dummy_username");
        placeholder.image = kDefaultIcon;
        return placeholder;
    }
    return player;
}

std::map<std::string, FBUser> FacebookManager::getSavedFriends() {
    std::map<std::string, FBUser> friends;
    rapidjson::Document document;
    if (readDocument(SaveDir, FriendsFile, &document) && document.IsArray()) {
        for (const auto& element : document.GetArray()) {
            if (!element.IsObject()) continue;
            FBUser user;
            readPerson(element, &user);
            char image[64];
            // The number is never negative, so the icon index runs from 0 to the count less one;
            // with 10 icons, id 1234 would get 4. The whole id counts here, while
            // createDummyFriend uses just the first four characters of a longer one.
            std::snprintf(image, sizeof image, "images/user_icons/%d.png",
                          iconNumber(user.id) % Const::DummyUserIconCount);
            user.image = image;
            // emplace keeps the first record when an id is repeated.
            friends.emplace(user.id, user);
        }
    }
    const auto ids = engine::FileUtils::shared().readValueVector(
        UtilFile::getSaveFilePath(NeighborhoodsDir, NeighborhoodsFile, false));
    for (const auto& id : ids) {
        const std::string text = id.asString();
        if (friends.count(text) == 0) friends.emplace(text, FBUser::createDummyFriend(text));
    }
    return friends;
}

void FacebookManager::saveNeighborhoodsFacebookIds(const engine::ValueVector& ids) {
    const std::string path = UtilFile::getSaveFilePath(NeighborhoodsDir, NeighborhoodsFile, true);
    engine::ValueVector texts;
    // Stored as strings whatever type came in, matching the text keys of the friends map.
    for (const auto& id : ids) texts.emplace_back(id.asString());
    // The save time moves only after a successful write; a failure leaves the old time, so a
    // reload that was due stays due.
    if (!engine::FileUtils::shared().writeValueList(path, engine::Value(texts))) {
        engine::Log::error("cannot save %s", path.c_str());
        return;
    }
    UserDataManager::getInstance()->setLastSaveNeighborhoodsTime();
}

bool FacebookManager::needLoadNeighborhoodsFacebookIds() {
    const long long last = UserDataManager::getInstance()->getLastSaveNeighborhoodsTime();
    // Due from exactly 604800 seconds on. If the clock is set back before the saved time, the
    // difference is negative and no reload is asked for.
    return engine::Clock::time() - last >= NeighborhoodsReloadSeconds;
}

// Deletes the whole directory, so any further file placed in SaveDir would go as well. Afterwards
// getSavedPlayer returns the placeholder until a new reply is saved.
void FacebookManager::removeFacebookSavedData() {
    auto& files = engine::FileUtils::shared();
    const std::string directory = UtilFile::getSaveDirPath(SaveDir, false);
    if (files.isDirectoryExist(directory)) files.removeDirectory(directory);
}
