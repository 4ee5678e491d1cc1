// The player's Facebook profile, friends and neighbourhood players as the device keeps them: the
// Graph replies saved as received, read back as FBUser records.
#pragma once

#include <map>
#include <string>

#include "engine/io/Value.h"
#include "online/FBUser.h"

// Files below the writable directory W:
//   W + "fb/ppp"   the user-info reply, as received          (removed at every launch)
//   W + "fb/fff"   the "data" list of the friends reply       (removed at every launch)
//   W + "fbn/nnn"  the neighbourhood Facebook ids, a value list (kept; refreshed weekly)
//
// For the world map: getSavedFriends() gives every person to show (real friends first by id,
// then neighbourhood stand-ins). Each FBUser has `image` (a shipped picture, always set) and,
// for real friends with a picture, `pictureUrl`. Show a sprite of `image`; when `pictureUrl`
// is not empty, add LazySprite::createWithURL(pictureUrl, callback, "LazySprite/") over it
// and, in the callback, scale the downloaded sprite to the icon frame's width and hide the
// frame's "dummy_icon" (see LazySprite).
class FacebookManager {
public:
    static inline const std::string SaveDir = "fb";
    static inline const std::string PlayerFile = "ppp";
    static inline const std::string FriendsFile = "fff";
    static inline const std::string NeighborhoodsDir = "fbn";
    static inline const std::string NeighborhoodsFile = "nnn";
    static constexpr int NeighborhoodsReloadSeconds = 604800;  // 7 days

    static void savePlayer(const std::string& json);
    static void saveFriends(const std::string& json);
    // The saved player, or a placeholder (localised "dummy_username") when none is saved.
    static FBUser getSavedPlayer();
    // Friends by Facebook id; neighbourhood ids that are no friend come as stand-ins.
    static std::map<std::string, FBUser> getSavedFriends();

    // Writes the ids (strings) and records the save time in the profile.
    static void saveNeighborhoodsFacebookIds(const engine::ValueVector& ids);
    static bool needLoadNeighborhoodsFacebookIds();
    // Forgets the player and friends of the last run (not the neighbourhood ids).
    static void removeFacebookSavedData();
};
