#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/core/Transform2D.h"
#include "engine/render/Texture.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;

namespace engine {

enum class BlendMode {
    Normal,         // straight alpha over what is below
    Additive,       // adds the colour weighted by alpha (glows, sparks)
    Premultiplied,  // colours already multiplied by alpha (render targets)
};

// What nodes draw into. World coordinates are design units, y up. With a renderer it draws
// through SDL's geometry API; without one (headless runs, tests) it draws nothing but still counts
// the draw calls and checks that clipping and targets are balanced.
class DrawContext {
public:
    struct Vertex {
        Vec2 position;  // node space
        Rgba8 color;
        Vec2 uv;  // 0..1 across the texture, v down from the top of the picture
    };

    // Headless.
    DrawContext();
    // Draws into the renderer; the design area of `designSize` is mapped show-all onto the output.
    DrawContext(SDL_Renderer* renderer, Size designSize);
    ~DrawContext();
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;

    // The context of the open window (null when headless): render targets draw through it
    // outside the frame's own drawing.
    static DrawContext* active();
    static void setActive(DrawContext* context);

    bool isHeadless() const { return renderer_ == nullptr; }
    SDL_Renderer* renderer() const { return renderer_; }
    Size designSize() const { return designSize_; }

    // Show-all placement of the design area on the output: scale and the letterbox offsets in
    // output pixels (y down).
    struct Placement {
        float scale = 1;
        float offsetX = 0;
        float offsetY = 0;
        int outputWidth = 0;
        int outputHeight = 0;
    };
    static Placement showAll(Size designSize, int outputWidth, int outputHeight);
    const Placement& placement() const { return placement_; }

    // Starts a frame on the screen: clears the whole output (letterbox included) to the colour.
    void beginFrame(Rgba8 clearColor = Rgba8(0, 0, 0, 255));
    // Ends the frame; unbalanced clipping or targets are closed.
    void endFrame();

    // A part of a picture (`source` in texture pixels, y down; empty = whole picture) drawn over
    // the node-space rectangle `quad`.
    void drawTexture(Texture& texture, const Rect& source, const Rect& quad,
                     const Transform2D& transform, Rgba8 tint, BlendMode blend, bool flipX = false,
                     bool flipY = false);
    void fillRect(const Rect& quad, const Transform2D& transform, Rgba8 color,
                  BlendMode blend = BlendMode::Normal);
    // A rectangle with a colour per corner: bottom-left, bottom-right, top-right, top-left.
    void fillGradient(const Rect& quad, const Transform2D& transform, const Rgba8 corners[4]);
    // Triangles (three vertices each, or indexed) in node space; texture may be null.
    void drawTriangles(Texture* texture, const std::vector<Vertex>& vertices,
                       const std::vector<int>& indices, const Transform2D& transform,
                       BlendMode blend);

    // Stencil clipping. Between beginStencil and beginClippedContent, draws make the mask: with a
    // threshold below 1 a pixel counts where its alpha is above it, otherwise every drawn pixel
    // counts. Content drawn after beginClippedContent shows only inside the mask (outside it when
    // inverted), once endClip is called. Clips nest.
    void beginStencil(float alphaThreshold);
    void beginClippedContent();
    void endClip(bool inverted);
    bool isDrawingStencil() const;
    int clipDepth() const;

    // Rectangular clipping (scroll views): world-space rectangle, intersected with any current one.
    void pushScissor(const Rect& worldRect);
    void popScissor();

    // Draws into an off-screen picture whose pixels cover the world rectangle (0, 0, width,
    // height) in design units. Returns false when it cannot; then endTarget must not be called.
    bool beginTarget(Texture& target, Size worldSize, const Rgba8* clearColor);
    void endTarget();

    // Draw calls issued since the frame began (headless too).
    int drawCalls() const { return drawCalls_; }
    // A digest of everything drawn since the frame began (what, where, how, and every drawing
    // into an off-screen picture since the last frame): two frames with the same digest look the
    // same, so the frame loop need not show the second.
    std::uint64_t frameDigest() const;

