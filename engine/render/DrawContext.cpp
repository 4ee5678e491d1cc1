/*
 * Turns node-space quads and triangles into SDL geometry on a stack of surfaces, with the screen
 * at the bottom and clip layers and off-screen targets above it. Draw methods apply the top
 * surface's stencil rules and hand their vertices to submit, which transforms, hashes and draws
 * them. Clipping fills a mask layer and a content layer; endClip multiplies the two and lays the
 * result over the surface below. Begin and end calls must nest, since they work on the top of
 * shared stacks. A running digest lets two frames be compared.
 */
#include "engine/render/DrawContext.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace engine {

// One level of the surface stack. The scissors are device rectangles already intersected with the
// entries before them, so the last one alone is the clip in force. With stencil set, draws make a
// mask, and threshold decides which alpha counts.
struct DrawContext::Surface {
    SDL_Texture* target = nullptr;  // null: the screen
    Transform2D worldToDevice;
    int width = 0;
    int height = 0;
    std::vector<SDL_Rect> scissors;
    bool stencil = false;
    float threshold = 1;
};

// A clip has two phases: the mask is drawn while drawingStencil is true, then beginClippedContent
// clears the flag and content follows. Both layers return to the pool in endClip.
struct DrawContext::Clip {
    TexturePtr mask;
    TexturePtr content;
    bool drawingStencil = true;
};

namespace {

// Two triangles that share the diagonal from corner 0 to corner 2, for corners listed in order
// round the outline.
constexpr int kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// Gives source + destination * (1 - source alpha). Straight blending would multiply such colours
// by their alpha a second time and darken soft edges.
SDL_BlendMode premultipliedBlend() {
    static const SDL_BlendMode mode = SDL_ComposeCustomBlendMode(
        SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
        SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
    return mode;
}

// Multiplies what is drawn below by the mask's alpha (or by its complement).
SDL_BlendMode maskBlend(bool inverted) {
    // The source factor is zero, so the mask's own colour adds nothing. Colour and alpha of the
    // destination shrink together, which keeps premultiplied content consistent: a mask alpha of
    // 64 keeps about a quarter of it, or three quarters when inverted.
    const SDL_BlendFactor factor =
        inverted ? SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA : SDL_BLENDFACTOR_SRC_ALPHA;
    return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ZERO, factor, SDL_BLENDOPERATION_ADD,
                                      SDL_BLENDFACTOR_ZERO, factor, SDL_BLENDOPERATION_ADD);
}

SDL_BlendMode sdlBlend(BlendMode blend) {
    switch (blend) {
        case BlendMode::Additive:
            return SDL_BLENDMODE_ADD;
        case BlendMode::Premultiplied:
            return premultipliedBlend();
        default:
            return SDL_BLENDMODE_BLEND;
    }
}

// Rounds the edges to the nearest pixel, not the position and size, so rectangles that share a
// world edge share a pixel edge too. Edges at 10.4 and 20.6 become 10 and 21, a width of 11.
SDL_Rect deviceRect(const Transform2D& toDevice, const Rect& world) {
    const Rect bounds = toDevice.apply(world);
    const int left = static_cast<int>(std::floor(bounds.minX() + 0.5f));
    const int top = static_cast<int>(std::floor(bounds.minY() + 0.5f));
    const int right = static_cast<int>(std::floor(bounds.maxX() + 0.5f));
    const int bottom = static_cast<int>(std::floor(bounds.maxY() + 0.5f));
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

SDL_Rect intersect(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect result{0, 0, 0, 0};
    // Without overlap the result has zero size, and intersecting it with further rectangles keeps
    // it empty.
    if (!SDL_IntersectRect(&a, &b, &result)) result = {a.x, a.y, 0, 0};
    return result;
}

}  // namespace

namespace {
DrawContext* activeContext = nullptr;
}

DrawContext* DrawContext::active() {
    return activeContext;
}
void DrawContext::setActive(DrawContext* context) {
    activeContext = context;
}

DrawContext::DrawContext() {
    // Drawing and scissor calls read surfaces_.back() unchecked, so the stack must hold a surface
    // even before the first frame.
    surfaces_.push_back({});
}

DrawContext::DrawContext(SDL_Renderer* renderer, Size designSize)
    : renderer_(renderer), designSize_(designSize) {
    surfaces_.push_back({});
}

DrawContext::~DrawContext() {
    // Another context may have become active since, and its pointer must stay.
    if (activeContext == this) activeContext = nullptr;
}

// The smaller ratio wins, so the whole design area fits and the spare room is split evenly. A 640
// by 1136 design on a 1280 by 2400 output has ratios 2 and about 2.11: the scale is 2 and the
// vertical offset (2400 - 2272) / 2 = 64. An empty design or output returns scale 1 and no
// offsets, before any division.
DrawContext::Placement DrawContext::showAll(Size designSize, int outputWidth, int outputHeight) {
    Placement placement;
    placement.outputWidth = outputWidth;
    placement.outputHeight = outputHeight;
    if (designSize.isEmpty() || outputWidth <= 0 || outputHeight <= 0) return placement;
    placement.scale = std::min(outputWidth / designSize.width, outputHeight / designSize.height);
    placement.offsetX = (outputWidth - designSize.width * placement.scale) / 2;
    placement.offsetY = (outputHeight - designSize.height * placement.scale) / 2;
    return placement;
}

namespace {

constexpr std::uint64_t kDigestStart = 14695981039346656037ull;

// FNV-1a: cheap enough to run over every vertex of a frame.
void mix(std::uint64_t& digest, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) digest = (digest ^ bytes[i]) * 1099511628211ull;
}

// Hashes the object's own bytes: a pointer contributes its address, not what it points to.
template <class T>
void mixValue(std::uint64_t& digest, const T& value) {
    mix(digest, &value, sizeof value);
}

// Drawings into off-screen pictures, wherever they happen: a picture redrawn between two frames
// changes what the second shows though its own draw calls are the same.
std::uint64_t targetDrawings = 0;

}  // namespace

