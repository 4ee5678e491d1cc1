/*
 * Holds pictures as RGBA pixels in memory and makes their copies on the graphics device when these
 * are asked for. Files and memory blocks pass the size checks, are decoded and end in fromSurface,
 * which takes over the pixels; render targets skip that path and have only a device texture. A
 * texture with pixels serves one renderer at a time and drops its copies when another asks. Every
 * live texture is in one guarded set, through which releaseDeviceCopies reaches them, and that
 * must happen before the renderer is destroyed.
 */
#include "engine/render/Texture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "engine/render/PictureSize.h"

namespace engine {

namespace {

// No picture of ours comes near this; a larger file is refused before it is read.
constexpr std::uint64_t kMaxPictureFileBytes = 64u << 20;

// Every live texture, so device copies can be dropped when a window closes. Pictures may be
// decoded on worker threads, so the set is guarded.
std::mutex liveMutex;
// Callers must hold liveMutex for as long as they use the set.
std::unordered_set<Texture*>& liveTextures() {
    static std::unordered_set<Texture*> textures;
    return textures;
}

void track(Texture* texture) {
    std::lock_guard<std::mutex> lock(liveMutex);
    liveTextures().insert(texture);
}

void untrack(Texture* texture) {
    std::lock_guard<std::mutex> lock(liveMutex);
    liveTextures().erase(texture);
}

void initImageOnce() {
    // Several workers may decode their first picture at the same moment; call_once makes the
    // others wait until the codecs are loaded.
    static std::once_flag once;
    std::call_once(once, [] { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG | IMG_INIT_WEBP); });
}

// Takes over the surface it is given: the result is either that surface or a converted one with
// the original freed. If the conversion fails the original is gone too, so callers must not touch
// it again.
SDL_Surface* toRgba(SDL_Surface* surface) {
    if (!surface) return nullptr;
    if (surface->format->format == SDL_PIXELFORMAT_RGBA32) return surface;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surface);
    return converted;
}

}  // namespace

Texture::~Texture() {
    // Leaves the set first, so that releaseDeviceCopies cannot reach a texture that is being taken
    // apart.
    untrack(this);
    dropDevice();
    if (target_) SDL_DestroyTexture(target_);
    if (surface_) SDL_FreeSurface(surface_);
}

std::shared_ptr<Texture> Texture::fromFile(const std::string& path, std::string* error) {
    // Opened at the end, so that tellg gives the file's size before anything is read.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        if (error) *error = path + ": cannot be opened";
        return nullptr;
    }
    const std::streamoff size = file.tellg();
    // tellg gives -1 when it fails, which must be caught before the cast makes it a huge unsigned
    // number.
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxPictureFileBytes) {
        if (error)
            *error = path + ": larger than " + std::to_string(kMaxPictureFileBytes) + " bytes";
        return nullptr;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    file.seekg(0);
    // A file that became shorter since its size was taken fails here instead of leaving zeros at
    // the end.
    if (!file.read(bytes.data(), size)) {
        if (error) *error = path + ": cannot be read";
        return nullptr;
    }
    return fromMemory(bytes.data(), bytes.size(), path, error);
}

std::uint64_t Texture::nextSerial() {
    // Pictures are decoded on worker threads too.
    static std::atomic<std::uint64_t> last{0};
    // Counts from 1, and the atomic step gives each texture its own number even when two threads
    // create one together.
    return ++last;
}

std::shared_ptr<Texture> Texture::fromMemory(const void* data, std::size_t size, std::string name,
                                             std::string* error) {
    // The header's size is checked first: decoding allocates the whole picture, and a file that
    // claims 60,000 pixels a side would take gigabytes before anything could refuse it.
    const std::string refusal =
        pictureRefusal(std::string_view(static_cast<const char*>(data), size));
    if (!refusal.empty()) {
        if (error) *error = name + ": " + refusal;
        return nullptr;
    }
    initImageOnce();
    // The stream reads the caller's bytes in place, so they must stay valid until the decoding
    // below is done.
    SDL_RWops* stream = SDL_RWFromConstMem(data, static_cast<int>(size));
    // The 1 makes SDL_image close the stream, whether or not the decoding succeeds.
    SDL_Surface* surface = stream ? toRgba(IMG_Load_RW(stream, 1)) : nullptr;
    if (!surface) {
        if (error) *error = name + ": " + IMG_GetError();
        return nullptr;
    }
    return fromSurface(surface, std::move(name));
}

std::shared_ptr<Texture> Texture::fromSurface(SDL_Surface* surface, std::string name) {
    // Ownership passes at once: on a null result the surface has already been freed.
    surface = toRgba(surface);
    if (!surface) return nullptr;
    std::shared_ptr<Texture> texture(new Texture());
    texture->name_ = std::move(name);
    texture->surface_ = surface;
    texture->width_ = surface->w;
    texture->height_ = surface->h;
    // Tracked once all fields are set, because another thread may walk the set as soon as the lock
    // is released.
    track(texture.get());
    return texture;
}

