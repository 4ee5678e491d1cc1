#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/core/Touch.h"
#include "engine/render/DrawContext.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace engine {

class Node;

struct WindowOptions {
    std::string title = "Bonbon";
    // The window's size in screen pixels; 0 picks a size that fits the screen (450 x 800 on a
    // typical laptop), keeping the design area's shape.
    int width = 0;
    int height = 0;
    Size designSize{640, 1136};
    bool resizable = true;
    bool hidden = false;  // tests draw into a window nobody sees
    bool vsync = false;   // pacing is ours (Xvfb has no vertical sync)
};

// The SDL window with its renderer. The design area is shown with the show-all policy: scaled to
// fit, centred, black bars on the other axis. Mouse input becomes touches in design coordinates.
class Window {
public:
    // Null (with the reason) when there is no display or no renderer.
    static std::unique_ptr<Window> open(const WindowOptions& options, std::string* error = nullptr);
    // Whether a window could be opened here (a display is reachable).
    static bool displayAvailable();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdlWindow() const { return window_; }
    SDL_Renderer* renderer() const { return renderer_; }
    DrawContext& context() { return *context_; }
    Size designSize() const { return designSize_; }

    // Size of the window (screen coordinates, what mouse events use) and of its drawable output.
    void size(int* width, int* height) const;
    void outputSize(int* width, int* height) const;
    void setSize(int width, int height);

    // Show-all mapping between output pixels (y down) and design coordinates (y up).
    Vec2 windowToDesign(Vec2 windowPoint) const;
    Vec2 designToWindow(Vec2 designPoint) const;

    // Draws the tree (identity parent transform) into the back buffer, letterboxed; call present()
    // to show it.
    void draw(Node* root, Rgba8 clearColor = Rgba8(0, 0, 0, 255));
    void present();

    // The back buffer's pixels (RGBA, rows top to bottom) — read after draw(), before present().
    bool readPixels(std::vector<std::uint8_t>* rgba, int* width, int* height) const;
    // One pixel of the back buffer in output pixels (y down).
    Rgba8 pixelAt(int x, int y) const;
    // Saves the back buffer as a PNG (for looking at what a test drew).
    bool savePng(const std::string& path) const;

    // What mouse input turns into: the phase, a touch id and the point in output pixels (y down,
    // the units of the drawable size, which the Director's frame size is given in).
    using TouchSink = std::function<void(TouchPhase, int, Vec2)>;
    void setTouchSink(TouchSink sink) { touchSink_ = std::move(sink); }
    // Hears the window being minimised (false) and restored (true).
    using VisibilitySink = std::function<void(bool shown)>;
    void setVisibilitySink(VisibilitySink sink) { visibilitySink_ = std::move(sink); }
    // Brings the window back from the taskbar and to the front, from any thread (a desktop
    // notification the player clicked): done by the next pollEvents.
    void requestRaise();
    // Handles pending events; returns false once the window was asked to close.
    bool pollEvents();
    // Handles one event (also used by tests to inject synthetic mouse events, whose coordinates
    // are window coordinates as SDL reports them).
    void handleEvent(const SDL_Event& event);
    bool closeRequested() const { return closeRequested_; }

private:
    Window() = default;
    void touch(TouchPhase phase, int windowX, int windowY);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<DrawContext> context_;
    Size designSize_;
    TouchSink touchSink_;
    VisibilitySink visibilitySink_;
    bool pressed_ = false;
    bool closeRequested_ = false;
};

}  // namespace engine