// The count is mixed into a copy, so asking twice without drawing in between gives the same
// digest.
std::uint64_t DrawContext::frameDigest() const {
    std::uint64_t digest = digest_;
    mixValue(digest, targetDrawings);
    return digest;
}

// Resets the counters, the digest and the clip and surface stacks, so nothing left open in an
// earlier frame carries over. The free layers stay and are reused across frames.
void DrawContext::beginFrame(Rgba8 clearColor) {
    drawCalls_ = 0;
    digest_ = kDigestStart;
    inFrame_ = true;
    mixValue(digest_, clearColor);
    clips_.clear();
    surfaces_.clear();
    headlessTargets_ = 0;
    Surface screen;
    if (renderer_) {
        // Back to the window first: SDL reports the output size of the current target, which could
        // still be a texture.
        SDL_SetRenderTarget(renderer_, nullptr);
        int width = 0, height = 0;
        SDL_GetRendererOutputSize(renderer_, &width, &height);
        placement_ = showAll(designSize_, width, height);
        screen.width = width;
        screen.height = height;
        // World y points up and device y down, hence the negative scale and the offset to the
        // bottom edge. With scale 2, offset 64 and design height 1136, y = 0 lands on 2336 and y =
        // 1136 on 64.
        screen.worldToDevice = {placement_.scale,
                                0,
                                0,
                                -placement_.scale,
                                placement_.offsetX,
                                placement_.offsetY + designSize_.height * placement_.scale};
        // Like a viewport: nothing draws into the letterbox bars.
        screen.scissors.push_back(
            deviceRect(screen.worldToDevice, Rect(0, 0, designSize_.width, designSize_.height)));
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, clearColor.r, clearColor.g, clearColor.b, clearColor.a);
        SDL_RenderClear(renderer_);
    }
    // The screen must be on the stack before applyScissor, which reads the top surface.
    surfaces_.push_back(screen);
    applyScissor();
}

void DrawContext::endFrame() {
    while (!clips_.empty()) {
        // A clip still in its mask phase gets an empty content layer, so closing it shows nothing.
        if (clips_.back().drawingStencil) beginClippedContent();
        endClip(false);
    }
    while (surfaces_.size() > 1) endTarget();
    if (renderer_) SDL_RenderSetClipRect(renderer_, nullptr);
    // From here on beginTarget counts its drawings in targetDrawings, because digest_ starts over
    // with the next frame.
    inFrame_ = false;
}

