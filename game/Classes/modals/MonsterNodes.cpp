/*
 * Gives a monster node a looping timeline when it first enters the scene. The node keeps its own
 * reference to the timeline until it is destroyed, and the two concrete classes differ in their
 * layout and reader names.
 */
#include "modals/MonsterNodes.h"

#include "engine/core/RefPtr.h"

LoopingMonsterNode::~LoopingMonsterNode() {
    if (timeline_) timeline_->release();
}

void LoopingMonsterNode::onEnter() {
    Node::onEnter();
    // Made on the first entry only: leaving and coming back keeps the one already running.
    if (timeline_) return;
    timeline_ = engine::LayoutLoader::createTimeline(layoutFile_);
    // With no timeline the field stays null, so the next entry tries again.
    if (!timeline_) return;
    timeline_->retain();
    runAction(timeline_);
    timeline_->gotoFrameAndPlay(0, true);
}

ContinueMonsterNode* ContinueMonsterNode::create() {
    return engine::createRef<ContinueMonsterNode>();
}

void ContinueMonsterNode::registerReader() {
    engine::LayoutLoader::registerReader(ReaderName, [] { return ContinueMonsterNode::create(); });
}

GameOverMonsterNode* GameOverMonsterNode::create() {
    return engine::createRef<GameOverMonsterNode>();
}

void GameOverMonsterNode::registerReader() {
    engine::LayoutLoader::registerReader(ReaderName, [] { return GameOverMonsterNode::create(); });
}
