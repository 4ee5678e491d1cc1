// Fuzzes the text formats the ui layer reads: layout files (node trees and timelines), particle
// files and the ".strings" tables. The first byte picks the parser; the rest is its input.
#include <cstdint>
#include <string>

#include "Utils/UtilLocalize.h"
#include "engine/core/Director.h"
#include "engine/io/Log.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/ParticleSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::setSink([](engine::LogLevel, std::string_view) {});
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: {
            std::string error;
            engine::Node* node =
                engine::LayoutLoader::createNodeFromText(text, "fuzz.json", &error);
            auto timeline = engine::LayoutLoader::timelineFromText(text, "fuzz.json", &error);
            if (node && timeline) {
                // Play whatever animations the input defines on the tree it built.
                engine::Timeline* player = engine::Timeline::create(timeline);
                node->runAction(player);
                player->gotoFrameAndPlay(0, true);
                for (int i = 0; i < 8; ++i) player->step(1 / 30.0f);
            }
            engine::Director::shared().reset();
            break;
        }
        case 1: {
            engine::ParticleConfig config;
            std::string error;
            engine::ParticleConfig::parse(text, &config, &error);
            break;
        }
        default:
            UtilLocalize::parseStrings(text);
            break;
    }
    return 0;
}
