// Loading layouts: the language's font on system-font texts, and the buttons' press feedback.
#include <gtest/gtest.h>

#include "Libs/CSLoaderManager.h"
#include "Libs/ExtensionButton.h"
#include "ModalTestSupport.h"
#include "engine/core/RefPtr.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widget.h"

namespace {

using modaltest::ModalTest;

// Two texts (one in the system font with a shadow, one with a font of its own) and two buttons
// (one breathing, one still).
const char* kLayout = R"({"root": {"type": "Node", "children": [
  {"type": "Text", "name": "plain", "text": "a", "shadow": {"color": [10, 20, 30], "offset": [3, -2]},
   "position": [40, 50]},
  {"type": "Text", "name": "numbers", "text": "1", "font": "fonts/CNUM298.ttf"},
  {"type": "Button", "name": "idle", "normal": "images/modal/simple/btn_ok.png",
   "customProperty": "idle_animation", "position": [200, 300], "scale": 0.5},
  {"type": "Button", "name": "still", "normal": "images/modal/simple/btn_no.png",
   "customProperty": "other", "position": [200, 600]}
]}})";

// Writes the layout above to the writable folder and loads it through CSLoaderManager, as a layout
// of the game would be. Each load builds a new tree and attaches it to the running scene, which
// the buttons' animations need in order to advance.
class CSLoaderManagerTest : public ModalTest {
protected:
    void SetUp() override {
        ModalTest::SetUp();
        const auto path = engine::FileUtils::shared().writablePath() + "Probe.json";
        engine::FileUtils::shared().writeText(path, kLayout);
        path_ = path;
    }
    engine::Node* load(bool changeFont) {
        engine::Node* node = CSLoaderManager::loadCsb(path_, changeFont);
        EXPECT_NE(node, nullptr);
        scene_->addChild(node);
        return node;
    }
    std::string path_;
};

// A system-font text takes the bundled font when the language is unset, English or Japanese and
// the caller allows the change. For Korean and both Chinese settings it stays in the system font.
// A text with a font of its own is never changed.
TEST_F(CSLoaderManagerTest, SystemFontTextsTakeTheLanguageFontAndTheirShadowBecomesAnOutline) {
    struct Case {
        int language;
        bool changeFont;
        const char* font;  // of "plain" afterwards
    } cases[] = {
        {UtilLocalize::None, true, "fonts/mgenplus-1c-bold.ttf"},
        {UtilLocalize::English, true, "fonts/mgenplus-1c-bold.ttf"},
        {UtilLocalize::Japanese, true, "fonts/mgenplus-1c-bold.ttf"},
        {UtilLocalize::Korean, true, ""},
        {UtilLocalize::TraditionalChinese, true, ""},
        {UtilLocalize::SimplifiedChinese, true, ""},
        {UtilLocalize::English, false, ""},
    };
    for (const Case& c : cases) {
        // Must come before the load, because the font is chosen while the layout is being loaded.
        UtilLocalize::setLangage(c.language);
        engine::Node* root = load(c.changeFont);
        auto* plain = root->findDescendant<engine::Text>("plain");
        auto* numbers = root->findDescendant<engine::Text>("numbers");
        // An empty font name in the table means that the text keeps the system font, and with it
        // its shadow.
        const bool swapped = *c.font != '\0';
        EXPECT_EQ(plain->fontName(), c.font) << c.language;
        EXPECT_EQ(numbers->fontName(), "fonts/CNUM298.ttf") << c.language;
        EXPECT_EQ(plain->position(), engine::Vec2(40, 50));
        // Shadow and outline exclude each other here: a text has the outline after a font change
        // and the shadow otherwise.
        EXPECT_EQ(plain->isShadowEnabled(), !swapped) << c.language;
        EXPECT_EQ(plain->isOutlineEnabled(), swapped) << c.language;
        if (swapped) {
            // The outline takes over the shadow's color, fully opaque.
            EXPECT_EQ(plain->outlineColor(), engine::Rgba8(10, 20, 30, 255));
            EXPECT_FLOAT_EQ(plain->outlineSize(), 3);
        }
        root->removeFromParent();
    }
}

