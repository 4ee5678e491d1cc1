/*
 * Loads JSON layouts and checks the node trees and timelines that come out, from fixture files for
 * good input and mostly from inline text for bad input. The fixture sets up search paths,
 * generated pictures and a running scene before each test and resets the Director after it. Custom
 * readers and type factories are registered on LayoutLoader itself, not on an instance, so a test
 * that sets one also takes it back. Tests that need touches or time add the tree to the scene
 * first, then send events or step the Director by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "engine/io/Log.h"
#include "engine/ui/LayerColor.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Sprite.h"

namespace {

using engine::LayoutLoader;
using engine::Vec2;

// The assets are prepared before the scene, so search paths are set and the texture cache is empty
// when a layout loads. scene_ is the scene the Director is running and must not be used after the
// reset.
class LayoutLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::prepareAssets();
        scene_ = uitest::freshScene();
    }
    void TearDown() override { engine::Director::shared().reset(); }
    engine::Scene* scene_ = nullptr;
};

TEST_F(LayoutLoaderTest, BuildsTheNamedTreeWithItsProperties) {
    std::string error;
    engine::Node* root = LayoutLoader::createNode("nodes/DialogNode", &error);
    ASSERT_NE(root, nullptr) << error;
    EXPECT_EQ(root->name(), "DialogNode");
    // A name with the .csb ending and one without it must lead to the same file.
    EXPECT_EQ(LayoutLoader::resolve("nodes/DialogNode.csb"),
              LayoutLoader::resolve("nodes/DialogNode"));

    auto* contents = root->childByName<engine::Panel>("contents");
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents->position(), Vec2(70, 300));
    EXPECT_EQ(contents->contentSize(), engine::Size(500, 400));
    EXPECT_TRUE(contents->cascadesOpacity());
    EXPECT_TRUE(contents->hasBackgroundColor());

    auto* label = contents->childByName<engine::Text>("label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->string(), "Hello");
    EXPECT_EQ(label->fontName(), "fonts/mgenplus-1c-bold.ttf");
    EXPECT_EQ(label->textColor(), engine::Rgba8(0x4c, 0x2a, 0x00, 255));
    EXPECT_TRUE(label->isShadowEnabled());
    EXPECT_EQ(label->shadowOffset(), engine::Size(3, -3));
    // A lower bound is enough to show that the text was measured, without tying the test to the
    // font's exact widths.
    EXPECT_GT(label->contentSize().width, 40);  // measured with the real font
    EXPECT_EQ(contents->childByName<engine::Text>("system_label")->fontName(), "");

    auto* button = root->findDescendant<engine::Button>("btn");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->customProperty(), "idle_animation");
    EXPECT_EQ(button->tag(), 7);
    // prepareAssets generates button.png at 120 x 60 and icon.png at 30 x 20, which is where the
    // sizes expected here and for the icon come from.
    EXPECT_EQ(button->contentSize(), engine::Size(120, 60));  // the picture's own size
    EXPECT_EQ(button->titleText(), "OK");
    EXPECT_TRUE(button->isTouchEnabled());

    auto* icon = root->findDescendant<engine::Sprite>("icon");
    ASSERT_NE(icon, nullptr);
    // The content size stays that of the picture although the scale is 2: scaling isn't folded
    // into it.
    EXPECT_EQ(icon->contentSize(), engine::Size(30, 20));
    EXPECT_FLOAT_EQ(icon->scale(), 2);
    EXPECT_FLOAT_EQ(icon->rotation(), 45);
    EXPECT_EQ(icon->opacity(), 128);
    EXPECT_EQ(icon->zOrder(), 3);

    // List items are stacked from the top with the margin between them; the list scrolls.
    auto* list = root->childByName<engine::ListView>("list");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items().size(), 3u);
    // y grows upwards, so the first item touches the top at 200 and the last one the bottom at 0.
    // The second item's top at 130 makes one item plus its margin 70; with equal items that is 60
    // + 10, and 3 * 60 + 2 * 10 = 200.
    EXPECT_EQ(list->innerContainerSize(), engine::Size(200, 200));
    EXPECT_FLOAT_EQ(list->item(0)->boundingBox().maxY(), 200);
    EXPECT_FLOAT_EQ(list->item(1)->boundingBox().maxY(), 130);
    EXPECT_FLOAT_EQ(list->item(2)->boundingBox().minY(), 0);
    // Items hang under the inner container and not under the list itself, so code that walks the
    // list's children must go through it.
    EXPECT_EQ(list->item(1)->parent(), list->innerContainer());

    // An included layout comes in whole, under the including entry's place.
    engine::Node* badge = root->childByName("badge");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->position(), Vec2(600, 1100));
    EXPECT_NE(badge->childByName<engine::LayerColor>("dot"), nullptr);
}

// Records what the loader asks of a layout's owner: which callback names it looks up, how often it
// reports the load, and how many children were there by then.
class TestPanel : public engine::Panel, public engine::LayoutOwner {
public:
    static TestPanel* create() { return engine::createRef<TestPanel>(); }
    // An empty callback is the answer for a name the panel doesn't handle. The lambda keeps a
    // plain pointer to the panel, so the panel has to outlive the button that holds it.
    engine::Widget::ClickCallback onLocateClickCallback(const std::string& name) override {
        located.push_back(name);
        if (name == "onClose") return [this](engine::Widget*) { ++closeClicks; };
        return {};
    }
    void onLayoutLoaded() override {
        ++loadedCalls;
        // Taken inside the hook, because a count read after createNode couldn't show whether the
        // children were attached before the hook ran.
        childrenWhenLoaded = childCount();
    }
    std::vector<std::string> located;
    int closeClicks = 0;
    int loadedCalls = 0;
    std::size_t childrenWhenLoaded = 0;
};

TEST_F(LayoutLoaderTest, RegisteredReadersBuildCustomClassesThatLocateCallbacks) {
    LayoutLoader::registerReader("TestPanelReader", [] { return TestPanel::create(); });
    // Must exist before the layout is loaded, since the message about the unknown reader is logged
    // during the load.
    engine::LogCapture log;
    std::string error;
    auto* root = dynamic_cast<TestPanel*>(LayoutLoader::createNode("nodes/ReaderNode", &error));
    ASSERT_NE(root, nullptr) << error;
    EXPECT_EQ(root->contentSize(), engine::Size(300, 200));  // layout properties still apply
    EXPECT_EQ(root->loadedCalls, 1);
    EXPECT_EQ(root->childrenWhenLoaded, 3u);
    // Sorted so that the lookup order doesn't matter. The whole lists are compared, so a name
    // looked up twice would still fail.
    std::sort(root->located.begin(), root->located.end());
    EXPECT_EQ(root->located, (std::vector<std::string>{"onClose", "onDeep"}));

    scene_->addChild(root);
    auto* close = root->childByName<engine::Button>("btn_close");
    // The button is moved to the point that is touched next. Began and Ended carry the same touch
    // id, 1, and together make one click.
    close->setPosition(100, 100);
    auto& dispatcher = engine::Director::shared().eventDispatcher();
    dispatcher.handleTouch(engine::TouchPhase::Began, 1, {100, 100});
    dispatcher.handleTouch(engine::TouchPhase::Ended, 1, {100, 100});
    EXPECT_EQ(root->closeClicks, 1);

    // A reader nobody registered: the entry is built as its plain type and the fault is logged.
    auto* unknown = root->childByName("unknown");
    ASSERT_NE(unknown, nullptr);
    EXPECT_NE(dynamic_cast<engine::Panel*>(unknown), nullptr);
    EXPECT_TRUE(log.contains("NobodyRegisteredThisReader"));
    LayoutLoader::unregisterReader("TestPanelReader");
}

// Adds no behaviour; its type alone lets findDescendant tell a button made by the factory from a
// plain one.
class BouncyButton : public engine::Button {
public:
    static BouncyButton* create() { return engine::createRef<BouncyButton>(); }
};

TEST_F(LayoutLoaderTest, TypeFactoryPutsTheGamesSubclassWhereverTheTypeIsNamed) {
    LayoutLoader::setTypeFactory("Button", [] { return BouncyButton::create(); });
    engine::Node* root = LayoutLoader::createNode("nodes/DialogNode");
    // An empty factory brings back the built-in type. This comes before the checks, because a
    // failed ASSERT leaves the test and would otherwise carry the factory into later tests.
    LayoutLoader::setTypeFactory("Button", {});
    ASSERT_NE(root, nullptr);
    auto* button = root->findDescendant<BouncyButton>("btn");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->customProperty(), "idle_animation");  // still a layout button
    EXPECT_EQ(button->contentSize(), engine::Size(120, 60));
    engine::Node* plain = LayoutLoader::createNode("nodes/DialogNode");
    EXPECT_EQ(plain->findDescendant<BouncyButton>("btn"), nullptr);
}

TEST_F(LayoutLoaderTest, TimelinePlaysAnimationsAndDeliversFrameEventsOnTheirFrames) {
    engine::Node* root = LayoutLoader::createNode("nodes/DialogNode");
    ASSERT_NE(root, nullptr);
    scene_->addChild(root);
    engine::Timeline* timeline = LayoutLoader::createTimeline("nodes/DialogNode");
    ASSERT_NE(timeline, nullptr);
    // The timeline runs as an action on the root, so it advances with the Director's steps;
    // stepFrames moves it one frame per 1/60 s step.
    root->runAction(timeline);
    EXPECT_TRUE(timeline->hasAnimation("show"));
    EXPECT_FALSE(timeline->play("missing", false));

    std::vector<std::pair<std::string, int>> events;
    engine::Node* eventNode = nullptr;
    timeline->setFrameEventCallback([&](const engine::FrameEvent& event) {
        // Stores the current frame with the name, so the checks below cover when an event arrives
        // as well as its order.
        events.emplace_back(event.name, timeline->currentFrame());
        if (event.name == "halfway") eventNode = event.node;
    });
    int showEnded = 0;
    timeline->setAnimationEndCallback("show", [&] { ++showEnded; });

    auto* contents = root->childByName("contents");
    auto* icon = root->findDescendant("icon");
    ASSERT_TRUE(timeline->play("show", false));
    EXPECT_EQ(contents->position(), Vec2(70, 1200));  // frame 0 applies at once
    EXPECT_FALSE(icon->isVisible());

    // One frame short of the event at 15: nothing may be delivered early.
    uitest::stepFrames(14);
    EXPECT_EQ(timeline->currentFrame(), 14);
    EXPECT_TRUE(events.empty());
    uitest::stepFrames(1);
    EXPECT_EQ(events, (std::vector<std::pair<std::string, int>>{{"halfway", 15}}));
    EXPECT_EQ(eventNode, contents);
    // The panel drops from y 1200 at frame 0 to 300 at frame 30, so frame 15 is halfway: 1200 -
    // 900 * 15 / 30 = 750.
    EXPECT_TRUE(contents->position().nearlyEquals({70, 750}, 0.01f));
    uitest::stepFrames(5);
    EXPECT_TRUE(icon->isVisible());  // switched on at frame 20
    uitest::stepFrames(10);
    // 14 + 1 + 5 + 10 steps since play, which is the last frame of "show".
    EXPECT_EQ(timeline->currentFrame(), 30);
    EXPECT_EQ(contents->position(), Vec2(70, 300));
    EXPECT_EQ(events.back(), std::make_pair(std::string("shown"), 30));
    EXPECT_EQ(showEnded, 1);
    uitest::stepFrames(10);  // not looping: it stays on its last frame
    EXPECT_EQ(timeline->currentFrame(), 30);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(showEnded, 1);

    // A looping range: the start event again after end - start + 1 frames; one long step covers
    // several frames without skipping any.
    events.clear();
    ASSERT_TRUE(timeline->play("pulse", true));
    // The event on the first frame is delivered by play itself, before any step.
    EXPECT_EQ(events.size(), 1u);
    // Play starts at frame 40, so three steps reach 43 and one more reaches 44.
    uitest::stepFrames(3);
    EXPECT_FLOAT_EQ(icon->scale(), 1.5f);
    uitest::stepFrames(1);
    EXPECT_FLOAT_EQ(icon->scale(), 1.25f);
    // Six frames in one step: 45, then back to 40, 41, 42, 43 and 44. The loop is six frames long,
    // so it ends where it began and passes frame 40 once, which adds the second event.
    engine::Director::shared().step(6 / 60.0f);
    EXPECT_EQ(timeline->currentFrame(), 44);
    EXPECT_EQ(events,
              (std::vector<std::pair<std::string, int>>{{"pulse_start", 40}, {"pulse_start", 40}}));

    // Paused on a frame: properties as at that frame, no events.
    events.clear();
    // Frame 10 on the same drop gives 1200 - 900 * 10 / 30 = 900. The five steps after it must not
    // move the timeline on.
    timeline->gotoFrameAndPause(10);
    uitest::stepFrames(5);
    EXPECT_EQ(timeline->currentFrame(), 10);
    EXPECT_TRUE(contents->position().nearlyEquals({70, 900}, 0.01f));
    EXPECT_TRUE(events.empty());
}

TEST_F(LayoutLoaderTest, BadLayoutsGiveNullAndSayWhatIsWrong) {
    // message is a fragment the error must contain, not its full text. For a fault inside the tree
    // it includes the path of names down to the node, such as "a/b" for b inside a.
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {"not json", "not JSON"},
        {"[]", "top level must be an object"},
        {R"({"nothing": 1})", "no \"root\""},
        {R"({"root": {"type": "Widgetty"}})", "unknown type \"Widgetty\""},
        {R"({"root": {"children": [{"name": "a", "position": [1]}]}})",
         "node \"a\": \"position\" must be [x, y]"},
        {R"({"root": {"children": [{"name": "a", "children": [{"name": "b", "opacity": 300}]}]}})",
         "node \"a/b\": \"opacity\" must be 0 to 255"},
        {R"({"root": {"type": "Text", "text": 5}})", "\"text\" must be a string"},
        {R"({"root": {"color": "#12"}})", "\"color\" must be"},
        {R"({"root": {"type": "ProjectNode", "file": "nodes/NoSuchNode"}})", "not found"},
    };
    for (const Case& c : cases) {
        engine::LogCapture log;
        std::string error;
        EXPECT_EQ(LayoutLoader::createNodeFromText(c.json, "broken.json", &error), nullptr)
            << c.json;
        // The source name passed in must appear in the error, so a fault in text that came from no
        // file can still be traced.
        EXPECT_NE(error.find("broken.json"), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    engine::LogCapture log;
    std::string error;
    EXPECT_EQ(LayoutLoader::createNode("nodes/Missing", &error), nullptr);
    EXPECT_NE(error.find("nodes/Missing: file not found"), std::string::npos) << error;

    // Each root is an empty, valid object, which leaves the timeline as the faulty part: an
    // unknown property, an end before its start, a negative frame, and a position value that isn't
    // a pair.
    const char* badTimelines[] = {
        R"({"root": {}, "timeline": {"tracks": [{"property": "wobble", "keys": []}]}})",
        R"({"root": {}, "timeline": {"animations": [{"name": "a", "start": 5, "end": 2}]}})",
        R"({"root": {}, "timeline": {"events": [{"frame": -1, "name": "x"}]}})",
        R"({"root": {}, "timeline": {"tracks": [{"property": "position", "keys": [{"frame": 0, "value": {}}]}]}})",
    };
    for (const char* json : badTimelines) {
        engine::LogCapture log;
        std::string message;
        EXPECT_EQ(LayoutLoader::timelineFromText(json, "broken.json", &message), nullptr) << json;
        // Only the prefix is checked: the source name followed by the part of the layout at fault.
        EXPECT_NE(message.find("broken.json: timeline"), std::string::npos) << message;
    }
}

}  // namespace
