// Any bytes as the stage manifest, and as one of its dates: refused or read, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/io/Log.h"
#include "stage/StageDataManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::setSink([](engine::LogLevel, std::string_view) {});
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<StageDataManifest> entries;
    if (StageDataManager::parseManifest(text, entries)) {
        for (const StageDataManifest& entry : entries)
            if (entry.mapNo < 1) __builtin_trap();
    } else if (!entries.empty()) {
        __builtin_trap();
    }
    StageDataManager::parseManifestDate(text);
    return 0;
}
