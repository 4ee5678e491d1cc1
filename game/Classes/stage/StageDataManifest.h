#pragma once

// One entry of the stage manifest: an area's package and when it was published.

#include <string>

struct StageDataManifest {
    int mapNo = 0;            // area number, 1 to 8
    std::string url;          // where the area's zip package lies
    long date = 0;            // publication time, seconds since the epoch
    bool needUpdate = false;  // the package must be downloaded (decided on the device)

    friend bool operator==(const StageDataManifest&, const StageDataManifest&) = default;
};
