/*
 * Turns plug-in replies into saved files and scene callbacks. A Graph reply is matched by its tag,
 * parsed, checked and passed to FacebookManager, after which one success or failure callback runs.
 * The scene sets the callbacks beforehand.
 */
#include "online/FacebookListener.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/core/JsonReader.h"
#include "online/FacebookConst.h"
#include "online/FacebookManager.h"

namespace {

// Calling an empty std::function throws, so an unset callback is skipped.
void call(const std::function<void()>& callback) {
    if (callback) callback();
}

}  // namespace

void FacebookListener::onLogin(bool isLogin, const std::string& /*message*/) {
    if (didLogin_) didLogin_(isLogin);
}

void FacebookListener::onAPI(const std::string& tag, const std::string& jsonData) {
    const bool userInfo = tag == FacebookConst::TAG_API_USER_INFO;
    const bool friends = tag == FacebookConst::TAG_API_FRIEND;
    // Replies with any other tag are dropped without a callback.
    if (!userInfo && !friends) return;
    rapidjson::Document document;
    // A top-level "message" member marks an error reply. The object test must precede HasMember,
    // which RapidJSON allows on objects only.
    const bool failed = !engine::json::parse(document, jsonData) ||
                        (document.IsObject() && document.HasMember("message"));
    if (failed) {
        call(userInfo ? failedUserInfo_ : failedGetFriends_);
        return;
    }
    if (userInfo) {
        // Saved before the callback runs, so the scene can read the new player from it.
        FacebookManager::savePlayer(jsonData);
        call(didGetUserInfo_);
        return;
    }
    // A friends reply without a "data" list is no friends reply.
    if (!document.IsObject() || !document.HasMember("data") || !document["data"].IsArray()) {
        call(failedGetFriends_);
        return;
    }
    // Only the list is written out again, because getSavedFriends expects an array at the top of
    // the file.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document["data"].Accept(writer);
    FacebookManager::saveFriends(buffer.GetString());
    call(didGetFriends_);
}
