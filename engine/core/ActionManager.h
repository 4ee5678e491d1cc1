// Runs the actions of every node; the scheduler ticks it first in each frame.
#pragma once

#include <cstddef>
#include <vector>

namespace engine {

class Action;
class Node;

// Main thread only. Actions are normally used through Node::runAction and friends.
// An action runs while its node is not paused (a node is paused while it is outside the running
// tree). Actions started during a tick take their first step on the next tick; an action stopped
// during a tick is not stepped again. The node is kept alive while its action steps, so an
// action may remove its own node.
class ActionManager {
public:
    ActionManager() = default;
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    // Retains the action and starts it on the node.
    void add(Action* action, Node* target);
    // Stops the action (it is released).
    void remove(Action* action);
    void removeAllFrom(Node* target);
    // Stops every action of the node with this tag.
    void removeByTag(Node* target, int tag);
    // The first running action of the node with this tag.
    Action* actionByTag(const Node* target, int tag) const;
    std::size_t countFor(const Node* target) const;
    std::size_t totalCount() const;
    void removeAll();

    // Advances every running action by dt (already scaled).
    void tick(float dt);

    // The seconds from now over which every running action only moves its node along (see
    // Action::quietSeconds); a large number when none runs. Any answer below `enough` is as
    // good as 0 to the caller, and the count stops at the first such action.
    double quietSeconds(double enough) const;
    // Takes so many quiet frames of every running action without touching the nodes.
    void skipQuietSteps(float dt, unsigned frames);

private:
    struct Entry {
        Action* action;  // null once removed
        Node* target;
    };
    void removeAt(std::size_t index);
    void compact();
    // Outside a tick: compacts once removed entries are half the list, so tearing down a tree of
    // nodes one by one stays linear.
    void compactIfWorthIt();

    std::vector<Entry> entries_;
    std::size_t removedCount_ = 0;
    bool ticking_ = false;
};

}  // namespace engine
