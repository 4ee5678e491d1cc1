/*
 * Turns the board's names into textures, particle systems, layout trees, skeleton animations and
 * countdown labels. Lookups by name go through maps that live as long as the program and remember
 * failures as well as finds. Textures are looked up whether or not the board is shown, because
 * node sizes depend on them. The other makers return nothing while it is not shown, and do so
 * before touching their map, so a call made then leaves no remembered miss behind.
 */
#include "board/BoardArt.h"

#include <unordered_map>

#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/Label.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/SkeletonAnimation.h"

namespace BoardArt {

namespace {

bool& shownFlag() {
    static bool shown = false;
    return shown;
}

// Lookups are remembered by name: the board asks for the same few dozen names thousands of times
// (every ball that changes, every frame of a marker animation), and a miss must not touch the
// disk again.
std::unordered_map<std::string, engine::TexturePtr>& pictures() {
    static std::unordered_map<std::string, engine::TexturePtr> known;
    return known;
}

// The two levels of absence differ: no entry means the layout was not looked up yet, while an
// entry holding no text means it was tried and failed.
std::unordered_map<std::string, std::optional<std::string>>& layouts() {
    static std::unordered_map<std::string, std::optional<std::string>> known;
    return known;
}

std::unordered_map<std::string, std::shared_ptr<const engine::SkeletonData>>& skeletons() {
    static std::unordered_map<std::string, std::shared_ptr<const engine::SkeletonData>> known;
    return known;
}

std::unordered_map<std::string, bool>& particleFiles() {
    static std::unordered_map<std::string, bool> known;
    return known;
}

bool endsWith(const std::string& text, const char* ending) {
    const std::string tail(ending);
    // The length test must come first, because the sizes are unsigned: for "a" and ".png" the
    // start 1 - 4 would wrap to a huge position and compare would throw.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The board's number font, with the countdown digits' colours.
constexpr const char* kNumberFont = "fonts/CNUM298.ttf";
constexpr float kCountFontSize = 26.0f;
const engine::Rgba8 kCountTextColor(255, 254, 254, 255);
const engine::Rgba8 kCountOutlineColor(53, 53, 53, 255);
constexpr float kCountOutlineSize = 2.0f;

}  // namespace

void setShown(bool shown) {
    shownFlag() = shown;
}

bool isShown() {
    return shownFlag();
}

engine::TexturePtr picture(const std::string& name) {
    // Besides skipping a useless lookup, this guards name.front() below, which is undefined on an
    // empty string.
    if (name.empty()) return nullptr;
    auto& known = pictures();
    auto found = known.find(name);
    if (found != known.end()) return found->second;
    engine::TexturePtr texture;
    // Particle files, layouts and skeletons share the name slot but are no pictures, nor is the
    // bare ".png" of a kind that has no picture.
    const bool isPicture =
        name.front() != '.' && (endsWith(name, ".png") || endsWith(name, ".jpg"));
    // The name test runs first, so a particle or layout name costs no file check and logs no
    // error; it is simply remembered as having no texture.
    if (isPicture && engine::FileUtils::shared().isFileExist(name)) {
        texture = engine::TextureCache::shared().get(name);
    } else if (isPicture && isShown()) {
        engine::Log::error("board picture %s: no such file in the search paths", name.c_str());
    }
    known.emplace(name, texture);
    return texture;
}

bool isParticleName(const std::string& name) {
    return endsWith(name, ".plist");
}

engine::Node* makeParticles(const std::string& name) {
    if (!isShown()) return nullptr;
    auto& known = particleFiles();
    auto found = known.find(name);
    if (found == known.end()) {
        // Only whether the file exists is remembered, not the system: each call creates a new one,
        // since it removes itself when finished.
        found = known.emplace(name, engine::FileUtils::shared().isFileExist(name)).first;
        if (!found->second) {
            engine::Log::error("board particles %s: no such file in the search paths",
                               name.c_str());
        }
    }
    if (!found->second) return nullptr;
    engine::ParticleSystem* system = engine::ParticleSystem::create(name);
    if (!system) return nullptr;
    system->setAutoRemoveOnFinish(true);
    return system;
}

std::optional<std::string> layoutText(const std::string& name) {
    if (!isShown()) return std::nullopt;
    auto& known = layouts();
    auto found = known.find(name);
    if (found != known.end()) return found->second;
    std::optional<std::string> text;
    // An empty path means nothing was resolved; text then stays unset and takes the same logged,
    // remembered route as a file that could not be read.
    const std::string path = engine::LayoutLoader::resolve(name);
    if (!path.empty()) text = engine::FileUtils::shared().tryReadText(path);
    if (!text)
        engine::Log::error("board layout %s: no such file in the search paths", name.c_str());
    known.emplace(name, text);
    return text;
}

engine::Node* makeLayout(const std::string& name) {
    // Relies on layoutText for the shown check and the cache. Only the text is shared; the tree is
    // built anew on each call, so callers can change theirs freely.
    const std::optional<std::string> text = layoutText(name);
    if (!text) return nullptr;
    return engine::LayoutLoader::createNodeFromText(*text, name);
}

engine::Node* makeCountLabel(const std::string& text) {
    if (!isShown()) return nullptr;
    engine::Label* label = engine::Label::createWithTTF(text, kNumberFont, kCountFontSize,
                                                        engine::Size(), engine::TextAlign::Center);
    if (!label) return nullptr;
    label->setTextColor(kCountTextColor);
    label->enableOutline(kCountOutlineColor, kCountOutlineSize);
    return label;
}

void setCountLabelText(engine::Node* label, const std::string& text) {
    // The cast gives null for a null node or one that is not a label, so callers may pass the
    // result of makeCountLabel unchecked.
    if (auto* counter = dynamic_cast<engine::Label*>(label)) counter->setString(text);
}

engine::Node* makeSkeleton(const std::string& name, const std::string& animation) {
    if (!isShown()) return nullptr;
    auto found = skeletons().find(name);
    if (found == skeletons().end()) {
        std::string error;
        auto data = engine::SkeletonData::load(name + ".json", name + ".atlas", 1, &error);
        if (!data) engine::Log::error("%s", error.c_str());
        // Null data is stored too, so a broken skeleton is loaded and logged once; later calls
        // stop at the check below.
        found = skeletons().emplace(name, std::move(data)).first;
    }
    if (!found->second) return nullptr;
    engine::SkeletonAnimation* skeleton = engine::SkeletonAnimation::createWithData(found->second);
    skeleton->setAnimation(0, animation, false);
    return skeleton;
}

// Clears only the four lookup maps; the shown flag and the engine's own texture cache are left as
// they are.
void forget() {
    pictures().clear();
    layouts().clear();
    skeletons().clear();
    particleFiles().clear();
}

}  // namespace BoardArt
