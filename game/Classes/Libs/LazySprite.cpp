/*
 * Brings a picture from a URL onto a sprite through three stages: the cached file or a download, a
 * decode on a worker, and a texture shared through the texture cache. The cache path serves as
 * both file name and texture key, so sprites with the same path end up with the same texture.
 * Sprites asking for a URL already being fetched queue in one table instead of sending again. Each
 * asynchronous stage holds a reference to its sprite, and when it completes it goes on only if
 * someone else holds one too.
 */
#include "Libs/LazySprite.h"

#include <map>
#include <memory>
#include <vector>

#include "engine/core/MainThreadQueue.h"
#include "engine/core/RefPtr.h"
#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/io/Log.h"
#include "engine/io/TaskPool.h"
#include "engine/render/PictureSize.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"
#include "online/ZenoTool.h"

namespace {

constexpr const char* kDecodeQueue = "lazy_sprite_decode";

// URL to the sprites waiting for its download; touched on the main thread only.
std::map<std::string, std::vector<engine::RefPtr<LazySprite>>>& waiting() {
    // Allocated once and never freed, so no sprite is released from here during static destruction
    // at exit.
    static auto* table = new std::map<std::string, std::vector<engine::RefPtr<LazySprite>>>();
    return *table;
}

bool isWebAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// Someone besides the waiting list still holds the sprite (its parent, a RefPtr of the caller).
bool heldElsewhere(const LazySprite* sprite) {
    // The caller's own reference counts as one. A sprite with a parent has at least 2 here; one
    // that was dropped while waiting has 1.
    return sprite->referenceCount() > 1;
}

}  // namespace

LazySprite* LazySprite::createWithURL(const std::string& url, LoadedCallback callback,
                                      const std::string& directory) {
    return engine::createRef<LazySprite>(url, std::move(callback), directory);
}

bool LazySprite::init(const std::string& url, LoadedCallback callback,
                      const std::string& directory) {
    if (!Sprite::init()) return false;
    // Stored before any loading starts, because a texture already in the cache is shown at once:
    // the callback then runs inside createWithURL, before the caller has received the pointer.
    callback_ = std::move(callback);
    if (!isWebAddress(url)) {
        if (!url.empty()) engine::Log::warning("picture address refused (not http or https)");
        return true;
    }
    const std::string path = getCacheFilePath(url, directory);
    if (engine::FileUtils::shared().isFileExist(path)) {
        loadFromFile(path);
        return true;
    }
    auto& table = waiting();
    // The key is the URL alone, so a sprite that joins with another directory is served from the
    // path of the first one.
    auto found = table.find(url);
    if (found != table.end()) {
        found->second.emplace_back(this);
        return true;
    }
    // The entry goes in before the request is sent, since the reply handler gives up when it finds
    // none.
    table[url].emplace_back(this);
    engine::HttpRequest request = engine::HttpRequest::get(url);
    request.maxBodyBytes = kMaxPictureBytes;
    request.totalTimeout = std::chrono::seconds(60);
    engine::HttpClient::shared().send(std::move(request), [url, path](engine::HttpResponse reply) {
        // Taking the entry out first means that a failed URL can be asked for again, and that a
        // new request made later starts its own list. The local vector then keeps the sprites
        // alive until the handler ends.
        auto node = waiting().extract(url);
        if (node.empty()) return;
        std::vector<engine::RefPtr<LazySprite>> sprites = std::move(node.mapped());
        const bool usable = reply.succeeded && reply.body.size() <= kMaxPictureBytes &&
                            isAcceptablePicture(reply.body);
        if (!usable) {
            engine::Log::warning("picture download failed: %s", reply.succeeded
                                                                    ? "not an acceptable picture"
                                                                    : reply.errorText.c_str());
            return;
        }
        auto& files = engine::FileUtils::shared();
        // The path has a slash in every case, as getCacheFilePath puts one before the digest.
        const std::string directory = path.substr(0, path.rfind('/'));
        files.createDirectory(directory);
        // The sprites below load from the bytes in memory, so showing the picture does not depend
        // on this write.
        files.writeBytes(path, reply.body.data(), reply.body.size());
        for (auto& sprite : sprites)
            if (heldElsewhere(sprite.get())) sprite->loadFromBytes(path, reply.body);
    });
    return true;
}

