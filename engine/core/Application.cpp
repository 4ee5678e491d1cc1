/*
 * Keeps the process-wide application pointer and the lifecycle calls around it. The constructor
 * registers the instance, and run() lets the subclass set the shared context attributes before
 * launching and returns the launch result. The background flag filters repeated window reports.
 */
#include "engine/core/Application.h"

namespace engine {

namespace {
Application* current = nullptr;
GLContextAttrs contextAttrs;
}  // namespace

Application::Application() {
    current = this;
}

Application::~Application() {
    // A later instance may have replaced this one in the pointer; its registration must survive
    // this destructor.
    if (current == this) current = nullptr;
}

Application* Application::getInstance() {
    return current;
}

bool Application::run() {
    initGLContextAttrs();
    return applicationDidFinishLaunching();
}

// The window may report hiding twice (minimised, then covered); the game hears each change once.
void Application::enterBackground() {
    if (background_) return;
    background_ = true;
    applicationDidEnterBackground();
}

void Application::enterForeground() {
    if (!background_) return;
    background_ = false;
    applicationWillEnterForeground();
}

void Application::setGLContextAttrs(const GLContextAttrs& attrs) {
    contextAttrs = attrs;
}

GLContextAttrs Application::getGLContextAttrs() {
    return contextAttrs;
}

bool Application::openURL(const std::string& url) {
    return urlOpener_ ? urlOpener_(url) : false;
}

}  // namespace engine