// The product takes node space straight to the top surface's pixels, so the same node transform
// serves the screen and an off-screen target.
Transform2D DrawContext::deviceTransform(const Transform2D& nodeTransform) const {
    return surfaces_.back().worldToDevice * nodeTransform;
}

// Common end of the draw methods. The call is counted before the renderer check, so headless runs
// and empty vertex lists count too. The digest takes the vertices after the transform, so a node
// that moves or changes colour changes the digest.
void DrawContext::submit(SDL_Texture* texture, const Vertex* vertices, std::size_t vertexCount,
                         const int* indices, std::size_t indexCount, const Transform2D& transform,
                         BlendMode blend, bool premultipliedTint) {
    ++drawCalls_;
    if (!renderer_ || vertexCount == 0) return;
    const Transform2D toDevice = deviceTransform(transform);
    // Reused from call to call: a frame makes hundreds of these.
    static std::vector<SDL_Vertex> device;
    device.resize(vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i) {
        const Vertex& from = vertices[i];
        const Vec2 at = toDevice.apply(from.position);
        Rgba8 color = from.color;
        // Premultiplied blending adds the source colour unscaled, so the tint's alpha has to be
        // folded into its colour first, or fading would not dim it. Red 200 at alpha 128 becomes
        // 200 * 128 / 255 = 100.
        if (premultipliedTint) {
            color.r = static_cast<std::uint8_t>(color.r * color.a / 255);
            color.g = static_cast<std::uint8_t>(color.g * color.a / 255);
            color.b = static_cast<std::uint8_t>(color.b * color.a / 255);
        }
        device[i] = {{at.x, at.y}, {color.r, color.g, color.b, color.a}, {from.uv.x, from.uv.y}};
    }
    const SDL_BlendMode mode = sdlBlend(blend);
    mixValue(digest_, texture);
    mixValue(digest_, mode);
    mix(digest_, device.data(), vertexCount * sizeof(SDL_Vertex));
    if (indexCount) mix(digest_, indices, indexCount * sizeof(int));
    // SDL takes the blend mode from the texture when there is one and from the renderer's draw
    // state otherwise, so it must be set on the one SDL will read.
    if (texture) {
        SDL_SetTextureBlendMode(texture, mode);
    } else {
        SDL_SetRenderDrawBlendMode(renderer_, mode);
    }
    SDL_RenderGeometry(renderer_, texture, device.data(), static_cast<int>(vertexCount),
                       indexCount == 0 ? nullptr : indices, static_cast<int>(indexCount));
}

// Converts source pixels to texture coordinates: x from 32 to 96 in a picture 128 wide gives u
// from 0.25 to 0.75. The quad is y up while v runs down, so the quad's lower edge takes vBottom. A
// flip swaps the coordinates and leaves the quad where it is.
void DrawContext::drawTexture(Texture& texture, const Rect& source, const Rect& quad,
                              const Transform2D& transform, Rgba8 tint, BlendMode blend, bool flipX,
                              bool flipY) {
    // At least 1, so a texture reporting no size cannot cause a division by zero.
    const float width = static_cast<float>(std::max(1, texture.width()));
    const float height = static_cast<float>(std::max(1, texture.height()));
    Rect part = source;
    if (part.size.isEmpty()) part = Rect(0, 0, width, height);
    float u0 = part.minX() / width, u1 = part.maxX() / width;
    float vTop = part.minY() / height, vBottom = part.maxY() / height;
    if (flipX) std::swap(u0, u1);
    if (flipY) std::swap(vTop, vBottom);

    SDL_Texture* device = nullptr;
    const Surface& surface = surfaces_.back();
    bool premultipliedTint = texture.premultiplied();
    if (surface.stencil) {
        // A mask records coverage, not looks: a tint at half alpha would otherwise leave the
        // clipped content half visible.
        tint = Rgba8(255, 255, 255, 255);
        blend = BlendMode::Normal;
        premultipliedTint = false;
        if (surface.threshold < 1) {
            // Maps the 0..1 threshold to byte alpha, rounding down: 0.5 becomes 127.
            const int threshold = std::clamp(static_cast<int>(surface.threshold * 255), 0, 255);
            device = renderer_ ? texture.thresholdTexture(renderer_, threshold) : nullptr;
        }
        // With no threshold the whole quad counts, as a stencil without alpha test would.
    } else {
        device = renderer_ ? texture.deviceTexture(renderer_) : nullptr;
        if (texture.premultiplied() && blend == BlendMode::Normal) blend = BlendMode::Premultiplied;
        // Submitting without a texture would paint a plain rectangle in the tint colour, so the
        // picture is left out instead.
        if (renderer_ && !device) return;
    }
    const Vertex vertices[4] = {
        {{quad.minX(), quad.minY()}, tint, {u0, vBottom}},
        {{quad.maxX(), quad.minY()}, tint, {u1, vBottom}},
        {{quad.maxX(), quad.maxY()}, tint, {u1, vTop}},
        {{quad.minX(), quad.maxY()}, tint, {u0, vTop}},
    };
    submit(device, vertices, 4, kQuadIndices, 6, transform, blend, premultipliedTint);
}

