// Delivers custom events and touches to their listeners.
#pragma once

#include <any>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/EventListener.h"
#include "engine/core/Geometry.h"
#include "engine/core/Touch.h"

namespace engine {

class Node;

// Owned by the Director (`Director::shared().eventDispatcher()`). Main thread only.
//
// Touch order for a touch that begins:
//   1. fixed-priority listeners with priority < 0, lowest value first;
//   2. scene-graph listeners, the node drawn last (top-most on screen) first; only nodes of the
//      running scene that are running, not paused, and visible together with all their ancestors;
//   3. fixed-priority listeners with priority >= 0, lowest value first.
// Equal priorities keep the order in which the listeners were added. A claimed touch that a
// swallowing listener holds reaches no later listener. Moves, ends and cancellations go, in the
// same order, to the listeners that claimed the touch and are still registered.
//
// Listeners may be added or removed (even the one being called) while an event is delivered:
// a removed listener is not called again, an added one first hears the next event.
class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // Custom events. With an owner node, the listener is removed when the node is cleaned up
    // (removed from the tree or destroyed).
    ListenerId addCustomListener(const std::string& eventName, CustomListenerCallback callback,
                                 Node* owner = nullptr);
    void dispatchCustomEvent(const std::string& eventName, std::any userData = {});
    void removeCustomListeners(const std::string& eventName);

    // Touch listeners ordered by the node's place in the drawn scene. The listener is retained and
    // removed when the node is cleaned up. Returns 0 when the listener is already registered.
    ListenerId addTouchListener(TouchListener* listener, Node* node);
    // Touch listeners with a fixed priority (see the order above). With an owner node, the listener
    // follows the node's state like a scene-graph one (running, not paused, visible) and is
    // removed with it.
    ListenerId addTouchListener(TouchListener* listener, int fixedPriority, Node* owner = nullptr);
    void removeTouchListener(TouchListener* listener);

    // Removes any kind of listener by its handle; false when the handle is unknown.
    bool removeListener(ListenerId id);
    bool hasListener(ListenerId id) const;
    // Removes every listener whose node or owner is this node (called by Node::cleanup).
    void removeListenersOf(const Node* node);
    void removeAllListeners();
    std::size_t listenerCount() const;

    // Entry point of the window back end: a touch at a window point (pixels, y down), mapped to
    // design coordinates through the Director's show-all mapping.
    void handleWindowTouch(TouchPhase phase, int touchId, Vec2 windowPoint);
    // The same in design coordinates (tests and tools).
    void handleTouch(TouchPhase phase, int touchId, Vec2 designPoint);
    // Cancels every touch in progress (window focus lost).
    void cancelAllTouches();
    // While disabled (during a scene transition), touches that begin are ignored.
    void setTouchEnabled(bool enabled) { touchEnabled_ = enabled; }
    bool isTouchEnabled() const { return touchEnabled_; }
    // The touches in progress.
    std::size_t activeTouchCount() const;

    // Lets Node skip the dispatcher on cleanup when it never registered anything.
    void noteNodeHasListeners(const Node* node);

private:
    struct Entry;
    struct ActiveTouch;

    // A new entry with its id and arrival, known by id and noted on its node.
    std::shared_ptr<Entry> registerEntry(Node* node);
    ListenerId addTouchEntry(TouchListener* listener, Node* node, bool sceneGraph, int priority);
    void dispatchTouchBegan(ActiveTouch& active);
    void dispatchTouchFollowUp(ActiveTouch& active, TouchPhase phase);
    std::vector<std::shared_ptr<Entry>> touchOrder();
    void removeEntry(const std::shared_ptr<Entry>& entry);
    void collectGarbage();

    ListenerId nextId_ = 1;
    std::uint64_t nextArrival_ = 0;
    int dispatchDepth_ = 0;
    bool touchEnabled_ = true;
    std::unordered_map<ListenerId, std::shared_ptr<Entry>> byId_;
    std::unordered_map<std::string, std::vector<std::shared_ptr<Entry>>> custom_;
    std::vector<std::shared_ptr<Entry>> touch_;
    std::unordered_map<int, std::shared_ptr<ActiveTouch>> activeTouches_;
    std::unordered_map<const Node*, int> nodesWithListeners_;
};

}  // namespace engine
