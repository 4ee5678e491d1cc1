#include "engine/render/FrameLoop.h"

#include <SDL2/SDL.h>

#include "engine/core/Director.h"
#include "engine/core/Scene.h"

namespace engine {

FrameLoop::FrameLoop(Window& window, int framesPerSecond)
    : window_(window), framesPerSecond_(framesPerSecond > 0 ? framesPerSecond : 60) {
    Director::shared().setDesignResolution(window.designSize());
    syncFrameSize();
    window_.setTouchSink([](TouchPhase phase, int id, Vec2 pixel) {
        Director::shared().eventDispatcher().handleWindowTouch(phase, id, pixel);
    });
}

FrameLoop::~FrameLoop() {
    window_.setTouchSink({});
}

void FrameLoop::syncFrameSize() {
    int width = 0, height = 0;
    window_.outputSize(&width, &height);
    const Size frame(static_cast<float>(width), static_cast<float>(height));
    if (!(Director::shared().frameSize() == frame)) Director::shared().setFrameSize(frame);
}

bool FrameLoop::runFrame(float dt) {
    const Uint64 begin = SDL_GetPerformanceCounter();
    const bool open = advanceFrame(dt);
    if (Director::shared().isAnimationStopped()) return open;
    window_.present();
    frameTimes_.push_back(static_cast<double>(SDL_GetPerformanceCounter() - begin) /
                          static_cast<double>(SDL_GetPerformanceFrequency()));
    if (frameTimes_.size() > 100000) {
        frameTimes_.erase(frameTimes_.begin(), frameTimes_.begin() + 50000);
    }
    return open;
}

bool FrameLoop::advanceFrame(float dt) {
    syncFrameSize();
    const bool open = window_.pollEvents();
    Director& director = Director::shared();
    // In the background nothing moves and the last picture stays; events still arrive, so the
    // app hears when it comes back.
    if (director.isAnimationStopped()) return open && !director.isEndRequested();
    director.step(dt);

    DrawContext& context = window_.context();
    context.beginFrame();
    director.drawFrame(context);
    const Rgba8 curtain = director.curtain();
    if (curtain.a > 0) {
        const Size design = window_.designSize();
        context.fillRect(Rect(-design.width, -design.height, design.width * 3, design.height * 3),
                         Transform2D::identity(), curtain);
    }
    context.endFrame();
    return open && !director.isEndRequested();
}

std::uint64_t FrameLoop::run(const std::function<void()>& perFrame) {
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    const double period = 1.0 / framesPerSecond_;
    const float dt = static_cast<float>(period);
    double next = SDL_GetPerformanceCounter() / frequency;
    std::uint64_t frames = 0;
    for (;;) {
        if (perFrame) perFrame();
        ++frames;
        if (!runFrame(dt)) break;
        next += period;
        double now = SDL_GetPerformanceCounter() / frequency;
        // After a long stall (a debugger, a slow load) start afresh instead of racing to catch up.
        if (now - next > 0.25) next = now;
        while (now < next) {
            const double wait = next - now;
            if (wait > 0.002) SDL_Delay(static_cast<Uint32>((wait - 0.001) * 1000));
            now = SDL_GetPerformanceCounter() / frequency;
        }
    }
    return frames;
}

}  // namespace engine
