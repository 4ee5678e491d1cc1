#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

struct SDL_Surface;
struct SDL_Texture;
struct SDL_Renderer;

namespace engine {

// A picture. Pictures loaded from files or rasterised text keep their pixels in memory, so their
// size is known (and layout works) without a window; the device copy is made on first draw.
// Render targets exist only on the device.
class Texture {
public:
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Loads a PNG/JPEG/... with SDL_image. On failure returns null and sets the error text.
    static std::shared_ptr<Texture> fromFile(const std::string& path, std::string* error = nullptr);
    // Decodes a picture held in memory (a downloaded image). Safe on worker threads; the device
    // copy is made later, on the main thread, when it is first drawn.
    static std::shared_ptr<Texture> fromMemory(const void* data, std::size_t size, std::string name,
                                               std::string* error = nullptr);
    // Takes ownership of the surface (converted to RGBA if needed).
    static std::shared_ptr<Texture> fromSurface(SDL_Surface* surface, std::string name);
    // A solid picture, handy for tests and placeholders.
    static std::shared_ptr<Texture> solid(int width, int height, std::uint32_t rgba,
                                          std::string name = "solid");
    // An off-screen picture that can be drawn into; null without a window.
    static std::shared_ptr<Texture> renderTarget(SDL_Renderer* renderer, int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& name() const { return name_; }
    // RGBA pixels in memory, or null for render targets.
    SDL_Surface* surface() const { return surface_; }
    // Whether the colours are stored premultiplied by alpha (render targets are).
    bool premultiplied() const { return isTarget_; }
    bool isRenderTarget() const { return isTarget_; }
    // Unique over the program's run, unlike the address: what drawn frames are compared by.
    std::uint64_t serial() const { return serial_; }

    // The device copy for the renderer (made on first call). Null when it cannot be made.
    SDL_Texture* deviceTexture(SDL_Renderer* renderer);
    // A white copy whose alpha is 255 where the picture's alpha is above the threshold (0..255)
    // and 0 elsewhere: what a stencil with an alpha threshold counts as drawn.
    SDL_Texture* thresholdTexture(SDL_Renderer* renderer, int threshold);

    // Pixels x, y (rows down), w, h of the picture.
    struct PixelBox {
        int x = 0, y = 0, w = 0, h = 0;
        bool isEmpty() const { return w <= 0 || h <= 0; }
    };
    // A large box around the picture's centre whose pixels are all fully opaque: what is drawn
    // there hides whatever lies below. Empty when the centre is not opaque, and for render
    // targets. Worked out from the pixels on first call.
    const PixelBox& opaqueBox() const;
    // Linear filtering when drawn scaled (on by default).
    void setSmooth(bool smooth) { smooth_ = smooth; }

    // Drops every device copy made for the renderer; called before the renderer goes away.
    static void releaseDeviceCopies(SDL_Renderer* renderer);

private:
    Texture() = default;
    static std::uint64_t nextSerial();
    void dropDevice();
    SDL_Texture* targetThresholdTexture(SDL_Renderer* renderer, int threshold);

    std::uint64_t serial_ = nextSerial();
    std::string name_;
    int width_ = 0;
    int height_ = 0;
    bool smooth_ = true;
    bool isTarget_ = false;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* device_ = nullptr;
    SDL_Texture* target_ = nullptr;
    std::unordered_map<int, SDL_Texture*> thresholds_;
    mutable bool opaqueKnown_ = false;
    mutable PixelBox opaque_;
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace engine
