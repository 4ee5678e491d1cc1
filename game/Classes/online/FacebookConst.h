// Tags of the Graph requests, by which the Facebook listener tells the replies apart.
#pragma once

#include <string>

class FacebookConst {
public:
    static inline const std::string TAG_API_USER_INFO = "api_user_info";
    static inline const std::string TAG_API_FRIEND = "api_friend";
};
