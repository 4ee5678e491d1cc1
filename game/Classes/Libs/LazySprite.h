// A sprite whose picture comes from a URL: downloaded once per URL however many sprites wait for
// it, cached under the SHA-1 of the URL, decoded off the main thread.
#pragma once

#include <functional>
#include <string>

#include "engine/ui/Sprite.h"

// Starts empty (it draws nothing) and takes the picture when it arrives; the loaded callback then
// runs once. A URL that is not http or https, a failed download or a picture that cannot be
// decoded (damaged, hostile, too large) leaves the sprite empty, so whatever shipped image lies
// below it stays on show. A sprite that nobody holds any more when its picture arrives is
// skipped.
//
// Typical use (a friend's icon frame with a "dummy_icon" child):
//     auto* picture = LazySprite::createWithURL(user.pictureUrl, [frame](LazySprite* sprite) {
//         auto* dummy = frame->childByName("dummy_icon");
//         sprite->setScale(dummy->contentSize().width / sprite->contentSize().width);
//         dummy->setVisible(false);
//     }, "LazySprite/");
//     frame->addChild(picture);
class LazySprite : public engine::Sprite {
public:
    using LoadedCallback = std::function<void(LazySprite*)>;

    // Downloads beyond this size are refused.
    static constexpr std::size_t kMaxPictureBytes = 2 * 1024 * 1024;
    // Pictures wider or taller than this are refused before they are decoded.
    static constexpr unsigned kMaxPictureSide = 1024;

    static LazySprite* createWithURL(const std::string& url, LoadedCallback callback,
                                     const std::string& directory);
    using Sprite::init;
    bool init(const std::string& url, LoadedCallback callback, const std::string& directory);

    // W + directory (with "/" added when missing) + the SHA-1 of the URL in lowercase hex.
    static std::string getCacheFilePath(const std::string& url, const std::string& directory);
    // Whether the bytes are a PNG or JPEG picture of a size we accept (checked from its header,
    // before anything is decoded).
    static bool isAcceptablePicture(const std::string& bytes);
    // URLs being downloaded (for tests).
    static std::size_t downloadsInFlight();

    bool isLoaded() const { return loaded_; }

private:
    void loadFromFile(const std::string& path);
    void loadFromBytes(const std::string& path, std::string bytes);
    void showPicture(const std::string& path);

    LoadedCallback callback_;
    bool loaded_ = false;
};
