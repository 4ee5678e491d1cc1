#include "engine/render/Window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/core/Node.h"
#include "engine/render/TextInput.h"

namespace engine {

namespace {

bool initVideo(std::string* error) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Mesa's software rasteriser runs a thread per core and wakes every one of them for each
    // frame, however little it draws. Past eight they no longer speed up a window of this size,
    // and an idle dialog pays for each wake-up. A setting of the user's own stands.
    constexpr unsigned kMostRasterThreads = 8;
    if (std::thread::hardware_concurrency() > kMostRasterThreads)
        setenv("LP_NUM_THREADS", std::to_string(kMostRasterThreads).c_str(), 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = std::string("video: ") + SDL_GetError();
        return false;
    }
    // The GL driver stays loaded for the program's run instead of being loaded again for every
    // window and unloaded when the last one closes: unloading a driver with thread-local data
    // of its own leaves slots behind that the leak checker's thread scan trips over at exit.
    // Without GL the renderer falls back to another, so a failure here is no error.
    SDL_GL_LoadLibrary(nullptr);
    return true;
}

// A window as tall as fits comfortably on the screen, in the design area's shape.
void defaultSize(Size design, int* width, int* height) {
    // The height is 90 percent of the usable screen, between 200 and 800. A usable height of 700
    // gives 630, and a 640 by 960 design then gives a width of 420. If the bounds cannot be read,
    // 800 is used.
    int maxHeight = 800;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) {
        maxHeight = std::min(800, usable.h * 9 / 10);
    }
    *height = std::max(200, maxHeight);
    *width = static_cast<int>(*height * design.width / design.height + 0.5f);
}

// Whether a present leaves the frame just shown in the back buffer (a copy, as software GL under
// X does) rather than an older or undefined picture (a flip). Tried with two near-black frames
// before the game draws its first.
bool presentKeepsBackBuffer(SDL_Renderer* renderer) {
    const Uint8 marks[2][3] = {{1, 2, 3}, {4, 5, 6}};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    for (const auto& mark : marks) {
        SDL_SetRenderDrawColor(renderer, mark[0], mark[1], mark[2], 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        Uint8 pixel[4] = {0, 0, 0, 0};
        const SDL_Rect one{0, 0, 1, 1};
        if (SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_RGBA32, pixel, 4) != 0 ||
            pixel[0] != mark[0] || pixel[1] != mark[1] || pixel[2] != mark[2]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool Window::displayAvailable() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // The dummy driver would start without a screen, so it counts as no display. Otherwise a
    // non-empty X11 or Wayland variable is required before video is tried.
    if (driver && std::string(driver) == "dummy") return false;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) return false;
    // More than a query: a true result leaves the video subsystem running.
    return initVideo(nullptr);
}

std::unique_ptr<Window> Window::open(const WindowOptions& options, std::string* error) {
    if (!displayAvailable()) {
        if (error) *error = "no display";
        return nullptr;
    }
    if (!initVideo(error)) return nullptr;
    // Drawing and presenting a frame allocate and free frame-sized buffers each time. As fresh
    // mappings, or with the heap trimmed after every frame, their pages fault in and are zeroed
    // every frame, which cost more than the drawing; keep such buffers on the heap.
    static const bool heapForFrameBuffers = mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024) == 1 &&
                                            mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024) == 1;
    (void)heapForFrameBuffers;
    int width = options.width, height = options.height;
    if (width <= 0 || height <= 0) defaultSize(options.designSize, &width, &height);
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    std::unique_ptr<Window> window(new Window());
    window->designSize_ = options.designSize;
    window->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window->window_) {
        if (error) *error = std::string("window: ") + SDL_GetError();
        return nullptr;
    }
    Uint32 rendererFlags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
    if (options.vsync) rendererFlags |= SDL_RENDERER_PRESENTVSYNC;
    window->renderer_ = SDL_CreateRenderer(window->window_, -1, rendererFlags);
    if (!window->renderer_) {
        if (error) *error = std::string("renderer: ") + SDL_GetError();
        return nullptr;
    }
    window->context_ = std::make_unique<DrawContext>(window->renderer_, options.designSize);
    window->context_->setScreenKeepsFrame(presentKeepsBackBuffer(window->renderer_));
    DrawContext::setActive(window->context_.get());
    return window;
}

Window::~Window() {
    // The context was built on the renderer, so it goes first. Device copies follow while the
    // renderer still exists, since destroying it frees its textures and would leave the Texture
    // objects with stale pointers.
    context_.reset();
    if (renderer_) {
        Texture::releaseDeviceCopies(renderer_);
        SDL_DestroyRenderer(renderer_);
    }
    if (window_) SDL_DestroyWindow(window_);
}

void Window::size(int* width, int* height) const {
    SDL_GetWindowSize(window_, width, height);
}

void Window::outputSize(int* width, int* height) const {
    SDL_GetRendererOutputSize(renderer_, width, height);
}

void Window::setSize(int width, int height) {
    SDL_SetWindowSize(window_, width, height);
}

Vec2 Window::windowToDesign(Vec2 windowPoint) const {
    int width = 0, height = 0;
    outputSize(&width, &height);
    const auto placement = DrawContext::showAll(designSize_, width, height);
    // A scale of zero, as with an empty drawable, would divide by zero, so the origin is returned.
    if (placement.scale <= 0) return {};
    // Takes drawable pixels, not window units. With scale 2, offsets (100, 0) and a design height
    // of 200, pixel (150, 40) becomes (25, 180): y is flipped because it grows downwards on the
    // screen.
    return {(windowPoint.x - placement.offsetX) / placement.scale,
            designSize_.height - (windowPoint.y - placement.offsetY) / placement.scale};
}

