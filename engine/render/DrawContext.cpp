#include "engine/render/DrawContext.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

struct DrawContext::Surface {
    SDL_Texture* target = nullptr;  // null: the screen
    Transform2D worldToDevice;
    int width = 0;
    int height = 0;
    std::vector<DrawContext::PixelRect> scissors;
    bool stencil = false;
    float threshold = 1;
    // The screen, or a clipping layer over it: drawn in the screen's pixels.
    bool screenSpace = true;
};

// A clip has two phases: the mask is drawn while drawingStencil is true, then beginClippedContent
// clears the flag and content follows. Both layers return to the pool in endClip.
struct DrawContext::Clip {
    TexturePtr mask;
    TexturePtr content;
    bool drawingStencil = true;
};

struct DrawContext::Op {
    enum class Kind : std::uint8_t { Target, Clip, Clear, Geometry, Copy };
    Kind kind = Kind::Geometry;
    bool screenSpace = true;         // Target: the screen (texture null) or a layer over it
    bool hasRect = false;            // Clip: false clips nothing
    SDL_Texture* texture = nullptr;  // Target, Geometry, Copy
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    Rgba8 color;     // Clear
    PixelRect rect;  // Clip
    std::uint32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
};

struct DrawContext::Item {
    std::uint32_t firstOp = 0;
    std::uint32_t opCount = 0;
    std::uint64_t hash = 0;
    PixelRect bounds;     // the screen pixels it can change; empty for state changes
    bool state = false;   // a target or clip change: runs whatever else is skipped
    bool always = false;  // draws into a picture that is not over the screen: the frame is redrawn
    PixelRect cover;      // the screen pixels it paints opaque, hiding what was drawn before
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

using PixelRect = DrawContext::PixelRect;

SDL_Rect toSdl(const PixelRect& rect) {
    return {rect.x, rect.y, rect.w, rect.h};
}

PixelRect deviceRect(const Transform2D& toDevice, const Rect& world) {
    const Rect bounds = toDevice.apply(world);
    const int left = static_cast<int>(std::floor(bounds.minX() + 0.5f));
    const int top = static_cast<int>(std::floor(bounds.minY() + 0.5f));
    const int right = static_cast<int>(std::floor(bounds.maxX() + 0.5f));
    const int bottom = static_cast<int>(std::floor(bounds.maxY() + 0.5f));
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
    if (right <= left || bottom <= top) return {a.x, a.y, 0, 0};
    return {left, top, right - left, bottom - top};
}

PixelRect unite(const PixelRect& a, const PixelRect& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.w, b.x + b.w), bottom = std::max(a.y + a.h, b.y + b.h);
    return {left, top, right - left, bottom - top};
}

bool overlaps(const PixelRect& a, const PixelRect& b) {
    return !a.isEmpty() && !b.isEmpty() && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h &&
           b.y < a.y + a.h;
}

bool contains(const PixelRect& outer, const PixelRect& inner) {
    return !outer.isEmpty() && !inner.isEmpty() && outer.x <= inner.x && outer.y <= inner.y &&
           inner.x + inner.w <= outer.x + outer.w && inner.y + inner.h <= outer.y + outer.h;
}

// The screen pixels an upright quad (corners in drawing order, on the screen) paints opaque:
// those whose texture coordinates fall inside `opaqueUv`, or all of it without a texture, when
// every corner's alpha is whole. Pixels on the edge are left out, whatever their rounding.
PixelRect opaqueCover(const SDL_Vertex* corner, const Rect& opaqueUv, SDL_Texture* texture) {
    for (int i = 0; i < 4; ++i)
        if (corner[i].color.a != 255) return {};
    const SDL_FPoint& a = corner[0].position;
    const SDL_FPoint& b = corner[1].position;
    const SDL_FPoint& d = corner[3].position;
    if (a.y != b.y || corner[2].position.y != d.y || a.x != d.x || corner[2].position.x != b.x)
        return {};
    float left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    float top = std::min(a.y, d.y), bottom = std::max(a.y, d.y);
    if (texture) {
        const float uA = corner[0].tex_coord.x, uB = corner[1].tex_coord.x;
        const float vA = corner[0].tex_coord.y, vD = corner[3].tex_coord.y;
        if (uA == uB || vA == vD) return {};
        const float uLow = std::max(opaqueUv.minX(), std::min(uA, uB));
        const float uHigh = std::min(opaqueUv.maxX(), std::max(uA, uB));
        const float vLow = std::max(opaqueUv.minY(), std::min(vA, vD));
        const float vHigh = std::min(opaqueUv.maxY(), std::max(vA, vD));
        if (uLow >= uHigh || vLow >= vHigh) return {};
        const auto xAt = [&](float u) { return a.x + (u - uA) / (uB - uA) * (b.x - a.x); };
        const auto yAt = [&](float v) { return a.y + (v - vA) / (vD - vA) * (d.y - a.y); };
        left = std::min(xAt(uLow), xAt(uHigh));
        right = std::max(xAt(uLow), xAt(uHigh));
        top = std::min(yAt(vLow), yAt(vHigh));
        bottom = std::max(yAt(vLow), yAt(vHigh));
    }
    const int x0 = static_cast<int>(std::ceil(left)) + 1;
    const int x1 = static_cast<int>(std::floor(right)) - 1;
    const int y0 = static_cast<int>(std::ceil(top)) + 1;
    const int y1 = static_cast<int>(std::floor(bottom)) - 1;
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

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

DrawContext* activeContext = nullptr;

// What a picture is known by when frames are compared: its serial, and the threshold of a
// stencil's copy of it.
std::uint64_t textureKey(const Texture* texture, int threshold = -1) {
    if (!texture) return 0;
    return texture->serial() * 512 + static_cast<std::uint64_t>(threshold + 1);
}

}  // namespace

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
    if (activeContext == this) activeContext = nullptr;
    if (frame_) SDL_DestroyTexture(frame_);
    if (base_) SDL_DestroyTexture(base_);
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

