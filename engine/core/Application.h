// The application object the engine drives: launch, background and foreground, plus what the
// platform tells the game about itself (its version, how to open a page, the main loop).
#pragma once

#include <functional>
#include <string>

namespace engine {

// The bits each colour and buffer channel of the drawing surface asks for.
struct GLContextAttrs {
    int redBits = 8;
    int greenBits = 8;
    int blueBits = 8;
    int alphaBits = 8;
    int depthBits = 24;
    int stencilBits = 8;
};

// One per process. The program creates its subclass, then calls run(), which asks for the context
// attributes and then calls applicationDidFinishLaunching(). The window back end reports the
// window being hidden and shown through enterBackground() / enterForeground().
class Application {
public:
    using UrlOpener = std::function<bool(const std::string& url)>;

    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The application being run, or null.
    static Application* getInstance();

    virtual void initGLContextAttrs() {}
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}

    // initGLContextAttrs, then applicationDidFinishLaunching; its result.
    bool run();
    void enterBackground();
    void enterForeground();
    bool isInBackground() const { return background_; }

    static void setGLContextAttrs(const GLContextAttrs& attrs);
    static GLContextAttrs getGLContextAttrs();

    // The version text of the installed program ("1.2.0").
    std::string getVersion() const { return version_; }
    void setVersion(std::string version) { version_ = std::move(version); }

    // Hands the address to the platform's browser; false when there is none or it refused.
    bool openURL(const std::string& url);
    void setUrlOpener(UrlOpener opener) { urlOpener_ = std::move(opener); }

private:
    std::string version_ = "1.0.0";
    UrlOpener urlOpener_;
    bool background_ = false;
};

}  // namespace engine