Vec2 Window::designToWindow(Vec2 designPoint) const {
    int width = 0, height = 0;
    outputSize(&width, &height);
    const auto placement = DrawContext::showAll(designSize_, width, height);
    // The inverse of windowToDesign(): with the same placement, (25, 180) goes back to pixel (150,
    // 40).
    return {placement.offsetX + designPoint.x * placement.scale,
            placement.offsetY + (designSize_.height - designPoint.y) * placement.scale};
}

void Window::draw(Node* root, Rgba8 clearColor) {
    context_->beginFrame(clearColor);
    if (root) root->visit(*context_, Transform2D::identity());
    context_->endFrame();
}

void Window::present() {
    SDL_RenderPresent(renderer_);
}

bool Window::readPixels(std::vector<std::uint8_t>* rgba, int* width, int* height) const {
    int w = 0, h = 0;
    outputSize(&w, &h);
    // Sized before the read, 4 bytes per pixel without row padding. On failure the buffer has
    // already been replaced, while width and height stay untouched.
    rgba->assign(static_cast<std::size_t>(w) * h * 4, 0);
    // Unbinds any render target so that the window's back buffer is read. Read before present(),
    // because SDL does not keep the back buffer's contents after it.
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, rgba->data(), w * 4) !=
        0) {
        return false;
    }
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

Rgba8 Window::pixelAt(int x, int y) const {
    // Starts as transparent black, which is what comes back if the read writes nothing.
    std::uint8_t pixel[4] = {0, 0, 0, 0};
    SDL_Rect one{x, y, 1, 1};
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderReadPixels(renderer_, &one, SDL_PIXELFORMAT_RGBA32, pixel, 4);
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

bool Window::savePng(const std::string& path) const {
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    if (!readPixels(&pixels, &width, &height)) return false;
    // The surface borrows the vector's memory without copying it, so pixels must outlive it;
    // freeing the surface leaves the buffer to the vector.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return false;
    const bool saved = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return saved;
}

void Window::touch(TouchPhase phase, int windowX, int windowY) {
    if (!touchSink_) return;
    // Mouse events come in window coordinates; on a high-density screen the drawable has more
    // pixels than that.
    int width = 1, height = 1, outputWidth = 1, outputHeight = 1;
    size(&width, &height);
    outputSize(&outputWidth, &outputHeight);
    // In a window 400 units wide with an 800 pixel drawable, a mouse x of 150 becomes 300. The
    // lower bound of 1 avoids dividing by zero.
    const float x = windowX * static_cast<float>(outputWidth) / std::max(1, width);
    const float y = windowY * static_cast<float>(outputHeight) / std::max(1, height);
    touchSink_(phase, 0, {x, y});
}

namespace {

Uint32 raiseEventType() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}

}  // namespace

void Window::requestRaise() {
    SDL_Event event{};
    event.type = raiseEventType();
    event.user.windowID = SDL_GetWindowID(window_);
    SDL_PushEvent(&event);
}

void Window::handleEvent(const SDL_Event& event) {
    if (event.type == raiseEventType() && raiseEventType() != static_cast<Uint32>(-1)) {
        SDL_RestoreWindow(window_);
        SDL_RaiseWindow(window_);
        return;
    }
    switch (event.type) {
        case SDL_QUIT:
            closeRequested_ = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT && !pressed_) {
                pressed_ = true;
                touch(TouchPhase::Began, event.button.x, event.button.y);
            }
            break;
        case SDL_MOUSEMOTION:
            if (pressed_) touch(TouchPhase::Moved, event.motion.x, event.motion.y);
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT && pressed_) {
                pressed_ = false;
                touch(TouchPhase::Ended, event.button.x, event.button.y);
            }
            break;
        case SDL_TEXTINPUT:
            if (TextInputTarget* target = TextInputTarget::focused())
                target->insertText(event.text.text);
            break;
        case SDL_KEYDOWN:
            if (TextInputTarget* target = TextInputTarget::focused()) {
                if (event.key.keysym.sym == SDLK_BACKSPACE) target->deleteBackward();
                if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) {
                    TextInputTarget::setFocused(nullptr);
                }
            }
            break;
        case SDL_WINDOWEVENT:
            // A press that loses the window cannot end normally: the finger "left the screen".
            if (pressed_ && (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                             event.window.event == SDL_WINDOWEVENT_HIDDEN ||
                             event.window.event == SDL_WINDOWEVENT_MINIMIZED)) {
                pressed_ = false;
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                touch(TouchPhase::Cancelled, x, y);
            }
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_RESTORED ||
                event.window.event == SDL_WINDOWEVENT_SHOWN) {
                context_->forgetKeptFrame();
            }
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested_ = true;
            // Minimising is the desktop's way of sending the app to the background.
            if (visibilitySink_ && event.window.event == SDL_WINDOWEVENT_MINIMIZED)
                visibilitySink_(false);
            if (visibilitySink_ && event.window.event == SDL_WINDOWEVENT_RESTORED)
                visibilitySink_(true);
            break;
        default:
            break;
    }
}

bool Window::pollEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleEvent(event);
    // The queue is emptied first, so events waiting behind a close request are still delivered.
    return !closeRequested_;
}

}  // namespace engine