// The count is mixed into a copy, so asking twice without drawing in between gives the same
// digest.
std::uint64_t DrawContext::frameDigest() const {
    std::uint64_t digest = digest_;
    mixValue(digest, targetDrawings);
    return digest;
}

SDL_Texture* DrawContext::framePicture() const {
    SDL_Texture* picture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32,
                                             SDL_TEXTUREACCESS_TARGET, frameWidth_, frameHeight_);
    if (picture) {
        SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_NONE);
        // Copied pixel for pixel: sampling between pixels would only cost time.
        SDL_SetTextureScaleMode(picture, SDL_ScaleModeNearest);
    }
    return picture;
}

bool DrawContext::prepareKeptFrame(int width, int height) {
    Keep keep = Keep::Nothing;
    if (partialRedraw_ && screenKeepsFrame_) {
        keep = Keep::Screen;
    } else if (partialRedraw_ && SDL_RenderTargetSupported(renderer_)) {
        keep = Keep::Picture;
    }
    if (keep != kept_ || width != frameWidth_ || height != frameHeight_) {
        // A back buffer takes a new size when it is next shown, and what it then holds is not
        // the last frame: the next two frames are drawn whole.
        wholeFrames_ = std::max(wholeFrames_, 2);
        if (frame_) SDL_DestroyTexture(frame_);
        frame_ = nullptr;
        if (base_) SDL_DestroyTexture(base_);
        base_ = nullptr;
        baseCount_ = 0;
        kept_ = keep;
        frameWidth_ = width;
        frameHeight_ = height;
        if (keep == Keep::Picture) frame_ = framePicture();
    }
    if (wholeFrames_ > 0) {
        --wholeFrames_;
        frameFresh_ = true;
    }
    return kept_ == Keep::Screen || frame_ != nullptr;
}

void DrawContext::beginFrame(Rgba8 clearColor) {
    drawCalls_ = 0;
    digest_ = kDigestStart;
    inFrame_ = renderer_ != nullptr;
    clips_.clear();
    surfaces_.clear();
    headlessTargets_ = 0;
    ops_.clear();
    vertices_.clear();
    indices_.clear();
    items_.clear();
    groupOpen_ = false;
    Surface screen;
    if (renderer_) {
        int width = 0, height = 0;
        SDL_GetRendererOutputSize(renderer_, &width, &height);
        keptFrame_ = prepareKeptFrame(width, height);
        placement_ = showAll(designSize_, width, height);
        screen.width = width;
        screen.height = height;
        screen.worldToDevice = {placement_.scale,
                                0,
                                0,
                                -placement_.scale,
                                placement_.offsetX,
                                placement_.offsetY + designSize_.height * placement_.scale};
        // Like a viewport: nothing draws into the letterbox bars.
        screen.scissors.push_back(
            deviceRect(screen.worldToDevice, Rect(0, 0, designSize_.width, designSize_.height)));
        surfaces_.push_back(screen);
        Op target;
        target.kind = Op::Kind::Target;
        record(target, 0, nullptr);
        Op clear;
        clear.kind = Op::Kind::Clear;
        clear.color = clearColor;
        std::uint64_t hash = kDigestStart;
        mixValue(hash, clearColor);
        const PixelRect whole{0, 0, width, height};
        record(clear, hash, &whole);
    } else {
        surfaces_.push_back(screen);
    }
    applyScissor();
}

