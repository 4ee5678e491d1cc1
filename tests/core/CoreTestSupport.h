// Shared fixture for the engine core tests: a clean director with a running scene.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Core.h"

namespace coretest {

constexpr float kFrame = 1 / 60.f;

class DirectorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        director().reset();
        scene = engine::Scene::create();
        director().runWithScene(scene);
    }
    void TearDown() override { director().reset(); }

    static engine::Director& director() { return engine::Director::shared(); }
    static void stepFrames(int frames) {
        for (int frame = 0; frame < frames; ++frame) director().step(kFrame);
    }
    // Adds a fresh node to the running scene.
    engine::Node* addNode(int zOrder = 0) {
        auto* node = engine::Node::create();
        scene->addChild(node, zOrder);
        return node;
    }
    // Steps until the node has no running action; returns the number of frames stepped (or -1).
    static int framesUntilIdle(engine::Node* node, int limit = 10000) {
        for (int frame = 1; frame <= limit; ++frame) {
            director().step(kFrame);
            if (node->runningActionCount() == 0) return frame;
        }
        return -1;
    }

    engine::Scene* scene = nullptr;
    // Lifecycle log for Recording nodes; a member so that it outlives the nodes freed in TearDown.
    std::vector<std::string> log;
};

// A node that writes its lifecycle calls into a shared log as "name:event".
class RecordingNode : public engine::Node {
public:
    static RecordingNode* create(std::string label, std::vector<std::string>* log) {
        auto* node = engine::createRef<RecordingNode>();
        node->label_ = std::move(label);
        node->log_ = log;
        return node;
    }
    void onEnter() override {
        Node::onEnter();
        log_->push_back(label_ + ":enter");
    }
    void onEnterTransitionFinished() override {
        Node::onEnterTransitionFinished();
        log_->push_back(label_ + ":entered");
    }
    void onExitTransitionStarted() override {
        Node::onExitTransitionStarted();
        log_->push_back(label_ + ":leaving");
    }
    void onExit() override {
        Node::onExit();
        log_->push_back(label_ + ":exit");
    }

protected:
    ~RecordingNode() override {
        if (log_) log_->push_back(label_ + ":freed");
    }

private:
    std::string label_;
    std::vector<std::string>* log_ = nullptr;
};

class RecordingScene : public engine::Scene {
public:
    static RecordingScene* create(std::string label, std::vector<std::string>* log) {
        auto* scene = engine::createRef<RecordingScene>();
        scene->label_ = std::move(label);
        scene->log_ = log;
        return scene;
    }
    void onEnter() override {
        Scene::onEnter();
        log_->push_back(label_ + ":enter");
    }
    void onEnterTransitionFinished() override {
        Scene::onEnterTransitionFinished();
        log_->push_back(label_ + ":entered");
    }
    void onExitTransitionStarted() override {
        Scene::onExitTransitionStarted();
        log_->push_back(label_ + ":leaving");
    }
    void onExit() override {
        Scene::onExit();
        log_->push_back(label_ + ":exit");
    }

protected:
    ~RecordingScene() override {
        if (log_) log_->push_back(label_ + ":freed");
    }

private:
    std::string label_;
    std::vector<std::string>* log_ = nullptr;
};

}  // namespace coretest