void DrawContext::fillRect(const Rect& quad, const Transform2D& transform, Rgba8 color,
                           BlendMode blend) {
    const Rgba8 corners[4] = {color, color, color, color};
    const Surface& surface = surfaces_.back();
    // Outside a mask the caller's blend mode is kept. Inside one, fillGradient takes over, since
    // it holds the threshold test for untextured colours.
    if (!surface.stencil) {
        const Vertex vertices[4] = {
            {{quad.minX(), quad.minY()}, color, {}},
            {{quad.maxX(), quad.minY()}, color, {}},
            {{quad.maxX(), quad.maxY()}, color, {}},
            {{quad.minX(), quad.maxY()}, color, {}},
        };
        submit(nullptr, vertices, 4, kQuadIndices, 6, transform, blend, false);
        return;
    }
    fillGradient(quad, transform, corners);
}

void DrawContext::fillGradient(const Rect& quad, const Transform2D& transform,
                               const Rgba8 corners[4]) {
    Rgba8 colors[4] = {corners[0], corners[1], corners[2], corners[3]};
    const Surface& surface = surfaces_.back();
    if (surface.stencil) {
        for (Rgba8& color : colors) {
            // There is no texture to test, so the corner's own alpha is. At threshold 0.5, alpha
            // 128 (0.502) counts and 127 (0.498) does not.
            const bool counts = surface.threshold >= 1 || color.a / 255.0f > surface.threshold;
            color = Rgba8(255, 255, 255, counts ? 255 : 0);
        }
    }
    const Vertex vertices[4] = {
        {{quad.minX(), quad.minY()}, colors[0], {}},
        {{quad.maxX(), quad.minY()}, colors[1], {}},
        {{quad.maxX(), quad.maxY()}, colors[2], {}},
        {{quad.minX(), quad.maxY()}, colors[3], {}},
    };
    submit(nullptr, vertices, 4, kQuadIndices, 6, transform, BlendMode::Normal, false);
}

void DrawContext::drawTriangles(Texture* texture, const std::vector<Vertex>& vertices,
                                const std::vector<int>& indices, const Transform2D& transform,
                                BlendMode blend) {
    const Surface& surface = surfaces_.back();
    SDL_Texture* device = nullptr;
    if (surface.stencil) {
        // The vertices belong to the caller, so they are whitened in a copy; positions and texture
        // coordinates stay as given.
        std::vector<Vertex> mask = vertices;
        for (Vertex& vertex : mask) vertex.color = Rgba8(255, 255, 255, 255);
        if (texture && surface.threshold < 1 && renderer_) {
            device = texture->thresholdTexture(
                renderer_, std::clamp(static_cast<int>(surface.threshold * 255), 0, 255));
        }
        submit(device, mask.data(), mask.size(), indices.data(), indices.size(), transform,
               BlendMode::Normal, false);
        return;
    }
    bool premultipliedTint = false;
    if (texture && renderer_) {
        device = texture->deviceTexture(renderer_);
        if (!device) return;
        premultipliedTint = texture->premultiplied();
        if (premultipliedTint && blend == BlendMode::Normal) blend = BlendMode::Premultiplied;
    }
    submit(device, vertices.data(), vertices.size(), indices.data(), indices.size(), transform,
           blend, premultipliedTint);
}