void DrawContext::endFrame() {
    while (!clips_.empty()) {
        if (clips_.back().drawingStencil) beginClippedContent();
        endClip(false);
    }
    while (surfaces_.size() > 1) endTarget();
    if (!renderer_) return;
    for (const Item& item : items_) mixValue(digest_, item.hash);
    replayFrame();
    inFrame_ = false;
}

void DrawContext::replayFrame() {
    const bool kept = keptFrame_;
    const PixelRect whole{0, 0, surfaces_.front().width, surfaces_.front().height};
    // Which pixels differ from the kept frame: those under the draws that differ from the last
    // frame's, by either frame's list. The lists are matched from both ends; what is left in the
    // middle is compared draw by draw when both have as many, and counts whole otherwise (draws
    // came or went). A picture redrawn off screen may be under any draw: everything is redrawn.
    bool stale = frameTargetDrawings_ != targetDrawings;
    for (const Item& item : items_) stale = stale || item.always;
    const bool everything = !kept || frameFresh_ || stale;
    std::size_t first = 0;
    const std::size_t shorter = std::min(items_.size(), lastItems_.size());
    while (first < shorter && items_[first].hash == lastItems_[first].hash) ++first;
    std::size_t last = 0;
    while (last < shorter - first &&
           items_[items_.size() - 1 - last].hash == lastItems_[lastItems_.size() - 1 - last].hash) {
        ++last;
    }
    // The base holds what pictures looked like when it was drawn.
    if (stale) {
        dropBase();
        recentFrames_ = 0;
    } else {
        updateBase(first);
    }
    damages_.clear();
    if (everything) {
        damages_.push_back(whole);
    } else {
        const std::size_t changedNow = items_.size() - first - last;
        const std::size_t changedBefore = lastItems_.size() - first - last;
        for (std::size_t i = 0; i < std::max(changedNow, changedBefore); ++i) {
            const Item* now = i < changedNow ? &items_[first + i] : nullptr;
            const Item* before = i < changedBefore ? &lastItems_[first + i] : nullptr;
            if (changedNow == changedBefore && now->hash == before->hash) continue;
            if (now) addDamage(intersect(now->bounds, whole));
            if (before) addDamage(intersect(before->bounds, whole));
        }
    }
    // Each damaged rectangle is drawn again on its own, from the frame's first draw up, with
    // only the draws that reach into it: things that change apart from each other cost their
    // own pixels, not the box around them all.
    limit_ = kept && !everything;
    const std::size_t newBase = limit_ ? baseWorthKeeping() : 0;
    if (newBase > 0) {
        // Drawn whole, the base read back on the way: the very pixels the screen gets.
        limit_ = false;
        damages_.assign(1, whole);
    }
    for (const PixelRect& damage : damages_) {
        damage_ = damage;
        // What lies below the last draw that paints the whole rectangle opaque is not seen.
        std::size_t from = 0;
        for (std::size_t i = items_.size(); limit_ && i-- > 0;) {
            if (contains(items_[i].cover, damage)) {
                from = i;
                break;
            }
        }
        // What lies below the kept base is copied from it.
        const std::size_t copyAt = limit_ && from < baseCount_ ? baseCount_ : 0;
        from = std::max(from, copyAt);
        for (std::size_t index = 0; index <= items_.size(); ++index) {
            if (copyAt > 0 && index == copyAt) copyBase();
            if (newBase > 0 && index == newBase) readBase(newBase);
            if (index == items_.size()) break;
            const Item& item = items_[index];
            if (!item.state && (index < from || (limit_ && !overlaps(item.bounds, damage))))
                continue;
            for (std::uint32_t i = 0; i < item.opCount; ++i) execute(ops_[item.firstOp + i]);
        }
    }
    limit_ = false;
    if (frame_) {
        // Onto the screen whole: what a swap leaves in the back buffer is not ours to keep.
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
    } else {
        SDL_RenderSetClipRect(renderer_, nullptr);
    }
    frameFresh_ = false;
    frameTargetDrawings_ = targetDrawings;
    lastItems_.swap(items_);
}

void DrawContext::updateBase(std::size_t unchanged) {
    // The base stays good while the draws it holds are the frame's first, unchanged.
    if (baseCount_ > unchanged) dropBase();
    if (baseCount_ > 0) ++baseFrames_;
    recentUnchanged_[recentNext_] = unchanged;
    recentNext_ = (recentNext_ + 1) % recentUnchanged_.size();
    recentFrames_ = std::min<int>(recentFrames_ + 1, static_cast<int>(recentUnchanged_.size()));
}

