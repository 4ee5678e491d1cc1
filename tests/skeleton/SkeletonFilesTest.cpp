/*
 * Feeds damaged skeleton data and atlases to the engine and checks that each is refused with a
 * message that names the fault. The first two tests pass strings to the skeletontest helpers and
 * read the reason from an error string. The last one writes real files into a folder of its own
 * and loads them by name with SkeletonAnimation::createWithFile, where a failure gives null and
 * the reason is found in the log. Its fixture changes the shared search paths and texture cache,
 * so it restores the one and empties the other afterwards.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL_image.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "SkeletonFixture.h"
#include "engine/core/Director.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Log.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/SkeletonAnimation.h"

namespace {

namespace fs = std::filesystem;

// Each damaged data file, read against the fixture's atlas, and what the fault must say.
TEST(SkeletonFilesTest, DamagedDataNamesTheFileAndTheFault) {
    // Builds 601 bones: the root b0 and 600 children that name it as their parent. Every parent is
    // listed before its child and no name repeats, so only the number of bones breaks a rule, the
    // limit of 512.
    const std::string manyBones = [] {
        std::string bones = R"({"name": "b0"})";
        for (int i = 1; i <= 600; ++i)
            bones += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": "b0"})";
        return R"({"bones": [)" + bones + "]}";
    }();
    // Each "fault" is a fragment of the message, not the whole of it. Where the place matters, the
    // fragment includes the path to the entry, such as "slots[0] \"s\"", so a message with the
    // right reason at the wrong entry fails. Keep each sample sound apart from its one fault, or
    // another check may answer first.
    const struct {
        std::string data;
        std::string fault;
    } cases[] = {
        {"{\"bones\": [", "not JSON"},
        {"[1, 2]", "the top level must be an object"},
        {"{}", "at least one bone"},
        {R"({"bones": [{"name": "a", "parent": "b"}, {"name": "b"}]})",
         "bones[0] \"a\": parent \"b\" is not a bone listed before it"},
        {R"({"bones": [{"name": "a", "parent": "a"}]})", "parent \"a\" is not a bone listed"},
        {R"({"bones": [{"name": "a"}, {"name": "a"}]})", "a second bone of that name"},
        {R"({"bones": [{"name": "a", "rotation": "left"}]})", "\"rotation\" must be a number"},
        {R"({"bones": [{"name": "a", "position": [1e30, 0]}]})", "\"position\" is out of range"},
        {R"({"bones": [{"position": [0, 0]}]})", "bones[0]: \"name\" is missing"},
        {manyBones, "\"bones\" has more than 512 entries"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "z"}]})",
         "slots[0] \"s\": bone \"z\" is unknown"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a",
             "attachments": [{"name": "blue"}]}]})",
         "region \"blue\" is not in the atlas"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a", "attachment": "x"}]})",
         "attachment \"x\" is not one of the slot's"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a", "blend": "screen"}]})",
         "\"blend\" must be \"normal\" or \"additive\""},
        {R"({"bones": [{"name": "a"}], "animations": [{"name": "x", "timelines": [
             {"bone": "a", "property": "rotation", "keys": [{"time": 1, "value": 0},
                                                            {"time": 0.5, "value": 1}]}]}]})",
         "animations[0] \"x\" timelines[0] \"a\" rotation keys[1]: keys must be in time order"},
        {R"({"bones": [{"name": "a"}], "animations": [{"name": "x", "timelines": [
             {"bone": "a", "property": "wobble", "keys": [{"time": 0, "value": 0}]}]}]})",
         "property \"wobble\" is unknown"},
        {R"({"bones": [{"name": "a"}], "animations": [{"name": "x", "timelines": [
             {"bone": "a", "property": "rotation", "keys": []}]}]})",
         "a timeline needs at least one key"},
        {R"({"bones": [{"name": "a"}], "animations": [{"name": "x", "timelines": [
             {"bone": "a", "property": "rotation", "keys": [{"time": -1, "value": 0}]}]}]})",
         "\"time\" must be between 0 and 3600"},
        {R"({"bones": [{"name": "a"}], "animations": [{"name": "x", "timelines": [
             {"bone": "a", "property": "rotation",
              "keys": [{"time": 0, "value": 0, "curve": [2, 0, 0.5, 1]}]}]}]})",
         "x1 and x2 must lie between 0 and 1"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
             "animations": [{"name": "x", "timelines": [
             {"property": "drawOrder", "keys": [{"time": 0, "value": ["s", "s"]}]}]}]})",
         "must list every slot once"},
        {R"({"bones": [{"name": "a"}], "animations": [{"name": "x",
             "events": [{"time": 0, "name": "bite"}]}]})",
         "event \"bite\" is not declared"},
        {R"({"bones": [{"name": "a"}], "animations": [{"name": "x", "duration": 0.5,
             "timelines": [{"bone": "a", "property": "rotation",
                            "keys": [{"time": 1, "value": 0}]}]}]})",
         "\"duration\" must cover every key"},
        {R"({"bones": [{"name": "a"}], "animations": [{"name": "x"}, {"name": "x"}]})",
         "a second animation of that name"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(skeletontest::read(c.data, &error)) << c.fault;
        // Besides the fault, every message must start its report with the kind of file and its
        // name; test.json is the name the helper reads under.
        EXPECT_NE(error.find("skeleton data test.json: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    }
}

TEST(SkeletonFilesTest, DamagedAtlasesAreRefused) {
    // The rectangles are measured against a page of 64 x 32 pixels: x 60 plus width 10 reaches 70,
    // past the edge. A width of 0 is refused as well, and so are sides of 2147483647, the largest
    // 32-bit signed number. Page names may neither climb out with ".." nor be absolute.
    const struct {
        const char* atlas;
        const char* fault;
    } cases[] = {
        {"", "not JSON"},
        {R"({"pages": []})", "at least one page"},
        {R"({"pages": [{"file": "../../etc/passwd"}]})", "must be a relative name inside"},
        {R"({"pages": [{"file": "/tmp/page.png"}]})", "must be a relative name inside"},
        {R"({"pages": [{"file": "p.png", "regions": [{"name": "a", "rect": [60, 0, 10, 10]}]}]})",
         "regions[0] \"a\": \"rect\" must lie inside the page's 64 x 32 pixels"},
        {R"({"pages": [{"file": "p.png", "regions": [{"name": "a", "rect": [0, 0, 0, 10]}]}]})",
         "must lie inside the page"},
        {R"({"pages": [{"file": "p.png", "regions": [{"name": "a", "rect": [0, 0, 2147483647,
             2147483647]}]}]})",
         "must lie inside the page"},
        {R"({"pages": [{"file": "p.png", "regions": [{"name": "a", "rect": [0, 0, 1.5, 2]}]}]})",
         "must hold whole numbers"},
        {R"({"pages": [{"file": "p.png", "regions": [{"name": "a", "rect": [0, 0, 1, 1]},
             {"name": "a", "rect": [1, 1, 1, 1]}]}]})",
         "a second region of that name"},
    };
    for (const auto& c : cases) {
        // The atlas and the error text are new for each case, so nothing left by an earlier one
        // can satisfy the checks.
        engine::SkeletonAtlas atlas;
        std::string error;
        EXPECT_FALSE(skeletontest::readAtlas(c.atlas, &atlas, &error)) << c.fault;
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    }
}

// Real files through the search paths: the page beside the atlas, and faults that name the file.
class SkeletonFileLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::shared().reset();
        // The process id in the path keeps test processes that run at the same time out of each
        // other's files. Ids are reused, so a folder left by an earlier run is removed first.
        folder_ = fs::path(BONBON_BINARY_DIR) / "test-skeleton-files" / std::to_string(getpid());
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "spine/monster");
        // Saved before the change below, because the paths belong to a shared object and TearDown
        // has to put them back.
        savedPaths_ = engine::FileUtils::shared().searchPaths();
        // Both the folder and its monster subfolder are searched, so bare names such as
        // "monster.json" and "nopage.atlas" are found although they lie in different places.
        engine::FileUtils::shared().setSearchPaths(
            {folder_.string(), (folder_ / "spine/monster").string()});
        // Without this, a page loaded earlier under the same name could be used instead of the
        // file written here.
        engine::TextureCache::shared().clear();
    }
    void TearDown() override {
        engine::FileUtils::shared().setSearchPaths(savedPaths_);
        engine::TextureCache::shared().clear();
        fs::remove_all(folder_);
    }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the engine opens it. The name is relative to folder_, and its subfolder must exist
    // already.
    void write(const fs::path& name, const std::string& text) {
        std::ofstream(folder_ / name) << text;
    }

    fs::path folder_;
    std::vector<std::string> savedPaths_;
};

TEST_F(SkeletonFileLoadTest, FindsThePageBesideItsAtlasAndNamesTheFileOfEveryFault) {
    // The page is written as a real PNG beside the atlas, in a folder only the search paths know.
    {
        // The size, 64 x 32 at 32 bits a pixel, matters: the width of the loaded page is compared
        // with 64 below. The colour is not checked.
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 255, 0, 0, 255));
        ASSERT_EQ(IMG_SavePNG(surface, (folder_ / "spine/monster/page.png").c_str()), 0);
        SDL_FreeSurface(surface);
    }
    write("spine/monster/monster.atlas", skeletontest::kAtlas);
    write("spine/monster/monster.json", skeletontest::kData);
    // Neither name has a folder, so this load works only through the second search path.
    engine::SkeletonAnimation* monster =
        engine::SkeletonAnimation::createWithFile("monster.json", "monster.atlas");
    ASSERT_TRUE(monster);
    EXPECT_EQ(monster->data().atlas.pages[0]->width(), 64);

    // In the two cases of a missing file the other file is sound, so the message can only be about
    // the absent one. "missing.atlas", "missing.json" and "gone.png" are never written.
    const struct {
        const char* data;
        const char* atlas;
        const char* message;
    } cases[] = {
        {"monster.json", "missing.atlas", "skeleton atlas missing.atlas: no such file"},
        {"missing.json", "monster.atlas", "skeleton data missing.json: no such file"},
        {"broken.json", "monster.atlas", "skeleton data broken.json: not JSON"},
        {"monster.json", "nopage.atlas",
         "skeleton atlas nopage.atlas: pages[0]: page \"gone.png\": no such file"},
        {"monster.json", "notpicture.atlas",
         "skeleton atlas notpicture.atlas: pages[0]: page \"monster.json\": not a picture"},
    };
    write("spine/monster/broken.json", "{\"bones\": [{\"name\": ");
    // This atlas lies in the top folder, unlike the others, and is found through the first search
    // path. It is well formed; only its page is absent.
    write("nopage.atlas", R"({"pages": [{"file": "gone.png"}]})");
    // The page named here exists but holds JSON, which separates "not a picture" from "no such
    // file".
    write("spine/monster/notpicture.atlas", R"({"pages": [{"file": "monster.json"}]})");
    for (const auto& c : cases) {
        // A new capture for each case, so a message logged by an earlier one cannot count for this
        // one.
        engine::LogCapture log;
        EXPECT_FALSE(engine::SkeletonAnimation::createWithFile(c.data, c.atlas)) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message;
    }

    // A page whose header claims 60,000 pixels a side is refused before decoding would take
    // 14 GB for it.
    {
        std::ifstream real(folder_ / "spine/monster/page.png", std::ios::binary);
        // The extra parentheses around the first argument keep the line from being read as a
        // function declaration.
        std::string bytes((std::istreambuf_iterator<char>(real)), std::istreambuf_iterator<char>());
        // In a PNG the width starts at byte 16 and the height at byte 20, after the 8-byte
        // signature and the length and type of the first chunk. Both are four bytes, highest
        // first: 60000 is 0xEA60, so the shifts 24, 16, 8 and 0 write 00 00 EA 60. The chunk's
        // checksum is left as it was, so a full decode would stumble over it; the message expected
        // below shows that the size check answers first.
        for (int at : {16, 20})
            for (int i = 0; i < 4; ++i)
                bytes[at + i] = static_cast<char>((60000u >> (24 - 8 * i)) & 0xFF);
        // The string carries its length, so the zero bytes in the picture are written too.
        write("spine/monster/huge.png", bytes);
    }
    write("spine/monster/huge.atlas", R"({"pages": [{"file": "huge.png"}]})");
    // Declared after the loop, whose captures are gone by now, so it sees only the load of the
    // oversized page.
    engine::LogCapture log;
    EXPECT_FALSE(engine::SkeletonAnimation::createWithFile("monster.json", "huge.atlas"));
    EXPECT_TRUE(log.contains("a 60000x60000 picture is larger than 8192 pixels a side"));
}

}  // namespace
