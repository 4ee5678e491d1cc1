#include "engine/render/FrameLoop.h"

#include <SDL2/SDL.h>

#include "engine/core/Director.h"
#include "engine/core/Scene.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace engine {

namespace {

void sleepFor(double seconds) {
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(seconds);
    wait.tv_nsec = static_cast<long>((seconds - static_cast<double>(wait.tv_sec)) * 1e9);
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

}  // namespace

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
    recordFrameTime(begin);
    return open;
}

void FrameLoop::recordFrameTime(std::uint64_t begin) {
    frameTimes_.push_back(static_cast<double>(SDL_GetPerformanceCounter() - begin) /
                          static_cast<double>(SDL_GetPerformanceFrequency()));
    if (frameTimes_.size() > 100000) {
        frameTimes_.erase(frameTimes_.begin(), frameTimes_.begin() + 50000);
    }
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

bool FrameLoop::stepFrame(float dt) {
    syncFrameSize();
    const bool open = window_.pollEvents();
    Director& director = Director::shared();
    if (!director.isAnimationStopped()) director.step(dt);
    return open && !director.isEndRequested();
}

std::uint64_t FrameLoop::run(const std::function<void()>& perFrame) {
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    const double period = 1.0 / framesPerSecond_;
    const float dt = static_cast<float>(period);
    double next = SDL_GetPerformanceCounter() / frequency;
    std::uint64_t frames = 0;
    // A screen that has not changed for half a second (a dialog waiting for the player) is
    // drawn only a few times a second, to see when it changes again, and never shown again
    // unchanged: the game keeps its pace but leaves the processor alone. Input brings the full
    // rate back at once.
    const std::uint64_t idleAfter = static_cast<std::uint64_t>(framesPerSecond_) / 2;
    const std::uint64_t idleDrawEvery = std::max(1, framesPerSecond_ / 4);
    // A scene that asks for a resting pace gets it after a second without input.
    const std::uint64_t restAfter = static_cast<std::uint64_t>(framesPerSecond_);
    std::uint64_t lastDigest = 0, unchanged = 0, sinceInput = 0;
    for (;;) {
        SDL_PumpEvents();
        // The player's input brings the full rate back; a window event (uncovered, resized)
        // only has the picture drawn and shown once more.
        bool showAgain = false;
        if (SDL_HasEvents(SDL_KEYDOWN, SDL_MULTIGESTURE)) {
            unchanged = 0;
            sinceInput = 0;
        }
        if (SDL_HasEvent(SDL_WINDOWEVENT)) showAgain = true;
        if (perFrame) perFrame();
        ++frames;
        ++sinceInput;
        const bool idle = unchanged >= idleAfter;
        std::uint64_t restingDrawEvery = 1;
        if (const Scene* scene = Director::shared().runningScene();
            scene && scene->restingFramesPerSecond() > 0 && sinceInput > restAfter) {
            restingDrawEvery = static_cast<std::uint64_t>(
                std::max(1, framesPerSecond_ / scene->restingFramesPerSecond()));
        }
        bool open = true;
        if (!showAgain &&
            ((idle && frames % idleDrawEvery != 0) || frames % restingDrawEvery != 0)) {
            open = stepFrame(dt);
        } else {
            const Uint64 begin = SDL_GetPerformanceCounter();
            open = advanceFrame(dt);
            const std::uint64_t digest = window_.context().frameDigest();
            unchanged = digest == lastDigest ? unchanged + 1 : 0;
            lastDigest = digest;
            if (unchanged == 0 || !idle || showAgain) {
                if (!Director::shared().isAnimationStopped()) {
                    window_.present();
                    recordFrameTime(begin);
                }
            }
        }
        if (!open) break;
        next += period;
        double now = SDL_GetPerformanceCounter() / frequency;
        // After a long stall (a debugger, a slow load) start afresh instead of racing to catch up.
        if (now - next > 0.25) next = now;
        // The kernel wakes a sleeper within tens of microseconds, so the wait is slept whole:
        // spinning on the clock for the last millisecond cost a tenth of a core at 60 frames.
        while (now < next) {
            sleepFor(next - now);
            now = SDL_GetPerformanceCounter() / frequency;
        }
    }
    return frames;
}

}  // namespace engine