void DrawContext::dropBase() {
    // A base that did not last long enough to pay for its drawing makes the next one wait twice
    // as long (a scene whose bottom keeps changing every so often); one that lasted starts over.
    constexpr int kFramesThatPay = 60;
    if (baseCount_ > 0) {
        baseWait_ = baseFrames_ < kFramesThatPay
                        ? std::min<int>(baseWait_ * 2, static_cast<int>(recentUnchanged_.size()))
                        : kFirstBaseWait;
    }
    baseCount_ = 0;
}

std::size_t DrawContext::baseWorthKeeping() const {
    // Worth it when the same bottom draws have stayed as they are for a few frames and the
    // damaged rectangles would draw some of them again every frame (a dialog over a still
    // scene, whose one button pulses). A base that can hold more is read again.
    constexpr int kDrawsSpared = 2;
    if (recentFrames_ < baseWait_) return 0;
    std::size_t stable = std::numeric_limits<std::size_t>::max();
    for (int back = 1; back <= baseWait_; ++back) {
        const std::size_t size = recentUnchanged_.size();
        stable = std::min(stable, recentUnchanged_[(recentNext_ + size - back) % size]);
    }
    if (stable <= baseCount_) return 0;
    // The draws the damaged rectangles would take from a new base but not from the one kept.
    int spared = 0;
    for (const PixelRect& damage : damages_) {
        int below = 0;
        for (std::size_t index = 0; index < items_.size(); ++index) {
            const Item& item = items_[index];
            if (contains(item.cover, damage)) below = 0;
            if (index >= baseCount_ && index < stable && !item.state &&
                overlaps(item.bounds, damage)) {
                ++below;
            }
        }
        spared += below;
    }
    return spared >= kDrawsSpared ? stable : 0;
}

void DrawContext::readBase(std::size_t count) {
    baseCount_ = 0;
    if (!base_) base_ = framePicture();
    if (!base_) return;
    const int pitch = frameWidth_ * 4;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pitch) * frameHeight_);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), pitch) ==
            0 &&
        SDL_UpdateTexture(base_, nullptr, pixels.data(), pitch) == 0) {
        baseCount_ = count;
        baseFrames_ = 0;
    }
}

void DrawContext::copyBase() {
    const SDL_Rect damage = toSdl(damage_);
    SDL_RenderSetClipRect(renderer_, &damage);
    SDL_RenderCopy(renderer_, base_, &damage, &damage);
    const SDL_Rect rect = toSdl(clip_);
    SDL_RenderSetClipRect(renderer_, clipped_ ? &rect : nullptr);
}

void DrawContext::addDamage(PixelRect rect) {
    if (rect.isEmpty()) return;
    // Two rectangles become one where that draws few pixels more than the two would (each pass
    // over the frame has a cost of its own), and a frame keeps at most a handful of them. Two
    // that overlap are drawn apart when their box is larger still: each is drawn again whole
    // from what lies below it, so their common part being drawn twice changes nothing.
    constexpr std::size_t kMostRects = 6;
    constexpr long kPassPixels = 4096;
    const auto area = [](const PixelRect& r) { return static_cast<long>(r.w) * r.h; };
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < damages_.size(); ++i) {
            const PixelRect both = unite(damages_[i], rect);
            if (area(both) <= area(damages_[i]) + area(rect) + kPassPixels) {
                rect = both;
                damages_.erase(damages_.begin() + static_cast<std::ptrdiff_t>(i));
                merged = true;
                break;
            }
        }
    }
    damages_.push_back(rect);
    while (damages_.size() > kMostRects) {
        // The pair whose box grows least.
        std::size_t bestA = 0, bestB = 1;
        long bestGrowth = -1;
        for (std::size_t a = 0; a < damages_.size(); ++a) {
            for (std::size_t b = a + 1; b < damages_.size(); ++b) {
                const long growth =
                    area(unite(damages_[a], damages_[b])) - area(damages_[a]) - area(damages_[b]);
                if (bestGrowth < 0 || growth < bestGrowth) {
                    bestGrowth = growth;
                    bestA = a;
                    bestB = b;
                }
            }
        }
        const PixelRect both = unite(damages_[bestA], damages_[bestB]);
        damages_.erase(damages_.begin() + static_cast<std::ptrdiff_t>(bestB));
        damages_.erase(damages_.begin() + static_cast<std::ptrdiff_t>(bestA));
        addDamage(both);
    }
}

