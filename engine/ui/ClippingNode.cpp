/*
 * Masks a node's children with stencil nodes kept in a list of their own, outside the child list.
 * Because the stencils are not children, the enter and exit calls have to be passed on to them
 * here. A stencil is retained when added and released when removed or when the node is destroyed.
 */
#include "engine/ui/ClippingNode.h"

#include "engine/render/DrawContext.h"

namespace engine {

ClippingNode* ClippingNode::create() {
    return createRef<ClippingNode>();
}
ClippingNode* ClippingNode::create(Node* stencil) {
    return createRef<ClippingNode>(stencil);
}

bool ClippingNode::init() {
    return Node::init();
}

bool ClippingNode::init(Node* stencil) {
    if (!init()) return false;
    setStencil(stencil);
    return true;
}

ClippingNode::~ClippingNode() {
    for (Node* stencil : stencils_) stencil->release();
}

void ClippingNode::setStencil(Node* stencil) {
    removeAllStencils();
    if (stencil) addStencil(stencil);
}

void ClippingNode::addStencil(Node* stencil) {
    if (!stencil) return;
    stencil->retain();
    stencils_.push_back(stencil);
    // A stencil added to a node already running has missed the enter calls, so it gets them now.
    if (isRunning()) {
        stencil->onEnter();
        if (hasEnterTransitionFinished()) stencil->onEnterTransitionFinished();
    }
}

void ClippingNode::removeAllStencils() {
    for (Node* stencil : stencils_) {
        if (stencil->isRunning()) {
            stencil->onExitTransitionStarted();
            stencil->onExit();
        }
        stencil->release();
    }
    stencils_.clear();
}

void ClippingNode::onEnter() {
    Node::onEnter();
    for (Node* stencil : stencils_) stencil->onEnter();
}

void ClippingNode::onEnterTransitionFinished() {
    Node::onEnterTransitionFinished();
    for (Node* stencil : stencils_) stencil->onEnterTransitionFinished();
}

void ClippingNode::onExitTransitionStarted() {
    // Stencils leave before the node itself, the reverse of entering.
    for (Node* stencil : stencils_) stencil->onExitTransitionStarted();
    Node::onExitTransitionStarted();
}

void ClippingNode::onExit() {
    for (Node* stencil : stencils_) stencil->onExit();
    Node::onExit();
}

void ClippingNode::drawSubtree(DrawContext& context, const DrawState& state) {
    if (stencils_.empty()) {
        // An empty mask covers nothing, so the inverted case draws the whole subtree without
        // opening a clip.
        if (inverted_) Node::drawSubtree(context, state);
        return;
    }
    // The order is fixed: draw the mask, switch to content, then endClip() closes what
    // beginStencil() opened.
    context.beginStencil(alphaThreshold_);
    for (Node* stencil : stencils_) stencil->visit(context, state.transform);
    context.beginClippedContent();
    Node::drawSubtree(context, state);
    context.endClip(inverted_);
}

}  // namespace engine