    // With a window the last frame is kept (on the screen or in an off-screen picture of the
    // output's size) and only the part that differs from it is drawn again: a dialog whose one
    // icon glows costs that icon, not the whole screen. Off (every frame drawn whole) when the
    // renderer can keep neither, or when switched off for comparing the two.
    void setPartialRedraw(bool on) { partialRedraw_ = on; }
    // Whether the screen's back buffer still holds the last frame after it is shown (the window
    // finds out when it opens): then the kept frame is the screen itself and nothing is copied.
    void setScreenKeepsFrame(bool keeps) { screenKeepsFrame_ = keeps; }
    // The window was resized, uncovered or restored: what the screen holds is not to be trusted.
    void forgetKeptFrame() { wholeFrames_ = std::max(wholeFrames_, 1); }
    bool partialRedraw() const { return partialRedraw_; }
    // Output pixels, y down.
    struct PixelRect {
        int x = 0, y = 0, w = 0, h = 0;
        bool isEmpty() const { return w <= 0 || h <= 0; }
    };
    // The output rectangles the last frame drew again: the whole output when it was drawn
    // whole, none when nothing changed.
    const std::vector<PixelRect>& lastRedrawn() const { return damages_; }
    // How many of the frame's first draws the kept base holds (0: no base): the still bottom of
    // a scene, read back once, from which a damaged rectangle starts.
    std::size_t baseDraws() const { return baseCount_; }

private:
    struct Surface;  // one level of the target stack
    struct Clip;
    struct Op;    // one call into the renderer, kept until the frame ends
    struct Item;  // the ops of one draw (or one clip or picture drawn whole), compared by hash

    Transform2D deviceTransform(const Transform2D& nodeTransform) const;
    void submit(std::uint64_t textureKey, SDL_Texture* texture, const Vertex* vertices,
                std::size_t vertexCount, const int* indices, std::size_t indexCount,
                const Transform2D& transform, BlendMode blend, bool premultipliedTint,
                const Rect* opaqueUv = nullptr);
    TexturePtr layer(int width, int height);
    void bindSurface(const Surface& surface);
    // Binds a clipping layer and clears it to transparent.
    void bindClearedLayer(const Surface& layer);
    void applyScissor();
    void releaseLayer(const TexturePtr& texture);

    // Ops go through here: during a frame they are kept for endFrame, outside one they run now.
    void record(const Op& op, std::uint64_t hash, const PixelRect* bounds,
                const PixelRect* cover = nullptr);
    void closeGroup();
    void execute(const Op& op);
    bool prepareKeptFrame(int width, int height);
    SDL_Texture* framePicture() const;  // an off-screen picture of the output's size
    void replayFrame();
    // The base: the frame's bottom draws, kept drawn in a picture while they stay as they are.
    void updateBase(std::size_t unchanged);
    void dropBase();
    std::size_t baseWorthKeeping() const;  // how many first items a new base would hold, or 0
    void readBase(std::size_t count);      // from what is drawn so far
    void copyBase();                       // into the damaged rectangle
    void addDamage(PixelRect rect);

    SDL_Renderer* renderer_ = nullptr;
    Size designSize_{640, 1136};
    Placement placement_;
    std::vector<Surface> surfaces_;
    std::vector<Clip> clips_;
    std::vector<TexturePtr> freeLayers_;
    int drawCalls_ = 0;
    std::uint64_t digest_ = 0;
    bool inFrame_ = false;
    int headlessTargets_ = 0;

    // The kept frame and what it was drawn from.
    bool partialRedraw_ = true;
    bool screenKeepsFrame_ = false;
    enum class Keep { Nothing, Screen, Picture };
    Keep kept_ = Keep::Nothing;
    bool keptFrame_ = false;
    int wholeFrames_ = 0;
    SDL_Texture* frame_ = nullptr;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    bool frameFresh_ = true;
    std::uint64_t frameTargetDrawings_ = 0;
    // The base picture, how many of the frame's first items it holds (0: none) and for how many
    // frames it has; how many first items stayed unchanged in each of the last frames (a ring),
    // and for how many frames they must have before a base is drawn.
    static constexpr int kFirstBaseWait = 8;
    SDL_Texture* base_ = nullptr;
    std::size_t baseCount_ = 0;
    int baseFrames_ = 0;
    std::array<std::size_t, 512> recentUnchanged_{};
    std::size_t recentNext_ = 0;
    int recentFrames_ = 0;
    int baseWait_ = kFirstBaseWait;
    std::vector<Op> ops_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    std::vector<Item> items_;
    std::vector<Item> lastItems_;
    bool groupOpen_ = false;
    // The rectangles the frame draws again, apart from each other.
    std::vector<PixelRect> damages_;
    // While replaying: the damaged rectangle (when limiting), the target's kind and its clip.
    bool limit_ = false;
    PixelRect damage_;
    bool screenSpace_ = true;
    PixelRect clip_;
    bool clipped_ = false;
};

}  // namespace engine