// Hands out a free layer of exactly this size or creates one. It leaves the free list while in
// use, so nested clips cannot share it. A reused layer still holds its old picture, which is why
// the clip methods clear it after binding.
TexturePtr DrawContext::layer(int width, int height) {
    for (auto it = freeLayers_.begin(); it != freeLayers_.end(); ++it) {
        if ((*it)->width() == width && (*it)->height() == height) {
            TexturePtr found = *it;
            freeLayers_.erase(it);
            return found;
        }
    }
    return Texture::renderTarget(renderer_, width, height);
}

void DrawContext::releaseLayer(const TexturePtr& texture) {
    // A clip made without a renderer has no layers, so null is ignored.
    if (texture) freeLayers_.push_back(texture);
}

// The surface must already be the top of the stack, because applyScissor reads surfaces_.back()
// and not this argument. Callers therefore push or pop first.
void DrawContext::bindSurface(const Surface& surface) {
    // The clipping layers come from a pool, so a surface is told by its shape, not its address.
    mixValue(digest_, surface.width);
    mixValue(digest_, surface.height);
    mixValue(digest_, surface.stencil);
    if (!renderer_) return;
    SDL_SetRenderTarget(renderer_, surface.target);
    applyScissor();
}

void DrawContext::applyScissor() {
    if (!renderer_) return;
    const Surface& surface = surfaces_.back();
    if (surface.scissors.empty()) {
        SDL_RenderSetClipRect(renderer_, nullptr);
    } else {
        SDL_RenderSetClipRect(renderer_, &surface.scissors.back());
        // The same draws under another clip look different, so the rectangle belongs in the
        // digest.
        mixValue(digest_, surface.scissors.back());
    }
}

// The mask copies the size and transform of the surface below, so mask, content and destination
// line up pixel for pixel. Its scissors are dropped because those of the surface below take effect
// when endClip draws the result there.
void DrawContext::beginStencil(float alphaThreshold) {
    Clip clip;
    Surface mask = surfaces_.back();
    mask.stencil = true;
    mask.threshold = alphaThreshold;
    mask.scissors.clear();
    if (renderer_) {
        clip.mask = layer(mask.width, mask.height);
        mask.target = clip.mask ? clip.mask->deviceTexture(renderer_) : nullptr;
    }
    // Both stacks grow in headless runs too, so endClip finds an entry to pop from each.
    clips_.push_back(clip);
    surfaces_.push_back(mask);
    if (renderer_ && mask.target) {
        bindSurface(mask);
        // Alpha 0 means outside the mask, so the layer starts with nothing counted.
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderClear(renderer_);
    }
}

// Replaces the mask surface on top with a content surface of the same shape. Without a clip in its
// mask phase, as on a second call, it does nothing.
void DrawContext::beginClippedContent() {
    if (clips_.empty() || !clips_.back().drawingStencil) return;
    Clip& clip = clips_.back();
    clip.drawingStencil = false;
    Surface content = surfaces_.back();
    surfaces_.pop_back();
    // With the mask popped, back() is the surface the clip was opened on. If that one is itself a
    // mask, the content has to follow its stencil rules, which is how clips nest inside a mask.
    content.stencil = surfaces_.back().stencil;
    content.threshold = surfaces_.back().threshold;
    content.scissors.clear();
    if (renderer_) {
        clip.content = layer(content.width, content.height);
        content.target = clip.content ? clip.content->deviceTexture(renderer_) : nullptr;
    }
    surfaces_.push_back(content);
    if (renderer_ && content.target) {
        bindSurface(content);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderClear(renderer_);
    }
}