void DrawContext::record(const Op& op, std::uint64_t hash, const PixelRect* bounds,
                         const PixelRect* cover) {
    if (!renderer_) return;
    if (!inFrame_) {
        execute(op);
        return;
    }
    const auto index = static_cast<std::uint32_t>(ops_.size());
    ops_.push_back(op);
    const bool state = op.kind == Op::Kind::Target || op.kind == Op::Kind::Clip;
    if (groupOpen_) {
        Item& group = items_.back();
        ++group.opCount;
        mixValue(group.hash, hash);
        if (bounds) group.bounds = unite(group.bounds, *bounds);
        if (!surfaces_.back().screenSpace && !state) group.always = true;
        return;
    }
    Item item;
    item.firstOp = index;
    item.opCount = 1;
    item.hash = hash;
    item.state = state;
    if (bounds) item.bounds = *bounds;
    if (cover) item.cover = *cover;
    items_.push_back(item);
}

void DrawContext::closeGroup() {
    if (surfaces_.size() == 1) groupOpen_ = false;
}

void DrawContext::execute(const Op& op) {
    switch (op.kind) {
        case Op::Kind::Target: {
            SDL_SetRenderTarget(renderer_, op.texture ? op.texture : (inFrame_ ? frame_ : nullptr));
            screenSpace_ = op.screenSpace;
            // SDL's GL renderer keeps the scissor it worked out for the last target when the
            // new target's clip has the same numbers, though a texture counts its rows from the
            // other end than the screen: a clip rectangle set in between makes it work the
            // scissor out again for this target.
            SDL_Rect kept;
            SDL_RenderGetClipRect(renderer_, &kept);
            const bool enabled = SDL_RenderIsClipEnabled(renderer_);
            const SDL_Rect other{kept.x + 1, kept.y, 1, 1};
            SDL_RenderSetClipRect(renderer_, &other);
            SDL_RenderSetClipRect(renderer_, enabled ? &kept : nullptr);
            break;
        }
        case Op::Kind::Clip: {
            clipped_ = op.hasRect;
            clip_ = op.rect;
            if (limit_ && screenSpace_) {
                clip_ = op.hasRect ? intersect(op.rect, damage_) : damage_;
                clipped_ = true;
            }
            const SDL_Rect rect = toSdl(clip_);
            SDL_RenderSetClipRect(renderer_, clipped_ ? &rect : nullptr);
            break;
        }
        case Op::Kind::Clear:
            SDL_SetRenderDrawColor(renderer_, op.color.r, op.color.g, op.color.b, op.color.a);
            if (limit_ && screenSpace_) {
                // A clear ignores the clip; only the damaged part is drawn again.
                const SDL_Rect damage = toSdl(damage_);
                SDL_RenderSetClipRect(renderer_, &damage);
                SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
                SDL_RenderFillRect(renderer_, &damage);
                const SDL_Rect rect = toSdl(clip_);
                SDL_RenderSetClipRect(renderer_, clipped_ ? &rect : nullptr);
            } else {
                SDL_RenderClear(renderer_);
            }
            break;
        case Op::Kind::Geometry:
            if (op.texture) {
                SDL_SetTextureBlendMode(op.texture, op.blend);
            } else {
                SDL_SetRenderDrawBlendMode(renderer_, op.blend);
            }
            SDL_RenderGeometry(renderer_, op.texture, vertices_.data() + op.firstVertex,
                               static_cast<int>(op.vertexCount),
                               op.indexCount ? indices_.data() + op.firstIndex : nullptr,
                               static_cast<int>(op.indexCount));
            break;
        case Op::Kind::Copy:
            SDL_SetTextureBlendMode(op.texture, op.blend);
            SDL_RenderCopy(renderer_, op.texture, nullptr, nullptr);
            break;
    }
}

// The product takes node space straight to the top surface's pixels, so the same node transform
// serves the screen and an off-screen target.
Transform2D DrawContext::deviceTransform(const Transform2D& nodeTransform) const {
    return surfaces_.back().worldToDevice * nodeTransform;
}

