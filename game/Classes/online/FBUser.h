// One Facebook person: the player, a friend or a stand-in friend.
#pragma once

#include <string>

class FBUser {
public:
    // A stand-in friend for a neighbourhood player (or a ranking row without a Facebook id): the
    // localised "dummy_friendname" and a shipped icon chosen by the id.
    static FBUser createDummyFriend(const std::string& id);

    std::string id;
    std::string name;        // first name
    std::string pictureUrl;  // empty when none
    // A picture shipped with the game, shown until (or instead of) the downloaded one.
    std::string image;
};
