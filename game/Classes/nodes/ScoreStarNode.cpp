/*
 * A star that lights up once, with an animation and a sound. init attaches the layout's timeline
 * and holds it at frame 0, and showAnimation plays it from there. A layout without a timeline
 * still yields a working node that only makes the sound.
 */
#include "nodes/ScoreStarNode.h"

#include "Libs/CSLoaderManager.h"
#include "Libs/SoundManager.h"
#include "engine/core/RefPtr.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Timeline.h"

ScoreStarNode* ScoreStarNode::create() {
    return engine::createRef<ScoreStarNode>();
}

void ScoreStarNode::registerReader() {
    engine::LayoutLoader::registerReader(ReaderName, [] { return ScoreStarNode::create(); });
}

ScoreStarNode::~ScoreStarNode() {
    if (timeline_) timeline_->release();
}

bool ScoreStarNode::init() {
    if (!Node::init()) return false;
    engine::Node* layout = CSLoaderManager::loadCsb(LayoutFile, false);
    if (!layout) return false;
    addChild(layout);
    timeline_ = engine::LayoutLoader::createTimeline(LayoutFile);
    if (timeline_) {
        // The destructor releases it again; showAnimation uses the pointer long after init.
        timeline_->retain();
        layout->runAction(timeline_);
        // Unlit until the score gets there.
        timeline_->gotoFrameAndPause(0);
    }
    return true;
}

// Returns true only for the call that lights the star, so it can be called repeatedly without
// replaying the sound.
bool ScoreStarNode::showAnimation() {
    if (shown_) return false;
    shown_ = true;
    if (timeline_) timeline_->play("show", false);
    SoundManager::getInstance()->playSoundEffect(SoundPath::Star);
    return true;
}