void DrawContext::submit(std::uint64_t key, SDL_Texture* texture, const Vertex* vertices,
                         std::size_t vertexCount, const int* indices, std::size_t indexCount,
                         const Transform2D& transform, BlendMode blend, bool premultipliedTint,
                         const Rect* opaqueUv) {
    ++drawCalls_;
    if (!renderer_ || vertexCount == 0) return;
    const Transform2D toDevice = deviceTransform(transform);
    Op op;
    op.kind = Op::Kind::Geometry;
    op.texture = texture;
    op.blend = sdlBlend(blend);
    op.firstVertex = static_cast<std::uint32_t>(vertices_.size());
    op.vertexCount = static_cast<std::uint32_t>(vertexCount);
    op.firstIndex = static_cast<std::uint32_t>(indices_.size());
    op.indexCount = static_cast<std::uint32_t>(indexCount);
    float left = 0, top = 0, right = 0, bottom = 0;
    for (std::size_t i = 0; i < vertexCount; ++i) {
        const Vertex& from = vertices[i];
        const Vec2 at = toDevice.apply(from.position);
        Rgba8 color = from.color;
        if (premultipliedTint) {
            color.r = static_cast<std::uint8_t>(color.r * color.a / 255);
            color.g = static_cast<std::uint8_t>(color.g * color.a / 255);
            color.b = static_cast<std::uint8_t>(color.b * color.a / 255);
        }
        vertices_.push_back(
            {{at.x, at.y}, {color.r, color.g, color.b, color.a}, {from.uv.x, from.uv.y}});
        left = i == 0 ? at.x : std::min(left, at.x);
        right = i == 0 ? at.x : std::max(right, at.x);
        top = i == 0 ? at.y : std::min(top, at.y);
        bottom = i == 0 ? at.y : std::max(bottom, at.y);
    }
    if (indexCount) indices_.insert(indices_.end(), indices, indices + indexCount);

    std::uint64_t hash = kDigestStart;
    mixValue(hash, key);
    mixValue(hash, op.blend);
    mix(hash, vertices_.data() + op.firstVertex, vertexCount * sizeof(SDL_Vertex));
    if (indexCount) mix(hash, indices, indexCount * sizeof(int));
    // A pixel is drawn when its centre is inside; one pixel more on each side covers rounding.
    PixelRect bounds{static_cast<int>(std::floor(left)) - 1, static_cast<int>(std::floor(top)) - 1,
                     0, 0};
    bounds.w = static_cast<int>(std::ceil(right)) + 1 - bounds.x;
    bounds.h = static_cast<int>(std::ceil(bottom)) + 1 - bounds.y;
    const Surface& surface = surfaces_.back();
    if (!surface.scissors.empty()) {
        bounds = intersect(bounds, surface.scissors.back());
        mixValue(hash, surface.scissors.back());
    }
    PixelRect cover;
    const bool opaqueBlend = blend == BlendMode::Normal || blend == BlendMode::Premultiplied;
    if (opaqueUv && opaqueBlend && vertexCount == 4 && surfaces_.size() == 1 && !surface.stencil) {
        cover =
            intersect(opaqueCover(vertices_.data() + op.firstVertex, *opaqueUv, texture), bounds);
    }
    record(op, hash, &bounds, &cover);
    if (!inFrame_) {
        vertices_.resize(op.firstVertex);
        indices_.resize(op.firstIndex);
    }
}

void DrawContext::drawTexture(Texture& texture, const Rect& source, const Rect& quad,
                              const Transform2D& transform, Rgba8 tint, BlendMode blend, bool flipX,
                              bool flipY) {
    const float width = static_cast<float>(std::max(1, texture.width()));
    const float height = static_cast<float>(std::max(1, texture.height()));
    Rect part = source;
    if (part.size.isEmpty()) part = Rect(0, 0, width, height);
    float u0 = part.minX() / width, u1 = part.maxX() / width;
    float vTop = part.minY() / height, vBottom = part.maxY() / height;
    if (flipX) std::swap(u0, u1);
    if (flipY) std::swap(vTop, vBottom);

    SDL_Texture* device = nullptr;
    std::uint64_t key = 0;
    const Surface& surface = surfaces_.back();
    bool premultipliedTint = texture.premultiplied();
    if (surface.stencil) {
        tint = Rgba8(255, 255, 255, 255);
        blend = BlendMode::Normal;
        premultipliedTint = false;
        if (surface.threshold < 1) {
            const int threshold = std::clamp(static_cast<int>(surface.threshold * 255), 0, 255);
            device = renderer_ ? texture.thresholdTexture(renderer_, threshold) : nullptr;
            key = textureKey(&texture, threshold);
        }
        // With no threshold the whole quad counts, as a stencil without alpha test would.
    } else {
        device = renderer_ ? texture.deviceTexture(renderer_) : nullptr;
        key = textureKey(&texture);
        if (texture.premultiplied() && blend == BlendMode::Normal) blend = BlendMode::Premultiplied;
        if (renderer_ && !device) return;
    }
    const Vertex vertices[4] = {
        {{quad.minX(), quad.minY()}, tint, {u0, vBottom}},
        {{quad.maxX(), quad.minY()}, tint, {u1, vBottom}},
        {{quad.maxX(), quad.maxY()}, tint, {u1, vTop}},
        {{quad.minX(), quad.maxY()}, tint, {u0, vTop}},
    };
    // Where the picture is opaque, one texel in from its edge (smooth scaling reads the
    // neighbours), it hides what lies below; a stencil draws no colours.
    Rect opaqueUv;
    const Rect* opaque = nullptr;
    if (renderer_ && !surface.stencil) {
        const Texture::PixelBox& box = texture.opaqueBox();
        if (box.w > 2 && box.h > 2) {
            opaqueUv = Rect((box.x + 1) / width, (box.y + 1) / height, (box.w - 2) / width,
                            (box.h - 2) / height);
            opaque = &opaqueUv;
        }
    }
    submit(key, device, vertices, 4, kQuadIndices, 6, transform, blend, premultipliedTint, opaque);
}

