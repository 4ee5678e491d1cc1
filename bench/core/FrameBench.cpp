// One frame of the engine core: a scene of 500 nodes with 300 running actions, stepped by hand.
#include <benchmark/benchmark.h>

#include "engine/core/Core.h"

namespace {

using namespace engine;

// 20 containers of 24 children each (500 nodes with the containers), the way a board holds its
// balls, tiles and effects; 300 of the children run looping actions of the kinds the game uses.
Scene* buildScene(int actions) {
    Scene* scene = Scene::create();
    int started = 0;
    for (int group = 0; group < 20; ++group) {
        Node* container = Node::create();
        container->setPosition(group * 30.0f, group * 50.0f);
        scene->addChild(container, group % 3);
        for (int index = 0; index < 24; ++index) {
            Node* node = Node::create();
            node->setContentSize({60, 60});
            node->setAnchor({0.5f, 0.5f});
            node->setPosition(index * 25.0f, index * 40.0f);
            container->addChild(node, index % 4 - 1);
            if (started >= actions) continue;
            ++started;
            switch (started % 4) {
                case 0:  // a bob
                    node->runAction(RepeatForever::create(
                        Sequence::create({EaseSineInOut::create(MoveBy::create(0.4f, {0, 12})),
                                          EaseSineInOut::create(MoveBy::create(0.4f, {0, -12}))})));
                    break;
                case 1:  // a spinning wheel
                    node->runAction(RepeatForever::create(RotateBy::create(0.5f, 360)));
                    break;
                case 2:  // a pulse
                    node->runAction(RepeatForever::create(Sequence::create(
                        {Spawn::create({ScaleTo::create(0.1f, 1.1f), FadeTo::create(0.1f, 128)}),
                         Spawn::create({ScaleTo::create(0.1f, 1.0f), FadeTo::create(0.1f, 255)}),
                         Delay::create(0.3f)})));
                    break;
                case 3:  // a marker's frames
                    node->runAction(RepeatForever::create(AnimateFrames::create(
                        {"fall_0.png", "fall_1.png", "fall_2.png", "fall_3.png"}, 0.12f)));
                    break;
            }
        }
    }
    return scene;
}

void BM_DirectorStep(benchmark::State& state) {
    Director& director = Director::shared();
    director.reset();
    director.runWithScene(buildScene(static_cast<int>(state.range(0))));
    director.step(1 / 60.f);
    for (auto _ : state) director.step(1 / 60.f);
    state.counters["actions"] = static_cast<double>(director.actionManager().totalCount());
    director.reset();
}
BENCHMARK(BM_DirectorStep)->Arg(300)->Unit(benchmark::kMicrosecond);

// A tap on a scene with 100 scene-graph listeners: ranking them by drawing order dominates.
void BM_TouchTap(benchmark::State& state) {
    Director& director = Director::shared();
    director.reset();
    Scene* scene = buildScene(0);
    director.runWithScene(scene);
    int listeners = 0;
    for (Node* container : scene->children()) {
        for (Node* node : container->children()) {
            if (listeners++ >= 100) break;
            TouchListener* listener = TouchListener::create();
            listener->onBegan = [node](const Touch& touch) {
                return node->hitTest(touch.location());
            };
            director.eventDispatcher().addTouchListener(listener, node);
        }
    }
    director.step(1 / 60.f);
    EventDispatcher& dispatcher = director.eventDispatcher();
    for (auto _ : state) {
        dispatcher.handleTouch(TouchPhase::Began, 0, {-100, -100});
        dispatcher.handleTouch(TouchPhase::Ended, 0, {-100, -100});
    }
    director.reset();
}
BENCHMARK(BM_TouchTap)->Unit(benchmark::kMicrosecond);

// Building and tearing down the 500-node scene with its actions (a scene change's core cost).
void BM_SceneBuildAndFree(benchmark::State& state) {
    Director& director = Director::shared();
    director.reset();
    for (auto _ : state) {
        director.replaceScene(buildScene(300));
        director.step(1 / 60.f);
    }
    director.reset();
}
BENCHMARK(BM_SceneBuildAndFree)->Unit(benchmark::kMicrosecond);

}  // namespace
