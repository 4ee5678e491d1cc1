#include "online/FBUser.h"

#include <cstdio>

#include "Libs/Const.h"
#include "Utils/UtilLocalize.h"

namespace {

// The leading decimal digits of the text as a number, 0 when it has none (as atoi reads it, but
// without overflowing on a long id).
int leadingNumber(const std::string& text) {
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > 2147483647) return 2147483647;
    }
    return static_cast<int>(value);
}

}  // namespace

FBUser FBUser::createDummyFriend(const std::string& id) {
    FBUser user;
    user.id = id;
    user.name = UtilLocalize::getString("dummy_friendname");
    const int n = leadingNumber(id.size() < 5 ? id : id.substr(0, 4));
    char image[64];
    std::snprintf(image, sizeof image, "images/user_icons/%d.png", n % Const::DummyUserIconCount);
    user.image = image;
    return user;
}
