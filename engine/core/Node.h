// The node tree: placement, look, lifecycle, scheduling, actions and the drawing traversal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform2D.h"

namespace engine {

class Action;
class DrawContext;  // defined by the render back end
class Touch;

// What a node is drawn with: its node-to-world transform (world = design coordinates) and its
// displayed opacity and colour after cascading from its ancestors.
struct DrawState {
    Transform2D transform;
    std::uint8_t opacity = 255;
    Rgb8 color;

    // Opacity as a fraction, for blending.
    float alpha() const { return opacity / 255.0f; }
};

// A node of the scene tree. Nodes are reference counted: a parent retains its children, and a
// node created with `create()` that nobody retains is freed when the frame ends.
//
// Geometry: `position` places the node's anchor point in its parent's space; `anchor` is a
// fraction of the content size (0,0 lower-left, 0.5,0.5 centre); scale and rotation (clockwise
// degrees) turn about the anchor point. Node space has its origin at the lower-left corner of the
// content.
//
// Lifecycle: a node is *running* while it is in the tree of the running scene. It gets onEnter
// when it joins a running tree, onEnterTransitionFinished when the scene's entering transition has
// ended (at once when it joins later), onExitTransitionStarted when its scene starts to leave,
// and onExit when it leaves the running tree. Overrides must call the base version. Removal with
// cleanup (the default) also stops its actions, timed callbacks and listeners, down the tree.
//
// Drawing: the back end calls `visit` on the scene. A visible node draws, in order, its children
// with negative z-order, itself (`draw`), then its other children. `drawSubtree` is that whole
// step; nodes that must wrap their children's drawing (clipping) override it, set up through the
// context, call Node::drawSubtree (or visitChildren) and tear down.
class Node : public Ref {
public:
    static Node* create();
    Node();
    virtual bool init();

    // --- Tree ---------------------------------------------------------------------------------
    void addChild(Node* child);
    void addChild(Node* child, int zOrder);
    void addChild(Node* child, int zOrder, int tag);
    void addChild(Node* child, int zOrder, std::string_view name);
    // Detaches the child (it is released); `cleanup` also stops its actions, schedules, listeners.
    void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(std::string_view name, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);

    Node* parent() const { return parent_; }
    // Sorted by z-order, then by the order they were added (or last re-ordered).
    const std::vector<Node*>& children() const { return children_; }
    std::size_t childCount() const { return children_.size(); }
    // The first direct child with the tag or name, or nullptr.
    Node* childByTag(int tag) const;
    Node* childByName(std::string_view name) const;
    template <class T>
    T* childByName(std::string_view name) const {
        return dynamic_cast<T*>(childByName(name));
    }
    // The first node of that name below this one, depth-first in child order, or nullptr.
    Node* findDescendant(std::string_view name) const;
    template <class T>
    T* findDescendant(std::string_view name) const {
        return dynamic_cast<T*>(findDescendant(name));
    }
    bool isAncestorOf(const Node* node) const;
    // The root of the tree this node is in (itself when it has no parent).
    Node* root();

    void setZOrder(int zOrder);
    int zOrder() const { return zOrder_; }
    static constexpr int kNoTag = -1;
    void setTag(int tag) { tag_ = tag; }
    int tag() const { return tag_; }
    void setName(std::string_view name) { name_ = name; }
    const std::string& name() const { return name_; }

    // --- Geometry -----------------------------------------------------------------------------
    void setPosition(Vec2 position) { position_ = position; }
    void setPosition(float x, float y) { position_ = {x, y}; }
    Vec2 position() const { return position_; }
    void setPositionX(float x) { position_.x = x; }
    void setPositionY(float y) { position_.y = y; }
    void setAnchor(Vec2 anchor) { anchor_ = anchor; }
    Vec2 anchor() const { return anchor_; }
    // The anchor in node-space units.
    Vec2 anchorInPoints() const { return {anchor_.x * size_.width, anchor_.y * size_.height}; }
    virtual void setContentSize(Size size) { size_ = size; }
    Size contentSize() const { return size_; }
    void setScale(float scale) { scaleX_ = scaleY_ = scale; }
    void setScale(float scaleX, float scaleY) {
        scaleX_ = scaleX;
        scaleY_ = scaleY;
    }
    void setScaleX(float scale) { scaleX_ = scale; }
    void setScaleY(float scale) { scaleY_ = scale; }
    // The x scale (for nodes scaled evenly).
    float scale() const { return scaleX_; }
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    void setRotation(float degrees) { rotation_ = degrees; }
    float rotation() const { return rotation_; }

    // The content rectangle in the parent's space (axis-aligned bounds when rotated).
    Rect boundingBox() const;

