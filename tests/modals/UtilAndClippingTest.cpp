// The shared UI helpers and the clipping node with several stencils.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "Libs/PluralClippingNode.h"
#include "ModalTestSupport.h"
#include "Utils/UtilColor.h"
#include "Utils/UtilFile.h"
#include "Utils/UtilLabel.h"
#include "Utils/UtilLayer.h"
#include "Utils/UtilNumber.h"
#include "Utils/UtilScreen.h"
#include "Utils/UtilString.h"
#include "engine/core/Clock.h"
#include "engine/core/RefPtr.h"
#include "engine/ui/Widget.h"

namespace {

using modaltest::ModalTest;

// Records its lifecycle calls.
class ProbeNode : public engine::Node {
public:
    static ProbeNode* create() { return engine::createRef<ProbeNode>(); }
    // The comma runs the base class first and then logs, so an entry appears only once the node's
    // own work for that step is done.
    void onEnter() override { Node::onEnter(), log += "enter "; }
    void onEnterTransitionFinished() override {
        Node::onEnterTransitionFinished(), log += "finished ";
    }
    void onExitTransitionStarted() override { Node::onExitTransitionStarted(), log += "leaving "; }
    void onExit() override { Node::onExit(), log += "exit "; }
    // Each entry ends in a space, so one string comparison checks both which calls came and in
    // what order.
    std::string log;
};

TEST_F(ModalTest, StencilsAreTakenOnceAndFollowTheClippingNodesLifecycle) {
    auto* clipping = PluralClippingNode::create();
    EXPECT_FALSE(clipping->hasContent());
    EXPECT_FLOAT_EQ(clipping->getAlphaThreshold(), 1);
    EXPECT_FALSE(clipping->isInverted());
    clipping->setAlphaThreshold(0.05f);
    clipping->setInverted(true);
    EXPECT_FLOAT_EQ(clipping->getAlphaThreshold(), 0.05f);
    EXPECT_TRUE(clipping->isInverted());

    scene_->addChild(clipping);
    // These references keep the probes alive after the clipping node has gone, so their logs can
    // still be read.
    engine::RefPtr<ProbeNode> a(ProbeNode::create()), b(ProbeNode::create());
    engine::RefPtr<ProbeNode> late(ProbeNode::create());
    clipping->setStencils({a.get(), b.get()});
    EXPECT_TRUE(clipping->hasContent());
    EXPECT_EQ(a->log, "enter finished ");  // started at once: the node is already running
    EXPECT_EQ(b->log, "enter finished ");
    // The first set of stencils is final: a later call neither replaces nor extends it, and its
    // node is never entered, as the empty log shows.
    clipping->setStencils({late.get()});  // ignored
    ASSERT_EQ(clipping->stencils().size(), 2u);
    EXPECT_EQ(late->log, "");

    // Stencils get the same pair of exit calls as an ordinary child when the clipping node leaves
    // the running scene.
    clipping->removeFromParent();
    EXPECT_EQ(a->log, "enter finished leaving exit ");
    EXPECT_EQ(b->log, "enter finished leaving exit ");
    // The count is read after a full frame, by which time the clipping node must have dropped its
    // stencils. The 1 that remains is the RefPtr held by this test.
    engine::Director::shared().step(1 / 60.0f);
    // Retained by the clipping node, then by nobody else but us.
    EXPECT_EQ(a->referenceCount(), 1u);
}

TEST_F(ModalTest, InvalidTouchLayerSwallowsEveryTouch) {
    auto* below = engine::Button::create("images/modal/simple/btn_ok.png");
    below->setPosition(320, 568);
    int clicks = 0;
    below->addClickEventListener([&](engine::Widget*) { ++clicks; });
    scene_->addChild(below);
    auto* layer = UtilLayer::createInvalidTouchLayer(UtilColor::getColorForHex(0x102030, 128));
    EXPECT_EQ(layer->fillColor(), engine::Rgba8(0x10, 0x20, 0x30, 128));
    // The layer sits above the button, so the tap at the button's own position must stop there.
    // The same tap counts again as soon as the layer is removed.
    scene_->addChild(layer, 999);
    tap({320, 568});
    EXPECT_EQ(clicks, 0);
    layer->removeFromParent();
    tap({320, 568});
    EXPECT_EQ(clicks, 1);
}

TEST_F(ModalTest, LabelFontFollowsTheLanguage) {
    struct Case {
        int language;
        const char* font;
    } cases[] = {{UtilLocalize::Japanese, "fonts/mgenplus-1c-bold.ttf"},
                 {UtilLocalize::Korean, ""},
                 {UtilLocalize::English, "fonts/mgenplus-1c-bold.ttf"}};
    for (const Case& c : cases) {
        // The language is shared state that is read when a label is created, so it has to be set
        // first. SetUp() puts English back for the next test.
        UtilLocalize::setLangage(c.language);
        engine::Label* label = UtilLabel::create("abc", 28);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->fontFile(), c.font) << c.language;
        EXPECT_FLOAT_EQ(label->fontSize(), 28);
        EXPECT_EQ(label->string(), "abc");
    }
}