void DrawContext::fillRect(const Rect& quad, const Transform2D& transform, Rgba8 color,
                           BlendMode blend) {
    const Rgba8 corners[4] = {color, color, color, color};
    const Surface& surface = surfaces_.back();
    if (!surface.stencil) {
        const Vertex vertices[4] = {
            {{quad.minX(), quad.minY()}, color, {}},
            {{quad.maxX(), quad.minY()}, color, {}},
            {{quad.maxX(), quad.maxY()}, color, {}},
            {{quad.minX(), quad.maxY()}, color, {}},
        };
        const Rect whole(0, 0, 1, 1);
        submit(0, nullptr, vertices, 4, kQuadIndices, 6, transform, blend, false, &whole);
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
    submit(0, nullptr, vertices, 4, kQuadIndices, 6, transform, BlendMode::Normal, false);
}

void DrawContext::drawTriangles(Texture* texture, const std::vector<Vertex>& vertices,
                                const std::vector<int>& indices, const Transform2D& transform,
                                BlendMode blend) {
    const Surface& surface = surfaces_.back();
    SDL_Texture* device = nullptr;
    if (surface.stencil) {
        std::vector<Vertex> mask = vertices;
        for (Vertex& vertex : mask) vertex.color = Rgba8(255, 255, 255, 255);
        std::uint64_t key = 0;
        if (texture && surface.threshold < 1 && renderer_) {
            const int threshold = std::clamp(static_cast<int>(surface.threshold * 255), 0, 255);
            device = texture->thresholdTexture(renderer_, threshold);
            key = textureKey(texture, threshold);
        }
        submit(key, device, mask.data(), mask.size(), indices.data(), indices.size(), transform,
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
    submit(textureKey(texture), device, vertices.data(), vertices.size(), indices.data(),
           indices.size(), transform, blend, premultipliedTint);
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

void DrawContext::bindSurface(const Surface& surface) {
    if (!renderer_) return;
    Op op;
    op.kind = Op::Kind::Target;
    op.texture = surface.target;
    op.screenSpace = surface.screenSpace;
    // The clipping layers come from a pool, so a surface is told by its shape, not its address.
    std::uint64_t hash = kDigestStart;
    mixValue(hash, surface.width);
    mixValue(hash, surface.height);
    mixValue(hash, surface.stencil);
    record(op, hash, nullptr);
    applyScissor();
}

void DrawContext::bindClearedLayer(const Surface& layer) {
    bindSurface(layer);
    Op clear;
    clear.kind = Op::Kind::Clear;
    clear.color = Rgba8(0, 0, 0, 0);
    record(clear, kDigestStart, nullptr);
}

void DrawContext::applyScissor() {
    if (!renderer_) return;
    const Surface& surface = surfaces_.back();
    Op op;
    op.kind = Op::Kind::Clip;
    std::uint64_t hash = kDigestStart;
    if (!surface.scissors.empty()) {
        op.hasRect = true;
        op.rect = surface.scissors.back();
        mixValue(hash, op.rect);
    }
    record(op, hash, nullptr);
}

void DrawContext::beginStencil(float alphaThreshold) {
    if (inFrame_ && surfaces_.size() == 1) {
        Item group;
        group.firstOp = static_cast<std::uint32_t>(ops_.size());
        group.hash = kDigestStart;
        items_.push_back(group);
        groupOpen_ = true;
    }
    Clip clip;
    Surface mask = surfaces_.back();
    mask.stencil = true;
    mask.threshold = alphaThreshold;
    mask.scissors.clear();
    if (renderer_) {
        clip.mask = layer(mask.width, mask.height);
        mask.target = clip.mask ? clip.mask->deviceTexture(renderer_) : nullptr;
    }
    clips_.push_back(clip);
    surfaces_.push_back(mask);
    if (renderer_ && mask.target) bindClearedLayer(mask);
}

void DrawContext::beginClippedContent() {
    if (clips_.empty() || !clips_.back().drawingStencil) return;
    Clip& clip = clips_.back();
    clip.drawingStencil = false;
    Surface content = surfaces_.back();
    surfaces_.pop_back();
    content.stencil = surfaces_.back().stencil;
    content.threshold = surfaces_.back().threshold;
    content.scissors.clear();
    if (renderer_) {
        clip.content = layer(content.width, content.height);
        content.target = clip.content ? clip.content->deviceTexture(renderer_) : nullptr;
    }
    surfaces_.push_back(content);
    if (renderer_ && content.target) bindClearedLayer(content);
}

void DrawContext::endClip(bool inverted) {
    if (clips_.empty()) return;
    if (clips_.back().drawingStencil) beginClippedContent();
    Clip clip = clips_.back();
    clips_.pop_back();
    const Surface layerSurface = surfaces_.back();
    surfaces_.pop_back();
    ++drawCalls_;
    if (renderer_ && clip.mask && clip.content) {
        SDL_Texture* mask = clip.mask->deviceTexture(renderer_);
        SDL_Texture* content = clip.content->deviceTexture(renderer_);
        Op target;
        target.kind = Op::Kind::Target;
        target.texture = content;
        target.screenSpace = layerSurface.screenSpace;
        record(target, kDigestStart, nullptr);
        Op noClip;
        noClip.kind = Op::Kind::Clip;
        record(noClip, kDigestStart, nullptr);
        Op applyMask;
        applyMask.kind = Op::Kind::Copy;
        applyMask.texture = mask;
        applyMask.blend = maskBlend(inverted);
        std::uint64_t hash = kDigestStart;
        mixValue(hash, inverted);
        record(applyMask, hash, nullptr);
        bindSurface(surfaces_.back());
        Op show;
        show.kind = Op::Kind::Copy;
        show.texture = content;
        show.blend = premultipliedBlend();
        record(show, kDigestStart, nullptr);
    } else {
        bindSurface(surfaces_.back());
    }
    releaseLayer(clip.mask);
    releaseLayer(clip.content);
    closeGroup();
}

int DrawContext::clipDepth() const {
    return static_cast<int>(clips_.size());
}

bool DrawContext::isDrawingStencil() const {
    return surfaces_.back().stencil;
}

void DrawContext::pushScissor(const Rect& worldRect) {
    Surface& surface = surfaces_.back();
    PixelRect rect = deviceRect(surface.worldToDevice, worldRect);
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
    if (!inFrame_) ++targetDrawings;
    Surface surface;
    surface.stencil = surfaces_.back().stencil;
    surface.threshold = surfaces_.back().threshold;
    surface.screenSpace = false;
    if (!renderer_) {
        surfaces_.push_back(surface);
        ++headlessTargets_;
        return true;
    }
    SDL_Texture* device = target.isRenderTarget() ? target.deviceTexture(renderer_) : nullptr;
    if (!device || worldSize.isEmpty()) {
        surface.target = nullptr;
        return false;
    }
    if (inFrame_ && surfaces_.size() == 1) {
        // Drawn into a picture during the frame: the draws that show it look the same whatever
        // it now holds, so this frame is drawn whole.
        Item group;
        group.firstOp = static_cast<std::uint32_t>(ops_.size());
        group.hash = kDigestStart;
        group.always = true;
        mixValue(group.hash, target.serial());
        items_.push_back(group);
        groupOpen_ = true;
    }
    surface.target = device;
    surface.width = target.width();
    surface.height = target.height();
    const float scaleX = target.width() / worldSize.width;
    const float scaleY = target.height() / worldSize.height;
    surface.worldToDevice = {scaleX, 0, 0, -scaleY, 0, worldSize.height * scaleY};
    surfaces_.push_back(surface);
    bindSurface(surface);
    if (clearColor) {
        Op clear;
        clear.kind = Op::Kind::Clear;
        clear.color = *clearColor;
        std::uint64_t hash = kDigestStart;
        mixValue(hash, target.serial());
        mixValue(hash, *clearColor);
        record(clear, hash, nullptr);
    }
    return true;
}

void DrawContext::endTarget() {
    if (surfaces_.size() <= 1) return;
    surfaces_.pop_back();
    if (headlessTargets_ > 0) --headlessTargets_;
    bindSurface(surfaces_.back());
    closeGroup();
}

}  // namespace engine