std::string LazySprite::getCacheFilePath(const std::string& url, const std::string& directory) {
    std::string folder = engine::FileUtils::shared().writablePath() + directory;
    if (folder.empty() || folder.back() != '/') folder += '/';
    // Room for the 40 hex digits of a SHA-1 and the closing zero.
    char digest[41];
    Zeno::ZenoTool::EncryptToSHA1(url.c_str(), digest);
    return folder + digest;
}

bool LazySprite::isAcceptablePicture(const std::string& bytes) {
    // Only the formats a profile picture comes in.
    const bool png = bytes.rfind("\x89PNG", 0) == 0;
    // The casts matter where char is signed: there the byte 0xFF would read as -1 and never equal
    // 0xFF.
    const bool jpeg = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                      static_cast<unsigned char>(bytes[1]) == 0xD8;
    return (png || jpeg) && engine::pictureRefusal(bytes, kMaxPictureSide).empty();
}

std::size_t LazySprite::downloadsInFlight() {
    return waiting().size();
}

void LazySprite::loadFromFile(const std::string& path) {
    if (engine::TextureCache::shared().contains(path)) {
        showPicture(path);
        return;
    }
    // Read on a worker too, so the main thread never waits for the disk. Only the completion,
    // which runs on the main thread, holds the sprite.
    engine::RefPtr<LazySprite> self(this);
    engine::TaskPool::shared().postWithResult<std::string>(
        kDecodeQueue,
        [path]() -> std::string {
            const auto bytes = engine::FileUtils::shared().tryReadBytes(path);
            // A file that cannot be read becomes an empty string, which the check in the
            // completion refuses like a damaged one.
            return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
        },
        [self, path](std::string bytes) {
            if (!isAcceptablePicture(bytes)) {
                // A damaged cache entry is dropped, so the next ask downloads it again.
                engine::FileUtils::shared().removeFile(path);
                return;
            }
            if (heldElsewhere(self.get())) self->loadFromBytes(path, std::move(bytes));
        });
}

void LazySprite::loadFromBytes(const std::string& path, std::string bytes) {
    // Asked again here because another sprite may have finished decoding the same path in the
    // meantime.
    if (engine::TextureCache::shared().contains(path)) {
        showPicture(path);
        return;
    }
    engine::RefPtr<LazySprite> self(this);
    // Shared ownership lets the task be copied without copying the picture's bytes, and keeps them
    // alive until the worker is done.
    auto shared = std::make_shared<std::string>(std::move(bytes));
    engine::TaskPool::shared().postWithResult<engine::TexturePtr>(
        kDecodeQueue,
        [shared, path]() -> engine::TexturePtr {
            std::string error;
            return engine::Texture::fromMemory(shared->data(), shared->size(), path, &error);
        },
        [self, path](engine::TexturePtr texture) {
            if (!texture) {
                engine::Log::warning("a downloaded picture cannot be decoded");
                // The header passed the earlier check but the body did not decode. Left in place,
                // the file would be found and fail again on each later load.
                engine::FileUtils::shared().removeFile(path);
                return;
            }
            // Several sprites may decode the same path side by side. The first result stays in the
            // cache and the others use it. It is added even when this sprite is no longer wanted.
            if (!engine::TextureCache::shared().contains(path))
                engine::TextureCache::shared().add(path, texture);
            if (heldElsewhere(self.get())) self->showPicture(path);
        });
}

void LazySprite::showPicture(const std::string& path) {
    engine::TexturePtr texture = engine::TextureCache::shared().get(path);
    if (!texture || loaded_) return;
    setTexture(texture, engine::Rect(0, 0, static_cast<float>(texture->width()),
                                     static_cast<float>(texture->height())));
    // Set before the callback runs, so isLoaded() is already true inside it and a repeated call
    // stops at the check above.
    loaded_ = true;
    if (callback_) {
        // Moved to a local first, so the member is empty while the callback runs and whatever it
        // captured is released right afterwards.
        LoadedCallback callback = std::move(callback_);
        callback_ = nullptr;
        callback(this);
    }
}