TEST(UtilStringTest, TrimReplaceLengthAndSplit) {
    struct TrimCase {
        const char* text;
        const char* characters;
        const char* expected;
    } trims[] = {{"  a b  ", " ", "a b"},
                 {"xxyxx", "x", "y"},
                 {"xxx", "x", ""},
                 {"", " ", ""},
                 {"abc", "", "abc"}};
    // Only the two ends are trimmed: the blank inside "a b" and the y between the x's stay.
    for (const auto& c : trims) EXPECT_EQ(UtilString::trim(c.text, c.characters), c.expected);

    struct ReplaceCase {
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    } replaces[] = {{"a-b-c", "-", "+", "a+b+c"},
                    {"aaa", "a", "aa", "aaaaaa"},  // a replacement is not replaced again
                    {"%d coins %d", "%d", "5", "5 coins 5"},
                    {"abc", "", "x", "abc"},
                    {"abab", "ab", "", ""}};
    // The search goes on behind the inserted text. For "aaa" with "a" to "aa" it makes three
    // replacements and gives six letters; looking at its own output again, it would never finish.
    for (const auto& c : replaces)
        EXPECT_EQ(UtilString::replace(c.text, c.from, c.to), c.expected) << c.text;

    EXPECT_EQ(UtilString::getUTF8StringLength(""), 0);
    EXPECT_EQ(UtilString::getUTF8StringLength("abc"), 3);
    EXPECT_EQ(UtilString::getUTF8StringLength("é"), 1);
    // Characters are counted, not bytes: these five take three bytes each, 15 in all.
    EXPECT_EQ(UtilString::getUTF8StringLength("こんにちは"), 5);
    // The emoji is one character of four bytes, so six bytes count as 3.
    EXPECT_EQ(UtilString::getUTF8StringLength("a😀b"), 3);

    // The empty piece between the two commas is dropped, and blanks, tabs, line ends and both
    // kinds of quotes around a piece are stripped.
    EXPECT_EQ(UtilString::split(" 'a' ,, \"b\"\t,c\n", ','),
              (std::vector<std::string>{"a", "b", "c"}));
}

TEST(UtilColorTest, HexGivesTheThreeBytesAndTheAlpha) {
    // Without an alpha the result is an Rgb8, with one it is an Rgba8. The highest byte is red:
    // ff, 80, 00 become 255, 128, 0.
    EXPECT_EQ(UtilColor::getColorForHex(0xff8000), engine::Rgb8(255, 128, 0));
    EXPECT_EQ(UtilColor::getColorForHex(0x0a0b0c, 7), engine::Rgba8(10, 11, 12, 7));
}

TEST(UtilNumberTest, IntegersRepeatWithinASecondAndStayInRange) {
    // The integers depend on the current second, so the clock is held still; otherwise the second
    // could change between the two calls that must agree.
    engine::Clock::fix(1700000000.2);
    const int first = UtilNumber::getRandomInteger(1, 1000);
    EXPECT_EQ(UtilNumber::getRandomInteger(1, 1000), first);
    std::set<int> seen;
    for (int second = 0; second < 200; ++second) {
        // Without this step every round would fall in the same second and return the same number.
        engine::Clock::advance(1);
        const int value = UtilNumber::getRandomInteger(-3, 3);
        EXPECT_GE(value, -3);
        EXPECT_LE(value, 3);
        seen.insert(value);
    }
    // Both ends belong to the range: -3 to 3 are seven values, and 200 draws must hit each of
    // them.
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(UtilNumber::getRandomInteger(5, 5), 5);
    // With the bounds the wrong way round, the first one is returned.
    EXPECT_EQ(UtilNumber::getRandomInteger(5, 4), 5);
    for (int i = 0; i < 100; ++i) {
        const float value = UtilNumber::getRandomFloat(2.0f, 3.0f);
        EXPECT_GE(value, 2.0f);
        // Unlike the integers, the floats exclude the upper bound.
        EXPECT_LT(value, 3.0f);
    }
    // The clock is shared by the whole test program, so a later test would otherwise still run on
    // the fixed time.
    engine::Clock::release();
}

TEST(UtilScreenTest, ShortScreensAreThreePointFiveInchDisplays) {
    auto& director = engine::Director::shared();
    // The two sizes share the width of 640 and differ only in height, 960 against 1136.
    director.setFrameSize({640, 960});
    EXPECT_TRUE(UtilScreen::is3_5Display());
    director.setFrameSize({640, 1136});
    EXPECT_FALSE(UtilScreen::is3_5Display());
    director.reset();
}

TEST(UtilFileTest, SavePathsLieBelowTheWritableDirectory) {
    namespace fs = std::filesystem;
    const fs::path writable =
        fs::path(BONBON_BINARY_DIR) / "test-modals-files" / std::to_string(::getpid());
    fs::remove_all(writable);
    engine::FileUtils::shared().setWritablePath(writable.string());
    // The path is read back because the checks append "icons" to it directly, which relies on
    // FileUtils ending it with a separator.
    const std::string root = engine::FileUtils::shared().writablePath();
    // With false the path is only put together; nothing is created on disk.
    EXPECT_EQ(UtilFile::getSaveDirPath("icons", false), root + "icons");
    EXPECT_FALSE(fs::exists(writable / "icons"));
    // With true the folder is created as well, so a caller can write the file straight away.
    EXPECT_EQ(UtilFile::getSaveFilePath("icons", "a.png", true), root + "icons/a.png");
    EXPECT_TRUE(fs::is_directory(writable / "icons"));
    fs::remove_all(writable);
}

}  // namespace
