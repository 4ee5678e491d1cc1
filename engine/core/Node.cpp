/*
 * Keeps a reference-counted tree of nodes, passes enter and exit events down it, computes
 * transforms and hit tests, and draws it back to front. Children stay sorted by z-order, which the
 * drawing pass relies on to split them around the node's own content. Lifecycle calls walk a
 * retained copy of the child list, since callbacks may add or remove nodes. Actions, timed
 * callbacks and listeners live in the Director's managers; the node holds flags and a count that
 * tell whether those managers need to be called. Transforms and displayed opacity and colour are
 * computed on demand from the parent chain, or passed down while drawing.
 */
#include "engine/core/Node.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "engine/core/Action.h"
#include "engine/core/Director.h"
#include "engine/core/Touch.h"

namespace engine {
namespace {

// One counter for the whole tree, so "added later" is a total order across re-parenting.
std::uint64_t nextArrival = 0;

// Children can be removed (and freed) by the callbacks of their siblings; walk a retained copy
// and skip the ones that left.
template <class Function>
void forEachChildSafely(Node* parent, const std::vector<Node*>& children, Function function) {
    if (children.empty()) return;
    // A child added during the walk is not in the copy, so the function is not called for it.
    std::vector<Node*> snapshot(children);
    // All are retained before the first callback runs and released after the last, so the parent()
    // check below never reads a freed node.
    for (Node* child : snapshot) child->retain();
    for (Node* child : snapshot) {
        if (child->parent() == parent) function(child);
    }
    for (Node* child : snapshot) child->release();
}

}  // namespace

Node* Node::create() {
    return createRef<Node>();
}

Node::Node() = default;

bool Node::init() {
    return true;
}

Node::~Node() {
    for (Node* child : children_) {
        // A child that someone else retains outlives this node, so its pointer to the parent must
        // not dangle.
        child->parent_ = nullptr;
        child->release();
    }
    children_.clear();
    Director& director = Director::shared();
    if (actionCount_ > 0) director.actionManager().removeAllFrom(this);
    // The scheduled update captures a bare `this`, so it has to be gone before the node's memory
    // is.
    if (usesScheduler_) director.scheduler().unscheduleAllFor(this);
    if (hasListeners_) director.eventDispatcher().removeListenersOf(this);
}

// --- Tree -------------------------------------------------------------------------------------

void Node::addChild(Node* child) {
    addChild(child, child ? child->zOrder_ : 0);
}

void Node::addChild(Node* child, int zOrder) {
    assert(child && "addChild with a null child");
    assert(child->parent_ == nullptr && "the child already has a parent");
    assert(child != this && !child->isAncestorOf(this) && "a node cannot contain itself");
    // With asserts compiled out, these cases return with the tree unchanged.
    if (!child || child->parent_ || child == this) return;
    // This is the parent's reference; detachChild or the destructor gives it back.
    child->retain();
    child->parent_ = this;
    insertChild(child, zOrder);
    if (running_) {
        child->onEnter();
        // onEnter may have removed the child again, hence the second look at parent_ and running_.
        // While this node's own transition is unfinished, the child is told later, by
        // onEnterTransitionFinished.
        if (transitionFinished_ && child->parent_ == this && child->running_) {
            child->onEnterTransitionFinished();
        }
    }
}

void Node::addChild(Node* child, int zOrder, int tag) {
    // Set before the child is linked, because its onEnter can run inside addChild and may look at
    // the tag.
    if (child) child->tag_ = tag;
    addChild(child, zOrder);
}

void Node::addChild(Node* child, int zOrder, std::string_view name) {
    if (child) child->name_ = name;
    addChild(child, zOrder);
}

void Node::insertChild(Node* child, int zOrder) {
    child->zOrder_ = zOrder;
    child->arrival_ = nextArrival++;
    // The newest arrival goes after every child of the same z-order.
    auto position = std::upper_bound(children_.begin(), children_.end(), zOrder,
                                     [](int z, const Node* other) { return z < other->zOrder_; });
    // With z-orders -1, 0, 0, 2, a new child of z-order 0 goes in at index 3, just before the 2.
    children_.insert(position, child);
}

void Node::removeChild(Node* child, bool cleanup) {
    // Null and other nodes' children are ignored, which lets the removals by tag or name pass on a
    // failed lookup unchecked.
    if (!child || child->parent_ != this) return;
    auto found = std::find(children_.begin(), children_.end(), child);
    if (found == children_.end()) return;
    detachChild(static_cast<std::size_t>(found - children_.begin()), cleanup);
}

void Node::detachChild(std::size_t index, bool cleanup) {
    Node* child = children_[index];
    // Keep the child alive through its exit callbacks; they may touch this node's children.
    child->retain();
    // The exit callbacks and cleanup run while the child is still linked, so they can reach its
    // parent and siblings.
    if (running_ && child->running_) {
        child->onExitTransitionStarted();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    // The index may be stale by now, as the callbacks can change the list. If one of them already
    // removed this child, the parent's reference is gone too and must not be released twice.
    auto found = std::find(children_.begin(), children_.end(), child);
    if (found != children_.end() && child->parent_ == this) {
        children_.erase(found);
        child->parent_ = nullptr;
        child->release();  // the parent's reference
    }
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup) {
    removeChild(childByTag(tag), cleanup);
}

void Node::removeChildByName(std::string_view name, bool cleanup) {
    removeChild(childByName(name), cleanup);
}

void Node::removeAllChildren(bool cleanup) {
    // removeChild edits children_, so the walk needs the copy. Children that exit callbacks add
    // meanwhile stay.
    forEachChildSafely(this, children_, [&](Node* child) { removeChild(child, cleanup); });
}

void Node::removeFromParent(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

Node* Node::childByTag(int tag) const {
    for (Node* child : children_) {
        if (child->tag_ == tag) return child;
    }
    return nullptr;
}

Node* Node::childByName(std::string_view name) const {
    for (Node* child : children_) {
        if (child->name_ == name) return child;
    }
    return nullptr;
}

Node* Node::findDescendant(std::string_view name) const {
    for (Node* child : children_) {
        if (child->name_ == name) return child;
        // A child's whole subtree is searched before its next sibling, so a deep match under the
        // first child wins over a direct second child of the same name.
        if (Node* found = child->findDescendant(name)) return found;
    }
    return nullptr;
}

bool Node::isAncestorOf(const Node* node) const {
    // The walk starts at the node's parent, so a node is not its own ancestor; null gives false.
    for (const Node* up = node ? node->parent_ : nullptr; up; up = up->parent_) {
        if (up == this) return true;
    }
    return false;
}

Node* Node::root() {
    Node* node = this;
    while (node->parent_) node = node->parent_;
    return node;
}

void Node::setZOrder(int zOrder) {
    // Without a parent the value is only stored; addChild(child) uses it later.
    if (!parent_) {
        zOrder_ = zOrder;
        return;
    }
    auto& siblings = parent_->children_;
    auto found = std::find(siblings.begin(), siblings.end(), this);
    // Taken out and inserted again without touching the reference count. Even an unchanged z-order
    // moves the node behind its equals in the list: A, B, C all at 0 become B, C, A after
    // A.setZOrder(0).
    if (found != siblings.end()) siblings.erase(found);
    parent_->insertChild(this, zOrder);
}

// --- Geometry ---------------------------------------------------------------------------------

Transform2D Node::nodeToParentTransform() const {
    float a = scaleX_, b = 0.0f, c = 0.0f, d = scaleY_;
    if (rotation_ != 0.0f) {
        // Clockwise degrees: (1, 0) turns towards (0, -1).
        const double radians = static_cast<double>(rotation_) * std::numbers::pi / 180.0;
        const float cosine = static_cast<float>(std::cos(radians));
        const float sine = static_cast<float>(std::sin(radians));
        a = cosine * scaleX_;
        b = -sine * scaleX_;
        c = sine * scaleY_;
        d = cosine * scaleY_;
    }
    const Vec2 anchor = anchorInPoints();
    // The translation makes the anchor land on position_. For size 100 x 50, anchor (0.5, 0.5),
    // scale 2 and position (200, 100), the anchor is (50, 25) and the translation (100, 50); the
    // anchor then maps to 2 * 50 + 100 = 200 and 2 * 25 + 50 = 100.
    return {a,
            b,
            c,
            d,
            position_.x - (a * anchor.x + c * anchor.y),
            position_.y - (b * anchor.x + d * anchor.y)};
}

Transform2D Node::nodeToWorldTransform() const {
    Transform2D transform = nodeToParentTransform();
    for (const Node* up = parent_; up; up = up->parent_) {
        // The parent's transform goes on the left because it applies after the child's. Nothing is
        // cached, so each call costs one step per ancestor.
        transform = up->nodeToParentTransform() * transform;
    }
    return transform;
}

Rect Node::boundingBox() const {
    return nodeToParentTransform().apply(Rect{0.0f, 0.0f, size_.width, size_.height});
}

Vec2 Node::toNodeSpace(Vec2 worldPoint) const {
    return worldToNodeTransform().apply(worldPoint);
}

Vec2 Node::toWorldSpace(Vec2 nodePoint) const {
    return nodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::worldPosition() const {
    // position_ is in the parent's space, so the parent's transform applies, not this node's own.
    return parent_ ? parent_->toWorldSpace(position_) : position_;
}

Vec2 Node::touchInNode(const Touch& touch) const {
    return toNodeSpace(touch.location());
}

bool Node::hitTest(Vec2 worldPoint) const {
    const Transform2D toWorld = nodeToWorldTransform();
    // A scale of zero on this node or an ancestor leaves no inverse, and such a node has no area
    // to hit. Visibility is not considered here.
    if (toWorld.determinant() == 0.0f) return false;
    const Vec2 local = toWorld.inverted().apply(worldPoint);
    return Rect{0.0f, 0.0f, size_.width, size_.height}.contains(local);
}

// --- Look -------------------------------------------------------------------------------------

bool Node::isVisibleInTree() const {
    for (const Node* node = this; node; node = node->parent_) {
        if (!node->visible_) return false;
    }
    return true;
}

std::uint8_t Node::displayedOpacity() const {
    if (!parent_ || !parent_->cascadeOpacity_) return opacity_;
    // The product is computed as int, so it cannot overflow, and the division rounds down: 128
    // under a displayed 128 gives 16384 / 255 = 64. The recursion ends at the first parent that
    // does not cascade.
    return static_cast<std::uint8_t>(opacity_ * parent_->displayedOpacity() / 255);
}

Rgb8 Node::displayedColor() const {
    if (!parent_ || !parent_->cascadeColor_) return color_;
    return color_.modulated(parent_->displayedColor());
}

// --- Lifecycle --------------------------------------------------------------------------------

void Node::onEnter() {
    // Cleared on each entry, as the flag may still be set from an earlier stay in a running tree.
    transitionFinished_ = false;
    running_ = true;
    resume();
    forEachChildSafely(this, children_, [](Node* child) {
        // A child that a sibling's callback removed and added again has already entered through
        // addChild.
        if (!child->running_) child->onEnter();
    });
}

void Node::onEnterTransitionFinished() {
    // Set before the walk, so a child added during it is notified by addChild; not being in the
    // copy, it is not notified twice.
    transitionFinished_ = true;
    forEachChildSafely(this, children_, [](Node* child) {
        if (child->running_) child->onEnterTransitionFinished();
    });
}

void Node::onExitTransitionStarted() {
    forEachChildSafely(this, children_, [](Node* child) {
        if (child->running_) child->onExitTransitionStarted();
    });
}

void Node::onExit() {
    // Cleared before the walk, so a child added by an exit callback does not enter a tree that is
    // leaving.
    running_ = false;
    pause();
    forEachChildSafely(this, children_, [](Node* child) {
        if (child->running_) child->onExit();
    });
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAll();
    if (hasListeners_) {
        hasListeners_ = false;
        Director::shared().eventDispatcher().removeListenersOf(this);
    }
    forEachChildSafely(this, children_, [](Node* child) { child->cleanup(); });
}

void Node::pause() {
    paused_ = true;
    if (usesScheduler_) Director::shared().scheduler().pauseTarget(this);
}

void Node::resume() {
    paused_ = false;
    if (usesScheduler_) Director::shared().scheduler().resumeTarget(this);
}

// --- Scheduling -------------------------------------------------------------------------------

void Node::ensureSchedulerKnowsPause() {
    usesScheduler_ = true;
    Scheduler& scheduler = Director::shared().scheduler();
    // A new node starts paused, so callbacks scheduled in init() wait until onEnter resumes it.
    if (paused_) {
        scheduler.pauseTarget(this);
    } else {
        scheduler.resumeTarget(this);
    }
}

void Node::scheduleUpdate(int priority) {
    ensureSchedulerKnowsPause();
    Director::shared().scheduler().scheduleUpdate(
        this, priority, [this](float dt) { update(dt); }, [this] { return isUpdateQuiet(); });
}

void Node::unscheduleUpdate() {
    if (usesScheduler_) Director::shared().scheduler().unscheduleUpdate(this);
}

void Node::update(float) {}

void Node::schedule(const std::string& key, float interval, std::function<void(float)> callback,
                    unsigned times, float delay) {
    ensureSchedulerKnowsPause();
    Director::shared().scheduler().schedule(this, key, interval, std::move(callback), times, delay);
}

void Node::scheduleOnce(const std::string& key, float delay, std::function<void(float)> callback) {
    ensureSchedulerKnowsPause();
    Director::shared().scheduler().scheduleOnce(this, key, delay, std::move(callback));
}

void Node::unschedule(const std::string& key) {
    if (usesScheduler_) Director::shared().scheduler().unschedule(this, key);
}

bool Node::isScheduled(const std::string& key) const {
    return usesScheduler_ && Director::shared().scheduler().isScheduled(this, key);
}

void Node::unscheduleAll() {
    if (!usesScheduler_) return;
    // From here pause() and resume() skip the scheduler until something is scheduled again.
    usesScheduler_ = false;
    Director::shared().scheduler().unscheduleAllFor(this);
}

// --- Actions ----------------------------------------------------------------------------------

Action* Node::runAction(Action* action) {
    assert(action && "runAction with a null action");
    if (!action) return nullptr;
    Director::shared().actionManager().add(action, this);
    return action;
}

void Node::stopAction(Action* action) {
    // An action running on another node is left alone.
    if (action && action->target() == this) Director::shared().actionManager().remove(action);
}

void Node::stopActionsByTag(int tag) {
    if (actionCount_ > 0) Director::shared().actionManager().removeByTag(this, tag);
}

void Node::stopAllActions() {
    if (actionCount_ > 0) Director::shared().actionManager().removeAllFrom(this);
}

Action* Node::actionByTag(int tag) const {
    if (actionCount_ == 0) return nullptr;
    return Director::shared().actionManager().actionByTag(this, tag);
}

// --- Drawing ----------------------------------------------------------------------------------

void Node::visit(DrawContext& context, const Transform2D& parentTransform,
                 std::uint8_t inheritedOpacity, Rgb8 inheritedColor) {
    // An invisible node hides its whole subtree, whatever the children's own flags say.
    if (!visible_) return;
    DrawState state;
    state.transform = parentTransform * nodeToParentTransform();
    state.opacity = static_cast<std::uint8_t>(opacity_ * inheritedOpacity / 255);
    state.color = color_.modulated(inheritedColor);
    drawSubtree(context, state);
}

DrawState Node::drawState() const {
    return {nodeToWorldTransform(), displayedOpacity(), displayedColor()};
}

void Node::draw(DrawContext&, const DrawState&) {}

void Node::drawSubtree(DrawContext& context, const DrawState& state) {
    visitChildren(context, state, true);
    draw(context, state);
    visitChildren(context, state, false);
}

void Node::visitChildren(DrawContext& context, const DrawState& state, bool belowZero) {
    // Without cascading the children get 255 and white, the neutral factors, so their own values
    // show unchanged.
    const std::uint8_t opacity = cascadeOpacity_ ? state.opacity : 255;
    const Rgb8 color = cascadeColor_ ? state.color : Rgb8::white();
    for (std::size_t index = 0; index < children_.size(); ++index) {
        Node* child = children_[index];
        // For z-orders -2, -1, 0, 3, the first pass visits two children and breaks at the 0; the
        // second skips those two and visits the rest.
        if ((child->zOrder_ < 0) != belowZero) {
            if (belowZero) break;  // sorted: the negative ones come first
            continue;
        }
        child->visit(context, state.transform, opacity, color);
    }
}

}  // namespace engine