    Transform2D nodeToParentTransform() const;
    Transform2D parentToNodeTransform() const { return nodeToParentTransform().inverted(); }
    Transform2D nodeToWorldTransform() const;
    Transform2D worldToNodeTransform() const { return nodeToWorldTransform().inverted(); }
    // A world point (design coordinates, e.g. a touch location) in node space.
    Vec2 toNodeSpace(Vec2 worldPoint) const;
    // The same, relative to the anchor point.
    Vec2 toNodeSpaceFromAnchor(Vec2 worldPoint) const {
        return toNodeSpace(worldPoint) - anchorInPoints();
    }
    // A node-space point in world coordinates.
    Vec2 toWorldSpace(Vec2 nodePoint) const;
    Vec2 toWorldSpaceFromAnchor(Vec2 nodePoint) const {
        return toWorldSpace(nodePoint + anchorInPoints());
    }
    // Where the node's anchor point is in the world.
    Vec2 worldPosition() const;
    // A touch location in node space.
    Vec2 touchInNode(const Touch& touch) const;
    // Whether the world point falls on the node's content rectangle.
    bool hitTest(Vec2 worldPoint) const;

    // --- Look ---------------------------------------------------------------------------------
    void setVisible(bool visible) { visible_ = visible; }
    bool isVisible() const { return visible_; }
    // Visible together with every ancestor.
    bool isVisibleInTree() const;

    // The node's own opacity (0-255); what is drawn is the displayed opacity.
    virtual void setOpacity(std::uint8_t opacity) { opacity_ = opacity; }
    std::uint8_t opacity() const { return opacity_; }
    // With cascading on, this node's displayed opacity multiplies its children's.
    void setCascadeOpacity(bool cascade) { cascadeOpacity_ = cascade; }
    bool cascadesOpacity() const { return cascadeOpacity_; }
    // Own opacity times the displayed opacity of a cascading parent.
    std::uint8_t displayedOpacity() const;

    virtual void setColor(Rgb8 color) { color_ = color; }
    Rgb8 color() const { return color_; }
    void setCascadeColor(bool cascade) { cascadeColor_ = cascade; }
    bool cascadesColor() const { return cascadeColor_; }
    Rgb8 displayedColor() const;

    // --- Lifecycle ----------------------------------------------------------------------------
    virtual void onEnter();
    virtual void onEnterTransitionFinished();
    virtual void onExitTransitionStarted();
    virtual void onExit();
    // Stops actions, schedules and listeners of this node and all below it.
    virtual void cleanup();
    bool isRunning() const { return running_; }
    bool hasEnterTransitionFinished() const { return transitionFinished_; }

    // Pauses the node's actions, updates, timed callbacks and listeners. Leaving the running tree
    // pauses a node; entering it resumes the node.
    void pause();
    void resume();
    bool isPaused() const { return paused_; }

    // --- Scheduling ---------------------------------------------------------------------------
    // Calls update(dt) every frame while running; lower priorities run first.
    void scheduleUpdate(int priority = 0);
    void unscheduleUpdate();
    virtual void update(float dt);
    // Whether the next update(dt) would change nothing at all; players without a window skip
    // frames only while every update says so.
    virtual bool isUpdateQuiet() const { return false; }
    // Timed callbacks keyed by name; see Scheduler::schedule for the timing rules.
    void schedule(const std::string& key, float interval, std::function<void(float)> callback,
                  unsigned times = 0, float delay = 0.0f);
    void scheduleOnce(const std::string& key, float delay, std::function<void(float)> callback);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAll();

    // --- Actions ------------------------------------------------------------------------------
    // Starts the action on this node (retained until done or stopped); returns it.
    Action* runAction(Action* action);
    void stopAction(Action* action);
    void stopActionsByTag(int tag);
    void stopAllActions();
    Action* actionByTag(int tag) const;
    std::size_t runningActionCount() const { return actionCount_; }

    // --- Drawing ------------------------------------------------------------------------------
    // Draws this node and, when visible, its subtree. `parentTransform` maps the parent's space to
    // the world; the inherited opacity and colour are those a cascading parent passes down (255 and
    // white for a root).
    void visit(DrawContext& context, const Transform2D& parentTransform,
               std::uint8_t inheritedOpacity = 255, Rgb8 inheritedColor = Rgb8::white());
    // This node's state as it would be drawn now.
    DrawState drawState() const;

protected:
    ~Node() override;

    // Draws the node's own content. The default draws nothing.
    virtual void draw(DrawContext& context, const DrawState& state);
    // Negative-z children, draw(), then the rest. Override to wrap the children (see above).
    virtual void drawSubtree(DrawContext& context, const DrawState& state);
    // Visits the children with z-order < 0 (belowZero) or >= 0 (!belowZero).
    void visitChildren(DrawContext& context, const DrawState& state, bool belowZero);

private:
    friend class ActionManager;
    friend class EventDispatcher;

    void insertChild(Node* child, int zOrder);
    void detachChild(std::size_t index, bool cleanup);
    void ensureSchedulerKnowsPause();

    Node* parent_ = nullptr;
    std::vector<Node*> children_;
    std::uint64_t arrival_ = 0;
    int zOrder_ = 0;
    int tag_ = kNoTag;
    std::string name_;

    Vec2 position_;
    Vec2 anchor_;
    Size size_;
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    float rotation_ = 0.0f;

    bool visible_ = true;
    std::uint8_t opacity_ = 255;
    bool cascadeOpacity_ = false;
    Rgb8 color_;
    bool cascadeColor_ = false;

    bool running_ = false;
    bool transitionFinished_ = false;
    bool paused_ = true;
    bool usesScheduler_ = false;
    bool hasListeners_ = false;
    std::size_t actionCount_ = 0;
};

}  // namespace engine