const Texture::PixelBox& Texture::opaqueBox() const {
    if (opaqueKnown_) return opaque_;
    // Set before the work, so the early returns below also count as an answer: the empty box is
    // kept and not worked out again. Pixels changed after the first call are not noticed.
    opaqueKnown_ = true;
    if (!surface_ || width_ <= 0 || height_ <= 0 || SDL_MUSTLOCK(surface_)) return opaque_;
    const auto* pixels = static_cast<const std::uint8_t*>(surface_->pixels);
    const int pitch = surface_->pitch;
    // RGBA32 stores its bytes in the order R, G, B, A on every platform, so alpha is the fourth
    // byte of a pixel.
    const auto opaque = [&](int x, int y) { return pixels[y * pitch + x * 4 + 3] == 255; };
    const int centreX = width_ / 2, centreY = height_ / 2;
    if (!opaque(centreX, centreY)) return opaque_;
    // The opaque run through the centre column on each row, for the rows where it is opaque.
    std::vector<int> left(height_), right(height_);
    // These become the first and last rows of the unbroken opaque stretch of the centre column;
    // `left` and `right` are filled for those rows only.
    int top = centreY, bottom = centreY;
    const auto run = [&](int y) {
        // Both ends are inclusive, and the caller must know that the centre pixel of row y is
        // opaque.
        int from = centreX, to = centreX;
        while (from > 0 && opaque(from - 1, y)) --from;
        while (to + 1 < width_ && opaque(to + 1, y)) ++to;
        left[y] = from;
        right[y] = to;
    };
    run(centreY);
    while (top > 0 && opaque(centreX, top - 1)) run(--top);
    while (bottom + 1 < height_ && opaque(centreX, bottom + 1)) run(++bottom);
    // Grown a row at a time from the centre, towards the side that keeps the larger box, the
    // columns narrowing to what every row has; the largest box seen is kept.
    int from = centreY, to = centreY, x0 = left[centreY], x1 = right[centreY];
    long best = 0;
    // Say the centre row spans columns 0 to 9, the one above 2 to 7 and the one below 4 to 5. The
    // areas are 10, then 6 * 2 = 12 going up, then 2 * 3 = 6 going down, so the box of 12 is kept.
    // The width never falls below 1, since every row contains the centre column.
    while (true) {
        const long area = static_cast<long>(x1 - x0 + 1) * (to - from + 1);
        if (area > best) {
            best = area;
            opaque_ = {x0, from, x1 - x0 + 1, to - from + 1};
        }
        const bool canUp = from > top, canDown = to < bottom;
        if (!canUp && !canDown) break;
        // The area the box would have with row y added, hence one more row than it has now.
        const auto grown = [&](int y) {
            return static_cast<long>(std::min(x1, right[y]) - std::max(x0, left[y]) + 1) *
                   (to - from + 2);
        };
        // With both sides open a tie goes up; with one side left, that side is taken even if the
        // box shrinks, as later rows may make up for it.
        const bool up = canUp && (!canDown || grown(from - 1) >= grown(to + 1));
        const int y = up ? --from : ++to;
        x0 = std::max(x0, left[y]);
        x1 = std::min(x1, right[y]);
    }
    return opaque_;
}

std::shared_ptr<Texture> Texture::solid(int width, int height, std::uint32_t rgba,
                                        std::string name) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return nullptr;
    // The colour is read as 0xRRGGBBAA: 0xFF8000FF is red 255, green 128, blue 0, fully opaque.
    SDL_FillRect(surface, nullptr,
                 SDL_MapRGBA(surface->format, (rgba >> 24) & 0xff, (rgba >> 16) & 0xff,
                             (rgba >> 8) & 0xff, rgba & 0xff));
    return fromSurface(surface, std::move(name));
}

std::shared_ptr<Texture> Texture::renderTarget(SDL_Renderer* renderer, int width, int height) {
    if (!renderer || width <= 0 || height <= 0) return nullptr;
    SDL_Texture* target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32,
                                            SDL_TEXTUREACCESS_TARGET, width, height);
    if (!target) return nullptr;
    // Keeps no surface, so its content cannot be rebuilt once the device texture is gone.
    std::shared_ptr<Texture> texture(new Texture());
    texture->name_ = "render-target";
    texture->target_ = target;
    texture->isTarget_ = true;
    texture->renderer_ = renderer;
    texture->width_ = width;
    texture->height_ = height;
    track(texture.get());
    return texture;
}

void Texture::dropDevice() {
    if (device_) SDL_DestroyTexture(device_);
    device_ = nullptr;
    for (auto& [threshold, copy] : thresholds_) SDL_DestroyTexture(copy);
    thresholds_.clear();
    // A render target stays tied to the renderer that made it; other textures become free for a
    // new one.
    if (!target_) renderer_ = nullptr;
}

