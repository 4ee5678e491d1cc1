/*
 * Builds small node trees under the fixture's running scene and compares names, points, boxes,
 * colours and hook logs with values worked out by hand. Order, lookup, geometry and cascading are
 * read straight from the nodes, while drawing and lifecycle are seen through subclasses that
 * append to a log as they are called. A node from create() is held by the frame's pool until the
 * director steps, so after that only a tree or a RefPtr keeps it alive.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "core/CoreTestSupport.h"

namespace {

using coretest::DirectorFixture;
using engine::Node;
using engine::Vec2;

class NodeTest : public DirectorFixture {};

std::string namesOf(const Node* parent) {
    std::string names;
    for (const Node* child : parent->children()) names += child->name();
    return names;
}

// The result has no owner but the autorelease pool, so it must join a tree before the director
// steps.
Node* named(const char* name) {
    Node* node = Node::create();
    node->setName(name);
    return node;
}

TEST_F(NodeTest, ChildrenAreOrderedByZThenArrival) {
    Node* parent = addNode();
    parent->addChild(named("a"), 1);
    parent->addChild(named("b"), -1);
    parent->addChild(named("c"), 0);
    parent->addChild(named("d"), 1);
    parent->addChild(named("e"), -1);
    // Grouped by z: b and e at -1, c at 0, a and d at 1, each group in order of arrival.
    EXPECT_EQ(namesOf(parent), "becad");
    // A re-ordered child goes last among its new equals.
    parent->childByName("a")->setZOrder(1);
    EXPECT_EQ(namesOf(parent), "becda");
    parent->childByName("e")->setZOrder(0);
    EXPECT_EQ(namesOf(parent), "bceda");
    parent->removeChildByName("c");
    EXPECT_EQ(namesOf(parent), "beda");
}

TEST_F(NodeTest, LookupByNameTagAndDescendant) {
    Node* layout = addNode();
    Node* header = named("header");
    Node* footer = named("footer");
    layout->addChild(header, 0, 11);
    layout->addChild(footer, 0, std::string_view("footer"));
    Node* deepScore = named("text_score");
    Node* item = named("item_0");
    footer->addChild(item);
    item->addChild(deepScore);
    // The longer name starts with the one searched for and sits nearer the top, under the earlier
    // child, so a prefix match would return it instead of deepScore.
    header->addChild(named("text_score_label"));

    EXPECT_EQ(layout->childByTag(11), header);
    EXPECT_EQ(layout->childByTag(12), nullptr);
    EXPECT_EQ(layout->childByName("footer"), footer);
    EXPECT_EQ(layout->childByName("text_score"), nullptr);  // not a direct child
    EXPECT_EQ(layout->findDescendant("text_score"), deepScore);
    EXPECT_EQ(layout->findDescendant("missing"), nullptr);
    EXPECT_EQ(scene->findDescendant("item_0"), item);
    EXPECT_TRUE(layout->isAncestorOf(deepScore));
    EXPECT_FALSE(deepScore->isAncestorOf(layout));
    EXPECT_EQ(deepScore->root(), scene);
    layout->removeChildByTag(11);
    EXPECT_EQ(layout->childCount(), 1u);
}

TEST_F(NodeTest, SpaceConversions) {
    // localPoint is measured from the node's lower-left content corner and worldPoint in the
    // scene; position places the anchor, about which scale and rotation act.
    struct Case {
        const char* name;
        Vec2 position, anchor;
        engine::Size size;
        float scaleX, scaleY, rotation;
        Vec2 localPoint, worldPoint;
    };
    // The parent sits at (100, 200) unrotated and unscaled in the scene.
    const Case cases[] = {
        {"plain", {10, 20}, {0, 0}, {50, 50}, 1, 1, 0, {5, 5}, {115, 225}},
        {"centred anchor", {10, 20}, {0.5f, 0.5f}, {50, 40}, 1, 1, 0, {0, 0}, {85, 200}},
        {"scaled about the anchor", {0, 0}, {0.5f, 0.5f}, {10, 10}, 2, 3, 0, {10, 10}, {110, 215}},
        {"quarter turn clockwise", {0, 0}, {0, 0}, {10, 10}, 1, 1, 90, {1, 0}, {100, 199}},
        {"half turn about the centre",
         {0, 0},
         {0.5f, 0.5f},
         {10, 10},
         1,
         1,
         180,
         {10, 10},
         {95, 195}},
    };
    Node* parent = addNode();
    parent->setPosition(100, 200);
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Node* node = Node::create();
        node->setPosition(testCase.position);
        node->setAnchor(testCase.anchor);
        node->setContentSize(testCase.size);
        node->setScale(testCase.scaleX, testCase.scaleY);
        node->setRotation(testCase.rotation);
        parent->addChild(node);
        EXPECT_TRUE(node->toWorldSpace(testCase.localPoint).nearlyEquals(testCase.worldPoint));
        EXPECT_TRUE(node->toNodeSpace(testCase.worldPoint).nearlyEquals(testCase.localPoint));
        // worldPosition() is where the anchor lands, so size, scale and rotation leave it alone,
        // and measured from the anchor it is (0, 0).
        EXPECT_TRUE(node->worldPosition().nearlyEquals(parent->position() + testCase.position));
        EXPECT_TRUE(node->toNodeSpaceFromAnchor(node->worldPosition()).nearlyEquals({0, 0}));
        node->removeFromParent();
    }
}

TEST_F(NodeTest, TouchInNodeAndHitTest) {
    Node* board = addNode();
    board->setPosition(320, 568);
    board->setAnchor({0.5f, 0.5f});
    board->setContentSize({600, 600});
    board->setScale(0.5f);
    // At half scale the board covers 300 by 300 around (320, 568), so y runs from 418 to 718. The
    // touch is (75, -150) from the centre, or (150, -300) unscaled; added to the content's centre
    // (300, 300) that gives (450, 0), on the bottom edge, and edges count as hits.
    engine::Touch touch(0, {320 + 75, 568 - 150});
    EXPECT_TRUE(board->touchInNode(touch).nearlyEquals({450, 0}));
    EXPECT_TRUE(board->hitTest(touch.location()));
    EXPECT_FALSE(board->hitTest({320 + 151, 568}));
    // A zero scale has no inverse, and Transform2D falls back to identity for those; left
    // unmapped, (320, 568) would lie inside the 600 by 600 content.
    board->setScale(0);  // degenerate: hits nothing instead of everything
    EXPECT_FALSE(board->hitTest({320, 568}));
}

TEST_F(NodeTest, BoundingBoxInParentSpace) {
    Node* node = addNode();
    node->setContentSize({40, 20});
    node->setAnchor({0.5f, 0.5f});
    node->setPosition(100, 100);
    EXPECT_EQ(node->boundingBox(), engine::Rect(80, 90, 40, 20));
    node->setRotation(90);
    const engine::Rect turned = node->boundingBox();
    // The turn swaps width and height around the same centre; the tolerance covers a cosine of 90
    // degrees that is not exactly zero.
    EXPECT_NEAR(turned.minX(), 90, 1e-4);
    EXPECT_NEAR(turned.minY(), 80, 1e-4);
    EXPECT_NEAR(turned.size.width, 20, 1e-4);
    EXPECT_NEAR(turned.size.height, 40, 1e-4);
    node->setRotation(0);
    node->setScale(2, 0.5f);
    // Scaled to 80 by 10, so the corner is (100 - 40, 100 - 5).
    EXPECT_EQ(node->boundingBox(), engine::Rect(60, 95, 80, 10));
}

TEST_F(NodeTest, OpacityAndColourCascadeOnlyFromCascadingParents) {
    Node* dialog = addNode();
    Node* panel = Node::create();
    Node* label = Node::create();
    dialog->addChild(panel);
    panel->addChild(label);
    dialog->setOpacity(128);
    label->setOpacity(200);
    EXPECT_EQ(panel->displayedOpacity(), 255);  // the dialog does not cascade yet
    dialog->setCascadeOpacity(true);
    EXPECT_EQ(panel->displayedOpacity(), 128);
    EXPECT_EQ(label->displayedOpacity(), 200);  // the panel does not cascade
    panel->setCascadeOpacity(true);
    // Cascading multiplies down the chain in integers: 200 * 128 / 255 is 100. Turning the flag on
    // is enough; no opacity has to be set again.
    EXPECT_EQ(label->displayedOpacity(), 200 * 128 / 255);

    dialog->setColor({255, 128, 0});
    dialog->setCascadeColor(true);
    label->setColor({100, 255, 255});
    EXPECT_EQ(panel->displayedColor(), engine::Rgb8(255, 128, 0));
    EXPECT_EQ(label->displayedColor(), engine::Rgb8(100, 255, 255));
    panel->setCascadeColor(true);
    // Per channel, own colour times the parent's over 255: 100 * 255, 255 * 128 and 255 * 0 give
    // (100, 128, 0).
    EXPECT_EQ(label->displayedColor(), engine::Rgb8(100, 128, 0));
    EXPECT_EQ(label->drawState().opacity, label->displayedOpacity());
}

// The traversal only hands the context through to draw(); core never looks inside it, so a
// suitably aligned stand-in serves for the render back end's real one.
engine::DrawContext& standInContext() {
    // Static, so the reference outlives the call. No DrawContext is ever constructed in these
    // bytes, so a draw() override here may pass it on but must not use it.
    alignas(std::max_align_t) static unsigned char storage[256];
    return *reinterpret_cast<engine::DrawContext*>(storage);
}

struct DrawRecord {
    std::string name;
    engine::DrawState state;
};

class DrawnNode : public Node {
public:
    // The log is borrowed and must outlive later draws; it is set here because draw() uses it
    // without a null check.
    static DrawnNode* create(std::string name, std::vector<DrawRecord>* log) {
        auto* node = engine::createRef<DrawnNode>();
        node->setName(name);
        node->log_ = log;
        return node;
    }

protected:
    void draw(engine::DrawContext&, const engine::DrawState& state) override {
        log_->push_back({name(), state});
    }

    std::vector<DrawRecord>* log_ = nullptr;
};

// Wraps its children like a clipping node would.
class WrappingNode : public DrawnNode {
public:
    static WrappingNode* create(std::vector<DrawRecord>* log) {
        auto* node = engine::createRef<WrappingNode>();
        node->setName("clip");
        node->log_ = log;
        return node;
    }

protected:
    // The base call draws this node and its children, so its own entry and theirs fall between the
    // two markers; skipping it would drop the whole subtree.
    void drawSubtree(engine::DrawContext& context, const engine::DrawState& state) override {
        log_->push_back({"clip-begin", state});
        Node::drawSubtree(context, state);
        log_->push_back({"clip-end", state});
    }
};

TEST_F(NodeTest, DrawTraversalOrderTransformAndCascade) {
    std::vector<DrawRecord> log;
    auto* root = DrawnNode::create("root", &log);
    root->setPosition(10, 10);
    root->setOpacity(128);
    root->setCascadeOpacity(true);
    root->setCascadeColor(true);
    root->setColor({255, 0, 255});
    scene->addChild(root);
    auto* clip = WrappingNode::create(&log);
    root->addChild(clip, 2);
    root->addChild(DrawnNode::create("back", &log), -1);
    root->addChild(DrawnNode::create("front", &log), 1);
    auto* hidden = DrawnNode::create("hidden", &log);
    // An invisible node takes its subtree out of the traversal, so neither its name nor its
    // child's may appear.
    hidden->setVisible(false);
    hidden->addChild(DrawnNode::create("under-hidden", &log));
    root->addChild(hidden, 0);
    auto* ball = DrawnNode::create("ball", &log);
    ball->setPosition(5, 0);
    ball->setScale(2);
    clip->addChild(ball);

    scene->visit(standInContext(), engine::Transform2D::identity());
    std::vector<std::string> order;
    for (const auto& record : log) order.push_back(record.name);
    // Children below z 0 come before the node itself, the rest after it by z: front at 1 precedes
    // clip at 2 although it was added later.
    EXPECT_EQ(order, (std::vector<std::string>{"back", "root", "front", "clip-begin", "clip",
                                               "ball", "clip-end"}));
    const engine::DrawState& ballState = log[5].state;
    // (1, 1) doubles to (2, 2), moves by (5, 0) to (7, 2), then by the root's (10, 10) to (17,
    // 12); the clip adds nothing.
    EXPECT_TRUE(ballState.transform.apply({1, 1}).nearlyEquals({17, 12}));
    // The root cascades onto the clip; the clip does not cascade onto the ball.
    EXPECT_EQ(log[4].state.opacity, 128);
    EXPECT_EQ(log[4].state.color, engine::Rgb8(255, 0, 255));
    EXPECT_EQ(ballState.opacity, 255);
    EXPECT_EQ(ballState.color, engine::Rgb8::white());

    // The director draws the running scene the same way.
    log.clear();
    director().drawFrame(standInContext());
    EXPECT_EQ(log.size(), 7u);
}

TEST_F(NodeTest, LifecycleHooksAndCleanup) {
    auto* parent = coretest::RecordingNode::create("parent", &log);
    auto* child = coretest::RecordingNode::create("child", &log);
    parent->addChild(child);
    EXPECT_TRUE(log.empty());  // not in a running tree yet
    scene->addChild(parent);
    // Each node logs after the base call, which has already entered its children.
    EXPECT_EQ(log, (std::vector<std::string>{"child:enter", "parent:enter", "child:entered",
                                             "parent:entered"}));
    EXPECT_TRUE(child->isRunning());
    EXPECT_TRUE(child->hasEnterTransitionFinished());

    log.clear();
    // Neither of these would end by itself, so the zero count and the missing timer below can come
    // only from the removal's cleanup.
    child->runAction(engine::RepeatForever::create(engine::RotateBy::create(1, 1)));
    child->schedule("tick", 0.5f, [](float) {});
    engine::RefPtr<Node> keep(child);
    child->removeFromParent();
    EXPECT_EQ(log, (std::vector<std::string>{"child:leaving", "child:exit"}));
    EXPECT_FALSE(child->isRunning());
    EXPECT_EQ(child->runningActionCount(), 0u);  // cleaned up
    EXPECT_FALSE(child->isScheduled("tick"));
    // Not freed yet: the pool still holds the reference from create(), as this test has not
    // stepped a frame so far.
    keep = nullptr;
    director().step(coretest::kFrame);  // the creator's reference goes with the frame
    EXPECT_EQ(log.back(), "child:freed");

    log.clear();
    parent->removeFromParent();
    // The step above already dropped the pool's reference, so the scene held the last one and the
    // removal frees the parent at once.
    EXPECT_EQ(log, (std::vector<std::string>{"parent:leaving", "parent:exit", "parent:freed"}));
}

TEST_F(NodeTest, ChildRemovingItsSiblingOnEnterIsSafe) {
    struct Remover : Node {
        static Remover* create() { return engine::createRef<Remover>(); }
        void onEnter() override {
            Node::onEnter();
            if (victim) victim->removeFromParent();
        }
        Node* victim = nullptr;
    };
    auto* holder = Node::create();
    auto* remover = Remover::create();
    auto* victim = coretest::RecordingNode::create("victim", &log);
    remover->victim = victim;
    // The remover must come first: its onEnter() then runs while the holder is still entering its
    // children, before the victim's turn.
    holder->addChild(remover);
    holder->addChild(victim);
    scene->addChild(holder);
    EXPECT_EQ(holder->childCount(), 1u);
    director().step(coretest::kFrame);
    // No enter, leaving or exit entries, because the victim was removed before it entered. The
    // pool kept it alive until the step.
    EXPECT_EQ(log, (std::vector<std::string>{"victim:freed"}));
}

}  // namespace
