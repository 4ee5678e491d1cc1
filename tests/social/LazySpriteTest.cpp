// Pictures from URLs: one download per URL however many sprites wait, a cache named by the
// URL's SHA-1, and anything that is not a usable picture leaving the shipped image alone.
#include "Libs/LazySprite.h"
#include "OnlineTestSupport.h"
#include "PathServer.h"
#include "engine/core/RefPtr.h"
#include "engine/io/Log.h"
#include "online/ZenoTool.h"

namespace onlinetest {
namespace {

// Loads pictures from a small local server into sprites and follows them into the cache on disk.
// Downloads finish while frames are stepped, so a test waits on the loaded callback, or on the
// in-flight count when no callback is due, before it looks at the texture. The server's request
// count tells a download from a cache hit. A real built icon serves as the good picture and as the
// base for the damaged ones.
std::string pictureBytes() {
    return engine::FileUtils::shared().readText(BONBON_BINARY_DIR
                                                "/assets/images/user_icons/5.png");
}

// A PNG whose header claims a size no icon has.
std::string hugePngHeader() {
    // The first 33 bytes of a PNG are the 8-byte signature and the 25-byte IHDR chunk.
    std::string bytes = pictureBytes().substr(0, 33);
    const unsigned side = 20000;
    // Width starts at byte 16 and height at byte 20, each four bytes with the highest first. 20000
    // is 0x4E20, so both become 00 00 4E 20.
    for (int at : {16, 20})
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>((side >> (24 - 8 * i)) & 0xff);
    return bytes + std::string(200, '\0');
}

class LazySpriteTest : public OnlineTest {
protected:
    PathServer pictures_;
};

TEST_F(LazySpriteTest, TwoSpritesOnOneUrlShareOneDownloadAndTheCacheServesTheNext) {
    const std::string picture = pictureBytes();
    ASSERT_FALSE(picture.empty());
    pictures_.answer("/face.png", {200, picture, "image/png", 150});
    const std::string url = pictures_.url("/face.png");
    int loaded = 0;
    auto onLoaded = [&loaded](LazySprite*) { ++loaded; };
    auto* first = LazySprite::createWithURL(url, onLoaded, "LazySprite/");
    auto* second = LazySprite::createWithURL(url, onLoaded, "LazySprite/");
    scene_->addChild(first);
    scene_->addChild(second);
    // No frame has been stepped yet, so the download is still pending and the second sprite must
    // have joined it.
    EXPECT_EQ(LazySprite::downloadsInFlight(), 1u);
    ASSERT_TRUE(stepUntil([&] { return loaded == 2; }));
    EXPECT_EQ(pictures_.count("/face.png"), 1);
    for (auto* sprite : {first, second}) {
        ASSERT_TRUE(sprite->texture());
        EXPECT_EQ(sprite->contentSize().width, 96);
        EXPECT_EQ(sprite->textureRect().size.height, 96);
    }
    EXPECT_EQ(LazySprite::downloadsInFlight(), 0u);
    // The file name is the hash of the whole URL with no extension, and the file holds the bytes
    // exactly as the server sent them.
    const std::string cache = writable("LazySprite/") + Zeno::ZenoTool::EncryptToSHA1(url);
    EXPECT_EQ(LazySprite::getCacheFilePath(url, "LazySprite"), cache) << "a \"/\" is added";
    EXPECT_EQ(engine::FileUtils::shared().readText(cache), picture);

    auto* third = LazySprite::createWithURL(url, onLoaded, "LazySprite/");
    scene_->addChild(third);
    ASSERT_TRUE(stepUntil([&] { return loaded == 3; }));
    EXPECT_EQ(pictures_.count("/face.png"), 1) << "the cache answered";
}

TEST_F(LazySpriteTest, ASpriteLetGoWhileWaitingIsSkipped) {
    pictures_.answer("/slow.png", {200, pictureBytes(), "image/png", 200});
    int loaded = 0;
    auto* kept = LazySprite::createWithURL(
        pictures_.url("/slow.png"), [&loaded](LazySprite*) { ++loaded; }, "LazySprite/");
    scene_->addChild(kept);
    int dropped = 0;
    {
        auto* gone = LazySprite::createWithURL(
            pictures_.url("/slow.png"), [&dropped](LazySprite*) { ++dropped; }, "LazySprite/");
        scene_->addChild(gone);
        // From here on the test holds no reference to the sprite, so gone must not be used again.
        gone->removeFromParent();  // the screen went away
    }
    // Both sprites wait on the same URL, so the kept one's callback shows that the reply has been
    // handled. The extra frames give a late callback for the dropped one time to show up.
    ASSERT_TRUE(stepUntil([&] { return loaded == 1; }));
    frames(10);
    EXPECT_EQ(dropped, 0);
}

TEST_F(LazySpriteTest, AnythingButAUsablePictureLeavesTheSpriteEmpty) {
    // The too large body starts with a whole good icon and adds kMaxPictureBytes more, so it
    // passes the limit by the icon's own length.
    const struct {
        const char* what;
        std::string path;
        PathServer::Answer answer;
        // What the log must say of it, when the reason matters.
        std::string logged;
    } cases[] = {
        {"damaged bytes", "/damaged.png", {200, pictureBytes().substr(0, 60), "image/png"}},
        {"a hostile size", "/huge.png", {200, hugePngHeader(), "image/png"}},
        {"a web page", "/page.png", {200, "<html>not a picture</html>", "text/html"}},
        {"not found", "/missing.png", {404, "", "text/plain"}},
        {"too large",
         "/large.png",
         {200, pictureBytes() + std::string(LazySprite::kMaxPictureBytes, 'x'), "image/png"},
         // refused by the download itself, not after the whole reply was taken
         "larger than " + std::to_string(LazySprite::kMaxPictureBytes) + " bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine::LogCapture log;
        pictures_.answer(c.path, c.answer);
        int loaded = 0;
        auto* sprite = LazySprite::createWithURL(
            pictures_.url(c.path), [&loaded](LazySprite*) { ++loaded; }, "LazySprite/");
        // Keeps the sprite alive until its texture is checked, whatever happens to it in the
        // scene.
        engine::RefPtr<LazySprite> keep(sprite);
        scene_->addChild(sprite);
        // No loaded callback is due, so the wait needs both signs: the server was asked once, and
        // nothing is in flight. The request count alone would be met while the reply is still on
        // its way.
        ASSERT_TRUE(stepUntil(
            [&] { return pictures_.count(c.path) == 1 && LazySprite::downloadsInFlight() == 0; }));
        frames(20);
        EXPECT_EQ(loaded, 0);
        EXPECT_FALSE(sprite->texture());
        EXPECT_FALSE(engine::FileUtils::shared().isFileExist(
            LazySprite::getCacheFilePath(pictures_.url(c.path), "LazySprite/")))
            << "only a usable picture is cached";
        if (!c.logged.empty()) EXPECT_TRUE(log.contains(c.logged));
    }
    // These URLs are turned away before a download starts, so the in-flight count is already 0
    // right after creation.
    for (const char* url :
         {"file:///etc/hostname", "ftp://127.0.0.1/face.png", "javascript:x", ""}) {
        int loaded = 0;
        auto* sprite = LazySprite::createWithURL(
            url, [&loaded](LazySprite*) { ++loaded; }, "LazySprite/");
        scene_->addChild(sprite);
        EXPECT_EQ(LazySprite::downloadsInFlight(), 0u) << url;
        frames(5);
        EXPECT_EQ(loaded, 0) << url;
        EXPECT_FALSE(sprite->texture()) << url;
    }
}

TEST_F(LazySpriteTest, ADamagedCacheFileIsDroppedAndFetchedAgain) {
    pictures_.answer("/face.png", {200, pictureBytes(), "image/png"});
    const std::string url = pictures_.url("/face.png");
    const std::string cache = LazySprite::getCacheFilePath(url, "LazySprite/");
    // Nothing has been downloaded in this test yet, so the folder is made before the bad file is
    // placed where the sprite will look for its cached picture.
    engine::FileUtils::shared().createDirectory(writable("LazySprite"));
    ASSERT_TRUE(engine::FileUtils::shared().writeText(cache, "half a picture"));
    int loaded = 0;
    scene_->addChild(LazySprite::createWithURL(
        url, [&loaded](LazySprite*) { ++loaded; }, "LazySprite/"));
    // The first sprite only removes the bad file; it gets no picture and sends no request. The
    // second finds no cache file and makes the single request counted at the end.
    ASSERT_TRUE(stepUntil([&] { return !engine::FileUtils::shared().isFileExist(cache); }));
    EXPECT_EQ(loaded, 0);
    scene_->addChild(LazySprite::createWithURL(
        url, [&loaded](LazySprite*) { ++loaded; }, "LazySprite/"));
    ASSERT_TRUE(stepUntil([&] { return loaded == 1; }));
    EXPECT_EQ(pictures_.count("/face.png"), 1);
}

}  // namespace
}  // namespace onlinetest
