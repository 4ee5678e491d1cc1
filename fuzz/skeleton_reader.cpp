// Fuzzes the skeleton readers: the first byte picks the atlas reader or the data reader (against
// a fixed one-page atlas); data that reads is then played, mixed and drawn headless, so whatever
// a file that loads can say must also pose and draw without fault.
#include <cstdint>
#include <string>

#include "engine/core/Director.h"
#include "engine/core/RefPtr.h"
#include "engine/io/Log.h"
#include "engine/render/DrawContext.h"
#include "engine/ui/SkeletonAnimation.h"

namespace {

// The loader ignores the path it is asked for and hands out one shared 256x256 texture, so an
// input may name any page and no picture file is opened. Both statics are built on the first call
// and kept for the whole run.
const engine::SkeletonAtlas::PageLoader& pages() {
    static const engine::TexturePtr page = engine::Texture::solid(256, 256, 0xffffffff, "page");
    static const engine::SkeletonAtlas::PageLoader loader = [](const std::string&, std::string*) {
        return page;
    };
    return loader;
}

// Parsed once, on first use. Both regions lie inside the 256x256 page: "red" spans x 0 to 64,
// "green" x 64 to 96 and y 0 to 128. Skeleton inputs can attach to these two names.
const engine::SkeletonAtlas& fixedAtlas() {
    static const engine::SkeletonAtlas atlas = [] {
        engine::SkeletonAtlas parsed;
        std::string error;
        engine::SkeletonAtlas::parse(
            R"({"pages": [{"file": "page.png", "regions": [{"name": "red", "rect": [0, 0, 64, 64]},
               {"name": "green", "rect": [64, 0, 32, 128]}]}]})",
            "fuzz.atlas", pages(), &parsed, &error);
        return parsed;
    }();
    return atlas;
}

void play(std::shared_ptr<const engine::SkeletonData> data) {
    engine::RefPtr<engine::SkeletonAnimation> node =
        engine::SkeletonAnimation::createWithData(data);
    if (!node) return;
    int events = 0;
    node->setEventListener([&](int, const engine::SkeletonEvent&) { ++events; });
    // Four advances of 1/30 add up to about 0.133, which is longer than this mix of 0.1, so a mix
    // can begin and end within one round of frames.
    node->setDefaultMix(0.1f);
    engine::DrawContext context;
    int track = 0;
    for (const auto& animation : data->animations) {
        // Three tracks are shared in turn: animations 0, 1 and 2 take tracks 0, 1 and 2, and
        // animation 3 comes back to track 0, replacing what plays there while the other two keep
        // running. The last argument alternates true, false, true, so both settings get played.
        node->setAnimation(track % 3, animation.name, track % 2 == 0);
        node->addAnimation(track % 3, animation.name, false, 0);
        ++track;
        for (int frame = 0; frame < 4; ++frame) {
            node->advance(1 / 30.0f);
            context.beginFrame();
            node->visit(context, engine::Transform2D());
            context.endFrame();
        }
        node->localBounds();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::setSink([](engine::LogLevel, std::string_view) {});
        return true;
    }();
    (void)quiet;
    // The selector byte must exist before it is read. An input of one byte passes and gives the
    // reader an empty text.
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string error;
    if (data[0] % 2 == 0) {
        engine::SkeletonAtlas atlas;
        engine::SkeletonAtlas::parse(text, "fuzz.atlas", pages(), &atlas, &error);
    } else if (auto skeleton =
                   engine::SkeletonData::parse(text, "fuzz.json", fixedAtlas(), 1, &error)) {
        play(skeleton);
    }
    engine::Director::shared().reset();
    return 0;
}