SDL_Texture* Texture::deviceTexture(SDL_Renderer* renderer) {
    if (!renderer) return nullptr;
    // A device texture can be used only with its own renderer, and a target has no pixels from
    // which to make another.
    if (target_) return renderer == renderer_ ? target_ : nullptr;
    if (renderer_ != renderer) {
        dropDevice();
        renderer_ = renderer;
    }
    if (!device_ && surface_) {
        // If this fails device_ stays null, and the next call tries again.
        device_ = SDL_CreateTextureFromSurface(renderer, surface_);
        if (device_) {
            // The filter is chosen when the copy is made, so setSmooth affects only copies made
            // after it.
            SDL_SetTextureScaleMode(device_, smooth_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        }
    }
    return device_;
}

namespace {

// White where the picture's alpha is above the threshold, transparent elsewhere.
SDL_Texture* makeMask(SDL_Renderer* renderer, SDL_Surface* from, int threshold) {
    SDL_Surface* mask =
        SDL_CreateRGBSurfaceWithFormat(0, from->w, from->h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!mask) return nullptr;
    SDL_LockSurface(from);
    SDL_LockSurface(mask);
    for (int y = 0; y < from->h; ++y) {
        // Rows are found through each surface's own pitch, which may be larger than w * 4.
        const auto* source = static_cast<const std::uint8_t*>(from->pixels) + y * from->pitch;
        auto* to = static_cast<std::uint8_t*>(mask->pixels) + y * mask->pitch;
        for (int x = 0; x < from->w; ++x) {
            to[x * 4 + 0] = to[x * 4 + 1] = to[x * 4 + 2] = 255;
            // With a threshold of 127, alpha 128 becomes 255 and 127 becomes 0. A threshold of 255
            // lets nothing through.
            to[x * 4 + 3] = source[x * 4 + 3] > threshold ? 255 : 0;
        }
    }
    SDL_UnlockSurface(mask);
    SDL_UnlockSurface(from);
    SDL_Texture* copy = SDL_CreateTextureFromSurface(renderer, mask);
    SDL_FreeSurface(mask);
    // Linear filtering would bring back in-between alpha values at the edges when the mask is
    // scaled.
    if (copy) SDL_SetTextureScaleMode(copy, SDL_ScaleModeNearest);
    return copy;
}

}  // namespace

SDL_Texture* Texture::thresholdTexture(SDL_Renderer* renderer, int threshold) {
    if (!renderer) return nullptr;
    // Asks isTarget_ rather than target_, because a released target has a null target_ but is
    // still a target.
    if (isTarget_) return targetThresholdTexture(renderer, threshold);
    if (!surface_) return nullptr;
    // Called for its side effect: when the renderer has changed, it drops the old one's masks,
    // which the lookup below would otherwise find.
    deviceTexture(renderer);
    auto found = thresholds_.find(threshold);
    if (found != thresholds_.end()) return found->second;
    SDL_Texture* copy = makeMask(renderer, surface_, threshold);
    if (copy) thresholds_[threshold] = copy;
    return copy;
}

SDL_Texture* Texture::targetThresholdTexture(SDL_Renderer* renderer, int threshold) {
    // A target's pixels change from frame to frame, so its mask is read back every time.
    if (!target_ || renderer != renderer_) return nullptr;
    SDL_Surface* pixels =
        SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_RGBA32);
    if (!pixels) return nullptr;
    SDL_Texture* previous = SDL_GetRenderTarget(renderer);
    // Reading pixels works on the current render target, so the texture becomes that for a moment
    // and the caller's target is put back right after.
    SDL_SetRenderTarget(renderer, target_);
    const int read = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, pixels->pixels,
                                          pixels->pitch);
    SDL_SetRenderTarget(renderer, previous);
    SDL_Texture* copy = read == 0 ? makeMask(renderer, pixels, threshold) : nullptr;
    SDL_FreeSurface(pixels);
    // The previous mask for this threshold is destroyed on each call, so a pointer from an earlier
    // call must not be used after this one.
    auto found = thresholds_.find(threshold);
    if (found != thresholds_.end()) SDL_DestroyTexture(found->second);
    if (copy) {
        thresholds_[threshold] = copy;
    } else {
        // Without a new mask the entry has to go, or the map would keep a destroyed texture that
        // dropDevice destroys again.
        thresholds_.erase(threshold);
    }
    return copy;
}

void Texture::releaseDeviceCopies(SDL_Renderer* renderer) {
    // Held for the whole walk. Nothing called inside may create or destroy a Texture, since
    // tracking takes the same lock.
    std::lock_guard<std::mutex> lock(liveMutex);
    for (Texture* texture : liveTextures()) {
        if (texture->renderer_ != renderer) continue;
        if (texture->target_) {
            SDL_DestroyTexture(texture->target_);
            // Cleared so that the destructor does not destroy it a second time. The object keeps
            // its size, but deviceTexture gives null for it from now on.
            texture->target_ = nullptr;
            texture->renderer_ = nullptr;
        }
        texture->dropDevice();
    }
}

}  // namespace engine
