// Event names of the Firebase analytics reports.
#pragma once

#include <string>

class FirebaseEventName {
public:
    static inline const std::string DesignPushAlert = "Push許諾クリエイティブ";
};
