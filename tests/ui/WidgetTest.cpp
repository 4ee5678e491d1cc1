/*
 * Exercises the engine's widgets end to end: a test puts a widget into a scene, sends touches
 * straight to the shared director's event dispatcher, and reads back the widget's state and the
 * callbacks it made. Where something moves over time the test steps frames by hand, sixty to the
 * second, so a duration turns directly into a frame count. Touch positions are world coordinates
 * with y pointing up. The director is shared by the whole process, so it is reset after each test,
 * and expected positions are worked out from the sizes set in the test itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "engine/core/FrameAnimation.h"
#include "engine/core/Random.h"
#include "engine/io/Log.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/ProgressTimer.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextField.h"

namespace {

using engine::TouchEventType;
using engine::TouchPhase;
using engine::Vec2;

// GoogleTest builds a new fixture object for each test, so heard_ starts empty every time; only
// the director has to be put back by hand.
class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::prepareAssets();
        scene_ = uitest::freshScene();
    }
    void TearDown() override { engine::Director::shared().reset(); }

    // The default id makes successive Began, Moved and Ended calls belong to one and the same
    // finger.
    void touch(TouchPhase phase, Vec2 at, int id = 1) {
        engine::Director::shared().eventDispatcher().handleTouch(phase, id, at);
    }
    // Records a widget's touch events and clicks as text.
    void record(engine::Widget* widget, const std::string& name) {
        // The name is captured by value because callers pass string literals, whose temporary
        // std::string is gone once record() returns. The fixture is captured by pointer, so it has
        // to outlive the widget's callbacks.
        widget->addTouchEventListener([this, name](engine::Widget*, TouchEventType type) {
            // Indexed by the enum's numeric value, so the order and length must match
            // TouchEventType.
            static const char* names[] = {"began", "moved", "ended", "canceled"};
            heard_.push_back(name + " " + names[static_cast<int>(type)]);
        });
        // Clicks go into the same list as touches, so a test can also check that "ended" comes
        // before "click".
        widget->addClickEventListener(
            [this, name](engine::Widget*) { heard_.push_back(name + " click"); });
    }

    engine::Scene* scene_ = nullptr;
    std::vector<std::string> heard_;
};

TEST_F(WidgetTest, ButtonReportsPressesAndClicksOnlyWhenReleasedOnIt) {
    auto* button = engine::Button::create("images/button.png", "images/button_pressed.png");
    // The button therefore covers x 260 to 380 and y 470 to 530; the touches below are chosen
    // against those edges.
    button->setPosition(320, 500);  // 120 x 60, centred
    scene_->addChild(button);
    record(button, "btn");

    touch(TouchPhase::Began, {330, 510});
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_EQ(button->currentTexture()->name(),
              engine::TextureCache::shared().get("images/button_pressed.png")->name());
    touch(TouchPhase::Ended, {330, 510});
    // Slides off and lets go elsewhere: cancelled, no click. Sliding back on re-highlights.
    touch(TouchPhase::Began, {300, 490});
    // x 500 is beyond the right edge at 380, so the highlight goes, but the button keeps following
    // this finger and still reports the move.
    touch(TouchPhase::Moved, {500, 490});
    EXPECT_FALSE(button->isHighlighted());
    touch(TouchPhase::Moved, {310, 490});
    EXPECT_TRUE(button->isHighlighted());
    touch(TouchPhase::Moved, {500, 490});
    // The finger is lifted normally, yet the button reports "canceled", because what counts is
    // where the release happens.
    touch(TouchPhase::Ended, {500, 490});
    // A touch cancelled by the system.
    touch(TouchPhase::Began, {320, 500});
    touch(TouchPhase::Cancelled, {320, 500});
    // Three gestures in a row: began, ended, click; then began, three moves, canceled; then began,
    // canceled.
    EXPECT_EQ(heard_, (std::vector<std::string>{"btn began", "btn ended", "btn click", "btn began",
                                                "btn moved", "btn moved", "btn moved",
                                                "btn canceled", "btn began", "btn canceled"}));

    // Disabled, invisible or outside: the touch is not taken.
    heard_.clear();
    // Each condition is tried alone and undone before the next, so one cannot hide a failure of
    // another.
    button->setEnabled(false);
    touch(TouchPhase::Began, {320, 500});
    touch(TouchPhase::Ended, {320, 500});
    button->setEnabled(true);
    button->setVisible(false);
    touch(TouchPhase::Began, {320, 500});
    touch(TouchPhase::Ended, {320, 500});
    button->setVisible(true);
    // 10 points to the right of the edge at 380.
    touch(TouchPhase::Began, {390, 500});
    touch(TouchPhase::Ended, {390, 500});
    EXPECT_TRUE(heard_.empty());

    // Removed from the tree and added back, it still listens.
    button->retain();
    // Removal gives up the parent's reference, which may be the last one. The retain() keeps the
    // button alive until the scene holds it again, after which release() balances the count.
    button->removeFromParent();
    scene_->addChild(button);
    button->release();
    touch(TouchPhase::Began, {320, 500});
    touch(TouchPhase::Ended, {320, 500});
    // Began, ended and click. The list was checked to be empty just before, so all three come from
    // this tap.
    EXPECT_EQ(heard_.size(), 3u);
}

TEST_F(WidgetTest, TopmostButtonSwallowsTheTouch) {
    auto* below = engine::Button::create("images/button.png");
    auto* above = engine::Button::create("images/button.png");
    below->setPosition(320, 500);
    // The buttons cover x 260 to 380 and 280 to 400, so a touch at x 330 lies on both. The one
    // added later is on top.
    above->setPosition(340, 500);
    scene_->addChild(below);
    scene_->addChild(above);
    record(below, "below");
    record(above, "above");
    touch(TouchPhase::Began, {330, 500});
    touch(TouchPhase::Ended, {330, 500});
    EXPECT_EQ(heard_, (std::vector<std::string>{"above began", "above ended", "above click"}));
}

TEST_F(WidgetTest, DragOnAButtonInAListScrollsTheListAndCancelsTheButton) {
    auto* list = engine::ListView::create();
    list->setContentSize({200, 200});
    list->setPosition(100, 100);
    list->setItemsMargin(10);
    std::vector<engine::Button*> rows;
    for (int i = 0; i < 5; ++i) {
        auto* row = engine::Button::create("images/button.png");  // 120 x 60
        list->pushBackCustomItem(row);
        rows.push_back(row);
    }
    scene_->addChild(list);
    record(rows[0], "row0");
    // Five rows of 60 with four gaps of 10 make 340, and the width is the list's own. There is no
    // margin before the first row or after the last.
    EXPECT_EQ(list->innerContainerSize(), engine::Size(200, 5 * 60 + 4 * 10));
    // The container's origin is its bottom edge, so at -140 its top, -140 + 340, meets the view's
    // top at 200.
    EXPECT_FLOAT_EQ(list->innerContainerPosition().y, 200 - 340);  // showing the top
    // The first row is at the top of the view; the fourth is out of view below.
    EXPECT_FLOAT_EQ(rows[0]->boundingBox().maxY(), 340);
    EXPECT_FLOAT_EQ(rows[0]->boundingBox().midX(), 100);

    // The middle of row 0: it spans 280 to 340 in the container, 140 to 200 in the view after the
    // -140 offset, and 240 to 300 in the world because the list stands at y 100.
    const Vec2 onFirstRow(200, 270);
    touch(TouchPhase::Began, onFirstRow);
    touch(TouchPhase::Moved, onFirstRow + Vec2(0, 5));  // under the drag threshold: still a press
    EXPECT_TRUE(rows[0]->isHighlighted());
    // Far enough for the list to take the touch away from the button, which loses its highlight
    // while the finger is still down.
    touch(TouchPhase::Moved, onFirstRow + Vec2(0, 60));
    EXPECT_FALSE(rows[0]->isHighlighted());
    touch(TouchPhase::Ended, onFirstRow + Vec2(0, 60));
    // Being the last entry, it also shows that the button heard nothing of the release.
    EXPECT_EQ(heard_.back(), "row0 canceled");
    EXPECT_EQ(std::count(heard_.begin(), heard_.end(), "row0 click"), 0);
    // Once it is a drag the list follows the finger from where it went down...
    EXPECT_NEAR(list->innerContainerPosition().y, -140 + 60, 0.01);
    uitest::stepFrames(120);
    // ...and a row out of the view cannot be pressed through the view's edge.
    heard_.clear();
    // Recorded only now, so that the list holds nothing but what this row hears.
    record(rows[4], "row4");
    EXPECT_NEAR(list->innerContainerPosition().y, -80, 0.01);  // no flick: it stays
    // The centre of the fifth row. It lies 30 above the container's bottom, so with the container
    // at -80 its world y is 100 - 80 + 30 = 50.
    const Vec2 rowFour = rows[4]->toWorldSpace(Vec2(60, 30));
    // If the row were inside the view, pressing it would be legitimate and the check below would
    // prove nothing.
    ASSERT_LT(rowFour.y, 100);  // below the view's bottom edge
    touch(TouchPhase::Began, rowFour);
    touch(TouchPhase::Ended, rowFour);
    EXPECT_TRUE(heard_.empty());
    // Scrolling stays inside the content once settled.
    EXPECT_GE(list->innerContainerPosition().y, -140 - 0.5);
    EXPECT_LE(list->innerContainerPosition().y, 0.5);
    list->jumpToBottom();
    // At 0 the bottom edges of the container and the view coincide, the opposite end of the range
    // from -140.
    EXPECT_FLOAT_EQ(list->innerContainerPosition().y, 0);
    list->removeItem(0);
    EXPECT_EQ(list->items().size(), 4u);
    // Indices close up after a removal: the former second row is now first.
    EXPECT_EQ(list->index(rows[1]), 0);
}

TEST_F(WidgetTest, PageViewSnapsToWholePages) {
    auto* pages = engine::PageView::create();
    pages->setContentSize({300, 200});
    for (int i = 0; i < 3; ++i) pages->addPage(engine::Panel::create());
    scene_->addChild(pages);
    std::vector<std::size_t> turned;
    // Stores the page reached at every event, so a drag that springs back must leave no entry.
    pages->addPageEventListener([&](engine::PageView* view, engine::PageView::EventType) {
        turned.push_back(view->currentPageIndex());
    });
    // Pages are laid side by side at the view's width, so page 2 starts at 2 x 300. Showing page n
    // puts the container at -300 x n.
    EXPECT_EQ(pages->pages()[2]->position(), Vec2(600, 0));

    // A short drag springs back; a long one turns the page.
    touch(TouchPhase::Began, {200, 100});
    // 30 of the page's 300 points, too little to turn it.
    touch(TouchPhase::Moved, {170, 100});
    touch(TouchPhase::Ended, {170, 100});
    uitest::stepFrames(30);
    EXPECT_EQ(pages->currentPageIndex(), 0u);
    EXPECT_NEAR(pages->innerContainerPosition().x, 0, 0.01);
    touch(TouchPhase::Began, {250, 100});
    touch(TouchPhase::Moved, {230, 100});
    // 130 points to the left in all. The page turns and then glides the rest of the way to -300
    // during the frames stepped below.
    touch(TouchPhase::Moved, {120, 100});
    touch(TouchPhase::Ended, {120, 100});
    uitest::stepFrames(30);
    EXPECT_EQ(pages->currentPageIndex(), 1u);
    EXPECT_NEAR(pages->innerContainerPosition().x, -300, 0.01);
    pages->scrollToPage(2, 0.2f);
    // 15 frames are 0.25 s, a little more than the 0.2 s the scroll takes.
    uitest::stepFrames(15);
    EXPECT_NEAR(pages->innerContainerPosition().x, -600, 0.01);
    // One entry for the long drag and one for scrollToPage; the short drag gave none.
    EXPECT_EQ(turned, (std::vector<std::size_t>{1, 2}));
    pages->setCurrentPageIndex(9);  // clamped to the last page
    EXPECT_EQ(pages->currentPageIndex(), 2u);
}

TEST_F(WidgetTest, TextFieldTakesTypingUpToItsLimitAfterATap) {
    auto* field = engine::TextField::create("name", "", 24);
    field->setTextAreaSize({200, 40});
    field->setPosition(320, 300);
    field->setMaxLengthEnabled(true);
    field->setMaxLength(4);
    scene_->addChild(field);
    std::vector<engine::TextField::EventType> events;
    field->addEventListener(
        [&](engine::TextField*, engine::TextField::EventType type) { events.push_back(type); });
    EXPECT_EQ(field->label()->string(), "name");  // the placeholder
    // The field has no focus yet. Only the route through TextInputTarget::focused() depends on it.
    field->insertText("x");
    EXPECT_EQ(field->string(), "x");  // typing goes wherever it is sent
    // Empties the field so that the limit of 4 is counted from nothing. It raises no event, as the
    // list at the end shows.
    field->setString("");
    touch(TouchPhase::Began, {320, 300});
    touch(TouchPhase::Ended, {320, 300});
    // Must hold before going on, because focused() is dereferenced next.
    ASSERT_TRUE(field->isAttached());
    engine::TextInputTarget::focused()->insertText("ab");
    // Two characters are in, so only two of these three fit. The part that fits is kept instead of
    // the whole insertion being refused.
    engine::TextInputTarget::focused()->insertText("あいう");  // characters, not bytes
    EXPECT_EQ(field->string(), "abあい");
    EXPECT_EQ(field->length(), 4u);
    // Takes away one whole character, three bytes in UTF-8, and not just its last byte.
    engine::TextInputTarget::focused()->deleteBackward();
    EXPECT_EQ(field->string(), "abあ");
    field->setPasswordEnabled(true);
    // One star for each character; string() would still give the text itself.
    EXPECT_EQ(field->label()->string(), "***");
    touch(TouchPhase::Began, {320, 900});  // a tap elsewhere ends the input
    touch(TouchPhase::Ended, {320, 900});
    EXPECT_FALSE(field->isAttached());
    field->detachWithIme();  // already detached: nothing more happens
    using Type = engine::TextField::EventType;
    // The first InsertText is the direct call made before the tap. The cut-off insertion counts as
    // one event, and neither setString, setPasswordEnabled nor the second detach adds any.
    EXPECT_EQ(events,
              (std::vector<Type>{Type::InsertText, Type::AttachWithIme, Type::InsertText,
                                 Type::InsertText, Type::DeleteBackward, Type::DetachWithIme}));
}

TEST_F(WidgetTest, SpriteFrameAnimationShowsEachPictureInTurn) {
    auto* sprite = engine::Sprite::create("images/icon.png");
    scene_->addChild(sprite);
    sprite->runAction(engine::AnimateFrames::create(
        {"images/button.png", "images/icon.png", "images/button_pressed.png"}, 0.05f));
    std::vector<std::string> shown;
    // Three pictures of 0.05 s take about nine frames; twelve leave some slack for rounding.
    for (int frame = 0; frame < 12; ++frame) {
        uitest::stepFrames(1);
        // Keeps only changes, so the check is about the order of the pictures and not how many
        // frames each one lasts.
        if (shown.empty() || shown.back() != sprite->textureName())
            shown.push_back(sprite->textureName());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"images/button.png", "images/icon.png",
                                               "images/button_pressed.png"}));
    // The last picture stays on when the animation ends, and the sprite has given up the icon's
    // size for it.
    EXPECT_EQ(sprite->contentSize(), engine::Size(120, 60));  // follows the picture shown
}

TEST_F(WidgetTest, RadialProgressSweepsClockwiseFromTwelveOClock) {
    auto* timer = engine::ProgressTimer::create(
        engine::Sprite::createWithTexture(engine::Texture::solid(100, 100, 0xffffffff)));
    // A quarter turn runs from twelve to three o'clock, so the outline has to take in the corner
    // it passes.
    timer->setPercentage(25);
    auto outline = timer->shownOutline();
    // Centre, top middle, top-right corner, right middle.
    ASSERT_EQ(outline.size(), 4u);
    EXPECT_TRUE(outline[0].nearlyEquals({50, 50}));
    EXPECT_TRUE(outline[1].nearlyEquals({50, 100}));
    EXPECT_TRUE(outline[2].nearlyEquals({100, 100}));
    EXPECT_TRUE(outline[3].nearlyEquals({100, 50}, 1e-3f));
    // The same quarter mirrored: from twelve to nine o'clock through the top-left corner.
    timer->setReverseDirection(true);
    outline = timer->shownOutline();
    EXPECT_TRUE(outline[2].nearlyEquals({0, 100}));
    EXPECT_TRUE(outline[3].nearlyEquals({0, 50}, 1e-3f));
    timer->setPercentage(0);
    // Nothing to show gives no points at all, not a polygon without area.
    EXPECT_TRUE(timer->shownOutline().empty());

    timer->setType(engine::ProgressTimer::Type::Bar);
    // A midpoint at x 0 makes the bar grow from the left edge, and the rate {1, 0} lets only its
    // width change.
    timer->setMidpoint({0, 0.5f});
    timer->setBarChangeRate({1, 0});
    scene_->addChild(timer);
    timer->runAction(engine::ProgressFromTo::create(0.5f, 0, 100));
    // 15 frames are 0.25 s of the 0.5 s, so 50 percent of a width of 100.
    uitest::stepFrames(15);
    outline = timer->shownOutline();
    EXPECT_NEAR(outline[1].x, 50, 0.5);  // half-way: the bar reaches the middle
    EXPECT_NEAR(outline[2].y, 100, 0.01);
    // 35 frames in all, past the end of the action, so the value has to be exactly 100 and not
    // merely close.
    uitest::stepFrames(20);
    EXPECT_FLOAT_EQ(timer->percentage(), 100);
}

TEST_F(WidgetTest, ParticleFileEmitsSeededParticlesAndRemovesItselfWhenDone) {
    // Seeded before the system is created, so its random values are the same in every run.
    engine::Random::seed(7);
    auto* particles = engine::ParticleSystem::create("particles/spark.plist");
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(particles->config().maxParticles, 20);
    EXPECT_EQ(particles->config().blend, engine::BlendMode::Additive);
    particles->setAutoRemoveOnFinish(true);
    int finished = 0;
    particles->setOnFinished([&](engine::ParticleSystem*) { ++finished; });
    scene_->addChild(particles);
    uitest::stepFrames(6);
    // Well under the maximum of 20, so it is the duration and not the limit that stops the
    // emission.
    EXPECT_EQ(particles->particleCount(), 10u);  // 100 per second for 0.1 s, then it stops
    EXPECT_FALSE(particles->isEmitting());
    uitest::stepFrames(60);  // lives of 0.5 s run out
    EXPECT_EQ(finished, 1);
    // The scene has let go of the system here, so the pointer is not used again.
    EXPECT_EQ(scene_->childCount(), 0u);

    // A broken file gives a system that has finished at once, and says why in the log.
    engine::LogCapture log;
    auto* broken = engine::ParticleSystem::create("particles/missing.plist");
    // A failed load still gives an object, so callers test isActive() and not for null.
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->isActive());
    EXPECT_TRUE(log.contains("particles/missing.plist"));
    engine::ParticleConfig config;
    std::string error;
    // A failed parse names the offending key in its message. The quotes are part of the search, so
    // the key itself has to be there.
    EXPECT_FALSE(engine::ParticleConfig::parse(R"({"life": 0})", &config, &error));
    EXPECT_NE(error.find("\"life\""), std::string::npos);
    EXPECT_FALSE(engine::ParticleConfig::parse(R"({"gravity": [1]})", &config, &error));
    EXPECT_NE(error.find("\"gravity\""), std::string::npos);
    // Puts the shared generator back, so later tests do not draw from this seed.
    engine::Random::unseed();
}

}  // namespace
