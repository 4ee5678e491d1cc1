/*
 * Draws a node's children through a mask built from several stencil nodes. The stencils are
 * retained here and released in the destructor, and since they are not children, enter, exit and
 * drawing are passed on to them by hand. Drawing goes in a fixed order: stencils into the mask,
 * then the content, then the end of the clip, where inversion is applied.
 */
#include "Libs/PluralClippingNode.h"

#include "engine/render/DrawContext.h"

PluralClippingNode* PluralClippingNode::create() {
    return engine::createRef<PluralClippingNode>();
}

bool PluralClippingNode::init() {
    return Node::init();
}

PluralClippingNode::~PluralClippingNode() {
    for (engine::Node* stencil : stencils_) stencil->release();
}

void PluralClippingNode::setStencils(const std::vector<engine::Node*>& stencils) {
    if (!stencils_.empty()) return;
    for (engine::Node* stencil : stencils) {
        if (!stencil) continue;
        stencil->retain();
        stencils_.push_back(stencil);
        // A node already on stage has had its own enter calls, so late stencils catch up on the
        // ones they missed.
        if (isRunning()) {
            stencil->onEnter();
            if (hasEnterTransitionFinished()) stencil->onEnterTransitionFinished();
        }
    }
}

void PluralClippingNode::onEnter() {
    Node::onEnter();
    for (engine::Node* stencil : stencils_) stencil->onEnter();
}

void PluralClippingNode::onEnterTransitionFinished() {
    Node::onEnterTransitionFinished();
    for (engine::Node* stencil : stencils_) stencil->onEnterTransitionFinished();
}

void PluralClippingNode::onExitTransitionStarted() {
    // On the way out the stencils go before the node, the reverse of entering.
    for (engine::Node* stencil : stencils_) stencil->onExitTransitionStarted();
    Node::onExitTransitionStarted();
}

void PluralClippingNode::onExit() {
    for (engine::Node* stencil : stencils_) stencil->onExit();
    Node::onExit();
}

void PluralClippingNode::drawSubtree(engine::DrawContext& context, const engine::DrawState& state) {
    // Like the engine's clipping node: an empty mask hides everything, or nothing when inverted.
    if (stencils_.empty()) {
        if (inverted_) Node::drawSubtree(context, state);
        return;
    }
    // The stencils together make one mask; the threshold keeps their transparent edges out.
    context.beginStencil(alphaThreshold_);
    // The stencils get the same transform as the children, so the holes move with the node.
    for (engine::Node* stencil : stencils_) stencil->visit(context, state.transform);
    context.beginClippedContent();
    Node::drawSubtree(context, state);
    context.endClip(inverted_);
}
