// Listener records of the event dispatcher: custom events and one-by-one touch listeners.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Ref.h"
#include "engine/core/Touch.h"

namespace engine {

// Handle of a registered listener; 0 is never a valid handle.
using ListenerId = std::uint64_t;

// A named event with a value of any type (or none).
class CustomEvent {
public:
    CustomEvent(std::string name, std::any userData)
        : name_(std::move(name)), userData_(std::move(userData)) {}

    const std::string& name() const { return name_; }
    const std::any& userData() const { return userData_; }
    bool hasData() const { return userData_.has_value(); }
    // The value when it is of type T, else nullptr.
    template <class T>
    const T* data() const {
        return std::any_cast<T>(&userData_);
    }

private:
    std::string name_;
    std::any userData_;
};

using CustomListenerCallback = std::function<void(const CustomEvent&)>;

// Touch callbacks for one listener, delivered one touch at a time. `onBegan` decides: returning
// true claims the touch, and only a claiming listener hears its moves, end or cancellation. A
// listener that swallows stops a claimed touch from reaching the listeners after it.
class TouchListener : public Ref {
public:
    static TouchListener* create();
    bool init() { return true; }

    std::function<bool(const Touch&)> onBegan;  // unset: never claims
    std::function<void(const Touch&)> onMoved;
    std::function<void(const Touch&)> onEnded;
    std::function<void(const Touch&)> onCancelled;

    void setSwallowTouches(bool swallow) { swallowTouches_ = swallow; }
    bool swallowsTouches() const { return swallowTouches_; }
    // A disabled listener is skipped when touches begin.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

private:
    bool swallowTouches_ = false;
    bool enabled_ = true;
};

}  // namespace engine
