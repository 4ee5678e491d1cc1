/*
 * Keeps one flat list of actions paired with their nodes and steps them in the order they were
 * added. Removal only blanks an entry, so indexes stay valid while a tick walks the list, and
 * compact() drops the blanks later. Each node's actionCount_ follows its live entries and
 * removedCount_ the blank ones, so code that changes the list has to keep both in step.
 */
#include "engine/core/ActionManager.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "engine/core/Action.h"
#include "engine/core/Node.h"

namespace engine {

ActionManager::~ActionManager() {
    removeAll();
}

void ActionManager::add(Action* action, Node* target) {
    assert(action && target && "an action needs a node");
    assert(!action->isRunning() && "the action already runs; run a clone() instead");
    if (!action || !target || action->isRunning()) return;
    action->retain();
    // Listed and counted before start() runs, so code reached from start() already finds the
    // action here.
    entries_.push_back({action, target});
    ++target->actionCount_;
    action->start(target);
}

// Blanks the entry and settles the counts before stop() and release(), since either may run code
// that comes back into the manager; `entry` is not touched after that. An entry that is already
// blank is left alone.
void ActionManager::removeAt(std::size_t index) {
    Entry& entry = entries_[index];
    Action* action = entry.action;
    if (!action) return;
    entry.action = nullptr;
    --entry.target->actionCount_;
    ++removedCount_;
    action->stop();
    action->release();
}

void ActionManager::remove(Action* action) {
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        if (entries_[index].action == action) {
            removeAt(index);
            break;
        }
    }
    compactIfWorthIt();
}

void ActionManager::removeAllFrom(Node* target) {
    // The node's own count ends the scan once its last action is gone, and avoids it for a node
    // with none.
    for (std::size_t index = 0; index < entries_.size() && target->actionCount_ > 0; ++index) {
        if (entries_[index].target == target && entries_[index].action) removeAt(index);
    }
    compactIfWorthIt();
}

void ActionManager::removeByTag(Node* target, int tag) {
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        const Entry& entry = entries_[index];
        if (entry.action && entry.target == target && entry.action->tag() == tag) removeAt(index);
    }
    compactIfWorthIt();
}

Action* ActionManager::actionByTag(const Node* target, int tag) const {
    for (const Entry& entry : entries_) {
        if (entry.action && entry.target == target && entry.action->tag() == tag) {
            return entry.action;
        }
    }
    return nullptr;
}

std::size_t ActionManager::countFor(const Node* target) const {
    return target->actionCount_;
}

std::size_t ActionManager::totalCount() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                  [](const Entry& entry) { return entry.action; }));
}

void ActionManager::removeAll() {
    for (std::size_t index = 0; index < entries_.size(); ++index) removeAt(index);
    compactIfWorthIt();
}

void ActionManager::tick(float dt) {
    compact();
    ticking_ = true;
    // Actions added during the tick sit beyond this count and take their first step next time.
    const std::size_t count = entries_.size();
    for (std::size_t index = 0; index < count; ++index) {
        // A copy, because a step may add actions and so move the vector's storage.
        const Entry entry = entries_[index];
        if (!entry.action || entry.target->paused_) continue;
        // Both stay alive through the step even if the action removes its node from the tree.
        entry.action->retain();
        entry.target->retain();
        entry.action->step(dt);
        // The slot is read again: if the step removed the action, it is blank and there is nothing
        // left to end.
        if (entries_[index].action == entry.action && entry.action->isDone()) removeAt(index);
        entry.target->release();
        entry.action->release();
    }
    ticking_ = false;
    compact();
}

double ActionManager::quietSeconds(double enough) const {
    double quiet = std::numeric_limits<double>::max();
    for (const Entry& entry : entries_) {
        // Actions of paused nodes do not step, and only a step of the rules resumes a node.
        if (!entry.action || entry.target->paused_) continue;
        quiet = std::min(quiet, entry.action->quietSeconds());
        if (quiet < enough) return 0.0;
    }
    return quiet;
}

void ActionManager::skipQuietSteps(float dt, unsigned frames) {
    for (const Entry& entry : entries_) {
        if (entry.action && !entry.target->paused_) entry.action->skipQuietSteps(dt, frames);
    }
}

void ActionManager::compact() {
    if (removedCount_ == 0) return;
    removedCount_ = 0;
    std::erase_if(entries_, [](const Entry& entry) { return entry.action == nullptr; });
}

void ActionManager::compactIfWorthIt() {
    // Of 10 entries, the fifth removal leaves the list as it is and the sixth compacts it. During
    // a tick nothing may shift, since tick() holds an index and a count.
    if (!ticking_ && removedCount_ * 2 > entries_.size()) compact();
}

}  // namespace engine
