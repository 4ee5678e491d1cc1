/*
 * Registers listeners and delivers custom events and touches to them. Every registration is an
 * Entry shared between byId_ and either custom_ or touch_. Removal marks the entry and drops its
 * id at once, while the delivery lists are purged by collectGarbage() only when no dispatch is
 * running. A touch that begins is offered to listeners in touchOrder(); those that claim it are
 * stored under the finger's id and receive the rest of that touch.
 */
#include "engine/core/EventDispatcher.h"

#include <algorithm>
#include <unordered_set>

#include "engine/core/Director.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"

namespace engine {

TouchListener* TouchListener::create() {
    return createRef<TouchListener>();
}

// One registration, of either kind. Dispatch loops hold shared pointers to it, so an entry removed
// in mid-delivery stays readable and its removed flag tells the loop to skip it.
struct EventDispatcher::Entry {
    ListenerId id = 0;
    std::uint64_t arrival = 0;
    bool removed = false;
    // Custom listeners.
    std::string eventName;
    CustomListenerCallback callback;
    // Touch listeners.
    RefPtr<TouchListener> touch;
    bool sceneGraph = false;
    int priority = 0;
    // The node a scene-graph listener belongs to, or the owner of any other; may be null.
    Node* node = nullptr;
};

// A finger that is down, with the entries that claimed it in delivery order.
struct EventDispatcher::ActiveTouch {
    Touch touch;
    std::vector<std::shared_ptr<Entry>> claimants;
};

EventDispatcher::EventDispatcher() = default;
EventDispatcher::~EventDispatcher() = default;

void EventDispatcher::noteNodeHasListeners(const Node* node) {
    if (!node) return;
    // Counts the registrations per node so that touchOrder() ranks only listening nodes and
    // removeListenersOf() can return early. The flag set on the node is not cleared here when the
    // count drops to zero.
    ++nodesWithListeners_[node];
    const_cast<Node*>(node)->hasListeners_ = true;
}

// Does the part common to both kinds of listener; the caller must still put the entry into custom_
// or touch_. Ids start at 1, which leaves 0 free to report failure.
std::shared_ptr<EventDispatcher::Entry> EventDispatcher::registerEntry(Node* node) {
    auto entry = std::make_shared<Entry>();
    entry->id = nextId_++;
    entry->arrival = nextArrival_++;
    entry->node = node;
    noteNodeHasListeners(node);
    byId_[entry->id] = entry;
    return entry;
}

ListenerId EventDispatcher::addCustomListener(const std::string& eventName,
                                              CustomListenerCallback callback, Node* owner) {
    auto entry = registerEntry(owner);
    entry->eventName = eventName;
    entry->callback = std::move(callback);
    custom_[eventName].push_back(entry);
    return entry->id;
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, std::any userData) {
    auto found = custom_.find(eventName);
    if (found == custom_.end() || found->second.empty()) return;
    // A snapshot: listeners added by a callback first hear the next event.
    const std::vector<std::shared_ptr<Entry>> snapshot = found->second;
    const CustomEvent event(eventName, std::move(userData));
    // While the depth is above zero, nothing is erased from the listener lists. A callback may
    // dispatch another event: the depth then goes to 2 and back to 1, and the purge waits for the
    // outer dispatch.
    ++dispatchDepth_;
    for (const auto& entry : snapshot) {
        // The flag is read just before each call, so a listener removed by an earlier callback of
        // this event is skipped.
        if (!entry->removed && entry->callback) entry->callback(event);
    }
    --dispatchDepth_;
    collectGarbage();
}

void EventDispatcher::removeCustomListeners(const std::string& eventName) {
    auto found = custom_.find(eventName);
    if (found == custom_.end()) return;
    const auto entries = found->second;
    for (const auto& entry : entries) removeEntry(entry);
    collectGarbage();
}

ListenerId EventDispatcher::addTouchListener(TouchListener* listener, Node* node) {
    if (!node) return 0;
    return addTouchEntry(listener, node, true, 0);
}

ListenerId EventDispatcher::addTouchListener(TouchListener* listener, int fixedPriority,
                                             Node* owner) {
    return addTouchEntry(listener, owner, false, fixedPriority);
}

ListenerId EventDispatcher::addTouchEntry(TouchListener* listener, Node* node, bool sceneGraph,
                                          int priority) {
    if (!listener) return 0;
    for (const auto& entry : touch_) {
        // A listener object can be registered once at a time. Entries already marked removed do
        // not count, so a listener can be removed and added again within one callback.
        if (!entry->removed && entry->touch.get() == listener) return 0;
    }
    auto entry = registerEntry(node);
    entry->touch = listener;
    entry->sceneGraph = sceneGraph;
    entry->priority = priority;
    touch_.push_back(entry);
    return entry->id;
}

void EventDispatcher::removeTouchListener(TouchListener* listener) {
    const auto entries = touch_;
    for (const auto& entry : entries) {
        if (entry->touch.get() == listener) removeEntry(entry);
    }
    collectGarbage();
}

bool EventDispatcher::removeListener(ListenerId id) {
    auto found = byId_.find(id);
    if (found == byId_.end()) return false;
    // Takes a copy of the shared pointer, because removeEntry() erases the map element that found
    // refers to.
    const auto entry = found->second;
    removeEntry(entry);
    collectGarbage();
    return true;
}

bool EventDispatcher::hasListener(ListenerId id) const {
    return byId_.count(id) > 0;
}

// Marks the entry and updates byId_ and the node's count, but leaves custom_ and touch_ alone, so
// callers follow it with collectGarbage(). A second call for the same entry does nothing, which
// keeps the node's count right.
void EventDispatcher::removeEntry(const std::shared_ptr<Entry>& entry) {
    if (entry->removed) return;
    entry->removed = true;
    byId_.erase(entry->id);
    if (entry->node) {
        auto found = nodesWithListeners_.find(entry->node);
        if (found != nodesWithListeners_.end() && --found->second <= 0) {
            nodesWithListeners_.erase(found);
        }
    }
}

void EventDispatcher::removeListenersOf(const Node* node) {
    if (!node || nodesWithListeners_.count(node) == 0) return;
    // The entries are gathered first because removeEntry() erases from byId_, which must not
    // happen while that map is being iterated.
    std::vector<std::shared_ptr<Entry>> doomed;
    for (const auto& [id, entry] : byId_) {
        if (entry->node == node) doomed.push_back(entry);
    }
    for (const auto& entry : doomed) removeEntry(entry);
    nodesWithListeners_.erase(node);
    collectGarbage();
}

void EventDispatcher::removeAllListeners() {
    // The entries are marked before the maps are cleared, since a dispatch in progress may still
    // hold them and checks only the flag. Touches in progress are dropped without a cancellation
    // callback.
    for (const auto& [id, entry] : byId_) entry->removed = true;
    byId_.clear();
    nodesWithListeners_.clear();
    activeTouches_.clear();
    collectGarbage();
}

std::size_t EventDispatcher::listenerCount() const {
    return byId_.size();
}

void EventDispatcher::collectGarbage() {
    // A dispatch in progress defers the purge; the outermost one calls this again once its depth
    // is back to zero.
    if (dispatchDepth_ > 0) return;
    for (auto it = custom_.begin(); it != custom_.end();) {
        std::erase_if(it->second, [](const auto& entry) { return entry->removed; });
        // Event names left without listeners are erased as well, so custom_ does not keep empty
        // lists.
        it = it->second.empty() ? custom_.erase(it) : std::next(it);
    }
    std::erase_if(touch_, [](const auto& entry) { return entry->removed; });
}

// --- Touches ----------------------------------------------------------------------------------

void EventDispatcher::handleWindowTouch(TouchPhase phase, int touchId, Vec2 windowPoint) {
    handleTouch(phase, touchId, Director::shared().windowToDesign(windowPoint));
}

void EventDispatcher::handleTouch(TouchPhase phase, int touchId, Vec2 designPoint) {
    if (phase == TouchPhase::Began) {
        // A begin without an end for the same finger (a lost event): close the old one first.
        if (activeTouches_.count(touchId)) handleTouch(TouchPhase::Cancelled, touchId, designPoint);
        // Only the start of a touch is blocked here. Touches claimed earlier still get their moves
        // and their end.
        if (!touchEnabled_ || Director::shared().isInTransition()) return;
        auto active = std::make_shared<ActiveTouch>();
        active->touch = Touch(touchId, designPoint);
        dispatchTouchBegan(*active);
        // An unclaimed touch is not stored, so its later moves and its end find nothing and are
        // ignored.
        if (!active->claimants.empty()) activeTouches_[touchId] = active;
        return;
    }
    auto found = activeTouches_.find(touchId);
    if (found == activeTouches_.end()) return;
    // Held here: a callback may cancel every touch or start new ones.
    std::shared_ptr<ActiveTouch> active = found->second;
    // An ended or cancelled touch leaves the map before the callbacks run, so they no longer see
    // it in activeTouchCount() and may begin a new touch with the same id.
    if (phase != TouchPhase::Moved) activeTouches_.erase(found);
    active->touch.moveTo(designPoint);
    dispatchTouchFollowUp(*active, phase);
}

void EventDispatcher::cancelAllTouches() {
    // The map is emptied before delivery, so callbacks can begin or cancel touches without
    // disturbing this loop.
    auto touches = std::move(activeTouches_);
    activeTouches_.clear();
    for (auto& [id, active] : touches) dispatchTouchFollowUp(*active, TouchPhase::Cancelled);
}

std::size_t EventDispatcher::activeTouchCount() const {
    return activeTouches_.size();
}

// Builds the delivery order for one beginning touch from three groups: negative priorities,
// scene-graph listeners, then the other fixed priorities. It is computed afresh for each touch, so
// changes to visibility, pausing or z-order need no notification.
std::vector<std::shared_ptr<EventDispatcher::Entry>> EventDispatcher::touchOrder() {
    std::vector<std::shared_ptr<Entry>> before;
    std::vector<std::shared_ptr<Entry>> sceneGraph;
    std::vector<std::shared_ptr<Entry>> after;

    auto nodeIsLive = [](const Node* node) {
        return node->isRunning() && !node->isPaused() && node->isVisibleInTree();
    };
    bool anySceneGraph = false;
    for (const auto& entry : touch_) {
        if (entry->removed || !entry->touch->isEnabled()) continue;
        if (entry->sceneGraph) {
            anySceneGraph = true;
            continue;
        }
        // A fixed-priority listener without an owner has no node state to check and stays
        // eligible.
        if (entry->node && !nodeIsLive(entry->node)) continue;
        (entry->priority < 0 ? before : after).push_back(entry);
    }
    auto byPriority = [](const auto& left, const auto& right) {
        if (left->priority != right->priority) return left->priority < right->priority;
        // std::sort does not keep equal elements in order, so the arrival number settles ties.
        return left->arrival < right->arrival;
    };
    std::sort(before.begin(), before.end(), byPriority);
    std::sort(after.begin(), after.end(), byPriority);

    Scene* scene = Director::shared().runningScene();
    // The scene is walked only when an enabled scene-graph listener exists.
    if (anySceneGraph && scene) {
        // Rank the listening nodes in drawing order; hidden subtrees are not drawn, so their
        // nodes get no rank and their listeners are skipped.
        std::unordered_map<const Node*, std::size_t> drawRank;
        std::size_t counter = 0;
        // Visits children with negative z, then the node itself, then the remaining children. This
        // relies on the negative ones coming first in the list. A parent with children A (z -1)
        // and B (z 0) gives ranks A 0, parent 1, B 2, so touches are offered to B, the parent,
        // then A.
        auto walk = [&](auto&& self, const Node* node) -> void {
            if (!node->isVisible()) return;
            const auto& children = node->children();
            std::size_t index = 0;
            for (; index < children.size() && children[index]->zOrder() < 0; ++index) {
                self(self, children[index]);
            }
            if (nodesWithListeners_.count(node)) drawRank[node] = counter;
            ++counter;
            for (; index < children.size(); ++index) self(self, children[index]);
        };
        walk(walk, scene);
        for (const auto& entry : touch_) {
            if (entry->removed || !entry->sceneGraph || !entry->touch->isEnabled()) continue;
            // A node without a rank is hidden or outside the running scene.
            if (!drawRank.count(entry->node)) continue;
            if (!entry->node->isRunning() || entry->node->isPaused()) continue;
            sceneGraph.push_back(entry);
        }
        // Top-most (drawn last) first; listeners of one node in the order they were added.
        std::sort(sceneGraph.begin(), sceneGraph.end(), [&](const auto& left, const auto& right) {
            const std::size_t leftRank = drawRank[left->node];
            const std::size_t rightRank = drawRank[right->node];
            if (leftRank != rightRank) return leftRank > rightRank;
            return left->arrival < right->arrival;
        });
    }

    before.insert(before.end(), sceneGraph.begin(), sceneGraph.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

void EventDispatcher::dispatchTouchBegan(ActiveTouch& active) {
    const auto order = touchOrder();
    ++dispatchDepth_;
    for (const auto& entry : order) {
        // The order was fixed before the first callback, so removal and disabling are checked
        // again here.
        if (entry->removed || !entry->touch->isEnabled() || !entry->touch->onBegan) continue;
        // Keep the listener object alive even if its callback removes it.
        RefPtr<TouchListener> listener = entry->touch;
        const bool claimed = listener->onBegan(active.touch);
        if (!claimed) continue;
        // A listener that removes itself in onBegan and returns true is not stored as a claimant,
        // yet it still stops the touch if it swallows.
        if (!entry->removed) active.claimants.push_back(entry);
        if (listener->swallowsTouches()) break;
    }
    --dispatchDepth_;
    collectGarbage();
}

void EventDispatcher::dispatchTouchFollowUp(ActiveTouch& active, TouchPhase phase) {
    const auto claimants = active.claimants;
    ++dispatchDepth_;
    for (const auto& entry : claimants) {
        // Only removal is checked, so a listener disabled after claiming a touch still hears how
        // it ends.
        if (entry->removed) continue;
        RefPtr<TouchListener> listener = entry->touch;
        switch (phase) {
            case TouchPhase::Moved:
                if (listener->onMoved) listener->onMoved(active.touch);
                break;
            case TouchPhase::Ended:
                if (listener->onEnded) listener->onEnded(active.touch);
                break;
            case TouchPhase::Cancelled:
                if (listener->onCancelled) listener->onCancelled(active.touch);
                break;
            // handleTouch() deals with Began itself and does not pass it on to this method.
            case TouchPhase::Began:
                break;
        }
    }
    --dispatchDepth_;
    collectGarbage();
}

}  // namespace engine