TEST_F(CSLoaderManagerTest, EveryLayoutButtonIsOursAndOnlyTheIdleOneBreathes) {
    engine::Node* root = load(true);
    auto* idle = root->findDescendant<ExtensionButton>("idle");
    auto* still = root->findDescendant<ExtensionButton>("still");
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(still, nullptr);
    // The layout's scale of 0.5 becomes the base that breathing and press feedback multiply, so
    // the expected shapes below start from 0.5 and not from 1.
    EXPECT_FLOAT_EQ(idle->baseScale(), 0.5f);
    EXPECT_TRUE(idle->isIdleAnimation());
    EXPECT_FALSE(still->isIdleAnimation());
    EXPECT_NE(idle->actionByTag(ExtensionButton::kAnimationTag), nullptr);
    EXPECT_EQ(still->actionByTag(ExtensionButton::kAnimationTag), nullptr);

    // The breath: 0.8 s to one of two stretched shapes, 0.8 s to the other, forever.
    const float wide[] = {0.5f * 1.02f, 0.5f * 0.97f};
    // In numbers, the wide shape is 0.51 by 0.485 and the tall one 0.49 by 0.52.
    const float tall[] = {0.5f * 0.98f, 0.5f * 1.04f};
    frames(48);
    // Either shape may come first, so the test looks at which one was reached after 48 frames (0.8
    // s) and expects the other after the next 48.
    const bool wideFirst = std::abs(idle->scaleX() - wide[0]) < 1e-3f;
    const float* first = wideFirst ? wide : tall;
    const float* second = wideFirst ? tall : wide;
    EXPECT_NEAR(idle->scaleX(), first[0], 1e-3);
    EXPECT_NEAR(idle->scaleY(), first[1], 1e-3);
    frames(48);
    EXPECT_NEAR(idle->scaleX(), second[0], 1e-3);
    EXPECT_NEAR(idle->scaleY(), second[1], 1e-3);
    // Four more legs are two full breaths, so the button is back at the second shape.
    frames(48 * 4);
    EXPECT_NEAR(idle->scaleY(), second[1], 1e-3);
    EXPECT_FLOAT_EQ(still->scaleX(), 1);
    EXPECT_FLOAT_EQ(still->scaleY(), 1);

    // Stopping must also restore the base scale, otherwise the button would stay stretched as it
    // was at that moment.
    idle->stopAnimation();
    EXPECT_EQ(idle->actionByTag(ExtensionButton::kAnimationTag), nullptr);
    EXPECT_FLOAT_EQ(idle->scaleX(), 0.5f);
    EXPECT_FLOAT_EQ(idle->scaleY(), 0.5f);
}

// Scale of the button after each 0.1 s step from the touch, relative to its base scale.
std::vector<float> stepsOf(ExtensionButton* button, int count) {
    // Six frames of 1/60 s make each step. Dividing by the base scale makes the values independent
    // of the layout: a scale of 0.65 on a base of 0.5 is recorded as 1.3.
    std::vector<float> scales;
    for (int i = 0; i < count; ++i) {
        for (int f = 0; f < 6; ++f) engine::Director::shared().step(1 / 60.0f);
        scales.push_back(button->scaleX() / button->baseScale());
    }
    return scales;
}

void expectSteps(const std::vector<float>& actual, const std::vector<float>& expected,
                 const char* what) {
    // Ends this helper on a different length, before the loop reads past the shorter list.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-3) << what << " step " << i;
}

// Follows one button through a full press and then a cancelled one. The touches go to the
// dispatcher phase by phase, so frames can run between them and the scale can be sampled while the
// finger is down.
TEST_F(CSLoaderManagerTest, PressBouncesUpReleaseCallsBackAndSettlesCancelOnlySettles) {
    engine::Node* root = load(true);
    auto* button = root->findDescendant<ExtensionButton>("idle");
    std::vector<engine::Widget*> clicked;
    button->addClickEvent([&](engine::Widget* sender) { clicked.push_back(sender); });
    EXPECT_FALSE(button->isPressedActionEnabled());
    auto& dispatcher = engine::Director::shared().eventDispatcher();
    const engine::Vec2 at = button->worldPosition();

    dispatcher.handleTouch(engine::TouchPhase::Began, 1, at);
    // The sound belongs to the touch going down, not to the finished click.
    EXPECT_EQ(clickSounds(), 1);
    EXPECT_FLOAT_EQ(button->scaleX(), 0.5f);  // the breath stopped at the base scale
    // The bounce swings around 1.2 with shrinking steps and stays there while the finger is down.
    expectSteps(stepsOf(button, 7), {1.3f, 1.05f, 1.25f, 1.1f, 1.2f, 1.15f, 1.2f}, "press");
    // A small move that stays on the button neither clicks nor cancels.
    dispatcher.handleTouch(engine::TouchPhase::Moved, 1, at + engine::Vec2(2, 0));
    EXPECT_TRUE(clicked.empty());
    dispatcher.handleTouch(engine::TouchPhase::Ended, 1, at);
    // The callback runs as part of the release itself; no frame has passed yet.
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], button);
    expectSteps(stepsOf(button, 6), {0.8f, 1.1f, 0.9f, 1.05f, 0.95f, 1.0f}, "release");
    // One frame beyond the 0.6 s of settling is enough for the breath to start again.
    frames(1);
    // Breathing again afterwards.
    EXPECT_NE(button->actionByTag(ExtensionButton::kAnimationTag), nullptr);
    // Half of a 0.8 s leg, so the height is visibly on its way to either shape.
    frames(24);
    EXPECT_NE(button->scaleY(), 0.5f);

    // The finger slides off: no callback, the same settle back to the base scale.
    dispatcher.handleTouch(engine::TouchPhase::Began, 2, at);
    // Only 0.2 s into the press bounce, so the settling has to take over from an unfinished
    // animation.
    frames(12);
    // A point far from the button at (200, 300), so the release there counts as a cancel.
    dispatcher.handleTouch(engine::TouchPhase::Moved, 2, {5, 5});
    dispatcher.handleTouch(engine::TouchPhase::Ended, 2, {5, 5});
    expectSteps(stepsOf(button, 6), {0.8f, 1.1f, 0.9f, 1.05f, 0.95f, 1.0f}, "cancel");
    EXPECT_EQ(clicked.size(), 1u);
    // One sound for each of the two touches, the cancelled one included.
    EXPECT_EQ(clickSounds(), 2);
    EXPECT_EQ(button->runningActionCount(), 1u);  // only ever one animation at a time
}

}  // namespace