void DrawContext::endClip(bool inverted) {
    if (clips_.empty()) return;
    // A clip ended without content still passes through that phase, so the stacks stay in step.
    if (clips_.back().drawingStencil) beginClippedContent();
    // Copied, because the pop below destroys the entry while its layers are still needed.
    Clip clip = clips_.back();
    clips_.pop_back();
    surfaces_.pop_back();
    ++drawCalls_;
    mixValue(digest_, inverted);
    if (renderer_ && clip.mask && clip.content) {
        SDL_Texture* mask = clip.mask->deviceTexture(renderer_);
        SDL_Texture* content = clip.content->deviceTexture(renderer_);
        // First step: the mask is drawn into the content layer, which scales the content by the
        // mask's alpha. The surface below is untouched until that is done.
        SDL_SetRenderTarget(renderer_, content);
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_SetTextureBlendMode(mask, maskBlend(inverted));
        SDL_RenderCopy(renderer_, mask, nullptr, nullptr);
        bindSurface(surfaces_.back());
        // Second step: drawing over a transparent layer leaves colours already multiplied by
        // alpha, so the layer needs the premultiplied blend. bindSurface has just restored the
        // scissor of the surface below, which now cuts the result.
        SDL_SetTextureBlendMode(content, premultipliedBlend());
        SDL_RenderCopy(renderer_, content, nullptr, nullptr);
    } else {
        bindSurface(surfaces_.back());
    }
    // Released last, so no other clip can take these layers before the copies have been issued.
    releaseLayer(clip.mask);
    releaseLayer(clip.content);
}

int DrawContext::clipDepth() const {
    return static_cast<int>(clips_.size());
}

bool DrawContext::isDrawingStencil() const {
    return surfaces_.back().stencil;
}

// Stores the intersection with the current entry, so a child never widens its parent's clip:
// device x from 50 to 150 inside 0 to 100 leaves 50 to 100.
void DrawContext::pushScissor(const Rect& worldRect) {
    Surface& surface = surfaces_.back();
    SDL_Rect rect = deviceRect(surface.worldToDevice, worldRect);
    if (!surface.scissors.empty()) rect = intersect(surface.scissors.back(), rect);
    surface.scissors.push_back(rect);
    applyScissor();
}

// Pops must match pushes: on a screen with a renderer the first entry is the design area set by
// beginFrame, and one pop too many would remove it. Popping an empty list is ignored.
void DrawContext::popScissor() {
    Surface& surface = surfaces_.back();
    if (!surface.scissors.empty()) surface.scissors.pop_back();
    applyScissor();
}

bool DrawContext::beginTarget(Texture& target, Size worldSize, const Rgba8* clearColor) {
    // Inside a frame the picture's address and clear colour join the digest, as the draws that
    // follow do. Outside one, the digest would lose them at the next beginFrame, so a lasting
    // count records that a picture was redrawn.
    if (inFrame_) {
        mixValue(digest_, &target);
        if (clearColor) mixValue(digest_, *clearColor);
    } else {
        ++targetDrawings;
    }
    Surface surface;
    surface.stencil = surfaces_.back().stencil;
    surface.threshold = surfaces_.back().threshold;
    if (!renderer_) {
        // Headless runs still push a surface, so endTarget has one to pop.
        surfaces_.push_back(surface);
        ++headlessTargets_;
        return true;
    }
    SDL_Texture* device = target.isRenderTarget() ? target.deviceTexture(renderer_) : nullptr;
    if (!device || worldSize.isEmpty()) {
        surface.target = nullptr;
        return false;
    }
    surface.target = device;
    surface.width = target.width();
    surface.height = target.height();
    // The axes scale separately, so the world rectangle fills the picture even when the
    // proportions differ. For 256 pixels over a world height of 128 the scale is 2: y = 0 lands on
    // row 256, the bottom edge, and y = 128 on row 0.
    const float scaleX = target.width() / worldSize.width;
    const float scaleY = target.height() / worldSize.height;
    surface.worldToDevice = {scaleX, 0, 0, -scaleY, 0, worldSize.height * scaleY};
    surfaces_.push_back(surface);
    bindSurface(surface);
    if (clearColor) {
        SDL_SetRenderDrawColor(renderer_, clearColor->r, clearColor->g, clearColor->b,
                               clearColor->a);
        SDL_RenderClear(renderer_);
    }
    return true;
}

void DrawContext::endTarget() {
    // The bottom surface is the screen and must stay, so a surplus call is ignored.
    if (surfaces_.size() <= 1) return;
    surfaces_.pop_back();
    if (headlessTargets_ > 0) --headlessTargets_;
    // Gives SDL back the target and scissor of the surface below, so drawing there continues as
    // before beginTarget.
    bindSurface(surfaces_.back());
}

}  // namespace engine
